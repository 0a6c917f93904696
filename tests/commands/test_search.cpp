// The search, refine and filter commands: the dialogs' opening values and
// fallbacks, and the log.
#include <map>
#include <regex>
#include <utility>
#include <vector>

#include "commands/search.h"
#include "analysis/search.h"
#include "grid/grid_fixture.h"

namespace {

// Terminals' records as squares (column, row) of the 1-degree grid.
using Cells = std::vector<std::pair<int, int>>;

class SearchCommandTest : public gridfix::GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    // A running of 0 reads as Stop, so a run needs 1 from the start.
    progress.running = 1;
  }
  Progress progress{};
};

Tree* AddSearchTree(const char* shape, const std::map<std::string, Cells>& records) {
  // A terminal that is not in the map gets no records but is still dated. A square becomes the
  // centre of its cell: column 2, row 2 is longitude -180 + 2.5 = -177.5 and latitude 89.5 - 2 =
  // 87.5.
  return BuildTree(shape, [&records](GNode* terminal) {
    gridfix::DateAsLiving(terminal);
    auto found = records.find(NodeOf(terminal)->name);
    if (found != records.end())
      for (auto [col, row] : found->second) AddGeoRef(-180.0 + col + 0.5, 89.5 - row, terminal);
  });
}

SearchAnswers Answers(const char* iterations, const char* hold, const char* accept) {
  // The texts are stored as pointers, not copies, so they must outlive the answers; the callers
  // pass literals. Entries not set here, such as sectors, annealing and keepAll, stay at what the
  // empty braces give.
  SearchAnswers a{};
  a.iterations = iterations;
  a.hold = hold;
  a.sectorSize = "20";
  a.generations = "1000";
  a.acceptEquals = accept;
  a.page = TRUE;
  a.flip = TRUE;
  return a;
}

TEST_F(SearchCommandTest, SearchAnswersGoThroughTheDialogsFallbacks) {
  // The iterations decide whether a search runs: "0" or a word refuses, and the defaults 100, 10
  // and 0 stay although hold and accept are good. When it runs, a hold below 1 or not a number
  // becomes 10. An accept of "0" or "150" turns into 50, but an empty one into 10.
  struct Case {
    const char* iterations;
    const char* hold;
    const char* accept;
    gboolean runs;
    int wantIterations, wantHold, wantAccept;
  };
  const Case cases[] = {
      {"50", "20", "30", TRUE, 50, 20, 30},  {"7", "0", "0", TRUE, 7, 10, 50},
      {"7", "x", "150", TRUE, 7, 10, 50},    {"7", "-2", "", TRUE, 7, 10, 10},
      {"0", "20", "30", FALSE, 100, 10, 0},  {"many", "20", "30", FALSE, 100, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iterations) + "/" + c.hold + "/" + c.accept);
    StartBioGeo();
    SearchAnswers a = Answers(c.iterations, c.hold, c.accept);
    a.keepAll = TRUE;
    EXPECT_EQ(TakeSearchAnswers(a), c.runs);
    EXPECT_EQ(params.iterations, c.wantIterations);
    EXPECT_EQ(params.hold, c.wantHold);
    EXPECT_EQ(params.acceptEquals, c.wantAccept);
    EXPECT_EQ(params.keepAll, 1) << "taken even when no search runs";
  }

  StartBioGeo();
  SearchAnswers a = Answers("5", "5", "5");
  a.page = FALSE;
  a.flip = FALSE;
  a.orConstrained = TRUE;
  a.sectors = SECTORS_FULL;
  a.annealing = ANNEAL_NIXON;
  a.sectorSize = "";
  a.generations = "oops";
  // Set beforehand to show that the take changes the constraint bit by itself: it is added here
  // and removed further down when answered off, while the partial flag stays both times.
  params.removalFlags = REMOVAL_PARTIAL;
  ASSERT_TRUE(TakeSearchAnswers(a));
  EXPECT_EQ(params.searchFlags, SEARCH_HILL | SEARCH_FULL_SECTOR | SEARCH_NIXON);
  EXPECT_EQ(params.removalFlags, REMOVAL_PARTIAL | REMOVAL_OR_CONSTRAINED);
  EXPECT_EQ(params.sectorSize, 20);
  EXPECT_EQ(params.generations, 1000);
  // A sector size below 1 would never end a sector walk.
  a.sectorSize = "0";
  a.orConstrained = FALSE;
  TakeSearchAnswers(a);
  EXPECT_EQ(params.sectorSize, 20);
  EXPECT_EQ(params.removalFlags, REMOVAL_PARTIAL);

  RefineAnswers r{"abc", TRUE, TRUE, TRUE, FALSE, EVAL_FAST};
  // A start value other than the fallback tells the two outcomes apart: "abc" has to turn 7 into
  // 100, and "0" afterwards has to leave that 100.
  params.refineHold = 7;
  TakeRefineAnswers(r);
  EXPECT_EQ(params.refineHold, 100) << "not a number counts as 100";
  // The search flags are replaced, not added to: the sector and annealing bits from the search
  // dialog are gone.
  EXPECT_EQ(params.searchFlags, SEARCH_PAGE | SEARCH_FUSE | SEARCH_FLIP);
  r = {"0", FALSE, FALSE, FALSE, TRUE, EVAL_FAST};
  TakeRefineAnswers(r);
  EXPECT_EQ(params.refineHold, 100) << "0 leaves the hold";
  EXPECT_EQ(params.searchFlags, SEARCH_HILL);
  EXPECT_EQ(params.removalFlags, REMOVAL_PARTIAL | REMOVAL_OR_CONSTRAINED);
  StartBioGeo();
}

TEST_F(SearchCommandTest, SearchAndRefineLogTheirSettingsReportsAndTime) {
  Tree* tree = AddSearchTree("((a,b),c)", {{"a", {{0, 0}}}, {"b", {{0, 0}}}, {"c", {{2, 2}}}});
  CreateGrid();
  SearchAnswers a = Answers("3", "4", "20");
  a.sectors = SECTORS_START;
  a.sectorSize = "9";
  a.annealing = ANNEAL_GIBBS;
  a.generations = "5";
  a.orConstrained = TRUE;
  ASSERT_TRUE(TakeSearchAnswers(a));
  RunSearchCommand(TRUE, FALSE, &progress, 5);
  std::string log = outLog->str;
  // The expected text stops right before the number of hits, which depends on the search. The seed
  // passed to the command has to appear in the log as it was given.
  const std::string head =
      "\n\n------ > Searching < ------\n\nUsing Page's heuristics\nFlipping nodes"
      "\nStarting with a sector of 9 nodes\nUsing Gibbs annealing (5 generations)"
      "\nConstraining to OR reconstruction\n3 iterations per tree\nHolding 4 reconstructions per iteration"
      "\nRandom seed: 5\n\nTree 0 (unnamed tree 0)\nBest score: 1.0000\nHits: ";
  EXPECT_EQ(log.substr(0, head.size()), head);
  EXPECT_TRUE(std::regex_search(log, std::regex("\n\nTime used on search: 0h:0m:[0-9]+s$"))) << log;
  EXPECT_EQ(progress.running, 0);
  EXPECT_EQ(NodeOf(tree->root)->orConstrained, 0) << "marks cleared afterwards";
  EXPECT_EQ(tree->bestScore, 1.0);
  ASSERT_NE(tree->recList, nullptr);

  // Without keep-actual the buffer starts again; with it, it stays.
  GPtrArray* firstStored = static_cast<GPtrArray*>(tree->recList->data);
  g_string_truncate(outLog, 0);
  a.annealing = ANNEAL_NONE;
  a.sectors = SECTORS_NONE;
  a.orConstrained = FALSE;
  TakeSearchAnswers(a);
  RunSearchCommand(FALSE, TRUE, &progress);
  EXPECT_EQ(tree->recList->data, firstStored);
  EXPECT_EQ(strstr(outLog->str, "Starting with"), nullptr) << "sectors were answered off";

  g_string_truncate(outLog, 0);
  RefineAnswers r{"5", TRUE, TRUE, FALSE, TRUE, EVAL_FAST};
  TakeRefineAnswers(r);
  RunRefineCommand(FALSE, &progress, 6);
  log = outLog->str;
  const std::string refineHead =
      "\n\n------ > Refining < ------\n\nUsing Page's heuristics\nRemoving nodes"
      "\nConstraining to OR reconstruction\nFusing reconstructions\nRandom seed: 6"
      "\n\nTree 0 (unnamed tree 0)\nBest score: 1.0000\n";
  EXPECT_EQ(log.substr(0, refineHead.size()), refineHead);
  EXPECT_TRUE(std::regex_search(log, std::regex("\n\nTime used on search: 0h:0m:[0-9]+s$"))) << log;
  EXPECT_EQ(randomSeed, 6u) << "the results' provenance names the run's seed";
}

// The log without its time line.
std::string Untimed(const std::string& log) {
  // regex_replace replaces each match, so in a log of a search and a refinement both times go.
  return std::regex_replace(log, std::regex("Time used on search: [0-9hms:]+"), "");
}

TEST_F(SearchCommandTest, ADrawnSeedIsLoggedAndRepeatsTheRun) {
  Tree* tree = AddSearchTree("(((a,b),(c,d)),((e,f),g))",
                             {{"a", {{0, 0}}}, {"b", {{1, 0}}}, {"c", {{0, 3}}}, {"d", {{4, 4}}},
                              {"e", {{0, 0}}}, {"f", {{6, 1}}}, {"g", {{2, 2}}}});
  CreateGrid();
  SearchAnswers a = Answers("6", "3", "40");
  a.annealing = ANNEAL_BLIND;
  a.generations = "30";
  ASSERT_TRUE(TakeSearchAnswers(a));
  // No seed is passed to the two runs below, so each draws its own. Fixing GLib's generator keeps
  // this test repeatable.
  g_random_set_seed(99);
  RunSearchCommand(FALSE, FALSE, &progress);
  // The finished search leaves running at 0, which the refinement would take for Stop.
  progress.running = 1;
  RunRefineCommand(FALSE, &progress);
  // The copy is needed twice: the log is emptied before the second run, and an smatch holds
  // iterators into the string it searched, so this string must stay unchanged until the captured
  // seeds have been read.
  const std::string drawn = outLog->str;
  std::smatch search, refine;
  ASSERT_TRUE(std::regex_search(drawn, search, std::regex("reconstructions per iteration\nRandom seed: ([0-9]+)\n")));
  // A dot does not match a line break in this regex syntax, so [\s\S] carries the match across the
  // settings lines. The lazy *? stops at the first seed after the refine heading.
  ASSERT_TRUE(std::regex_search(drawn, refine, std::regex("Refining < ------[\\s\\S]*?\nRandom seed: ([0-9]+)\n")));
  const int stored = tree->numRecs;

  // Another generator state, the same seeds: the same log but for the time.
  g_string_truncate(outLog, 0);
  g_random_set_seed(1);
  progress.running = 1;
  // Read with stoll because an unsigned 32-bit seed may be too large for stoi, which would throw.
  RunSearchCommand(FALSE, FALSE, &progress, std::stoll(search[1]));
  progress.running = 1;
  RunRefineCommand(FALSE, &progress, std::stoll(refine[1]));
  EXPECT_EQ(Untimed(outLog->str), Untimed(drawn));
  EXPECT_EQ(tree->numRecs, stored);
}

TEST_F(SearchCommandTest, FilterTakesOnlyAnExtraCostOfZeroOrMore) {
  Tree* tree = AddSearchTree("(a,b)", {{"a", {{0, 0}}}, {"b", {{2, 2}}}});
  CreateGrid();
  AddReconstruction(&tree->recList, tree->orRec, 1, 1);
  // Makes the stored entry current, so the last check can see the filter reset it. A filter may
  // drop entries, and a pointer kept to one of them would dangle.
  tree->actRec = tree->recList;
  EXPECT_FALSE(RunFilterCommand("-1"));
  EXPECT_FALSE(RunFilterCommand("none"));
  EXPECT_STREQ(outLog->str, "");
  EXPECT_TRUE(RunFilterCommand("0"));
  EXPECT_STREQ(outLog->str,
               "\n\nResults filtered\n\nTree 0 (unnamed tree 0)\nBest score: 0.0000\n"
               "Keeping best reconstructions\n1 reconstructions kept");
  EXPECT_EQ(tree->actRec, nullptr);
}

}  // namespace

namespace {

TEST(SearchOpening, DialogsOpenFromParams) {
  StartBioGeo();
  SearchOpening s = GetSearchOpening();
  EXPECT_STREQ(s.iterations, "100");
  EXPECT_STREQ(s.hold, "10");
  EXPECT_STREQ(s.sectorSize, "20");
  EXPECT_STREQ(s.generations, "1000");
  EXPECT_STREQ(s.acceptEquals, "0");
  EXPECT_TRUE(s.page);
  EXPECT_TRUE(s.flip);
  EXPECT_FALSE(s.orConstrained);
  EXPECT_EQ(s.sectors, SECTORS_START);
  EXPECT_EQ(s.annealing, ANNEAL_NONE);
  ClearSearchOpening(&s);
  EXPECT_EQ(s.iterations, nullptr);

  // Accepted unchanged, a dialog gives back what params held (accept equals
  // 0 is the one entry the dialog does not take as it shows it).
  params.searchFlags = SEARCH_HILL | SEARCH_FULL_SECTOR | SEARCH_NIXON;
  params.removalFlags = REMOVAL_OR_CONSTRAINED;
  params.iterations = 7;
  // An accept of 30 comes back as 30. The default of 0 would come back as 50, the fallback that
  // the table of search answers shows.
  params.acceptEquals = 30;
  s = GetSearchOpening();
  EXPECT_FALSE(s.page);
  EXPECT_TRUE(s.orConstrained);
  EXPECT_EQ(s.sectors, SECTORS_FULL);
  EXPECT_EQ(s.annealing, ANNEAL_NIXON);
  // Runs the opening values through the take as if the user had just pressed OK. The opening is
  // cleared only afterwards, because the answers hold plain pointers to their texts.
  ASSERT_TRUE(TakeSearchAnswers(AnswersFromOpening(s)));
  EXPECT_EQ(params.searchFlags, SEARCH_HILL | SEARCH_FULL_SECTOR | SEARCH_NIXON);
  EXPECT_EQ(params.removalFlags, REMOVAL_OR_CONSTRAINED);
  EXPECT_EQ(params.iterations, 7);
  EXPECT_EQ(params.acceptEquals, 30);
  ClearSearchOpening(&s);

  params.searchFlags = SEARCH_PAGE | SEARCH_FUSE;
  params.refineHold = 33;
  RefineOpening r = GetRefineOpening();
  EXPECT_STREQ(r.maxHold, "33");
  EXPECT_TRUE(r.fuse);
  EXPECT_TRUE(r.page);
  EXPECT_FALSE(r.flip);
  TakeRefineAnswers(AnswersFromOpening(r));
  EXPECT_EQ(params.searchFlags, SEARCH_PAGE | SEARCH_FUSE);
  EXPECT_EQ(params.refineHold, 33);
  ClearRefineOpening(&r);
  EXPECT_EQ(r.maxHold, nullptr);
  StartBioGeo();
}

}  // namespace

namespace {

// The entry the root points at belongs to this reconstruction.
bool IsCurrent(Tree* tree, GPtrArray* reconstruction) {
  // Compares addresses, so two reconstructions with equal contents are still told apart.
  return NodeOf(tree->root)->rec == g_ptr_array_index(reconstruction, 0);
}

TEST_F(SearchCommandTest, ConsensusAndCleanCommandsNeverLeaveNodesOnAFreedReconstruction) {
  Tree* tree = AddSearchTree("((a,b),c)", {{"a", {{0, 0}}}, {"b", {{0, 0}}}, {"c", {{2, 2}}}});
  CreateGrid();
  SearchAnswers a = Answers("3", "4", "20");
  ASSERT_TRUE(TakeSearchAnswers(a));
  RunSearchCommand(FALSE, FALSE, &progress);
  ASSERT_NE(tree->recList, nullptr);

  // The consensus shown, then dropped: the OR reconstruction is current.
  MakeConsensus();
  ASSERT_NE(tree->consensus, nullptr);
  ASSERT_TRUE(IsCurrent(tree, tree->consensus));
  RunConsensusCommand();
  EXPECT_EQ(tree->consensus, nullptr);
  EXPECT_TRUE(IsCurrent(tree, tree->orRec));
  // A buffer entry shown stays shown when only the consensus goes.
  MakeConsensus();
  // Moves the nodes to a buffer entry while the consensus still exists. Dropping the consensus
  // must now leave them there, since none of them points into it.
  SetRec(static_cast<GPtrArray*>(tree->recList->data));
  RunConsensusCommand();
  EXPECT_TRUE(IsCurrent(tree, static_cast<GPtrArray*>(tree->recList->data)));

  MakeConsensus();
  RunCleanConsensusCommand();
  EXPECT_EQ(tree->consensus, nullptr);
  EXPECT_TRUE(IsCurrent(tree, tree->orRec));
  EXPECT_NE(tree->recList, nullptr) << "the buffer stays";

  SetRec(static_cast<GPtrArray*>(tree->recList->data));
  // Made after SetRec, so the consensus is what the nodes show when the clean command drops it
  // together with the buffer. The OR reconstruction is the one left for them to point at.
  MakeConsensus();
  g_string_truncate(outLog, 0);
  RunCleanCommand();
  EXPECT_EQ(tree->recList, nullptr);
  EXPECT_EQ(tree->actRec, nullptr);
  EXPECT_EQ(tree->numRecs, 0);
  EXPECT_EQ(tree->consensus, nullptr);
  EXPECT_TRUE(IsCurrent(tree, tree->orRec));
  EXPECT_STREQ(outLog->str, "\n\nResults destroyed, only OR reconstruction kept");
}

}  // namespace

namespace {

TEST_F(SearchCommandTest, TheNavigatorShowsTheChosenReconstructionAndStepsThroughTheBuffer) {
  Tree* tree = AddSearchTree("((a,b),(c,d))", {{"a", {{0, 0}}}, {"b", {{0, 0}}}, {"c", {{2, 2}}}, {"d", {{4, 4}}}});
  CreateGrid();
  // Nothing stored yet: every choice shows the OR reconstruction.
  for (ShownRec wanted : {SHOWN_BUFFER, SHOWN_CONSENSUS}) {
    // The result names what is really shown, not what was asked for, so a caller can tell that the
    // choice fell back.
    EXPECT_EQ(ShowTreeReconstruction(tree, wanted), SHOWN_OR);
    EXPECT_TRUE(IsCurrent(tree, tree->orRec));
    EXPECT_EQ(tree->actRec, nullptr);
  }
  EXPECT_FALSE(StepBufferEntry(tree, 1));

  ASSERT_TRUE(TakeSearchAnswers(Answers("5", "4", "20")));
  // Set after TakeSearchAnswers, which would overwrite it with the keepAll of the answers, and
  // Answers leaves that off.
  params.keepAll = 1;
  RunSearchCommand(FALSE, FALSE, &progress, 3);
  ASSERT_NE(tree->recList, nullptr);
  // Cleared by hand because the search may have left an entry current, and the fallback to the
  // first one is what is tested next.
  tree->actRec = nullptr;
  EXPECT_EQ(ShowTreeReconstruction(tree, SHOWN_BUFFER), SHOWN_BUFFER);
  EXPECT_EQ(tree->actRec, tree->recList) << "the first entry when none was current";
  EXPECT_TRUE(IsCurrent(tree, static_cast<GPtrArray*>(tree->recList->data)));
  EXPECT_FALSE(StepBufferEntry(tree, -1)) << "nothing before the first";
  EXPECT_EQ(tree->actRec, tree->recList);
  // How many reconstructions are stored depends on the search, so a second entry cannot be taken
  // for granted.
  if (tree->recList->next) {
    EXPECT_TRUE(StepBufferEntry(tree, 1));
    EXPECT_EQ(tree->actRec, tree->recList->next);
    EXPECT_TRUE(IsCurrent(tree, static_cast<GPtrArray*>(tree->recList->next->data)));
    // The entry stepped to stays current when the buffer is chosen again.
    EXPECT_EQ(ShowTreeReconstruction(tree, SHOWN_BUFFER), SHOWN_BUFFER);
    EXPECT_EQ(tree->actRec, tree->recList->next);
  }
  g_string_truncate(outLog, 0);
  EXPECT_EQ(ShowTreeReconstruction(tree, SHOWN_CONSENSUS), SHOWN_CONSENSUS);
  ASSERT_NE(tree->consensus, nullptr) << "built on first view";
  EXPECT_TRUE(IsCurrent(tree, tree->consensus));
  // actRec marks a buffer entry, so it must be null while the consensus is shown.
  EXPECT_EQ(tree->actRec, nullptr);
  EXPECT_NE(outLog->len, 0u) << "with its report";
  EXPECT_EQ(ShowTreeReconstruction(tree, SHOWN_OR), SHOWN_OR);
  EXPECT_TRUE(IsCurrent(tree, tree->orRec));
}

}  // namespace

namespace {

TEST_F(SearchCommandTest, TheAnswersCarryTheEvaluationAndTheWorkers) {
  // The last row holds an evaluation of 7 and -2 workers, which fall back to EVAL_FAST and 0. A
  // typed 0 for the workers is kept as it is.
  struct Case {
    int evaluation, threads, wantEvaluation, wantThreads;
  } cases[] = {{EVAL_PLAIN, 3, EVAL_PLAIN, 3}, {EVAL_FAST, 0, EVAL_FAST, 0}, {7, -2, EVAL_FAST, 0}};
  for (const Case& c : cases) {
    SearchAnswers a = Answers("2", "4", "20");
    a.evaluation = c.evaluation;
    a.threads = c.threads;
    EXPECT_TRUE(TakeSearchAnswers(a));
    EXPECT_EQ(params.evaluation, c.wantEvaluation);
    EXPECT_EQ(params.threads, c.wantThreads);
    RefineAnswers r{"5", FALSE, TRUE, FALSE, FALSE, c.evaluation};
    // Overwritten with a value that neither take is expected to give, so the check after
    // TakeRefineAnswers cannot pass on what TakeSearchAnswers stored.
    params.evaluation = -1;
    TakeRefineAnswers(r);
    EXPECT_EQ(params.evaluation, c.wantEvaluation);
  }
  // The dialog's answers leave the defaults.
  EXPECT_TRUE(TakeSearchAnswers(Answers("2", "4", "20")));
  EXPECT_EQ(params.evaluation, EVAL_FAST);
  EXPECT_EQ(params.threads, 0);
}

}  // namespace
