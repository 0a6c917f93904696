// Phylogenetic diversity per cell over the OR reconstructions.
#include "grid/grid_fixture.h"

using namespace gridfix;

namespace {

class Diversity : public GridTest {};

TEST_F(Diversity, SumsBranchLevelsDownToTheCellFromTheDeepestRoot) {
  // Heights: first tree root 3, (a,b) 2; second tree root 2.
  Tree* deep = BuildTree("((a,b),c)");
  Tree* shallow = BuildTree("(d,e)");
  AddInSquare(deep, "a", 0, 0);
  AddInSquare(deep, "b", 0, 2);
  AddInSquare(deep, "c", 0, 4);
  AddInSquare(shallow, "d", 0, 2);
  AddInSquare(shallow, "e", 2, 2);
  CreateGrid();
  int maxRootHeight = 3;
  auto cell = [](int row, int col) { return GetCell(row, col); };
  // Only a: root to (a,b) 1, (a,b) to a 1.
  EXPECT_EQ(CalculatePhyloDiv(cell(0, 0), maxRootHeight), 2.0);
  // Only c: one branch of 2.
  EXPECT_EQ(CalculatePhyloDiv(cell(0, 4), maxRootHeight), 2.0);
  // Only e of the shallow tree: its branch of 1, plus 3 - 2 for its root.
  EXPECT_EQ(CalculatePhyloDiv(cell(2, 2), maxRootHeight), 2.0);
  // b and d together: 2 from the deep tree and 1 + 1 from the shallow.
  EXPECT_EQ(CalculatePhyloDiv(cell(0, 2), maxRootHeight), 4.0);

  // A removed terminal does not reach its ancestors.
  EntryOf(NodeNamed(deep, "c"))->flags |= REC_REMOVED;
  IncrementalDownPass(NodeNamed(deep, "c"));
  EXPECT_EQ(PhyloDivNode(deep->root, nullptr, cell(0, 4)), 0.0);
}

TEST_F(Diversity, ASubtreeCountsOnlyItsOwnBranches) {
  // c shares a's cell, but is no part of the subtree (a,b).
  Tree* tree = BuildTree("((a,b),c)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 4);
  AddInSquare(tree, "c", 0, 0);
  CreateGrid();
  EXPECT_EQ(PhyloDivNode(tree->root->children, NodeOf(tree->root), GetCell(0, 0)), 2.0);
  EXPECT_EQ(PhyloDivNode(tree->root->children, nullptr, GetCell(0, 0)), 1.0);
}

TEST_F(Diversity, IsZeroOutsideEveryDistributionAndWithoutAGrid) {
  Tree* first = BuildTree("(a,b)");
  Tree* second = BuildTree("(c,d)");
  AddInSquare(first, "a", 0, 0);
  AddInSquare(first, "b", 0, 4);
  AddInSquare(second, "c", 0, 4);
  AddInSquare(second, "d", 4, 4);
  EXPECT_EQ(CalculatePhyloDiv(0, 2), 0.0);
  actualFill = 1;
  CreateGrid();
  int empty = GetCell(1, 1);  // filled by no one (von Neumann)
  ASSERT_GE(empty, 0);
  EXPECT_EQ(CalculatePhyloDiv(empty, 2), 0.0);
  EXPECT_EQ(CalculatePhyloDiv(GetCell(0, 1), 2), 1.0);  // a's filled set
}

}  // namespace
