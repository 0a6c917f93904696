// Allopatric sets and common barriers over the consensus, worked by hand on
// small trees: which vicariances are partners, how their sides widen, and the
// report.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "barrier_fixture.h"

using namespace barrierfix;

namespace {

// Squares numbered along one row of a 1-degree grid, two apart (fill 0, so
// a terminal's cells are exactly its squares).
using Squares = std::map<std::string, std::vector<int>>;

class CommonBarriers : public BarrierTest {
 protected:
  Tree* AddTree(const char* shape, const Squares& squares) {
    Tree* tree = gridfix::BuildTree(shape);
    for (const auto& [name, list] : squares)
      for (int square : list) {
        GeoRef* geo = gridfix::AddInSquare(tree, name.c_str(), 0, 100 + 2 * square);
        records_[square].push_back(geo);
      }
    return tree;
  }

  // Lays the grid and stores each tree's OR reconstruction as its only
  // search result, so the consensus marks what the OR reconstruction marks.
  void Lay() {
    actualFill = 0;
    CreateGrid();
    for (GList* l = trees; l; l = l->next) CopyActRec(static_cast<Tree*>(l->data));
  }

  // The squares a set holds.
  std::set<int> SquaresOf(const BitField* set) {
    std::set<int> out;
    for (const auto& [square, geos] : records_)
      if (IsBitOn(set, geos.front()->cell)) out.insert(square);
    return out;
  }

  BitField* SetOfSquares(std::initializer_list<int> squares) {
    std::vector<int> cells;
    for (int s : squares) cells.push_back(records_.at(s).front()->cell);
    return SetOf(cells);
  }

  std::map<int, std::vector<GeoRef*>> records_;
};

AlloSet* RootSet(Tree* tree) { return NodeOf(tree->root)->alloSet; }
std::string Log() { return outLog->str; }

TEST_F(CommonBarriers, CompareSetsAgreesInEitherOrientation) {
  AddTree("(a,b)", {{"a", {0, 1, 2, 3}}, {"b", {4, 5, 6, 7}}});
  Lay();
  struct Case {
    std::initializer_list<int> fl, fr, sl, sr;
    int agree;
  } cases[] = {
      {{0, 1}, {4, 5}, {1, 2}, {5, 6}, 1},     // the same way round
      {{0, 1}, {4, 5}, {5, 6}, {1, 2}, 1},     // left and right exchanged
      {{0, 1}, {4, 5}, {0, 1}, {4, 5}, 1},     // equal
      {{0, 1}, {4, 5}, {1, 4}, {5}, 0},        // the second's left meets the first's right
      {{0, 1}, {4, 5}, {1}, {1, 5}, 0},        // the second's right meets the first's left
      {{0, 1}, {4, 5}, {2}, {6}, 0},           // nothing in common
      {{0, 1}, {4, 5}, {1}, {6}, 0},           // only one side meets
      {{0, 1}, {4, 5}, {4, 5}, {0, 1, 4}, 0},  // exchanged, but the rights meet
      {{0, 1}, {}, {0}, {}, 0},                // an empty side meets nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareSets(SetOfSquares(c.fl), SetOfSquares(c.fr), SetOfSquares(c.sl), SetOfSquares(c.sr)),
              c.agree)
        << "case " << (&c - cases);
}

TEST_F(CommonBarriers, IsNodeCompRefusesAncestorsAndDistantAges) {
  Tree* one = gridfix::BuildTree("((a,b),(c,d))");
  Tree* two = gridfix::BuildTree("(e,f)");
  Node* root = NodeOf(one->root);
  Node* left = NodeOf(NodeAt(one, 1));
  Node* right = NodeOf(NodeAt(one, 4));
  Node* a = NodeOf(NodeAt(one, 2));
  Node* other = NodeOf(two->root);
  root->age = 10;
  left->age = 4;
  right->age = 5;
  a->age = 0;
  other->age = 11;
  struct Case {
    Node *first, *second;
    int maxTimeLag;
    int comp;
  } cases[] = {
      {root, root, 0, 0},   {root, left, 0, 0},  {left, root, 0, 0},  {root, a, 0, 0},
      {left, right, 0, 1},  {a, right, 0, 1},    {root, other, 0, 1},
      {left, right, 1, 1},   // one apart: within the lag
      {root, left, 5, 0},    // ancestors whatever the lag
      {left, other, 5, 0},   // seven apart, in two trees
      {a, other, 0, 1},      // eleven apart, ages not compared
      {a, right, 4, 0},      // five apart, lag four
  };
  for (const Case& c : cases) {
    params.maxTimeLag = c.maxTimeLag;
    EXPECT_EQ(IsNodeComp(c.first, c.second), c.comp) << "case " << (&c - cases);
  }
  params.maxTimeLag = 0;
}

// Three trees of one vicariance each: the second splits the map as the
// first, the third the other way round, so all three are partners.
TEST_F(CommonBarriers, PartnersWidenTheSidesCrosswiseWhenCrossed) {
  Tree* one = AddTree("(a,b)", {{"a", {0, 1}}, {"b", {5, 6}}});
  Tree* two = AddTree("(c,d)", {{"c", {1, 2}}, {"d", {6, 7}}});
  Tree* three = AddTree("(e,f)", {{"e", {6, 8}}, {"f", {1, 3}}});
  Lay();
  MakeCommonBarriers();
  EXPECT_EQ(Log(), std::string("\n\nTree 0, (unnamed tree 0)\nDisjunct sister pairs: 1\nSupported disjunctions: 1\n"
                                     "\n\nTree 1, (unnamed tree 1)\nDisjunct sister pairs: 1\nSupported disjunctions: 1\n"
                                     "\n\nTree 2, (unnamed tree 2)\nDisjunct sister pairs: 1\nSupported disjunctions: 1\n"));
  AlloSet* set = RootSet(one);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->numPartners, 2);
  ASSERT_EQ(g_list_length(set->partners), 2u);
  EXPECT_EQ(set->partners->data, NodeOf(two->root));
  EXPECT_EQ(set->partners->next->data, NodeOf(three->root));
  EXPECT_EQ(SquaresOf(set->ownLeft), (std::set<int>{0, 1}));
  EXPECT_EQ(SquaresOf(set->ownRight), (std::set<int>{5, 6}));
  // The third tree's left (6, 8) lies on this right: its sides go crosswise.
  EXPECT_EQ(SquaresOf(set->left), (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(SquaresOf(set->right), (std::set<int>{5, 6, 7, 8}));
  AlloSet* crossed = RootSet(three);
  EXPECT_EQ(SquaresOf(crossed->left), (std::set<int>{5, 6, 7, 8}));
  EXPECT_EQ(SquaresOf(crossed->right), (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(set->triangles, nullptr);
  for (Tree* t : {one, two, three}) EXPECT_EQ(t->numSupported, 1);
}

// Two partners that agree with the node but not with each other's extent:
// the cell one puts left and the other right belongs to neither side.
TEST_F(CommonBarriers, CellsBothSidesClaimAreDropped) {
  Tree* one = AddTree("(a,b)", {{"a", {0}}, {"b", {9}}});
  AddTree("(c,d)", {{"c", {0, 5}}, {"d", {9}}});
  AddTree("(e,f)", {{"e", {0}}, {"f", {9, 5}}});
  Lay();
  MakeCommonBarriers();
  AlloSet* set = RootSet(one);
  EXPECT_EQ(set->numPartners, 2);
  EXPECT_EQ(SquaresOf(set->left), (std::set<int>{0}));
  EXPECT_EQ(SquaresOf(set->right), (std::set<int>{9}));
}

// Equal splits are partners and widen nothing; a vicariance that agrees with
// nobody keeps its own sides and is not counted.
TEST_F(CommonBarriers, EqualSetsAndLoneVicariances) {
  // Root: (a,b) against c; inside it a against b.
  Tree* one = AddTree("((a,b),c)", {{"a", {0}}, {"b", {2}}, {"c", {6, 7}}});
  Tree* two = AddTree("(d,e)", {{"d", {0, 2}}, {"e", {6, 7}}});
  Lay();
  MakeCommonBarriers();
  EXPECT_EQ(one->numSupported, 1);
  EXPECT_EQ(two->numSupported, 1);
  AlloSet* root = RootSet(one);
  EXPECT_EQ(root->numPartners, 1);
  EXPECT_EQ(root->partners->data, NodeOf(two->root));
  EXPECT_TRUE(BitFieldEqual(root->left, root->ownLeft));
  EXPECT_TRUE(BitFieldEqual(root->right, root->ownRight));
  AlloSet* inner = NodeOf(NodeAt(one, 1))->alloSet;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->numPartners, 0);
  EXPECT_EQ(inner->partners, nullptr);
  EXPECT_EQ(SquaresOf(inner->left), (std::set<int>{0}));
  EXPECT_EQ(SquaresOf(inner->right), (std::set<int>{2}));
  // Terminals are no vicariances and get no set.
  EXPECT_EQ(NodeOf(NodeNamed(one, "a"))->alloSet, nullptr);
  EXPECT_NE(Log().find("Tree 0, (unnamed tree 0)\nDisjunct sister pairs: 2\nSupported disjunctions: 1\n"),
            std::string::npos);
}

// With a time lag the ages decide; without one the same trees are partners.
TEST_F(CommonBarriers, TheTimeLagKeepsDistantVicariancesApart) {
  for (int lag : {0, 5, 6}) {
    Tree* one = AddTree("(a,b)", {{"a", {0}}, {"b", {4}}});
    Tree* two = AddTree("(c,d)", {{"c", {0}}, {"d", {4}}});
    NodeOf(one->root)->age = 2;
    NodeOf(two->root)->age = 8;
    Lay();
    params.maxTimeLag = lag;
    MakeCommonBarriers();
    EXPECT_EQ(RootSet(one)->numPartners, lag == 5 ? 0 : 1) << "lag " << lag;
    EXPECT_EQ(one->numSupported, lag == 5 ? 0 : 1);
    params.maxTimeLag = 0;
    TearDown();
    SetUp();
    records_.clear();
  }
}

TEST_F(CommonBarriers, ASecondRequestOnlyActivatesTheConsensus) {
  Tree* one = AddTree("(a,b)", {{"a", {0}}, {"b", {4}}});
  AddTree("(c,d)", {{"c", {0}}, {"d", {4}}});
  Lay();
  MakeCommonBarriers();
  AlloSet* set = RootSet(one);
  SetRec(one->orRec);
  g_string_truncate(outLog, 0);
  MakeCommonBarriers();
  EXPECT_EQ(Log(), "\n\nConsensus of reconstructions");
  EXPECT_EQ(RootSet(one), set);
  EXPECT_EQ(one->numSupported, 1);
  EXPECT_EQ(NodeOf(one->root)->rec, RecEntry(one->consensus, 0));
}

// A tree whose buffer was emptied has no consensus: it is left out of the
// sets and the report, and rebuilding the others does not count them twice.
TEST_F(CommonBarriers, TreesWithoutResultsAreLeftOut) {
  Tree* one = AddTree("(a,b)", {{"a", {0}}, {"b", {4}}});
  Tree* two = AddTree("(c,d)", {{"c", {0}}, {"d", {4}}});
  Tree* three = AddTree("(e,f)", {{"e", {0}}, {"f", {4}}});
  Lay();
  DestroyRecList(one->recList);
  one->recList = nullptr;
  one->numRecs = 0;
  for (int round = 0; round < 2; round++) {
    g_string_truncate(outLog, 0);
    MakeCommonBarriers();
    EXPECT_EQ(Log(), std::string("\n\nTree 1, (unnamed tree 1)\nDisjunct sister pairs: 1\nSupported disjunctions: 1\n"
                                       "\n\nTree 2, (unnamed tree 2)\nDisjunct sister pairs: 1\nSupported disjunctions: 1\n"));
    EXPECT_EQ(RootSet(one), nullptr);
    EXPECT_EQ(two->numSupported, 1);
    EXPECT_EQ(three->numSupported, 1);
  }
}

// The barriers the map draws: built once from the sides, then kept.
TEST_F(CommonBarriers, BarrierTrianglesAreBuiltOnceAndKept) {
  Tree* one = AddTree("(a,b)", {{"a", {0, 1}}, {"b", {4, 5}}});
  AddTree("(c,d)", {{"c", {1}}, {"d", {5, 6}}});
  Lay();
  MakeCommonBarriers();
  AlloSet* set = RootSet(one);
  GList* common = GetAlloSetTriangles(set);
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(set->triangles, common);
  EXPECT_EQ(GetAlloSetTriangles(set), common);
  for (GList* l = common; l; l = l->next) {
    std::set<int> kinds(static_cast<Triangle*>(l->data)->kind, static_cast<Triangle*>(l->data)->kind + 3);
    EXPECT_TRUE(kinds.count(1) && kinds.count(2));
  }
  Recons* entry = NodeOf(one->root)->rec;
  GList* own = GetEntryTriangles(entry);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(entry->triangles, own);
  EXPECT_EQ(GetEntryTriangles(entry), own);
  EXPECT_EQ(GetEntryTriangles(NodeOf(NodeNamed(one, "a"))->rec), nullptr);
}

}  // namespace
