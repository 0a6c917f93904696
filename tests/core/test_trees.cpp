// Trees and nodes: creation and release, look-ups, layout, sorting, ages.
#include <glib-object.h>
#include <gtest/gtest.h>

#include "core/barrier.h"
#include "core_fixture.h"

namespace {

using Trees = StoreTest;

// Checks the life of trees and nodes, look-up by id, the layout computed for drawing, sibling
// sorting and node ages. BuildTree parses a shape and leaves the tree laid out, so tests can read
// rows and columns at once. Sorting lays the trees out again, and setting an age updates
// ancestors, the tree, the time parameters and the chronological positions. Ages start as unknown,
// and positions are measured from the tree age, so they stay unset until that age is known.
TEST_F(Trees, CreateTreeNamesAndEmptyFields) {
  Tree* numbered = CreateTree(FALSE, 3);
  Tree* bare = CreateTree(TRUE, 3);
  EXPECT_STREQ(numbered->name, "unnamed tree 3");
  EXPECT_STREQ(bare->name, "unnamed tree");
  EXPECT_EQ(numbered->id, 3);
  EXPECT_EQ(numbered->nodes->len, 0u);
  EXPECT_EQ(numbered->root, nullptr);
  EXPECT_EQ(numbered->recList, nullptr);
  EXPECT_EQ(numbered->numRecs, 0);
  EXPECT_EQ(numbered->age, kUnknownAge);
  EXPECT_EQ(numbered->viewWidth, 0);
  DestroyTree(numbered);
  DestroyTree(bare);
}

TEST_F(Trees, CreateNodeSentinels) {
  Tree* tree = BuildTree("(a,b)");
  Node* n = NodeOf(tree->root);
  EXPECT_EQ(n->tree, tree);
  EXPECT_EQ(n->gnode, tree->root);
  EXPECT_EQ(n->age, kUnknownAge);
  EXPECT_EQ(n->fill, kDefaultFill);
  EXPECT_EQ(n->rec, nullptr);
  EXPECT_EQ(n->alloSet, nullptr);
  EXPECT_EQ(n->label, nullptr);
  EXPECT_EQ(n->numTermsWithGeo, 0);
}

TEST_F(Trees, LookUpById) {
  Tree* first = BuildTree("(a,b)");
  Tree* second = BuildTree("((a,b),c)");
  EXPECT_EQ(GetTreeFromID(0), first);
  EXPECT_EQ(GetTreeFromID(1), second);
  EXPECT_EQ(GetTreeFromID(7), nullptr);
  // Ids follow pre-order: root 0, (a,b) 1, a 2, b 3, c 4.
  EXPECT_EQ(GetNodeFromID(second, 3), NodeOf(NodeNamed(second, "b")));
  EXPECT_EQ(GetNodeFromID(second, 0), NodeOf(second->root));
  EXPECT_EQ(GetNodeFromID(second, 99), nullptr);
  EXPECT_EQ(GetNodeFromID(nullptr, 0), nullptr);
}

// The tree view's labels are reference-counted objects; the tree drops its reference.
TEST_F(Trees, DestroyReleasesLabelsAndAlloSets) {
  Tree* tree = BuildTree("((a,b),c)");
  GObject* label = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  // The extra reference makes two: one goes to the node and is dropped with the tree, the other
  // keeps the object alive so its count can be read afterwards.
  g_object_ref(label);
  NodeOf(NodeNamed(tree, "b"))->label = label;
  StartBitFields(20);
  AlloSet* set = g_slice_new0(AlloSet);
  // The other members stay null from g_slice_new0, so the release also meets empty fields.
  set->ownLeft = CreateBitField();
  NodeOf(tree->root)->alloSet = set;
  DestroyBioGeo();
  EXPECT_EQ(label->ref_count, 1u);
  g_object_unref(label);
}

TEST_F(Trees, RemoveAlloSetsClearsEveryNode) {
  StartBitFields(20);
  Tree* one = BuildTree("((a,b),c)");
  Tree* two = BuildTree("(d,e)");
  for (Tree* t : {one, two})
    for (guint i = 0; i < t->nodes->len; i++) {
      AlloSet* set = g_slice_new0(AlloSet);
      set->left = CreateBitField();
      // The partner list refers to the tree without owning it; the trees are still used after the
      // sets are gone.
      set->partners = g_list_prepend(nullptr, t);
      NodeOf(static_cast<GNode*>(g_ptr_array_index(t->nodes, i)))->alloSet = set;
    }
  RemoveAlloSets();
  for (Tree* t : {one, two})
    for (guint i = 0; i < t->nodes->len; i++)
      EXPECT_EQ(NodeOf(static_cast<GNode*>(g_ptr_array_index(t->nodes, i)))->alloSet, nullptr);
}

// Terminals take the even rows 0, 2, 4 and so on, which leaves room for parents between them. A
// parent's row lies midway between its first and last child, rounded down. raggedCol is the depth,
// while alignedCol puts all terminals in the deepest column.
struct Layout {
  const char* name;  // NULL for the root
  int row, firstRow, lastRow, alignedCol, raggedCol;
};

void ExpectLayout(GNode* g, const Layout& want) {
  Node* n = NodeOf(g);
  SCOPED_TRACE(want.name ? want.name : "root");
  EXPECT_EQ(n->row, want.row);
  EXPECT_EQ(n->firstRow, want.firstRow);
  EXPECT_EQ(n->lastRow, want.lastRow);
  EXPECT_EQ(n->alignedCol, want.alignedCol);
  EXPECT_EQ(n->raggedCol, want.raggedCol);
}

TEST_F(Trees, PrepareTreeRowsAndColumns) {
  Tree* tree = BuildTree("((a,b,c),d)");
  GNode* abc = tree->root->children;
  // The children stand on rows 2 and 6, so the root gets row 4.
  ExpectLayout(tree->root, {nullptr, 4, 2, 6, 0, 0});
  ExpectLayout(abc, {"abc", 2, 0, 4, 1, 1});
  ExpectLayout(NodeNamed(tree, "a"), {"a", 0, 0, 0, 2, 2});
  ExpectLayout(NodeNamed(tree, "c"), {"c", 4, 4, 4, 2, 2});
  ExpectLayout(NodeNamed(tree, "d"), {"d", 6, 6, 6, 2, 1});
  EXPECT_EQ(NodeOf(tree->root)->chronoPos, -1);  // no tree age: untouched
}

TEST_F(Trees, PrepareTreeSingleTerminal) {
  Tree* tree = BuildTree("a");
  ExpectLayout(tree->root, {"a", 0, 0, 0, 0, 0});
}

TEST_F(Trees, PrepareTreeChronoPositions) {
  Tree* tree = BuildTree("((a,b),c)");
  tree->age = 10;
  NodeOf(tree->root)->age = 10;
  NodeOf(NodeNamed(tree, "a"))->age = 0;
  // BuildTree has already laid the tree out, so firstRow goes back to -1 on each node before
  // PrepareTree runs a second time.
  for (guint i = 0; i < tree->nodes->len; i++) NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)))->firstRow = -1;
  PrepareTree(tree);
  // The position is the tree age minus the node age: 10 - 10 for the root and 10 - 0 for a.
  EXPECT_EQ(NodeOf(tree->root)->chronoPos, 0);
  EXPECT_EQ(NodeOf(NodeNamed(tree, "a"))->chronoPos, 10);
  EXPECT_EQ(NodeOf(tree->root->children)->chronoPos, 10);  // unknown age: tree age
}

TEST_F(Trees, SortNodesModes) {
  const char* start = "((a,(b,c)),(d,(e,(f,g))),h)";
  // Mode 1 puts smaller subtrees first, mode 2 larger ones, and mode 3 switches direction with
  // depth. In mode 3 the root's children run upward from h, while those of (a,(b,c)) run downward.
  // Mode 4 restores the starting order, and 9 changes nothing.
  struct {
    int mode;
    const char* shape;
  } cases[] = {
      {1, "(h,(a,(b,c)),(d,(e,(f,g))))"},
      {2, "((((f,g),e),d),((b,c),a),h)"},
      {3, "(h,((b,c),a),((e,(f,g)),d))"},  // up at even depth, down at odd
      {9, start},
  };
  for (auto c : cases) {
    Tree* tree = BuildTree(start);
    SortNodes(c.mode);
    EXPECT_EQ(Shape(tree), c.shape) << c.mode;
    SortNodes(4);
    EXPECT_EQ(Shape(tree), start) << "back from " << c.mode;
    DestroyBioGeo();
  }
}

// The exchange sort is not stable: the displaced sibling moves behind its equal.
TEST_F(Trees, SortNodesTiesAsExchangeSortLeavesThem) {
  // Placing e first swaps it with (a,b), which lands behind (c,d) although both are equally large.
  Tree* tree = BuildTree("((a,b),(c,d),e)");
  SortNodes(1);
  EXPECT_EQ(Shape(tree), "(e,(c,d),(a,b))");
}

TEST_F(Trees, SortNodesLaysTheTreeOutAgain) {
  Tree* tree = BuildTree("((a,b),c)");
  SortNodes(1);
  ASSERT_EQ(Shape(tree), "(c,(a,b))");
  ExpectLayout(NodeNamed(tree, "c"), {"c", 0, 0, 0, 2, 1});
  ExpectLayout(tree->root->children->next, {"ab", 3, 2, 4, 1, 1});
  // The children are on rows 0 and 3, and the midpoint 1.5 is cut to 1.
  ExpectLayout(tree->root, {nullptr, 1, 0, 3, 0, 0});
}

class Ages : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    tree = BuildTree("((a,b),c)");
    ab = tree->root->children;
  }
  int Age(GNode* g) { return NodeOf(g)->age; }
  int Pos(GNode* g) { return NodeOf(g)->chronoPos; }
  Tree* tree;
  GNode* ab;
};

TEST_F(Ages, FirstAgeRaisesUnknownAncestorsAndTree) {
  params.maxTimeLag = 2;
  GNode* a = NodeNamed(tree, "a");
  // Age 5 passes up through the unknown ancestors to the tree. The time span is the maximum time
  // minus the lag, 5 - 2 = 3.
  EXPECT_EQ(SetNodeAge(a, 5, 0), 1);
  EXPECT_EQ(Age(a), 5);
  EXPECT_EQ(Age(ab), 5);
  EXPECT_EQ(Age(tree->root), 5);
  EXPECT_EQ(tree->age, 5);
  EXPECT_EQ(params.maxTime, 5);
  EXPECT_EQ(params.timeSpan, 3);
  EXPECT_EQ(Pos(a), 0);
  EXPECT_EQ(Pos(NodeNamed(tree, "b")), 5);  // unknown age: the tree age
  EXPECT_EQ(Pos(NodeNamed(tree, "c")), 5);
}

TEST_F(Ages, InternalNodeRefusesYoungerAcceptsOlder) {
  ASSERT_EQ(SetNodeAge(NodeNamed(tree, "a"), 5, 0), 1);
  // An internal node cannot be younger than what lies below it, so 3 is refused with a result of 0
  // and nothing changes. Age 8 is accepted and also lifts the root and the tree, which moves a to
  // 8 - 5 = 3.
  EXPECT_EQ(SetNodeAge(ab, 3, 0), 0);
  EXPECT_EQ(Age(ab), 5);
  EXPECT_EQ(SetNodeAge(ab, 8, 0), 1);
  EXPECT_EQ(Age(ab), 8);
  EXPECT_EQ(Age(tree->root), 8);
  EXPECT_EQ(tree->age, 8);
  EXPECT_EQ(params.maxTime, 8);
  EXPECT_EQ(Pos(NodeNamed(tree, "a")), 3);
  // A terminal may always take a younger age.
  EXPECT_EQ(SetNodeAge(NodeNamed(tree, "a"), 1, 0), 1);
  EXPECT_EQ(Age(NodeNamed(tree, "a")), 1);
}

TEST_F(Ages, YoungerAgeStopsAtKnownAncestorAndKeepsTreeAge) {
  ASSERT_EQ(SetNodeAge(tree->root, 10, 0), 1);
  NodeOf(NodeNamed(tree, "b"))->chronoPos = -7;  // a marker the full update would rewrite
  // Age 4 does not raise the tree age of 10, so only c gets a new position, 10 - 4 = 6, and the
  // marker on b survives. The last argument 1 forces the full update.
  EXPECT_EQ(SetNodeAge(NodeNamed(tree, "c"), 4, 0), 1);
  EXPECT_EQ(Age(tree->root), 10);
  EXPECT_EQ(Pos(NodeNamed(tree, "c")), 6);
  EXPECT_EQ(Pos(NodeNamed(tree, "b")), -7);
  EXPECT_EQ(SetNodeAge(NodeNamed(tree, "c"), 4, 1), 1);  // forced: every position again
  EXPECT_EQ(Pos(NodeNamed(tree, "b")), 10);
  EXPECT_EQ(tree->age, 10);
  EXPECT_EQ(params.maxTime, 10);
}

TEST_F(Ages, UnknownAgeLeavesAncestorsKnown) {
  GNode* a = NodeNamed(tree, "a");
  ASSERT_EQ(SetNodeAge(a, 5, 0), 1);
  // Clearing a terminal's age is not passed upward: ancestors, tree and maximum time keep the 5
  // they took from it.
  EXPECT_EQ(SetNodeAge(a, kUnknownAge, 0), 1);
  EXPECT_EQ(Age(a), kUnknownAge);
  EXPECT_EQ(Age(ab), 5);
  EXPECT_EQ(Age(tree->root), 5);
  EXPECT_EQ(tree->age, 5);
  EXPECT_EQ(params.maxTime, 5);
}

}  // namespace
