// Consensus of stored reconstructions and the recount of its marks.
#include <cfloat>
#include <initializer_list>

#include "grid/grid_fixture.h"

using namespace gridfix;

namespace {

Recons* At(GPtrArray* rec, int i) { return static_cast<Recons*>(rec->pdata[i]); }

class Consensus : public GridTest {
 protected:
  // ((a,b),(c,d)): ids root 0, (a,b) 1, a 2, b 3, (c,d) 4, c 5, d 6; all disjunct.
  Tree* Build() {
    Tree* tree = BuildTree("((a,b),(c,d))");
    AddInSquare(tree, "a", 0, 0);
    AddInSquare(tree, "b", 0, 2);
    AddInSquare(tree, "c", 2, 0);
    AddInSquare(tree, "d", 2, 2);
    CreateGrid();
    return tree;
  }
  // A stored copy of the OR reconstruction with the given nodes removed, evaluated.
  GPtrArray* Store(Tree* tree, std::initializer_list<int> removed) {
    GPtrArray* rec = CreateRecArrayCopy(tree->orRec);
    for (int i : removed) At(rec, i)->flags |= REC_REMOVED;
    SetRec(rec);
    OptimizeAll(rec);
    tree->recList = g_list_append(tree->recList, rec);
    tree->numRecs++;
    SetRec(tree->orRec);
    return rec;
  }
};

TEST_F(Consensus, OfOneReconstructionKeepsItsMarksWithNoCost) {
  Tree* tree = Build();
  Store(tree, {});
  MakeConsensus();
  ASSERT_NE(tree->consensus, nullptr);
  EXPECT_EQ(NodeOf(tree->root)->rec, At(tree->consensus, 0));
  Recons* root = At(tree->consensus, 0);
  EXPECT_EQ(root->cost, 0.0);
  EXPECT_EQ(root->numVic, 3);
  EXPECT_EQ(root->numNoVic, 4);  // the terminals
  EXPECT_EQ(tree->numSupported, 0);
  // A second call only activates what is there.
  SetRec(tree->orRec);
  GPtrArray* kept = tree->consensus;
  MakeConsensus();
  EXPECT_EQ(tree->consensus, kept);
  EXPECT_EQ(NodeOf(tree->root)->rec, At(kept, 0));
}

TEST_F(Consensus, KeepsOnlyWhatEveryReconstructionAgreesOn) {
  Tree* tree = Build();
  Store(tree, {});
  GPtrArray* second = Store(tree, {2});  // a removed: (a,b) no vicariance
  Recons* inner = At(second, 1);
  ASSERT_EQ(inner->flags & REC_VICARIANCE, 0);
  MakeConsensus();
  Recons* root = At(tree->consensus, 0);
  EXPECT_EQ(At(tree->consensus, 1)->flags & REC_VICARIANCE, 0);
  // The root pairs (a,b) with (c,d) in both: still a vicariance.
  EXPECT_EQ(root->flags & REC_VICARIANCE, REC_VICARIANCE);
  EXPECT_EQ(root->numVic, 2);
  EXPECT_EQ(root->numNoVic, 5);
  // a's removal is not in the first: not in the consensus; the count takes the larger.
  EXPECT_EQ(At(tree->consensus, 2)->flags & REC_REMOVED, 0);
  EXPECT_EQ(root->numRemoved, 1);
  // The root's distribution loses a's cell, which the second does not hold.
  EXPECT_EQ(CountBits(root->obs), 3);
}

TEST_F(Consensus, DifferentSisterPairsAndDisjointDistributionsAreDropped) {
  Tree* tree = BuildTree("(a,b,c,d)");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 2);
  AddInSquare(tree, "c", 0, 4);
  AddInSquare(tree, "d", 0, 6);
  CreateGrid();
  Store(tree, {3, 4});  // a and b are the pair
  Store(tree, {1, 2});  // c and d are the pair
  for (GList* l = tree->recList; l; l = l->next)
    ASSERT_EQ(At(static_cast<GPtrArray*>(l->data), 0)->flags & REC_VICARIANCE, REC_VICARIANCE);
  MakeConsensus();
  Recons* root = At(tree->consensus, 0);
  EXPECT_EQ(root->flags & REC_VICARIANCE, 0);
  EXPECT_EQ(root->left, nullptr);
  EXPECT_EQ(root->right, nullptr);
  EXPECT_EQ(root->numVic, 0);
  EXPECT_EQ(CountBits(root->filled), 0);
  EXPECT_EQ(CountBits(root->obs), 0);
}

TEST_F(Consensus, TreesWithAnEmptyBufferGetNone) {
  Tree* tree = Build();
  MakeConsensus();
  EXPECT_EQ(tree->consensus, nullptr);
  EXPECT_EQ(NodeOf(tree->root)->rec, At(tree->orRec, 0));
}

TEST_F(Consensus, BremerValuesOnlyDecreaseUntilTheNextFullEvaluation) {
  Tree* tree = Build();
  EXPECT_EQ(NodeOf(NodeAt(tree, 1))->bremer, DBL_MAX);
  GPtrArray* rec = Store(tree, {2});
  SetBremer(rec);
  EXPECT_EQ(NodeOf(NodeAt(tree, 1))->bremer, 1.0);
  EXPECT_EQ(NodeOf(tree->root)->bremer, DBL_MAX);
  UpdateBremer(NodeAt(tree, 1), 5.0);  // higher: no change
  EXPECT_EQ(NodeOf(NodeAt(tree, 1))->bremer, 1.0);
  SetDefaultBremer(tree->orRec);
  EXPECT_EQ(NodeOf(NodeAt(tree, 1))->bremer, DBL_MAX);
  EXPECT_EQ(NodeOf(NodeAt(tree, 2))->bremer, 0.0);  // terminals are no vicariance
}

}  // namespace

TEST(NodeSupport, TextAgainstTheSearchedRange) {
  struct Case {
    double bremer, best, worst;
    const char* text;
  } cases[] = {
      {12.5, 10.0, 20.0, "2.50"},     // inside the range
      {20.0, 10.0, 20.0, "10.00"},    // equal to the worst: the plain value
      {DBL_MAX, 10.0, 20.0, "?> 10.00"},  // never non-vicariant
      {20.5, 10.0, 20.0, "?> 10.00"},
  };
  for (const Case& c : cases) {
    Tree tree{};
    Node node{};
    tree.bestScore = c.best;
    tree.worstScore = c.worst;
    node.bremer = c.bremer;
    gchar* text = NodeSupportText(&tree, &node);
    EXPECT_STREQ(text, c.text) << c.bremer;
    g_free(text);
  }
}
