// Stopping a search, a refinement and a fusion. This program brings its own
// pump: the engine calls it between units of work, and at the chosen call it
// clears the running flag as the Stop button does, so every stop lands at the
// same point on every run.
#include <string>

#include "analysis/search_fixture.h"
#include "commands/data.h"
#include "commands/grid.h"
#include "commands/search.h"
#include "core/headless.h"

namespace {

Progress* stopTarget = nullptr;
long callsBeforeStop = 0;
long pumpCalls = 0;
int stopAtIterations = 0;  // with stopTarget: stop once this many iterations are done

// Clears target->running at the calls-th pump call from now.
void StopAfterCalls(Progress* target, long calls) {
  stopTarget = target;
  callsBeforeStop = calls;
  pumpCalls = 0;
  stopAtIterations = 0;
}

// Clears target->running at the first pump call that sees iterations done.
void StopAfterIterations(Progress* target, int iterations) {
  StopAfterCalls(target, 0);
  stopAtIterations = iterations;
}

// Reads "Hits: h of n iterations" of the first report.
void ReadHits(const char* log, long& hits, long& run) {
  const char* p = strstr(log, "\nHits: ");
  ASSERT_NE(p, nullptr) << log;
  ASSERT_EQ(sscanf(p, "\nHits: %ld of %ld iterations", &hits, &run), 2);
}

class StopTest : public SearchStoreTest {
 protected:
  void TearDown() override {
    stopTarget = nullptr;
    stopAtIterations = 0;
    SetStoreLimit(0);
    HeadlessClearErrors();
    SearchStoreTest::TearDown();
  }
  // Two trees: the stop must leave the second unsearched.
  Tree* TwoTrees(guint32 firstSeed = 3) {
    Tree* tree = AddRandomSearchTree(60, firstSeed);
    AddRandomSearchTree(60, firstSeed + 1);
    MakeSearchGrid();
    return tree;
  }
  void ExpectStoppedInTheFirstTree(Tree* tree) {
    const std::string head = "\n\n**** Search interrupted ****\n\nTree 0 (unnamed tree 0)\n";
    EXPECT_EQ(std::string(outLog->str).substr(0, head.size()), head) << outLog->str;
    EXPECT_EQ(strstr(outLog->str, "Tree 1"), nullptr);
    EXPECT_EQ(progress.running, 0);
    EXPECT_EQ(NodeOf(tree->root)->rec, SearchEntry(tree->orRec, 0)) << "OR active again";
    EXPECT_EQ(tmpNodeArray, nullptr);
  }
};

// The search checks the flag between iterations, an annealing between
// generations and a local search between candidates: the iteration under
// way ends at the stop and is counted, and nothing is pumped after it.
TEST_F(StopTest, SearchEndsInsideTheIterationUnderWay) {
  struct Case {
    const char* name;
    guint16 searchFlags;
    long calls;  // pump calls before the stop
  };
  const Case cases[] = {
      {"AtTheFirstIteration", SEARCH_PAGE | SEARCH_FLIP, 1},
      {"InsideTheLocalSearch", SEARCH_PAGE | SEARCH_FLIP, 2},
      {"InsideBlindAnnealing", SEARCH_PAGE | SEARCH_FLIP | SEARCH_BLIND, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_random_set_seed(11);
    Tree* tree = TwoTrees();
    params.iterations = 1000000000;
    params.generations = 1000000000;
    params.searchFlags = c.searchFlags;
    progress.running = 1;
    StopAfterCalls(&progress, c.calls);
    SearchMain(&progress);
    ExpectStoppedInTheFirstTree(tree);
    EXPECT_EQ(pumpCalls, c.calls) << "the search went on after the stop";
    EXPECT_EQ(BufferFaults(tree), "");
    long hits = 0, run = 0;
    ReadHits(outLog->str, hits, run);
    EXPECT_EQ(run, 1);
    EXPECT_LE(hits, run);
    g_string_truncate(outLog, 0);
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
  }
}

// A later stop ends the search at the next iteration, whichever that is.
TEST_F(StopTest, SearchRunsNoIterationAfterTheStop) {
  g_random_set_seed(12);
  Tree* tree = TwoTrees();
  params.iterations = 1000000000;
  params.searchFlags = SEARCH_HILL;
  StopAfterCalls(&progress, 300);
  SearchMain(&progress);
  ExpectStoppedInTheFirstTree(tree);
  EXPECT_EQ(BufferFaults(tree), "");
  long hits = 0, run = 0;
  ReadHits(outLog->str, hits, run);
  // subDone is the iteration under way when the flag was seen.
  EXPECT_EQ(run, progress.subDone + 1);
  EXPECT_GT(run, 1);
}

// The first tree's report, from its "Tree 0" line to its stored count.
std::string FirstReport(const char* log) {
  const char* from = strstr(log, "Tree 0");
  if (!from) return "";
  const char* to = strstr(from, "\n\n");
  return to ? std::string(from, to) : std::string(from);
}

// On workers a stop starts no new iteration, and only whole iterations are
// offered, as far as the first one it cut short: the stopped run leaves what
// a run of the iterations it reports leaves, from the same seed. When the
// stop lands depends on the workers' timing; what it leaves does not.
TEST_F(StopTest, WorkersOfferOnlyWholeIterations) {
  struct Case {
    const char* name;
    guint16 searchFlags;
  };
  const Case cases[] = {
      {"LocalSearch", SEARCH_PAGE | SEARCH_START_SECTOR | SEARCH_FLIP},
      // Generations are checked for the stop: the iterations under way are cut short.
      {"BlindAnnealing", SEARCH_PAGE | SEARCH_FLIP | SEARCH_BLIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto search = [&c, this](int iterations) {
      g_string_truncate(outLog, 0);
      DestroyGrid();
      DestroyBioGeo();
      actualGridSize = 1.0;
      actualFill = 0;
      Tree* tree = TwoTrees(5);
      params.searchFlags = c.searchFlags;
      params.generations = 300;
      params.iterations = iterations;
      params.threads = 4;
      g_random_set_seed(17);
      progress.running = 1;
      SearchMain(&progress);
      return tree;
    };
    StopAfterIterations(&progress, 6);
    Tree* tree = search(1000000000);
    ExpectStoppedInTheFirstTree(tree);
    EXPECT_EQ(BufferFaults(tree), "");
    long hits = 0, run = 0;
    ReadHits(outLog->str, hits, run);
    EXPECT_GE(run, 6);
    EXPECT_EQ(progress.subDone, run);
    const std::string report = FirstReport(outLog->str), outcome = TreeOutcome(tree);

    stopTarget = nullptr;
    tree = search(static_cast<int>(run));
    EXPECT_EQ(strstr(outLog->str, "interrupted"), nullptr);
    EXPECT_EQ(FirstReport(outLog->str), report);
    EXPECT_EQ(TreeOutcome(tree), outcome);
  }
}

// A data set on which a fast local search once moved for ever: whatever its
// local searches do, a stop ends the search, on the calling thread and on
// workers, and the buffer holds only whole, correctly costed reconstructions.
TEST_F(StopTest, AStopEndsALocalSearchThatKeepsMoving) {
  for (int threads : {0, 2}) {
    SCOPED_TRACE(threads ? "on workers" : "on the calling thread");
    ASSERT_TRUE(RunOpenCommand(NEF_TEST_DATA "/analysis/fast_search_loop_17.xml", &progress));
    ParamPage page{};
    ResetParamPageTexts(&page);
    g_free(page.removalCost);
    page.removalCost = g_strdup("2");
    g_free(page.overlap);
    page.overlap = g_strdup("10");
    page.partialRemoval = TRUE;
    page.fractionalCost = TRUE;
    actualGridSize = 5.0;
    actualFill = 1;
    ASSERT_TRUE(RunCreateGridCommand(&page));
    ClearParamPage(&page);
    params.searchFlags = SEARCH_PAGE | SEARCH_FULL_SECTOR | SEARCH_FLIP;
    params.sectorSize = 5;
    params.hold = 4;
    params.iterations = 1000000000;
    params.threads = threads;
    // Far more calls than a search that ends at once would make.
    StopAfterCalls(&progress, 400);
    RunSearchCommand(FALSE, FALSE, &progress, 77);
    // The calling thread pumps while its workers come to their next check.
    if (threads == 0) {
      EXPECT_EQ(pumpCalls, 400) << "the search went on after the stop";
    }
    EXPECT_NE(strstr(outLog->str, "**** Search interrupted ****"), nullptr) << outLog->str;
    Tree* tree = static_cast<Tree*>(trees->data);
    EXPECT_EQ(BufferFaults(tree), "");
    stopTarget = nullptr;
    g_string_truncate(outLog, 0);
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
    progress.running = 1;
  }
}

// Within a margin, equal moves walk among the partial removals of a
// trichotomy, each a little dearer than the last, and a step back down is
// no improvement on where the walk began: the walk ends by itself. (It used
// to climb and come back down for ever, each step down resetting the hold.)
// The pump bounds the passes, so a walk that goes on fails instead of hanging.
TEST_F(StopTest, AWalkWithinTheMarginEnds) {
  const struct {
    const char* name;
    guint16 strategy;
    int evaluation;
  } cases[] = {
      {"hill climbing, plain", SEARCH_HILL, EVAL_PLAIN},
      {"hill climbing, checked", SEARCH_HILL, EVAL_CHECK},
      {"Page's heuristic, plain", SEARCH_PAGE, EVAL_PLAIN},
      {"Page's heuristic, checked", SEARCH_PAGE, EVAL_CHECK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // d against the trichotomy: which child is partially removed sets the
    // root's overlap at 1/4, 1/3 or 1/2, all within the margin of none.
    Tree* tree = AddSearchTree("((a,b,c),d)", {{"a", {{0, 0}, {5, 5}}},
                                                {"b", {{1, 0}, {6, 6}, {7, 7}}},
                                                {"c", {{3, 5}}},
                                                {"d", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}}});
    params.nonVicCost = 1.0;
    params.removalCost = 2.0;
    params.partialRemovalCost = 0.3;
    params.maxOverlap = 0.5;
    params.keepMargin = 0.3;
    params.costFlags = COST_FRACTIONAL;
    params.removalFlags = REMOVAL_PARTIAL;
    params.evaluation = c.evaluation;
    MakeSearchGrid();
    const double start = SearchCost(tree->orRec);
    AddReconstruction(&tree->recList, tree->orRec, 1, 1);
    GPtrArray* candidates = g_ptr_array_new();
    for (guint i = 0; i < tree->nodes->len; i++)
      g_ptr_array_add(candidates, g_ptr_array_index(tree->nodes, i));
    g_random_set_seed(5);
    StopAfterCalls(&progress, 1000);
    const double cost = NodeRemoval(tree, tree->orRec, candidates, 2, &tree->recList, c.strategy,
                                    &progress);
    g_ptr_array_free(candidates, TRUE);
    EXPECT_EQ(progress.running, 1) << "still walking after " << pumpCalls << " passes";
    EXPECT_LT(pumpCalls, 10);
    EXPECT_EQ(cost, SearchCost(tree->orRec));
    EXPECT_LE(cost - start, params.keepMargin);
    EXPECT_EQ(BufferFaults(tree), "");
    stopTarget = nullptr;
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
    progress.running = 1;
  }
}

// A keep-all search grows its buffer by about one a iteration: past the
// bound on its memory the run stops, with every stored reconstruction kept,
// the count shown, and the reason said once.
TEST_F(StopTest, ABufferPastItsBoundStopsTheRunAndKeepsWhatItStored) {
  for (int threads : {0, 2}) {
    SCOPED_TRACE(threads ? "on workers" : "on the calling thread");
    g_random_set_seed(21);
    Tree* tree = TwoTrees(21);
    params.searchFlags = SEARCH_HILL;
    params.keepAll = 1;
    params.iterations = 1000000000;
    params.threads = threads;
    // Room for 12 reconstructions, and for the workers' copies of them.
    const gsize copies = threads ? 1 + 2 * threads : 1;
    SetStoreLimit(RecBytes(tree->orRec) * 12 * copies);
    SearchMain(&progress);
    const guint stored = g_list_length(tree->recList);
    EXPECT_GE(stored, 12u);
    // On workers the iterations already done when the bound was passed are
    // offered still: whole ones are never dropped.
    if (threads == 0) {
      EXPECT_LE(stored, 13u);
      EXPECT_EQ(progress.stored, static_cast<gint32>(stored));
    }
    ExpectStoppedInTheFirstTree(tree);
    ASSERT_EQ(HeadlessErrors()->len, 1u);
    const std::string said = static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), 0));
    gchar* mb = g_strdup_printf("%.0f", GetStoreLimit() / 1048576.0);
    EXPECT_EQ(said, "The stored reconstructions of tree 0 (unnamed tree 0) reached the memory set "
                    "aside for them (" + std::string(mb) + " MB): the run was stopped, keeping the " +
                        std::to_string(stored) + " stored.");
    g_free(mb);
    EXPECT_NE(strstr(outLog->str, said.c_str()), nullptr) << outLog->str;
    HeadlessClearErrors();
    g_string_truncate(outLog, 0);
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
    progress.running = 1;
  }
}

// Simple refinement checks per stored reconstruction, fusion per pair and per node.
TEST_F(StopTest, RefinementAndFusionEndAtTheNextCheck) {
  for (guint16 fuse : {guint16(0), SEARCH_FUSE}) {
    SCOPED_TRACE(fuse ? "fusion" : "simple refinement");
    g_random_set_seed(8);
    Tree* tree = TwoTrees(8);
    params.searchFlags = SEARCH_HILL;
    params.iterations = 60;
    params.hold = 1;
    params.keepAll = 1;
    SearchMain(&progress);
    g_string_truncate(outLog, 0);
    ASSERT_GT(g_list_length(tree->recList), 20u);
    params.searchFlags = SEARCH_PAGE | SEARCH_FLIP | fuse;
    StopAfterCalls(&progress, 50);
    RefineRecs(&progress);
    EXPECT_GE(pumpCalls, 50);
    ExpectStoppedInTheFirstTree(tree);
    g_string_truncate(outLog, 0);
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
    progress.running = 1;
  }
}

}  // namespace

// This program's pump.
void UpdateOnCalculus() {
  pumpCalls++;
  if (stopTarget && pumpCalls == callsBeforeStop) stopTarget->running = 0;
  if (stopTarget && stopAtIterations > 0 && stopTarget->subDone >= stopAtIterations)
    stopTarget->running = 0;
}
