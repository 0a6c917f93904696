// The search's iterations on worker threads: the same logs, buffers, Bremer
// values and scores for any number of workers, with everything stored on
// the real tree's nodes.
#include <set>

#include "search_fixture.h"

namespace {

struct WorkerCase {
  const char* name;
  guint16 searchFlags;
  guint16 removalFlags;
  int iterations;
  bool keepAll;
  bool keepActual;  // a classic search fills the buffers first
};

void PrintTo(const WorkerCase& c, std::ostream* os) { *os << c.name; }

// Every Node* of every stored entry belongs to the tree; empty when so.
std::string ForeignNodes(Tree* tree) {
  std::set<const Node*> own;
  for (guint i = 0; i < tree->nodes->len; i++)
    own.insert(NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))));
  std::string faults;
  int k = 0;
  for (GList* l = tree->recList; l; l = l->next, k++) {
    GPtrArray* rec = static_cast<GPtrArray*>(l->data);
    for (guint i = 0; i < rec->len; i++) {
      const Recons* e = SearchEntry(rec, i);
      for (const Node* n : {e->node, e->left, e->right, e->partialChild})
        if (n && !own.count(n)) faults += "rec " + std::to_string(k) + " entry " + std::to_string(i) + "; ";
    }
  }
  return faults;
}

class WorkerSearch : public SearchStoreTest, public ::testing::WithParamInterface<WorkerCase> {
 protected:
  // Two trees afresh (one with oneTree), searched on the given number of
  // workers (0: the classic search) from seed 21.
  std::string Run(const WorkerCase& c, int threads, int iterations, bool oneTree = false) {
    DestroyGrid();
    DestroyBioGeo();
    g_string_truncate(outLog, 0);
    AddSpreadSearchTree(30, 21);
    if (!oneTree) AddSpreadSearchTree(18, 22);
    actualGridSize = 1.0;
    actualFill = 1;
    params.removalFlags = c.removalFlags;
    params.partialRemovalCost = 0.5;
    params.sectorSize = 7;
    params.hold = 3;
    params.generations = 40;
    params.acceptEquals = 40;
    params.keepAll = c.keepAll ? 1 : 0;
    MakeSearchGrid();
    SetConstrains(c.removalFlags ? 1 : 0);
    g_random_set_seed(21);
    progress.running = 1;
    if (c.keepActual) {
      params.searchFlags = SEARCH_HILL;
      params.iterations = 2;
      SearchMain(&progress);
    }
    params.searchFlags = c.searchFlags;
    params.iterations = iterations;
    params.threads = threads;
    // The classic search from the seed the first iteration would get.
    if (threads == 0) g_random_set_seed(g_random_int());
    SearchMain(&progress);
    for (GList* t = trees; t; t = t->next) {
      Tree* tree = static_cast<Tree*>(t->data);
      // Keeping all stores reconstructions above the best.
      if (!c.keepAll) {
        EXPECT_EQ(BufferFaults(tree), "") << threads << " workers";
      }
      EXPECT_EQ(ForeignNodes(tree), "") << threads << " workers";
      EXPECT_EQ(NodeOf(tree->root)->rec, SearchEntry(tree->orRec, 0)) << "OR active again";
    }
    EXPECT_EQ(tmpNodeArray, nullptr);
    SetConstrains(0);
    return SearchOutcome();
  }
};

TEST_P(WorkerSearch, GivesTheSameResultForAnyNumberOfWorkers) {
  const WorkerCase& c = GetParam();
  const std::string one = Run(c, 1, c.iterations);
  EXPECT_NE(one.find("iterations"), std::string::npos);
  for (int threads : {2, 8}) EXPECT_EQ(Run(c, threads, c.iterations), one) << threads << " workers";
}

// A single iteration on a worker is the classic one from the same draws:
// what the clone found, its Bremer values and scores come back whole.
TEST_P(WorkerSearch, OneIterationIsTheClassicIterationFromItsSeed) {
  const WorkerCase& c = GetParam();
  EXPECT_EQ(Run(c, 1, 1, true), Run(c, 0, 1, true));
}

// Five iterations leave some of eight workers without one.
INSTANTIATE_TEST_SUITE_P(
    Strategies, WorkerSearch,
    ::testing::Values(
        WorkerCase{"PageStartSector", SEARCH_PAGE | SEARCH_START_SECTOR | SEARCH_FLIP, 0, 12, false, false},
        WorkerCase{"HillNoFlip", SEARCH_HILL, 0, 12, false, false},
        WorkerCase{"FullSectors", SEARCH_PAGE | SEARCH_FULL_SECTOR | SEARCH_FLIP, 0, 5, false, false},
        WorkerCase{"Blind", SEARCH_PAGE | SEARCH_FLIP | SEARCH_BLIND, 0, 6, false, false},
        WorkerCase{"Gibbs", SEARCH_HILL | SEARCH_GIBBS, 0, 5, false, false},
        WorkerCase{"NixonPartial", SEARCH_PAGE | SEARCH_NIXON, REMOVAL_PARTIAL, 5, false, false},
        WorkerCase{"KeepAllOrConstrained", SEARCH_PAGE | SEARCH_FLIP,
                   REMOVAL_PARTIAL | REMOVAL_OR_CONSTRAINED, 12, true, false},
        WorkerCase{"KeepActual", SEARCH_PAGE | SEARCH_START_SECTOR | SEARCH_FLIP, 0, 12, false, true}),
    [](const ::testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.name); });

// Keeping all offers each iteration's final reconstruction whatever its
// cost: after a strong search, short hill climbs store some above the best.
TEST_F(WorkerSearch, KeepAllStoresFinalReconstructionsAboveTheBest) {
  for (int keepAll : {0, 1}) {
    SCOPED_TRACE(keepAll ? "keep all" : "keep the best");
    DestroyGrid();
    DestroyBioGeo();
    Tree* tree = AddSpreadSearchTree(40, 5);
    actualGridSize = 1.0;
    actualFill = 1;
    MakeSearchGrid();
    g_random_set_seed(5);
    params.searchFlags = SEARCH_PAGE | SEARCH_FLIP;
    params.iterations = 30;
    SearchMain(&progress);
    params.searchFlags = SEARCH_HILL;
    params.hold = 1;
    params.iterations = 6;
    params.keepAll = static_cast<guint16>(keepAll);
    params.threads = 3;
    SearchMain(&progress);
    const double best = GetBestScore(tree->recList);
    int above = 0;
    for (GList* l = tree->recList; l; l = l->next)
      if (SearchCost(static_cast<GPtrArray*>(l->data)) > best) above++;
    if (keepAll)
      EXPECT_GT(above, 0);
    else
      EXPECT_EQ(BufferFaults(tree), "");
    EXPECT_EQ(ForeignNodes(tree), "");
  }
}

}  // namespace
