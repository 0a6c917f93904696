// The tree view's arithmetic without a display: the lines and names a repaint
// draws and their clipping, the marks of each Reconstruction choice, the node
// under the pointer, the key table with its zoom steps and clamping, and the
// Format menu's layout moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/barrier.h"
#include "output/layout.h"
#include "support/tree_builder.h"
#include "treeview/marks.h"

// Checks the tree view's arithmetic by calling its functions with a hand-set geometry and
// comparing pixel values. The fixture lays out one five-terminal tree at known positions, and a
// test then sets scroll, window size, flags or allopatric sets before asking for lines, marks or
// the nearest node. Results are window coordinates, that is layout position minus scroll. The key,
// clamping and menu tests need no tree. This equality stays outside the unnamed namespace so that
// std::find can use it on TreeLine.
static bool operator==(const TreeLine& a, const TreeLine& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

namespace {

std::string Text(const TreeLine& l) {
  return "(" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" + std::to_string(l.x2) + "," +
         std::to_string(l.y2) + ")";
}

// ((A,B),(C,(D,E))) aligned and pulled to the terminals in 400 x 300:
//   pre-order  root n1  A   B   n2  C   n3  D   E
//   x          5    175 260 260 90  260 175 260 260
//   y          115  45  10  80  185 150 255 220 290
//   first-last 45-185 10-80    150-255 220-290
class TreeViewTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    tree = BuildTree("((A,B),(C,(D,E)))", {});
    TreeLayout layout{400, 300, 50, LAYOUT_START, 0, 0};
    PutTreeOnScreen(tree, layout);
    // The last two values are read from layout only after PutTreeOnScreen has had the chance to
    // fill them; they start as 0. The window and the tree are both 400 x 300, unscrolled.
    view = {400, 300, 400, 300, 0, 0, layout.maxTermX, layout.maxNodeY};
  }
  // Undoes the hand-made links before the base class empties the store, so that DestroyBioGeo
  // meets no pointer to memory owned by the fixture.
  void TearDown() override {
    for (Recons& r : recs) r.node->rec = nullptr;
    // TRUE frees the array of pointers but not the entries, which live in recs.
    if (tree->orRec) g_ptr_array_free(tree->orRec, TRUE);
    if (tree->consensus) g_ptr_array_free(tree->consensus, TRUE);
    tree->orRec = tree->consensus = nullptr;
    for (AlloSet* set : sets) {
      // Only the list cells are freed here; the partners are nodes of the tree.
      g_list_free(set->partners);
      delete set;
    }
    // Headless labels are stand-ins, never text layouts.
    for (guint i = 0; i < tree->nodes->len; i++) {
      N(i)->alloSet = nullptr;
      N(i)->label = nullptr;
    }
    StoreTest::TearDown();
  }
  ::Node* N(guint i) { return NodeOf(NodeAt(tree, static_cast<int>(i))); }
  // Hand-made entries for every node, set as the OR reconstruction; with
  // consensus, they are the consensus shown too.
  void SetReconstruction(bool consensus) {
    // recs gets its full size before any address is taken. Growing it later would move the entries
    // and leave the nodes' rec pointers dangling.
    recs.assign(tree->nodes->len, Recons{});
    tree->orRec = g_ptr_array_new();
    for (guint i = 0; i < tree->nodes->len; i++) {
      recs[i].node = N(i);
      N(i)->rec = &recs[i];
      g_ptr_array_add(tree->orRec, &recs[i]);
    }
    if (consensus) {
      tree->consensus = g_ptr_array_new();
      g_ptr_array_add(tree->consensus, &recs[0]);
    }
  }
  // Partners are given as node ids and keep their order. The set is remembered in sets because
  // TearDown has to delete it.
  void GiveAlloSet(guint i, std::vector<guint> partners) {
    AlloSet* set = new AlloSet{};
    for (guint p : partners) set->partners = g_list_append(set->partners, N(p));
    set->numPartners = static_cast<int>(partners.size());
    N(i)->alloSet = set;
    sets.push_back(set);
  }
  // Writes the marks as text in the order they were returned, each as kind@x,y; a partial mark
  // adds the height of its child, as in partial@175,255/220.
  std::string Marks(GNode* active, RecMarkChoice choice, gboolean bremer) {
    std::vector<TreeMark> marks;
    GetTreeMarks(tree, active, choice, bremer, view, marks);
    std::string out;
    for (const TreeMark& m : marks) {
      // The names are indexed by the mark's kind, so they must follow the order of the enum and
      // grow with it.
      static const char* kinds[] = {"vic", "removedVic", "lag", "partial", "removal",
                                    "bremer", "active", "left", "right"};
      out += (out.empty() ? "" : " ") + std::string(kinds[m.kind]) + "@" + std::to_string(m.x) + "," +
             std::to_string(m.y);
      if (m.kind == MARK_PARTIAL) out += "/" + std::to_string(m.partialY);
    }
    return out;
  }
  std::vector<TreeLine> lines;
  std::vector<TreeName> names;
  // Direction counts: a branch runs from the child to its parent, so {260,10,175,10} matches and
  // the same line reversed does not.
  bool HasLine(TreeLine l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
  std::string Names() const {
    std::string out;
    for (const TreeName& n : names)
      out += (out.empty() ? "" : " ") + std::string(n.node->name) + "@" + std::to_string(n.x) + "," +
             std::to_string(n.y);
    return out;
  }

  Tree* tree = nullptr;
  TreeViewGeometry view{};
  std::vector<Recons> recs;
  std::vector<AlloSet*> sets;
};

TEST_F(TreeViewTest, AWholeTreeInsideTheWindowHasEveryBranchAndNameAndTheRootStub) {
  GetTreeLines(tree, view, lines, names);
  // Nine horizontal branches and four clades.
  EXPECT_EQ(lines.size(), 13u);
  // The root has no parent, so its branch is a stub two pixels long, from x 5 to 3.
  EXPECT_TRUE(lines[0] == (TreeLine{5, 115, 3, 115})) << Text(lines[0]);
  EXPECT_TRUE(lines[1] == (TreeLine{5, 45, 5, 185})) << Text(lines[1]);
  EXPECT_TRUE(HasLine({260, 10, 175, 10}));
  EXPECT_TRUE(HasLine({175, 220, 175, 290}));
  // A name starts 5 pixels right of its terminal and 5 above it: A at 260,10 is written at 265,5.
  EXPECT_EQ(Names(), "A@265,5 B@265,75 C@265,145 D@265,215 E@265,285");
}

TEST_F(TreeViewTest, BranchesAndNamesAreClippedToTheWindow) {
  struct Case {
    const char* what;
    int width, height, scrollX, scrollY;
    std::vector<TreeLine> drawn, notDrawn;
    const char* names;
  } cases[] = {
      {"a parent left of the window: the branch starts at its left edge", 400, 300, 100, 0,
       {{75, 45, 0, 45}}, {{-95, 115, 0, 115}, {-95, 45, -95, 185}},
       "A@165,5 B@165,75 C@165,145 D@165,215 E@165,285"},
      {"a node right of the window: the branch runs from the right edge", 200, 300, 0, 0,
       {{200, 10, 175, 10}, {175, 10, 175, 80}}, {{260, 10, 175, 10}}, ""},
      {"terminals left of the window keep their names, not their branches", 400, 300, 265, 0,
       {}, {{-5, 10, 0, 10}}, "A@0,5 B@0,75 C@0,145 D@0,215 E@0,285"},
      {"a clade from above the window starts at its top edge; one from below is not drawn", 400, 100, 0,
       100, {{5, 0, 5, 85}, {90, 50, 90, 100}}, {{175, 120, 175, 100}}, "C@265,45"},
  };
  for (const Case& c : cases) {
    view.width = c.width;
    view.height = c.height;
    view.scrollX = c.scrollX;
    view.scrollY = c.scrollY;
    // The same two vectors serve every case, so the call has to replace their contents; leftovers
    // would break the comparison of names.
    GetTreeLines(tree, view, lines, names);
    for (const TreeLine& l : c.drawn) EXPECT_TRUE(HasLine(l)) << c.what << ": " << Text(l);
    for (const TreeLine& l : c.notDrawn) EXPECT_FALSE(HasLine(l)) << c.what << ": " << Text(l);
    EXPECT_EQ(Names(), c.names) << c.what;
  }
}

TEST_F(TreeViewTest, TheAllChoiceMarksEveryRuleAndTheActiveNodeWithItsSisters) {
  SetReconstruction(false);
  // root vicariance, n1 removed vicariance, n2 time-lagged with a partial child,
  // n3 partially removed below (D), A removed, C nothing.
  recs[0].flags = REC_VICARIANCE;
  // The left and right nodes of the active node's entry supply the two sister marks.
  recs[0].left = N(1);
  recs[0].right = N(4);
  recs[1].flags = REC_VICARIANCE | REC_REMOVED;
  // n1 and n2 have a partial child too, yet no partial mark is expected for them: the removed and
  // time-lag marks take its place. Only n3, with plain vicariance, shows one, and its second
  // height, 220, is D's.
  recs[1].partialChild = N(2);
  recs[4].flags = REC_VICARIANCE | REC_TIME_LAG;
  recs[4].partialChild = N(5);
  recs[6].flags = REC_VICARIANCE;
  recs[6].partialChild = N(7);
  recs[2].flags = REC_REMOVED;
  // Node marks come in pre-order, followed by the active node and its two sisters.
  EXPECT_EQ(Marks(tree->root, MARKS_ALL, TRUE),
            "vic@5,115 removedVic@175,45 removal@260,10 lag@90,185 partial@175,255/220 "
            "active@5,115 left@175,45 right@90,185");
  // Without the consensus shown, the consensus choices mark as All does, and no Bremer value shows.
  EXPECT_EQ(Marks(nullptr, MARKS_SUPPORTED, TRUE), Marks(nullptr, MARKS_ALL, FALSE));
  // A node outside the window is not marked; the sister inside still is.
  view.scrollX = 100;
  EXPECT_EQ(Marks(tree->root, MARKS_ALL, FALSE), "removedVic@75,45 removal@160,10 partial@75,255/220 left@75,45");
}

TEST_F(TreeViewTest, ConsensusChoicesMarkSupportedAndCommonDisjunctions) {
  SetReconstruction(true);
  for (guint i : {0u, 1u, 6u}) recs[i].flags = REC_VICARIANCE;
  recs[2].flags = REC_REMOVED;
  // The root has one partner, n1 has two and n3 has a set without partners. That empty set is what
  // separates n3 from the others under MARKS_SUPPORTED.
  GiveAlloSet(0, {1});
  GiveAlloSet(1, {0, 6});
  GiveAlloSet(6, {});
  // Bremer values need a label, as the window gives every internal node.
  for (guint i : {0u, 1u, 6u}) N(i)->label = N(i);
  EXPECT_EQ(Marks(nullptr, MARKS_ALL, TRUE),
            "vic@5,115 bremer@5,115 vic@175,45 bremer@175,45 removal@260,10 vic@175,255 bremer@175,255");
  // n3 drops out for want of partners, and the removal at A and the Bremer values are not shown
  // with this choice either.
  EXPECT_EQ(Marks(nullptr, MARKS_SUPPORTED, TRUE), "vic@5,115 vic@175,45");
  // The common choice marks the partners of the active node, here the root and n3, and then the
  // active node itself.
  EXPECT_EQ(Marks(NodeAt(tree, 1), MARKS_COMMON, TRUE), "vic@5,115 vic@175,255 active@175,45");
  // An active node without an allopatric set: no node marks, only its highlight.
  EXPECT_EQ(Marks(NodeAt(tree, 2), MARKS_COMMON, TRUE), "active@260,10");
}

TEST_F(TreeViewTest, ATreeWithoutReconstructionShowsOnlyTheActiveNode) {
  EXPECT_EQ(Marks(NodeAt(tree, 3), MARKS_ALL, TRUE), "active@260,80");
  // An active node of another tree is not highlighted here.
  Tree* other = BuildTree("(x,y)", {});
  EXPECT_EQ(Marks(other->root, MARKS_ALL, TRUE), "");
}

// Distance is the horizontal plus the vertical offset. From A at 260,10 the point 262,14 is 2 + 4
// = 6 away and found, while 263,14 is 3 + 4 = 7 and missed, though in a straight line it is only 5
// away. To the left of a subtree's root the limit is tighter: 3 pixels still hit, 4 do not.
TEST_F(TreeViewTest, TheNearestNodeIsFoundWithinSixPixels) {
  struct Case {
    const char* what;
    int x, y;
    int id;  // -1: none
  } cases[] = {
      {"exactly on a node", 175, 45, 1},
      {"near a terminal", 258, 83, 3},
      {"6 pixels away", 262, 14, 2},
      {"7 pixels away", 263, 14, -1},
      {"4 pixels left of the root", 1, 115, -1},
      {"3 pixels left of the root", 2, 115, 0},
      {"midway between two terminals", 260, 45, -1},
      {"left of a subtree's root: the subtree is passed over", 170, 220, -1},
  };
  for (const Case& c : cases) {
    GNode* found = SearchNearestPoint(tree, c.x, c.y);
    if (c.id < 0)
      EXPECT_EQ(found, nullptr) << c.what;
    else
      EXPECT_EQ(found, NodeAt(tree, c.id)) << c.what;
  }
}

TEST_F(TreeViewTest, OnEqualDistancesTheEarlierNodeInPreOrderWins) {
  // A and B both 3 pixels from a point set between them.
  NodeOf(NodeAt(tree, 3))->screenY = 16;
  EXPECT_EQ(SearchNearestPoint(tree, 260, 13), NodeAt(tree, 2));
}

// The division drops the remainder, so 599 gives 5 and 12345 gives 123; 1% of 400 would be 4 and
// is raised to 5.
TEST(TreeViewKeys, ZoomStepsAreOnePercentButAtLeastFivePixels) {
  EXPECT_EQ(ZoomStep(400), 5);
  EXPECT_EQ(ZoomStep(599), 5);
  EXPECT_EQ(ZoomStep(1000), 10);
  EXPECT_EQ(ZoomStep(12345), 123);
}

TEST(TreeViewKeys, EachKeyScrollsOrZoomsAsItsTableSays) {
  // A 400 x 600 window over a tree laid out 1000 x 800 scrolled to (100, 100).
  const TreeViewGeometry start{400, 600, 1000, 800, 100, 100, 940, 790};
  struct Case {
    TreeKey key;
    gboolean ctrl, shift;
    TreeKeyEffect effect;
    int treeWidth, treeHeight, scrollX, scrollY;
  } cases[] = {
      {TREE_KEY_NEXT, FALSE, FALSE, KEY_NEXT_TREE, 1000, 800, 100, 100},
      {TREE_KEY_NEXT, TRUE, FALSE, KEY_NEXT_NODE, 1000, 800, 100, 100},
      {TREE_KEY_BACK, FALSE, FALSE, KEY_PREVIOUS_TREE, 1000, 800, 100, 100},
      {TREE_KEY_BACK, TRUE, FALSE, KEY_PREVIOUS_NODE, 1000, 800, 100, 100},
      {TREE_KEY_PLUS, FALSE, FALSE, KEY_DOES_NOTHING, 1000, 800, 100, 100},  // keypad "+" alone
      {TREE_KEY_PLUS, FALSE, TRUE, KEY_RESIZED, 1010, 800, 100, 100},
      {TREE_KEY_PLUS, TRUE, FALSE, KEY_RESIZED, 1000, 808, 100, 100},
      {TREE_KEY_MINUS, FALSE, FALSE, KEY_DOES_NOTHING, 1000, 800, 100, 100},
      {TREE_KEY_MINUS, FALSE, TRUE, KEY_RESIZED, 990, 800, 100, 100},
      {TREE_KEY_MINUS, TRUE, FALSE, KEY_RESIZED, 1000, 792, 100, 100},
      {TREE_KEY_HOME, FALSE, FALSE, KEY_SCROLLED, 1000, 800, 0, 0},
      {TREE_KEY_HOME, TRUE, FALSE, KEY_FIRST_TREE, 1000, 800, 100, 100},
      {TREE_KEY_END, FALSE, FALSE, KEY_SCROLLED, 1000, 800, 935, 785},
      {TREE_KEY_END, TRUE, FALSE, KEY_LAST_TREE, 1000, 800, 100, 100},
      {TREE_KEY_LEFT, FALSE, FALSE, KEY_SCROLLED, 1000, 800, 95, 100},
      {TREE_KEY_LEFT, TRUE, FALSE, KEY_RESIZED, 990, 800, 100, 100},
      {TREE_KEY_RIGHT, FALSE, FALSE, KEY_SCROLLED, 1000, 800, 105, 100},
      {TREE_KEY_RIGHT, TRUE, FALSE, KEY_RESIZED, 1010, 800, 100, 100},
      {TREE_KEY_UP, FALSE, FALSE, KEY_SCROLLED, 1000, 800, 100, 95},
      {TREE_KEY_UP, TRUE, FALSE, KEY_RESIZED, 1000, 792, 100, 100},
      {TREE_KEY_DOWN, FALSE, FALSE, KEY_SCROLLED, 1000, 800, 100, 105},
      {TREE_KEY_DOWN, TRUE, FALSE, KEY_RESIZED, 1000, 808, 100, 100},
      {TREE_KEY_PAGE_UP, FALSE, FALSE, KEY_SCROLLED, 1000, 800, 100, -500},
      {TREE_KEY_PAGE_DOWN, TRUE, FALSE, KEY_SCROLLED, 1000, 800, 100, 700},
  };
  for (const Case& c : cases) {
    // Every row works on its own copy, so the rows do not depend on their order.
    TreeViewGeometry view = start;
    EXPECT_EQ(ApplyTreeKey(view, c.key, c.ctrl, c.shift), c.effect) << "key " << c.key << " ctrl " << c.ctrl;
    EXPECT_EQ(view.treeWidth, c.treeWidth) << "key " << c.key << " ctrl " << c.ctrl;
    EXPECT_EQ(view.treeHeight, c.treeHeight) << "key " << c.key << " ctrl " << c.ctrl;
    EXPECT_EQ(view.scrollX, c.scrollX) << "key " << c.key << " ctrl " << c.ctrl;
    EXPECT_EQ(view.scrollY, c.scrollY) << "key " << c.key << " ctrl " << c.ctrl;
  }
}

TEST(TreeViewKeys, ZoomingOutStopsAtFivePixels) {
  TreeViewGeometry view{400, 600, 7, 9, 0, 0, 100, 100};
  // The step is 5, so 7 would shrink to 2 and is held at 5. A second press changes nothing and
  // must say so, rather than report a resize.
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_LEFT, TRUE, FALSE), KEY_RESIZED);
  EXPECT_EQ(view.treeWidth, 5);
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_LEFT, TRUE, FALSE), KEY_DOES_NOTHING);
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_MINUS, FALSE, TRUE), KEY_DOES_NOTHING);
  EXPECT_EQ(view.treeWidth, 5);
  // At width 5, Ctrl+Right scrolls right instead of widening.
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_RIGHT, TRUE, FALSE), KEY_SCROLLED);
  EXPECT_EQ(view.treeWidth, 5);
  EXPECT_EQ(view.scrollX, 5);
  // The height goes the same way: 9 - 5 = 4 is held at 5.
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_UP, TRUE, FALSE), KEY_RESIZED);
  EXPECT_EQ(view.treeHeight, 5);
  // At height 5, Ctrl+Down scrolls down, and Ctrl+Shift+"-" narrows the width.
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_DOWN, TRUE, FALSE), KEY_SCROLLED);
  EXPECT_EQ(view.scrollY, 5);
  // The width gets room again while the height stays at its minimum. Ctrl with minus then has
  // nothing to do, and adding Shift narrows the width by 1%, from 600 to 594.
  view.treeWidth = 600;
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_MINUS, TRUE, FALSE), KEY_DOES_NOTHING);
  EXPECT_EQ(ApplyTreeKey(view, TREE_KEY_MINUS, TRUE, TRUE), KEY_RESIZED);
  EXPECT_EQ(view.treeWidth, 594);
  EXPECT_EQ(view.treeHeight, 5);
}

TEST(TreeViewKeys, ClampingKeepsAStripOfTheTreeReachable) {
  // Bounds: x in [10 - 400, 300 - 5], y in [10 - 600, 200 - 5].
  TreeViewGeometry view{400, 600, 400, 600, -1000, 1000, 300, 200};
  ClampScroll(view);
  EXPECT_EQ(view.scrollX, -390);
  EXPECT_EQ(view.scrollY, 195);
  // When the bounds cross, the upper one wins; the drag applies only the lower.
  view = {400, 600, 400, 600, -1000, -1000, -500, -700};
  // Copied before the first clamp, so both functions start from the same scroll of -1000.
  TreeViewGeometry drag = view;
  ClampScroll(view);
  EXPECT_EQ(view.scrollX, -505);
  EXPECT_EQ(view.scrollY, -705);
  ClampDragScroll(drag);
  EXPECT_EQ(drag.scrollX, -390);
  EXPECT_EQ(drag.scrollY, -590);
}

// The row gives the present layout and the columns follow words. "ragged" and "chrono" lead to 5
// and 16 from every row, while "align" and the two pull items depend on the start. The pull items
// keep the base of 8, 4 or 16 and add 2 for "toTerm" or 1 for "toRoot", so 16 becomes 18 or 17.
TEST(TreeViewLayout, TheFormatMenuMovesBetweenLayoutsAsItsTableSays) {
  const char* words[] = {"align", "ragged", "chrono", "toTerm", "toRoot"};
  struct Row {
    guint16 from;
    guint16 to[5];
  } rows[] = {
      {10, {10, 5, 16, 10, 9}},
      {9, {9, 5, 16, 10, 9}},
      {5, {9, 5, 16, 6, 5}},  // "toTerm" is insensitive here
      {16, {8, 5, 16, 18, 17}},  // both pull items are insensitive here
      {8, {8, 5, 16, 10, 9}},
  };
  for (const Row& row : rows)
    for (int i = 0; i < 5; i++) EXPECT_EQ(NextTreeLayout(row.from, words[i]), row.to[i]) << row.from << " " << words[i];
}

}  // namespace
