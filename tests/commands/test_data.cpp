// The open command: what it reads and the log of what the file added.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/data.h"
#include "core/biogeo.h"
#include "core/headless.h"
#include "input/parser.h"
#include "support/fixture_text.h"
#include "support/tree_builder.h"

namespace {

// Each test hands RunOpenCommand a file or SetAgeUnitCommand a typed unit, then reads the result
// from global state: the store, the tree age scale, outLog and the list of headless errors. The
// log grows from command to command, so a test that checks one step empties it before that step.
// Errors a test expects are cleared at its end.
class OpenCommand : public StoreTest {
 protected:
  Progress progress{};
};

TEST_F(OpenCommand, LogsWhatEachFileAddedAndWhatItSkipped) {
  std::string first = DataPath("input", "valid-two-trees.xml");
  ASSERT_TRUE(RunOpenCommand(first.c_str(), &progress));
  EXPECT_EQ(progress.running, 0);
  std::string second = DataPath("input", "valid-kml-folders.kml");
  ASSERT_TRUE(RunOpenCommand(second.c_str(), &progress));
  // Both reports stand in one log, as it is not emptied between the reads. The second counts what
  // its own file added, 2 terminals and not 7, and the line on skipped records comes with that
  // file alone.
  gchar* want = g_strdup_printf(
      "\n\nFile %s read\n\n5 new terminals added (2 with records)\n3 new records added"
      "\n\nFile %s read\n\n2 new terminals added (2 with records)\n2 new records added"
      "\n1 records outside terminals skipped",
      first.c_str(), second.c_str());
  EXPECT_STREQ(outLog->str, want);
  g_free(want);
  HeadlessClearErrors();  // the KML file's warnings are the reader's to test
}

// The unit typed in the open chooser: branch-length units per age unit.
TEST_F(OpenCommand, TheAgeUnitTypedSetsTheScaleOrIsSaidToBeWrong) {
  // The scale is one divided by the typed unit: 0.001 gives 1000 and 2 gives 0.5. A comma is read
  // as a decimal point, so "0,5" gives 2. Spaces around the number are accepted, trailing letters
  // are not. NULL and empty text are valid and give 0.
  struct Case {
    const char* typed;
    gboolean ok;
    double scale;
  } cases[] = {{nullptr, TRUE, 0.0}, {"", TRUE, 0.0}, {" 0.001 ", TRUE, 1000.0}, {"0,5", TRUE, 2.0},
               {"2", TRUE, 0.5},     {"abc", FALSE, 0.0}, {"0", FALSE, 0.0}, {"-1", FALSE, 0.0}, {"1x", FALSE, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "NULL");
    // No row expects 7, so a command that left the scale alone would fail. This holds for refused
    // text too, which has to set the scale to 0.
    SetTreeAgeScale(7.0);
    g_string_truncate(outLog, 0);
    EXPECT_EQ(SetAgeUnitCommand(c.typed), c.ok);
    EXPECT_DOUBLE_EQ(GetTreeAgeScale(), c.scale);
    if (c.ok)
      EXPECT_STREQ(outLog->str, "");
    else
      EXPECT_EQ(std::string(outLog->str),
                Format("\n\nAge unit \"%s\" is not a number above 0: the ages of Newick and Nexus trees are "
                       "scaled per tree",
                       c.typed));
  }
  // The scale is global and would otherwise carry over into later tests.
  SetTreeAgeScale(0.0);
}

// A Newick file is opened as any data file, and the log says its ages.
TEST_F(OpenCommand, NewickTreesAreOpenedAndTheirAgesLogged) {
  const std::string file = DataPath("peer/trees", "revbayes_multifurcating_time_tree.tre");
  ASSERT_TRUE(RunOpenCommand(file.c_str(), &progress));
  EXPECT_EQ(std::string(outLog->str),
            Format("\n\nFile %s read\n\n10 new terminals added (0 with records)\n0 new records added\n1 trees read"
                   "\n1 trees without ages (no branch lengths, not ultrametric, or not dated)",
                   file.c_str()));
}

TEST_F(OpenCommand, AFailedReadLogsNothingAndIsReported) {
  std::string bad = DataPath("input", "fail-one-child.xml");
  EXPECT_FALSE(RunOpenCommand(bad.c_str(), &progress));
  EXPECT_EQ(progress.running, 0);
  EXPECT_STREQ(outLog->str, "");
  // One error and no more: the failed read is reported in the error list, while the log stays
  // empty.
  EXPECT_EQ(HeadlessErrors()->len, 1u);
  HeadlessClearErrors();
}

}  // namespace

namespace {

TEST_F(OpenCommand, CloseFreesTheStoreAndTheGridAndRestoresTheDefaults) {
  Progress progress{};
  std::string file = DataPath("input", "valid-two-trees.xml");
  ASSERT_TRUE(RunOpenCommand(file.c_str(), &progress));
  // Changes a parameter and points both active links into the loaded tree, so that the checks
  // after the close can tell a reset from values that were never touched.
  params.removalCost = 7.0;
  activeTree = trees;
  activeNode = static_cast<Tree*>(trees->data)->root;
  RunCloseDataCommand();
  // The tree behind activeTree and activeNode is freed by the close, so both have to be null with
  // the list, and the counts back at 0.
  EXPECT_EQ(trees, nullptr);
  EXPECT_EQ(activeTree, nullptr);
  EXPECT_EQ(activeNode, nullptr);
  EXPECT_EQ(numSpp, 0);
  EXPECT_EQ(numGeoRefs, 0);
  EXPECT_EQ(params.removalCost, 1.0);
  // Reading again after a close starts from an empty store.
  g_string_truncate(outLog, 0);
  ASSERT_TRUE(RunOpenCommand(file.c_str(), &progress));
  EXPECT_NE(strstr(outLog->str, "5 new terminals added (2 with records)"), nullptr);
}

}  // namespace
