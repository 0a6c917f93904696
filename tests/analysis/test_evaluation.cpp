// The fast evaluation of trial moves against the plain one: the same logs,
// buffers, Bremer values and scores for every strategy and option set.
#include "search_fixture.h"

namespace {

// Checks that two ways of scoring trial moves cannot be told apart by their results. For each
// option set and seed, the whole sequence of search, refinement and fusion runs once with each
// evaluation, and the two outcome strings must be equal. Both runs work on the same global
// parameters, trees and log, so each one starts by tearing down and rebuilding that state.
struct EvaluationCase {
  const char* name;
  guint16 searchFlags;
  guint16 removalFlags;
  guint16 costFlags;
  double maxOverlap;
  int sectorSize;
};

class FastAndPlain : public SearchStoreTest, public ::testing::WithParamInterface<EvaluationCase> {
 protected:
  // Runs however the test body ends, so the evaluation set by the last run does not reach later
  // tests.
  void TearDown() override {
    params.evaluation = EVAL_FAST;
    SearchStoreTest::TearDown();
  }

  // Builds the trees afresh, searches, refines and fuses with the given evaluation.
  std::string Run(const EvaluationCase& c, guint32 seed, int evaluation) {
    DestroyGrid();
    DestroyBioGeo();
    g_string_truncate(outLog, 0);
    AddSpreadSearchTree(24 + seed % 10, seed);
    AddSpreadSearchTree(16, seed + 1000);
    actualGridSize = 1.0;
    // Seeds 1 to 4 vary the grid as well: odd seeds fill with 1, even ones with 0, and only seed 3
    // uses the Moore mode.
    actualFill = seed % 2;
    gridMode = seed % 3 ? GRID_VON_NEUMANN : GRID_MOORE;
    params.searchFlags = c.searchFlags;
    params.removalFlags = c.removalFlags;
    params.costFlags = c.costFlags;
    params.maxOverlap = c.maxOverlap;
    params.maxTime = 6;
    params.maxTimeLag = 2;
    params.timeSpan = 4;
    params.timeLagCost = 0.25;
    params.partialRemovalCost = 0.5;
    params.sectorSize = c.sectorSize;
    params.iterations = 3;
    params.hold = 3;
    params.refineHold = 1;
    params.generations = 30;
    params.acceptEquals = 40;
    params.evaluation = evaluation;
    MakeSearchGrid();
    SetConstrains(c.removalFlags & REMOVAL_OR_CONSTRAINED ? 1 : 0);
    // Seeded after the setup and right before the search, so both evaluations start from the same
    // random sequence; one extra draw in either would send them apart.
    g_random_set_seed(seed);
    progress.running = 1;
    SearchMain(&progress);
    // Sector, blind, Gibbs and Nixon flags are dropped for refinement; the Gibbs case, for
    // example, goes on with page and flip only.
    params.searchFlags = (c.searchFlags & (SEARCH_PAGE | SEARCH_HILL | SEARCH_FLIP));
    RefineRecs(&progress);
    // Fusion grafts every pair of stored reconstructions: a short buffer will do.
    for (GList* t = trees; t; t = t->next) {
      Tree* tree = static_cast<Tree*>(t->data);
      // Trims from the tail, so the first four stay, which leaves six pairs at most. The count
      // kept in the tree must then be set again.
      while (g_list_length(tree->recList) > 4) {
        GList* last = g_list_last(tree->recList);
        DestroySingleRec(static_cast<GPtrArray*>(last->data));
        tree->recList = g_list_delete_link(tree->recList, last);
      }
      tree->numRecs = g_list_length(tree->recList);
    }
    // Added to the flags of the first refinement, so the second differs from it by fusion alone.
    params.searchFlags |= SEARCH_FUSE;
    RefineRecs(&progress);
    std::string outcome = SearchOutcome();
    SetConstrains(0);
    return outcome;
  }
};

TEST_P(FastAndPlain, GiveTheSameSearch) {
  const EvaluationCase& c = GetParam();
  for (guint32 seed = 1; seed <= 4; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string plain = Run(c, seed, EVAL_PLAIN);
    const std::string fast = Run(c, seed, EVAL_FAST);
    ASSERT_EQ(plain, fast);
  }
  actualGridSize = 1.0;
  actualFill = 0;
  params.costFlags = 0;
  params.removalFlags = 0;
  params.maxOverlap = 0.0;
}

// The name field becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, FastAndPlain,
    ::testing::Values(
        EvaluationCase{"Page", SEARCH_PAGE | SEARCH_FLIP, 0, 0, 0.0, 20},
        EvaluationCase{"PageStartSectorPartial", SEARCH_PAGE | SEARCH_START_SECTOR | SEARCH_FLIP,
                       REMOVAL_PARTIAL, 0, 0.0, 10},
        EvaluationCase{"PageOverlapPartial", SEARCH_PAGE | SEARCH_FLIP, REMOVAL_PARTIAL, 0, 0.3, 20},
        EvaluationCase{"HillOverlapPartialTime", SEARCH_HILL | SEARCH_FLIP, REMOVAL_PARTIAL,
                       COST_USE_TIME, 0.2, 20},
        EvaluationCase{"HillNoFlipOrConstrained", SEARCH_HILL, REMOVAL_OR_CONSTRAINED, 0, 0.0, 20},
        EvaluationCase{"FullSectorsOverlap", SEARCH_PAGE | SEARCH_FULL_SECTOR | SEARCH_FLIP, 0,
                       COST_FRACTIONAL, 0.4, 7},
        EvaluationCase{"HillTime", SEARCH_HILL | SEARCH_FLIP, REMOVAL_PARTIAL,
                       COST_USE_TIME | COST_FRACTIONAL_TIME | COST_FRACTIONAL, 0.25, 20},
        EvaluationCase{"Blind", SEARCH_PAGE | SEARCH_FLIP | SEARCH_BLIND, REMOVAL_PARTIAL, 0, 0.0,
                       20},
        EvaluationCase{"Gibbs", SEARCH_PAGE | SEARCH_FLIP | SEARCH_GIBBS,
                       REMOVAL_PARTIAL | REMOVAL_OR_CONSTRAINED, COST_USE_TIME, 0.0, 6},
        EvaluationCase{"Nixon", SEARCH_HILL | SEARCH_NIXON, 0, COST_FRACTIONAL, 0.3, 8}),
    [](const ::testing::TestParamInfo<EvaluationCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// One trial at a time through the fast evaluation, against the plain pass.
class TrialMoves : public SearchStoreTest {
 protected:
  void TearDown() override {
    DestroyTrialScratch(scratch);
    if (work) DestroySingleRec(work);
    work = nullptr;
    params.maxOverlap = 0.0;
    params.costFlags = 0;
    params.removalFlags = 0;
    SearchStoreTest::TearDown();
  }
  // Lays the grid and makes a working copy of the OR reconstruction active.
  void Start(Tree* built) {
    tree = built;
    MakeSearchGrid();
    work = CreateRecArrayCopy(tree->orRec);
    SetRec(work);
    scratch = CreateTrialScratch();
  }
  GNode* Named(const char* name) { return NodeNamed(tree, name); }
  // The root cost with the node's flags and its parent's partial child so,
  // by the plain pass; the reconstruction is put back.
  double Plain(GNode* gnode, guint16 flags, Node* partialChild) {
    Recons* entry = NodeOf(gnode)->rec;
    Recons* parent = NodeOf(gnode->parent)->rec;
    const guint16 savedFlags = entry->flags;
    Node* savedPartial = parent->partialChild;
    entry->flags = flags;
    parent->partialChild = partialChild;
    const double cost = IncrementalDownPass(gnode);
    entry->flags = savedFlags;
    parent->partialChild = savedPartial;
    IncrementalDownPass(gnode);
    return cost;
  }
  double Removed(GNode* gnode) {
    return TrialMoveCost(scratch, gnode, 1, NodeOf(gnode)->rec->flags | REC_REMOVED,
                         NodeOf(gnode->parent)->rec->partialChild);
  }
  double PlainRemoved(GNode* gnode) {
    return Plain(gnode, NodeOf(gnode)->rec->flags | REC_REMOVED,
                 NodeOf(gnode->parent)->rec->partialChild);
  }
  Tree* tree = nullptr;
  GPtrArray* work = nullptr;
  TrialScratch* scratch = nullptr;
};

// s1's trial measures the root's overlap down to the grandchildren, g's
// among them. Removing g2 shrinks g to a cell s2 holds, while g's parent,
// which h covers, shows nothing new: only the grandparent's read of g tells
// the kept trial it is out of date.
TEST_F(TrialMoves, AGrandchildThatChangesAloneRenewsTheTrialsReadingIt) {
  params.maxOverlap = 0.6;
  params.costFlags = COST_FRACTIONAL;
  Start(AddSearchTree("(((g1,g2),h),(s1,s2))",
                      {{"g1", {{1, 0}}},
                       {"g2", {{0, 0}}},
                       {"h", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
                       {"s1", {{10, 0}}},
                       {"s2", {{1, 0}, {6, 0}, {7, 0}, {8, 0}}}}));
  GNode* s1 = Named("s1");
  const double before = PlainRemoved(s1);
  EXPECT_EQ(Removed(s1), before);
  RestoreTrialFeed(scratch, s1);
  GNode* g2 = Named("g2");
  ApplyTrialMove(scratch, g2, NodeOf(g2)->rec->flags | REC_REMOVED, nullptr);
  const double after = PlainRemoved(s1);
  ASSERT_NE(after, before);  // the fixture shows the change
  EXPECT_EQ(Removed(s1), after);
}

// p holds x as its partial child; the partial removal of y takes x's place
// and brings x's cell, which w shares, back into p: the root is then no
// vicariance. z's twenty cells put x's on other words than y's.
TEST_F(TrialMoves, APartialRemovalInPlaceOfAnotherCountsTheOneComingBack) {
  params.removalFlags = REMOVAL_PARTIAL;
  SearchCells row;
  for (int col = 0; col < 20; col++) row.push_back({col, 1});
  Start(AddSearchTree("((x,y,z),w)", {{"x", {{30, 2}}},
                                      {"y", {{0, 0}}},
                                      {"z", row},
                                      {"w", {{30, 2}, {31, 2}}}}));
  GNode* x = Named("x");
  GNode* y = Named("y");
  NodeOf(x->parent)->rec->partialChild = NodeOf(x);
  IncrementalDownPass(x);
  const guint16 flags = NodeOf(y)->rec->flags;
  const double plain = Plain(y, flags, NodeOf(y));
  EXPECT_EQ(TrialMoveCost(scratch, y, 2, flags, NodeOf(y)), plain);
  ASSERT_NE(plain, Plain(y, flags, NodeOf(x)));  // the fixture shows the change
}

}  // namespace

namespace {

class FusionFastAndPlain : public SearchStoreTest {
 protected:
  void TearDown() override {
    params.evaluation = EVAL_FAST;
    params.maxOverlap = 0.0;
    SearchStoreTest::TearDown();
  }
  std::string Run(int evaluation) {
    DestroyGrid();
    DestroyBioGeo();
    g_string_truncate(outLog, 0);
    AddSpreadSearchTree(12, 26);
    actualGridSize = 1.0;
    params.maxOverlap = 0.3;
    params.searchFlags = SEARCH_HILL | SEARCH_FLIP;
    params.iterations = 5;
    params.hold = 2;
    params.evaluation = evaluation;
    MakeSearchGrid();
    g_random_set_seed(26);
    SearchMain(&progress);
    params.searchFlags |= SEARCH_FUSE;
    RefineRecs(&progress);
    EXPECT_EQ(BufferFaults(static_cast<Tree*>(trees->data)), "");
    return SearchOutcome();
  }
};

// A graft's parent measures the overlap down to the grafted node's children:
// the fused copy is evaluated with those children taken from the same
// reconstruction as the node, so a local search from it starts sound (the
// fast one reads the copy's entries as they are).
TEST_F(FusionFastAndPlain, FusedCopiesAreEvaluatedAsStored) {
  const std::string plain = Run(EVAL_PLAIN);
  EXPECT_EQ(Run(EVAL_FAST), plain);
}

}  // namespace
