// The parameter page's checks on the cost settings and its report, the grid
// dialog's answers, and the create-grid command's log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/grid.h"
#include "core/biogeo.h"
#include "grid/grid_fixture.h"

namespace {

// One run of the page. A NULL entry leaves the text that ResetParamPageTexts wrote, so a row names
// just what a user would have typed. The report is compared in full, which makes its order part of
// the check. The partial cost has no text-after field, so its outcome shows through the report.
struct PageCase {
  const char* name;
  // Entries (NULL = as the page shows params) and checks.
  const char *removal, *overlap, *partial, *maxTime, *maxTimeLag, *lagCost;
  gboolean fractional, partialOn, useTime, fractionalTime;
  int maxTimeBefore, lagBefore;  // params before, as node ages leave them
  gboolean changed;
  const char* report;
  // Texts after, in the same order.
  const char *removalAfter, *overlapAfter, *maxTimeAfter, *maxTimeLagAfter, *lagCostAfter;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PageCase. Without it a failing case would not be printed by its name.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class Page : public ::testing::TestWithParam<PageCase> {
 protected:
  // params and outLog are globals that outlive the test object, so the settings and the report a
  // case leaves are wiped here, before the next test can read them.
  void TearDown() override {
    StartBioGeo();
    g_string_truncate(outLog, 0);
  }
};

TEST_P(Page, TakesTheSettingsWithTheirChecks) {
  const PageCase& c = GetParam();
  StartBioGeo();
  // The times go into params before ResetParamPageTexts runs, because an entry left NULL keeps the
  // text made from them. LagAboveMaximumRefused types no maximum, and its 10 comes from here.
  params.maxTime = c.maxTimeBefore;
  params.maxTimeLag = c.lagBefore;
  params.timeSpan = c.maxTimeBefore - c.lagBefore;
  params.removalFlags = REMOVAL_OR_CONSTRAINED;
  ParamPage page = {};
  ResetParamPageTexts(&page);
  // Frees the text it replaces and stores a heap copy, since the page's texts are released with
  // g_free and a string literal must not get there. NULL leaves the slot alone.
  auto set = [](gchar*& text, const char* value) {
    if (value) {
      g_free(text);
      text = g_strdup(value);
    }
  };
  set(page.removalCost, c.removal);
  set(page.overlap, c.overlap);
  set(page.partialCost, c.partial);
  set(page.maxTime, c.maxTime);
  set(page.maxTimeLag, c.maxTimeLag);
  set(page.lagCost, c.lagCost);
  page.fractionalCost = c.fractional;
  page.partialRemoval = c.partialOn;
  page.useTime = c.useTime;
  page.fractionalTime = c.fractionalTime;
  g_string_truncate(outLog, 0);
  // The result tells whether a setting changed, not whether something was typed or refused.
  // OverlapOfHundredRefused has three bad entries and gives FALSE. LagAboveMaximumRefused has both
  // its typed values refused, yet gives TRUE because use time went on.
  EXPECT_EQ(TakeParamPage(&page), c.changed);
  EXPECT_EQ(std::string(outLog->str), c.report);
  // Values come back with four decimals: removal "0.5" turns into "0.0000", and "junk" gives way
  // to the kept "1.0000". In TimeWithoutAges the time texts stay as typed.
  EXPECT_STREQ(page.removalCost, c.removalAfter);
  EXPECT_STREQ(page.overlap, c.overlapAfter);
  EXPECT_STREQ(page.maxTime, c.maxTimeAfter);
  EXPECT_STREQ(page.maxTimeLag, c.maxTimeLagAfter);
  EXPECT_STREQ(page.lagCost, c.lagCostAfter);
  // The span is derived from the two times and must follow a change of either. In Time it goes
  // from 10 - 0 to 12 - 4 = 8; in LowerMaximumPullsTheLag from 10 - 6 = 4 to 3 - 3 = 0.
  EXPECT_EQ(params.timeSpan, params.maxTime - params.maxTimeLag);
  // The flag was set before the take, so this check proves that the take clears it.
  EXPECT_EQ(params.removalFlags & REMOVAL_OR_CONSTRAINED, 0);
  ClearParamPage(&page);
  EXPECT_EQ(page.removalCost, nullptr);
}

const char* kBase = "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000\nOverlap set to 0.0000";

// With fractional overlap, 30 percent counts as 0.3, and 0.3 + 0.8 = 1.1 is not below 1, so a lag
// cost of 0.8 is refused. Without the flag 0.8 stands alone and is taken, while a plain 1 is
// refused. A typed lag of 11 is refused against a maximum of 10, but a maximum lowered from 10 to
// 3 pulls the old lag of 6 down to 3. The name generator needs unique names made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Page,
    ::testing::Values(
        PageCase{"Unedited", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, FALSE, FALSE, FALSE, FALSE, 0,
                 0, FALSE, kBase, "1.0000", "0.0000", "0", "0", "0.0000"},
        PageCase{"RemovalBelowOneIsZero", "0.5", nullptr, "2", nullptr, nullptr, nullptr, FALSE, FALSE, FALSE,
                 FALSE, 0, 0, TRUE,
                 "\n\nPartial elimination set to 2.0000\nCost of distribution removal below 1 is taken as 0: "
                 "removals are free\nDistribution elimination set to 0.0000\nOverlap set to 0.0000",
                 "0.0000", "0.0000", "0", "0", "0.0000"},
        PageCase{"OverlapOfHundredRefused", "junk", "100", "-1", nullptr, nullptr, nullptr, FALSE, FALSE, FALSE,
                 FALSE, 0, 0, FALSE,
                 "\n\nCost of partial removal: \"-1\" is not a number of 0 or more; 1.0000 kept\nPartial elimination "
                 "set to 1.0000\nCost of distribution removal: \"junk\" is not a number; 1.0000 kept\nDistribution "
                 "elimination set to 1.0000\nMax overlap (percent): \"100\" is not a number from 0 to below 100; "
                 "0.0000 kept\nOverlap set to 0.0000",
                 "1.0000", "0.0000", "0", "0", "0.0000"},
        PageCase{"FlagsChangeAlone", nullptr, "12.5", nullptr, nullptr, nullptr, nullptr, TRUE, TRUE, FALSE,
                 FALSE, 0, 0, TRUE,
                 "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000\nOverlap set to "
                 "12.5000\nUsing fractional cost for overlap\nUsing partial removal",
                 "1.0000", "12.5000", "0", "0", "0.0000"},
        // "Use time" has no effect while no age gave a maximum time.
        PageCase{"TimeWithoutAges", nullptr, nullptr, nullptr, "9", "3", "0.5", FALSE, FALSE, TRUE, TRUE, 0, 0,
                 FALSE, kBase, "1.0000", "0.0000", "9", "3", "0.5"},
        PageCase{"Time", nullptr, nullptr, nullptr, "12", "4", "0.5", FALSE, FALSE, TRUE, TRUE, 10, 0, TRUE,
                 "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000\nOverlap set to "
                 "0.0000\nUsing time\nMaximum time set to 12\nTime lag set to 4\nUsing fractional cost on time",
                 "1.0000", "0.0000", "12", "4", "0.5000"},
        PageCase{"LagAboveMaximumRefused", nullptr, nullptr, nullptr, nullptr, "11", "1", FALSE, FALSE, TRUE,
                 FALSE, 10, 2, TRUE,
                 "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000\nOverlap set to "
                 "0.0000\nUsing time\nCost after time lag: \"1\" is not a number of 0 or more that leaves a lagged "
                 "vicariance cheaper than none; 0.0000 kept\nMaximum time set to 10\nMax time lag: \"11\" is not a "
                 "whole number from 0 to the max time; 2 kept\nTime lag set to 2",
                 "1.0000", "0.0000", "10", "2", "0.0000"},
        PageCase{"LowerMaximumPullsTheLag", nullptr, nullptr, nullptr, "3", nullptr, nullptr, FALSE, FALSE, TRUE,
                 FALSE, 10, 6, TRUE,
                 "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000\nOverlap set to "
                 "0.0000\nUsing time\nMaximum time set to 3\nTime lag set to 3",
                 "1.0000", "0.0000", "3", "3", "0.0000"},
        // With fractional overlap the lag cost and the overlap together stay below 1.
        PageCase{"LagCostWithOverlapRefused", nullptr, "30", nullptr, nullptr, nullptr, "0.8", TRUE, FALSE, TRUE,
                 FALSE, 10, 0, TRUE,
                 "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000\nOverlap set to "
                 "30.0000\nUsing fractional cost for overlap\nUsing time\nCost after time lag: \"0.8\" is not a "
                 "number of 0 or more that leaves a lagged vicariance cheaper than none; 0.0000 kept\nMaximum time "
                 "set to 10\nTime lag set to 0",
                 "1.0000", "30.0000", "10", "0", "0.0000"},
        PageCase{"LagCostWithoutFractionalTaken", nullptr, "30", nullptr, nullptr, nullptr, "0.8", FALSE, FALSE,
                 TRUE, FALSE, 10, 0, TRUE,
                 "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000\nOverlap set to "
                 "30.0000\nUsing time\nMaximum time set to 10\nTime lag set to 0",
                 "1.0000", "30.0000", "10", "0", "0.8000"}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class GridCommand : public gridfix::GridTest {};

TEST_F(GridCommand, CreatesTheGridAfterTheAlwaysReportedPageAndLogsBoth) {
  Tree* tree = gridfix::BuildTree("((a,b),c)");
  // The records lie at least two degrees of longitude apart, more than the cell size of 1.5, so no
  // two share a cell. That gives the 3 effective cells in the log. Terminal c gets no record,
  // hence 2 of 3 terms.
  gridfix::AddRecord(tree, "a", 10.5 - 180.0, 90.0 - 20.5);
  gridfix::AddRecord(tree, "a", 12.5 - 180.0, 90.0 - 20.5);
  gridfix::AddRecord(tree, "b", 14.5 - 180.0, 90.0 - 22.5);
  actualGridSize = 1.5;
  gridMode = GRID_MOORE;
  ParamPage page = {};
  ResetParamPageTexts(&page);
  ASSERT_TRUE(RunCreateGridCommand(&page));
  EXPECT_TRUE(GetGridState());
  // Comparing the whole log pins the order and the forced report: nothing on the page differs from
  // params, yet its lines appear ahead of the grid's.
  EXPECT_STREQ(outLog->str,
               "\n\nPartial elimination set to 1.0000\nDistribution elimination set to 1.0000"
               "\nOverlap set to 0.0000"
               "\n\n\nGrid created, 1.5000 size, 0 maximum fill"
               "\nMoore neighborhood (fill with Chebyshev distance)"
               "\nOriginal records: 3\nEffective cells: 3"
               "\nTerms with records: 2 of 3");
  ASSERT_NE(tree->orRec, nullptr) << "every tree evaluated";

  DestroyGrid();
  gridMode = GRID_VON_NEUMANN;
  CreateGrid();
  g_string_truncate(outLog, 0);
  LogGridCreated();
  EXPECT_NE(strstr(outLog->str, "\nVonNeumann neighborhood (fill with Manhattan distance)\n"), nullptr);

  // Applying an unchanged page keeps nothing in the log unless forced.
  g_string_truncate(outLog, 0);
  EXPECT_FALSE(ApplyParamPage(&page, FALSE));
  EXPECT_STREQ(outLog->str, "");
  EXPECT_FALSE(ApplyParamPage(&page, TRUE));
  EXPECT_NE(strstr(outLog->str, "Overlap set to 0.0000"), nullptr);
  // A refused value changes nothing, yet is said.
  g_free(page.overlap);
  // A decimal comma makes the entry invalid as a whole; it is not cut to 12.
  page.overlap = g_strdup("12,5");
  g_string_truncate(outLog, 0);
  EXPECT_FALSE(ApplyParamPage(&page, FALSE));
  EXPECT_NE(strstr(outLog->str, "Max overlap (percent): \"12,5\" is not a number from 0 to below 100; 0.0000 kept"),
            nullptr) << outLog->str;
  g_free(page.removalCost);
  page.removalCost = g_strdup("3");
  g_string_truncate(outLog, 0);
  EXPECT_TRUE(ApplyParamPage(&page, FALSE));
  EXPECT_NE(strstr(outLog->str, "Distribution elimination set to 3.0000"), nullptr);
  ClearParamPage(&page);
}

// A value keeps what was typed across applies: the page's "%.4f" picture of
// it, read back at the next apply, once rounded it (1.23456 searched as
// 1.2346, 1e308 as another number).
TEST(ParamPageTyped, AValueKeepsWhatWasTypedUntilAnotherIsTyped) {
  StartBioGeo();
  // Raises the ceiling for the lag cost typed below. After StartBioGeo a lag cost of 1 is refused,
  // as LagAboveMaximumRefused shows, so 1.23456 would not be taken without this.
  params.nonVicCost = 10.0;
  ParamPage page = {};
  ResetParamPageTexts(&page);
  auto type = [](gchar*& text, const char* value) {
    g_free(text);
    text = g_strdup(value);
  };
  type(page.partialCost, "0.333333");
  type(page.removalCost, "1e308");
  type(page.overlap, "12.345678");
  type(page.lagCost, "1.23456");
  type(page.maxTime, "10");
  page.useTime = TRUE;
  // Use time has no effect while the maximum time is 0, so a value above 0 is needed here for the
  // time entries to count.
  params.maxTime = 5;
  // The first pass reads what was typed. The next two read a page whose texts the pass before has
  // rewritten, which is where rounding would creep in: 0.333333 is shown as "0.3333".
  for (int apply = 0; apply < 3; apply++) {
    SCOPED_TRACE(apply);
    TakeParamPage(&page);
    // Exact comparison is meant: a tolerance would hide the very loss being looked for. The
    // overlap is typed in percent and stored as a fraction, hence the division by 100.
    EXPECT_EQ(params.partialRemovalCost, 0.333333);
    EXPECT_EQ(params.removalCost, 1e308);
    EXPECT_EQ(params.maxOverlap, 12.345678 / 100.0);
    EXPECT_EQ(params.timeLagCost, 1.23456);
  }
  EXPECT_STREQ(page.lagCost, "1.2346");  // the picture
  type(page.lagCost, "1.5");
  TakeParamPage(&page);
  EXPECT_EQ(params.timeLagCost, 1.5);
  ClearParamPage(&page);
  // This test has no fixture, so it resets the globals itself; a nonVicCost of 10 would otherwise
  // reach the next test.
  StartBioGeo();
  g_string_truncate(outLog, 0);
}

TEST_F(GridCommand, AFailedGridIsReportedAndLogsNoGrid) {
  Tree* tree = gridfix::BuildTree("(a,b)");
  gridfix::AddRecord(tree, "a", -170, 60);
  gridfix::AddRecord(tree, "b", 170, -60);
  // The records span 340 degrees of longitude, and 340 / 1e-7 gives 3.4 billion columns, more than
  // a 32-bit int can count, so creation has to fail.
  actualGridSize = 1e-7;
  ParamPage page = {};
  ResetParamPageTexts(&page);
  EXPECT_FALSE(RunCreateGridCommand(&page));
  EXPECT_EQ(strstr(outLog->str, "Grid created"), nullptr);
  EXPECT_EQ(HeadlessErrors()->len, 1u);
  HeadlessClearErrors();
  ClearParamPage(&page);
}

TEST_F(GridCommand, GridAnswersTakeOnlyWhatTheDialogAccepts) {
  // The result reports a change of size alone. The row with size "big" and fill "2" still stores
  // the fill and expects FALSE, and so does the last row, which switches to Moore. With neither
  // mode button set the mode stays.
  struct Case {
    const char *size, *fill;
    gboolean moore, vonNeumann;
    double wantSize;
    int wantFill, wantMode;
    gboolean sizeChanged;
  };
  const Case cases[] = {
      {"0.5", "3", TRUE, FALSE, 0.5, 3, GRID_MOORE, TRUE},
      {"1", "0", FALSE, TRUE, 1.0, 0, GRID_VON_NEUMANN, FALSE},
      {"0", "-1", FALSE, FALSE, 1.0, 0, GRID_VON_NEUMANN, FALSE},
      {"-2", "x", FALSE, FALSE, 1.0, 0, GRID_VON_NEUMANN, FALSE},
      {"big", "2", FALSE, FALSE, 1.0, 2, GRID_VON_NEUMANN, FALSE},
      {"1e400", "1", FALSE, FALSE, 1.0, 1, GRID_VON_NEUMANN, FALSE},  // infinite: no size
      {nullptr, nullptr, TRUE, FALSE, 1.0, 0, GRID_MOORE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size ? c.size : "NULL") + "/" + (c.fill ? c.fill : "NULL"));
    actualGridSize = 1.0;
    actualFill = 0;
    gridMode = GRID_VON_NEUMANN;
    EXPECT_EQ(TakeGridAnswers({c.size, c.fill, c.moore, c.vonNeumann}), c.sizeChanged);
    EXPECT_EQ(actualGridSize, c.wantSize);
    EXPECT_EQ(actualFill, c.wantFill);
    EXPECT_EQ(gridMode, c.wantMode);
  }
}

TEST_F(GridCommand, StoppedCreationLeavesNoGridAndTheStoreAsBefore) {
  Tree* tree = gridfix::BuildTree("((a,b),c)");
  gridfix::AddRecord(tree, "a", -170.5, 60.5);
  gridfix::AddRecord(tree, "c", -160.5, 50.5);
  ParamPage page = {};
  ResetParamPageTexts(&page);
  Progress stopped;  // running 0: Stop was pressed while the grid was made
  EXPECT_FALSE(RunCreateGridCommand(&page, &stopped));
  EXPECT_FALSE(GetGridState());
  EXPECT_EQ(tree->orRec, nullptr);
  // After a stop the terms' cells and the records' cell numbers must be back at their empty
  // values, null and -1; a leftover would refer to a grid that does not exist.
  for (GList* l = spp; l; l = l->next) EXPECT_EQ(static_cast<Term*>(l->data)->cells, nullptr);
  for (GList* l = geoRefs; l; l = l->next) EXPECT_EQ(static_cast<GeoRef*>(l->data)->cell, -1);
  EXPECT_EQ(strstr(outLog->str, "Grid created"), nullptr);
  // The page's report is written before the grid is made, so it stays in the log and the stop line
  // follows it.
  EXPECT_NE(strstr(outLog->str, "Overlap set to 0.0000\n\nGrid creation stopped, no grid created"),
            nullptr)
      << outLog->str;
  // The store is whole: a grid made now is as good as ever.
  Progress running;
  running.running = 1;
  g_string_truncate(outLog, 0);
  EXPECT_TRUE(RunCreateGridCommand(&page, &running));
  EXPECT_NE(strstr(outLog->str, "Effective cells: "), nullptr);
  ClearParamPage(&page);
}

TEST_F(GridCommand, RedoDropsTheConsensusKeepsTheBufferAndDestroyLogsIt) {
  Tree* tree = gridfix::BuildTree("((a,b),c)");
  gridfix::AddRecord(tree, "a", -170.5, 60.5);
  gridfix::AddRecord(tree, "b", -160.5, 60.5);
  gridfix::AddRecord(tree, "c", -160.5, 50.5);
  ParamPage page = {};
  ResetParamPageTexts(&page);
  ASSERT_TRUE(RunCreateGridCommand(&page));
  // Puts a copy of the current reconstruction in the buffer, which is what the count of 1 after
  // the redo refers to.
  CopyActRec(tree);
  tree->consensus = CreateRecArrayCopy(tree->orRec);
  g_string_truncate(outLog, 0);
  RunRedoGridCommand(&page);
  EXPECT_EQ(tree->consensus, nullptr);
  EXPECT_EQ(tree->numRecs, 1);
  EXPECT_STREQ(outLog->str, "") << "an unchanged page is not reported";
  g_free(page.removalCost);
  page.removalCost = g_strdup("2");
  RunRedoGridCommand(&page);
  EXPECT_NE(strstr(outLog->str, "Distribution elimination set to 2.0000"), nullptr);

  g_string_truncate(outLog, 0);
  RunDestroyGridCommand();
  EXPECT_FALSE(GetGridState());
  EXPECT_EQ(tree->recList, nullptr);
  EXPECT_STREQ(outLog->str, "\n\nGrid destroyed, results destroyed");
  ClearParamPage(&page);
}

TEST_F(GridCommand, SetFillPutsEveryNodeAboveTheGridsFill) {
  Tree* tree = gridfix::BuildTree("((a,b),(c,d))");
  // Starts from another fill, so the nodes have to be rewritten to pass. The expected 1003 is 1000
  // plus the grid's fill of 3.
  PutFillValue(tree->root, 2);
  actualFill = 3;
  SetFillInAllNodes();
  for (guint i = 0; i < tree->nodes->len; i++)
    EXPECT_EQ(static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data)->fill,
              1003);
}

}  // namespace

namespace {

TEST_F(GridCommand, RedoKeepsTheBuffersDropsTheConsensusAndReportsOnlyAChange) {
  Tree* tree = gridfix::BuildTree("((a,b),c)");
  gridfix::AddInSquare(tree, "a", 0, 0);
  gridfix::AddInSquare(tree, "b", 0, 0);
  gridfix::AddInSquare(tree, "c", 2, 2);
  ParamPage page = {};
  ResetParamPageTexts(&page);
  ASSERT_TRUE(RunCreateGridCommand(&page));
  AddReconstruction(&tree->recList, tree->orRec, 1, 1);
  // The count is set by hand: AddReconstruction is given the list and not the tree, so it cannot
  // reach the tree's counter.
  tree->numRecs = 1;
  MakeConsensus();
  ASSERT_NE(tree->consensus, nullptr);

  g_string_truncate(outLog, 0);
  ASSERT_TRUE(RunRedoGridCommand(&page));
  EXPECT_STREQ(outLog->str, "") << "an unchanged page reports nothing";
  EXPECT_EQ(tree->consensus, nullptr);
  EXPECT_EQ(g_list_length(tree->recList), 1u);
  // MakeConsensus had put the nodes on the consensus, which is now gone. The root has to point at
  // entry 0 of the OR array again, or it would refer to a dropped reconstruction.
  EXPECT_EQ(NodeOf(tree->root)->rec, g_ptr_array_index(tree->orRec, 0));

  // A changed page is reported and the trees are evaluated with it.
  g_free(page.removalCost);
  page.removalCost = g_strdup("5");
  ASSERT_TRUE(RunRedoGridCommand(&page));
  EXPECT_NE(strstr(outLog->str, "Distribution elimination set to 5.0000"), nullptr);
  EXPECT_EQ(params.removalCost, 5.0);
  ClearParamPage(&page);

  g_string_truncate(outLog, 0);
  RunDestroyGridCommand();
  EXPECT_FALSE(GetGridState());
  EXPECT_EQ(tree->orRec, nullptr);
  EXPECT_EQ(tree->recList, nullptr);
  EXPECT_STREQ(outLog->str, "\n\nGrid destroyed, results destroyed");
}

TEST_F(GridCommand, SetFillInAllNodesLetsTheGridsFillGovern) {
  Tree* tree = gridfix::BuildTree("((a,b),c)");
  NodeOf(NodeNamed(tree, "a"))->fill = 0;
  actualFill = 3;
  SetFillInAllNodes();
  for (guint i = 0; i < tree->nodes->len; i++) EXPECT_EQ(NodeOf(NodeAt(tree, static_cast<int>(i)))->fill, 1003);
}

}  // namespace
