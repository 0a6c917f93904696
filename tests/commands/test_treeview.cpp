// The tree view's commands: removal edits of a stored reconstruction with
// their undo and redo, the node and tree dialogs' answers, and the formats
// its save commands offer and write.
#include <glib/gstdio.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/search.h"
#include "commands/treeview.h"
#include "grid/grid_fixture.h"

namespace {

using gridfix::EntryOf;

// Drives the tree view's commands on a four-terminal tree: stepping a node's removal with undo and
// redo, typed node and tree data, and saving pictures. The set-up order matters: records come
// first, then the grid, then the optimization, then a stored copy that the nodes are pointed to.
// EditNodeRemoval changes that copy in place and notes the step in edits, from which undo and redo
// work. Cost and Flags read the entries being shown, so they follow each SetRec.
class TreeViewCommandTest : public gridfix::GridTest {
 protected:
  // ((a,b),(c,d)) over a 1-degree grid, each terminal in squares of its own,
  // showing a stored copy of its OR reconstruction.
  void SetUp() override {
    GridTest::SetUp();
    // The pairs are row first, then column, the reverse of what the search tests use. Row 1,
    // column 4 of c becomes longitude -165.5 and latitude 68.5.
    const std::map<std::string, std::vector<std::pair<int, int>>> squares = {
        {"a", {{0, 0}, {0, 1}}}, {"b", {{3, 0}}}, {"c", {{0, 4}, {1, 4}}}, {"d", {{3, 4}}}};
    tree = BuildTree("((a,b),(c,d))", [&squares](GNode* terminal) {
      gridfix::DateAsLiving(terminal);
      for (auto [row, col] : squares.at(NodeOf(terminal)->name))
        AddGeoRef(10.5 + col - 180.0, 90.0 - (20.5 + row), terminal);
    });
    CreateGrid();
    MakeOptimization(OPT_FULL);
    // Edits need a stored reconstruction; working on a copy leaves orRec as it was for comparison.
    tree->actRec = CopyActRec(tree);
    SetRec(static_cast<GPtrArray*>(tree->actRec->data));
  }
  void TearDown() override {
    // One test clears the edits itself, so clearing a second time has to work on an empty history.
    ClearRemovalEdits(edits);
    GridTest::TearDown();
  }
  double Cost() const { return EntryOf(tree->root)->cost; }
  guint16 Flags(const char* name) { return EntryOf(NodeNamed(tree, name))->flags; }

  Tree* tree = nullptr;
  RemovalEdits edits{};
};

// Without partial removal a node has two states, so a second edit puts it back. Costs are compared
// exactly, since undo and redo must restore the same value and not one close to it.
TEST_F(TreeViewCommandTest, EditsStepARemovalAndUndoAndRedoPutTheCostBack) {
  const double kept = Cost();
  GNode* a = NodeNamed(tree, "a");
  ASSERT_TRUE(EditNodeRemoval(edits, a));
  EXPECT_TRUE(Flags("a") & REC_REMOVED);
  const double removed = Cost();
  EXPECT_NE(removed, kept);
  // The best score covers the edited copy and the OR reconstruction, so a costlier edit cannot
  // raise it above the latter's cost.
  EXPECT_EQ(tree->bestScore, MIN(removed, RootCost(tree->orRec)));
  ASSERT_TRUE(EditNodeRemoval(edits, a));
  EXPECT_FALSE(Flags("a") & REC_REMOVED);
  EXPECT_EQ(Cost(), kept);

  ASSERT_TRUE(UndoRemovalEdit(edits));
  EXPECT_TRUE(Flags("a") & REC_REMOVED);
  EXPECT_EQ(Cost(), removed);
  ASSERT_TRUE(UndoRemovalEdit(edits));
  EXPECT_FALSE(Flags("a") & REC_REMOVED);
  EXPECT_EQ(Cost(), kept);
  // Two edits were made and both are undone, so there is no step left.
  EXPECT_FALSE(UndoRemovalEdit(edits));
  // The entries undone are the shown reconstruction's own, re-evaluated as stored.
  EXPECT_EQ(EntryOf(tree->root), RecEntry(static_cast<GPtrArray*>(tree->actRec->data), 0));

  ASSERT_TRUE(RedoRemovalEdit(edits));
  EXPECT_EQ(Cost(), removed);
  // Two steps were undone and one was redone, so one can still be redone.
  EXPECT_TRUE(CanRedoRemovalEdit(edits));
  // A new edit drops what could be redone.
  ASSERT_TRUE(EditNodeRemoval(edits, NodeNamed(tree, "c")));
  EXPECT_FALSE(CanRedoRemovalEdit(edits));
  EXPECT_FALSE(RedoRemovalEdit(edits));
  ASSERT_TRUE(UndoRemovalEdit(edits));
  // The first undo takes back the edit of c, this one the redone edit of a.
  ASSERT_TRUE(UndoRemovalEdit(edits));
  EXPECT_EQ(Cost(), kept);
}

TEST_F(TreeViewCommandTest, WithPartialRemovalANodeStepsThroughPartialRemovedAndKept) {
  params.removalFlags |= REMOVAL_PARTIAL;
  GNode* a = NodeNamed(tree, "a");
  // The entry pointer stays valid through all the edits below because they change the entry in
  // place.
  Recons* parent = EntryOf(a->parent);
  // The partial step is tested under a vicariance parent, so this has to hold before the steps
  // mean anything.
  ASSERT_TRUE(parent->flags & REC_VICARIANCE);
  const double kept = Cost();
  ASSERT_TRUE(EditNodeRemoval(edits, a));
  // Partial removal is noted in the parent's entry and not in the flags of a, so undo has to
  // restore both places.
  EXPECT_EQ(parent->partialChild, NodeOf(a));
  EXPECT_FALSE(Flags("a") & REC_REMOVED);
  ASSERT_TRUE(EditNodeRemoval(edits, a));
  EXPECT_EQ(parent->partialChild, nullptr);
  EXPECT_TRUE(Flags("a") & REC_REMOVED);
  ASSERT_TRUE(EditNodeRemoval(edits, a));
  EXPECT_FALSE(Flags("a") & REC_REMOVED);
  EXPECT_EQ(Cost(), kept);
  // Undone twice: partially removed again, the partial child restored with it.
  ASSERT_TRUE(UndoRemovalEdit(edits));
  ASSERT_TRUE(UndoRemovalEdit(edits));
  EXPECT_EQ(parent->partialChild, NodeOf(a));
  EXPECT_FALSE(Flags("a") & REC_REMOVED);
}

TEST_F(TreeViewCommandTest, NothingIsEditedWithoutAStoredReconstructionOrAStepToTake) {
  // The root has no removal state to step to.
  EXPECT_FALSE(EditNodeRemoval(edits, tree->root));
  EXPECT_FALSE(CanUndoRemovalEdit(edits));
  // The OR reconstruction shown: no stored one to edit.
  tree->actRec = nullptr;
  SetRec(tree->orRec);
  const double cost = Cost();
  EXPECT_FALSE(EditNodeRemoval(edits, NodeNamed(tree, "a")));
  EXPECT_EQ(Cost(), cost);
  EXPECT_FALSE(Flags("a") & REC_REMOVED);
}

TEST_F(TreeViewCommandTest, StepsOfAnotherReconstructionAreDroppedNotApplied) {
  ASSERT_TRUE(EditNodeRemoval(edits, NodeNamed(tree, "a")));
  // The navigator moves to another stored reconstruction.
  tree->actRec = CopyActRec(tree);
  SetRec(static_cast<GPtrArray*>(tree->actRec->data));
  const double cost = Cost();
  EXPECT_FALSE(UndoRemovalEdit(edits));
  // The refused undo also empties the history, so the step cannot come back later.
  EXPECT_FALSE(CanUndoRemovalEdit(edits));
  EXPECT_EQ(Cost(), cost);
  EXPECT_TRUE(Flags("a") & REC_REMOVED);
}

TEST_F(TreeViewCommandTest, KeptStepsCanBeFreedAfterTheDataAreClosed) {
  ASSERT_TRUE(EditNodeRemoval(edits, NodeNamed(tree, "a")));
  // Two edits and one undo leave a step on both the undo and the redo side, so both get freed
  // below.
  ASSERT_TRUE(EditNodeRemoval(edits, NodeNamed(tree, "a")));
  ASSERT_TRUE(UndoRemovalEdit(edits));
  // Closing frees the tree first; the steps then go without touching it.
  DestroyGrid();
  DestroyBioGeo();
  ClearRemovalEdits(edits);
  EXPECT_FALSE(CanUndoRemovalEdit(edits));
  EXPECT_FALSE(CanRedoRemovalEdit(edits));
}

TEST_F(TreeViewCommandTest, TypedFillsAgesAndNamesAreTakenOnlyWhenTheyAreNumbersOrNotEmpty) {
  GNode* n1 = NodeAt(tree, 1);
  struct FillCase {
    const char* text;
    int shown;
    gboolean taken;
    int fill;
  } fills[] = {{" 3", 1, TRUE, 3}, {"2 cells", 3, TRUE, 2}, {"2", 2, FALSE, 2}, {"many", 1, FALSE, 2}, {"", 1, FALSE, 2}};
  for (const FillCase& c : fills) {
    EXPECT_EQ(TakeNodeFill(n1, c.text, c.shown), c.taken) << c.text;
    EXPECT_EQ(NodeOf(n1)->fill, c.fill) << c.text;
    EXPECT_EQ(NodeOf(NodeNamed(tree, "b"))->fill, c.fill) << "the whole clade takes it";
  }

  GNode* a = NodeNamed(tree, "a");
  EXPECT_EQ(TakeNodeData(a, "Anolis", "none"), NODE_DATA_RENAMED);
  EXPECT_STREQ(NodeOf(a)->name, "Anolis");
  EXPECT_STREQ(NodeOf(a)->term->name, "Anolis");
  EXPECT_EQ(GetTermFromName("a"), NodeOf(a)->term) << "the old name stays a synonym";
  // The same name again still counts as renamed, while the negative age is ignored and the age
  // stays 0.
  EXPECT_EQ(TakeNodeData(a, "Anolis", "-4"), NODE_DATA_RENAMED);
  EXPECT_EQ(NodeOf(a)->age, 0);
  // An inner node accepts an empty name and reports it as a rename, unlike the tree, which refuses
  // one below.
  EXPECT_EQ(TakeNodeData(n1, "", "12"), NODE_DATA_RENAMED | NODE_DATA_AGED);
  EXPECT_EQ(NodeOf(n1)->age, 12);
  // A parent cannot be made younger than it was.
  EXPECT_EQ(TakeNodeData(n1, "", "5"), NODE_DATA_RENAMED);
  EXPECT_EQ(NodeOf(n1)->age, 12);

  EXPECT_FALSE(TakeTreeName(tree, ""));
  EXPECT_TRUE(TakeTreeName(tree, "Anoles"));
  EXPECT_STREQ(tree->name, "Anoles");
}

std::string Offered(const Tree* tree) {
  // Three is the largest number of formats expected below, reached while the consensus is shown.
  const char* names[3];
  const int count = GetTreeGraphicFormats(tree, names);
  std::string out;
  for (int i = 0; i < count; i++) out += (i ? " " : "") + std::string(names[i]);
  return out;
}

TEST_F(TreeViewCommandTest, PicturesOfferBremerValuesOnlyWhileTheConsensusIsSet) {
  tree->viewWidth = 400;
  tree->viewHeight = 600;
  EXPECT_EQ(Offered(tree), "svg-reconstruction svg");
  MakeConsensus();
  ASSERT_NE(tree->consensus, nullptr);
  SetRec(tree->consensus);
  EXPECT_EQ(Offered(tree), "svg-reconstruction svg-bremer svg");
  // The consensus still exists here; it is being shown that decides, not its existence.
  SetRec(tree->orRec);
  EXPECT_EQ(Offered(tree), "svg-reconstruction svg");
  // Without reconstructions only the plain picture remains.
  DestroyGrid();
  DestroyRecs();
  EXPECT_EQ(Offered(tree), "svg");
}

TEST_F(TreeViewCommandTest, SavingUsesTheShownSizeAndKeepsTheTreesOwn) {
  gchar* dir = g_dir_make_tmp("nef-tview-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  tree->viewWidth = 400;
  tree->viewHeight = 600;
  std::string base = std::string(dir) + "/shown";
  ASSERT_TRUE(SaveShownTree("svg", base.c_str(), tree, 321, 222));
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents((base + ".svg").c_str(), &text, nullptr, nullptr));
  // The picture is 100 wider than the width passed in, 321 + 100 = 421, while the height is used
  // as given.
  EXPECT_NE(std::string(text).find("width=\"421\" height=\"222\""), std::string::npos) << text;
  g_free(text);
  // The size passed for saving must not stay in the tree, whose own size serves the view.
  EXPECT_EQ(tree->viewWidth, 400);
  EXPECT_EQ(tree->viewHeight, 600);
  // A name typed with an extension keeps it; the format alone decides what is written.
  std::string typed = std::string(dir) + "/tree.txt";
  ASSERT_TRUE(SaveShownTree(kTreeSaveFormats[2], typed.c_str(), tree, 400, 600));
  ASSERT_TRUE(g_file_get_contents(typed.c_str(), &text, nullptr, nullptr));
  EXPECT_NE(std::string(text).find("\ntread\n"), std::string::npos) << text;
  g_free(text);
  // The files go first because g_rmdir removes only an empty directory.
  for (const std::string& file : {base + ".svg", typed}) g_remove(file.c_str());
  g_rmdir(dir);
  g_free(dir);
}

}  // namespace
