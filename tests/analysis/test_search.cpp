// Heuristic search: move primitives, the buffer, the local search and SearchMain.
#include <cstdio>

#include "search_fixture.h"

namespace {

// Four terminals in four separate squares: every sister pair is disjunct.
Tree* FourSquares() {
  // No square repeats, so (a,b), (c,d) and the root each split disjoint cells and the OR
  // reconstruction costs 0. Tests below rely on that 0 as a cost nothing can beat.
  return AddSearchTree("((a,b),(c,d))", {{"a", {{0, 0}}}, {"b", {{2, 0}}}, {"c", {{0, 2}}}, {"d", {{2, 2}}}});
}

// This fixture adds nothing to SearchStoreTest, and neither do BufferTest, LocalSearchProperties
// and SearchMainTest; each only gives its group of tests a suite name of its own.
class MovesTest : public SearchStoreTest {};

TEST_F(MovesTest, RemovalIsRefusedWhereTheParentWouldLoseItsDistribution) {
  // Terminal e is named in the shape but gets no squares, so c is the only child of (c,e) that
  // counts. Removing c or (c,e) would then leave nothing to stand for that side.
  Tree* tree = AddSearchTree("((a,b),(c,e))", {{"a", {{0, 0}}}, {"b", {{2, 0}}}, {"c", {{0, 2}}}});
  MakeSearchGrid();
  GNode* a = NodeNamed(tree, "a");
  GNode* ab = a->parent;
  GNode* c = NodeNamed(tree, "c");
  EXPECT_EQ(IsRemovalSecure(NodeOf(tree->root)), 0);
  EXPECT_EQ(IsRemovalSecure(NodeOf(NodeNamed(tree, "e"))), 0) << "no cells";
  EXPECT_EQ(IsRemovalSecure(NodeOf(c)), 0) << "its sister has no cells";
  EXPECT_EQ(IsRemovalSecure(NodeOf(c->parent)), 0) << "only one child counts";
  EXPECT_EQ(IsRemovalSecure(NodeOf(a)), 1);
  EXPECT_EQ(IsRemovalSecure(NodeOf(ab)), 1);

  // With a gone, b alone carries the distribution of (a,b). That blocks three nodes at once: a
  // itself, b as the last counting child, and (a,b), which no longer has two counting children.
  SetNodeAsRemoved(a);
  EXPECT_EQ(IsRemovalSecure(NodeOf(a)), 0) << "already removed";
  EXPECT_EQ(IsRemovalSecure(NodeOf(NodeNamed(tree, "b"))), 0) << "last counting child";
  EXPECT_EQ(IsRemovalSecure(NodeOf(ab)), 0) << "itself down to one counting child";
  EXPECT_EQ(SearchCost(tree->orRec), ScratchCost(tree->orRec));

  // ChangeNode on a removed node brings it back, so a is kept again and only the removal of its
  // parent can explain the refusal that follows.
  ChangeNode(a);
  SetNodeAsRemoved(ab);
  EXPECT_EQ(IsRemovalSecure(NodeOf(a)), 0) << "parent removed";
  // Restores (a,b), so the partial removal below starts with every node kept.
  ChangeNode(ab);

  params.removalFlags = REMOVAL_PARTIAL;
  // A partial removal is recorded in the parent's partialChild and not by REC_REMOVED on the
  // terminal. It is a single pointer, so a parent has at most one partial child at a time.
  SetNodeAsPartialRemov(a);
  EXPECT_EQ(NodeOf(ab)->rec->partialChild, NodeOf(a));
  EXPECT_EQ(IsRemovalSecure(NodeOf(a)), 0) << "already the partial child";
  EXPECT_EQ(IsRemovalSecure(NodeOf(NodeNamed(tree, "b"))), 0)
      << "parent has a partial child and two counting children";
  EXPECT_EQ(SearchCost(tree->orRec), ScratchCost(tree->orRec));
}

TEST_F(MovesTest, ChangeNodeCyclesThroughTheRemovalStates) {
  Tree* tree = FourSquares();
  MakeSearchGrid();
  GNode* a = NodeNamed(tree, "a");
  // The entry stays valid for the whole test because no other reconstruction is made active;
  // partialChild and the flags can be read through it after each move.
  Recons* parent = NodeOf(a->parent)->rec;
  // The root has no parent to lose it from, so ChangeNode reports 0, no change.
  EXPECT_EQ(ChangeNode(tree->root), 0);

  // Expected states after each ChangeNode on a: 0 kept, 1 removed, 2 partially removed.
  struct Cycle {
    guint16 removalFlags;
    std::vector<int> states;
  };
  // Each list runs its cycle twice and ends on 0. That leaves a kept, so the second case and the
  // check after the loop start from the same state as the first. Partial removal puts state 2
  // before the full removal: 0, 2, 1, 0.
  const Cycle cycles[] = {{0, {1, 0, 1, 0}}, {REMOVAL_PARTIAL, {2, 1, 0, 2, 1, 0}}};
  for (const Cycle& c : cycles) {
    params.removalFlags = c.removalFlags;
    for (size_t k = 0; k < c.states.size(); k++) {
      SCOPED_TRACE("flags " + std::to_string(c.removalFlags) + " step " + std::to_string(k));
      EXPECT_EQ(ChangeNode(a), 1);
      EXPECT_EQ((NodeOf(a)->rec->flags & REC_REMOVED) != 0, c.states[k] == 1);
      EXPECT_EQ(parent->partialChild == NodeOf(a), c.states[k] == 2);
      EXPECT_EQ(SearchCost(tree->orRec), ScratchCost(tree->orRec));
    }
  }

  // A parent that is no vicariance gets the full removal even with partial removal on.
  params.removalFlags = REMOVAL_PARTIAL;
  // The flag is cleared by hand to get a parent that is no vicariance, as the squares of this tree
  // make none. Costs are not compared after this, since the entry no longer follows from the
  // cells.
  parent->flags &= ~REC_VICARIANCE;
  EXPECT_EQ(ChangeNode(a), 1);
  EXPECT_NE(NodeOf(a)->rec->flags & REC_REMOVED, 0);
  EXPECT_EQ(parent->partialChild, nullptr);
}

class BufferTest : public SearchStoreTest {};

TEST_F(BufferTest, RefusesDuplicatesAndWorseAndDropsWorseForABetterOne) {
  Tree* tree = FourSquares();
  MakeSearchGrid();
  GList* list = nullptr;
  EXPECT_EQ(CheckReconstruction(list, tree->orRec), -1.0);
  // The third argument turns on the comparison with the best stored cost: the two calls with the
  // worse reconstruction below differ only in it, and the first is refused while the second is
  // stored.
  ASSERT_EQ(AddReconstruction(&list, tree->orRec, 1, 1), 1);
  EXPECT_NE(list->data, tree->orRec) << "stored as a copy";
  EXPECT_EQ(AddReconstruction(&list, tree->orRec, 1, 1), 0) << "duplicate";
  EXPECT_EQ(CompareRec(tree->orRec, list), 1);

  GPtrArray* worse = CreateRecArrayCopy(tree->orRec);
  // SetNodeAsRemoved changes the active reconstruction, so the copy must be made active first;
  // otherwise the removal would land in the OR reconstruction, which has to stay at cost 0 here.
  SetRec(worse);
  SetNodeAsRemoved(NodeNamed(tree, "a"));
  EXPECT_EQ(CheckReconstruction(list, worse), 1.0);
  EXPECT_EQ(CompareRec(worse, list), 0);
  EXPECT_EQ(AddReconstruction(&list, worse, 1, 1), 0) << "costs more than the best";
  EXPECT_EQ(AddReconstruction(&list, worse, 0, 1), 1) << "without the check only equality refuses";
  EXPECT_EQ(AddReconstruction(&list, worse, 0, 1), 0);
  EXPECT_EQ(g_list_length(list), 2u);

  // A buffer holding only the worse one takes the better one and drops the rest.
  GList* other = nullptr;
  // The cost check is off, so the list starts with a reconstruction of cost above 0. A length of 1
  // and a cost of 0 after the next call then prove that the old entry was dropped, not just
  // joined.
  AddReconstruction(&other, worse, 0, 0);
  SetRec(tree->orRec);
  ASSERT_EQ(AddReconstruction(&other, tree->orRec, 1, 1), 1);
  ASSERT_EQ(g_list_length(other), 1u);
  EXPECT_EQ(SearchCost(static_cast<GPtrArray*>(other->data)), 0.0);
  DestroyRecList(other);
  DestroyRecList(list);
}

TEST_F(BufferTest, EntriesCompareByNodeAndFieldsButTerminalsByFlagsOnly) {
  Tree* tree = FourSquares();
  MakeSearchGrid();
  GPtrArray* copy = CreateRecArrayCopy(tree->orRec);
  for (guint i = 0; i < copy->len; i++)
    EXPECT_EQ(AreRecsEqual(SearchEntry(copy, i), SearchEntry(tree->orRec, i)), 1);
  EXPECT_EQ(AreRecsEqual(SearchEntry(copy, 1), SearchEntry(tree->orRec, 2)), 0) << "other node";
  // Index 2 is terminal a: only its flags count.
  ASSERT_EQ(SearchEntry(copy, 2)->node, NodeOf(NodeNamed(tree, "a")));
  // The changes to entry 1 below add up: numNoVic is still 7 when numObs is changed. As the first
  // alone left the entries equal, the final difference comes from numObs only.
  SearchEntry(copy, 2)->numFilled = 7;
  EXPECT_EQ(AreRecsEqual(SearchEntry(copy, 2), SearchEntry(tree->orRec, 2)), 1);
  SearchEntry(copy, 1)->numNoVic = 7;
  EXPECT_EQ(AreRecsEqual(SearchEntry(copy, 1), SearchEntry(tree->orRec, 1)), 1) << "numNoVic is ignored";
  SearchEntry(copy, 1)->numObs = 7;
  EXPECT_EQ(AreRecsEqual(SearchEntry(copy, 1), SearchEntry(tree->orRec, 1)), 0);
  DestroySingleRec(copy);
  // The nodes must end on the OR entries and not on those of the freed copy.
  SetRec(tree->orRec);
}

TEST_F(BufferTest, ConstraintMarksFollowTheOrVicariances) {
  // a and b share a square, so (a,b) is no vicariance. c and d differ, and the root splits {0,0}
  // from {0,2} and {2,2}, so those two nodes are the ones to be marked.
  Tree* tree = AddSearchTree("((a,b),(c,d))", {{"a", {{0, 0}}}, {"b", {{0, 0}}}, {"c", {{0, 2}}}, {"d", {{2, 2}}}});
  MakeSearchGrid();
  SetConstrains(1);
  EXPECT_EQ(NodeOf(tree->root)->orConstrained, 1);
  EXPECT_EQ(NodeOf(NodeNamed(tree, "a")->parent)->orConstrained, 0) << "a and b share a cell";
  EXPECT_EQ(NodeOf(NodeNamed(tree, "c")->parent)->orConstrained, 1);
  SetConstrains(0);
  for (guint i = 0; i < tree->nodes->len; i++)
    EXPECT_EQ(NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)))->orConstrained, 0);
}

// Reads "Hits: h of n iterations" of the tree's report.
void ReadHits(const char* log, int treeIndex, long& hits, long& run) {
  // Each pass finds one more report. For treeIndex 1 the first match is stepped over by one
  // character, or the second strstr would find it again. Too few reports leave p null, which ends
  // the loop and fails the assertion.
  const char* p = log;
  for (int k = 0; k <= treeIndex && p; k++) {
    p = strstr(p, "\nHits: ");
    if (p && k < treeIndex) p++;
  }
  // An ASSERT leaves only this helper, not the calling test. The caller sets both numbers to 0
  // beforehand, so its own check of the iteration count fails as well.
  ASSERT_NE(p, nullptr) << log;
  ASSERT_EQ(sscanf(p, "\nHits: %ld of %ld iterations", &hits, &run), 2);
}

// One way to run the search. The name becomes part of the generated test name, so it must be
// unique and hold only letters and digits.
struct Strategy {
  const char* name;
  guint16 searchFlags;
  int sectorSize;
};

struct BruteCase {
  guint16 removalFlags;
  Strategy strategy;
};

class BruteForceSearch : public SearchStoreTest, public ::testing::WithParamInterface<BruteCase> {};

// On trees small enough to enumerate, enough iterations reach the optimum and
// the buffer holds only sound, distinct, best reconstructions.
TEST_P(BruteForceSearch, FindsTheEnumeratedOptimum) {
  const BruteCase& c = GetParam();
  for (guint32 seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Reseeding for each tree makes a failing seed repeatable without running the ones before it.
    g_random_set_seed(seed);
    // The size argument runs through 4, 5 and 3 for seeds 1, 2 and 3, small enough for
    // EnumeratedOptimum to try everything.
    Tree* tree = AddRandomSearchTree(3 + seed % 3, seed * 7919);
    MakeSearchGrid();
    params.removalFlags = c.removalFlags;
    params.searchFlags = c.strategy.searchFlags;
    params.sectorSize = c.strategy.sectorSize;
    params.iterations = 30;
    params.hold = 5;
    params.generations = 60;
    params.acceptEquals = 50;
    // The marks follow the OR vicariances and so need the grid first. They are set for any removal
    // flag, so the cases with partial removal alone run with marks present too.
    SetConstrains(c.removalFlags != 0);
    double optimum = EnumeratedOptimum(tree, false);
    double orCost = SearchCost(tree->orRec);
    SearchMain(&progress);
    ASSERT_NE(tree->recList, nullptr);
    EXPECT_EQ(GetBestScore(tree->recList), optimum) << "OR cost " << orCost;
    EXPECT_EQ(BufferFaults(tree), "");
    long hits = 0, run = 0;
    ReadHits(outLog->str, 0, hits, run);
    EXPECT_EQ(run, 30);
    // Blind, Gibbs and Nixon runs may end without counting a hit, yet the buffer check above still
    // requires them to have stored the optimum.
    if (!(c.strategy.searchFlags & (SEARCH_BLIND | SEARCH_GIBBS | SEARCH_NIXON))) {
      EXPECT_GE(hits, 1);
    }
    EXPECT_LE(hits, run);
    EXPECT_EQ(tree->numRecs, static_cast<int>(g_list_length(tree->recList)));
    EXPECT_EQ(NodeOf(tree->root)->rec, SearchEntry(tree->orRec, 0)) << "OR active again";
    // SearchMain must hand the caller's flags back unchanged.
    EXPECT_EQ(params.searchFlags, c.strategy.searchFlags);
    // The next seed needs an empty store and an empty log: its tree must again be number 0, and
    // ReadHits must not find the report of this one.
    SetConstrains(0);
    g_string_truncate(outLog, 0);
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
  }
}

// SEARCH_HILL appears here only without SEARCH_FLIP; the two together are covered by the seeds of
// LocalSearchProperties, seed 3 for one.
const Strategy kStrategies[] = {
    {"PageStartSectorFlip", SEARCH_PAGE | SEARCH_START_SECTOR | SEARCH_FLIP, 20},
    {"HillNoFlip", SEARCH_HILL, 20},
    {"PageFullSectors", SEARCH_PAGE | SEARCH_FULL_SECTOR | SEARCH_FLIP, 3},
    {"Blind", SEARCH_PAGE | SEARCH_FLIP | SEARCH_BLIND, 20},
    {"Gibbs", SEARCH_PAGE | SEARCH_FLIP | SEARCH_GIBBS, 4},
    {"Nixon", SEARCH_HILL | SEARCH_NIXON, 50},
};

// Four removal settings times six strategies give 24 cases. The cast on the combined flags is
// needed because | yields an int, and the braced list must have a single type.
std::vector<BruteCase> BruteCases() {
  std::vector<BruteCase> cases;
  for (guint16 removal : {guint16(0), REMOVAL_PARTIAL, REMOVAL_OR_CONSTRAINED,
                          guint16(REMOVAL_PARTIAL | REMOVAL_OR_CONSTRAINED)})
    for (const Strategy& s : kStrategies) cases.push_back({removal, s});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Configs, BruteForceSearch, ::testing::ValuesIn(BruteCases()),
                         [](const ::testing::TestParamInfo<BruteCase>& info) {
                           // The suffixes keep the names distinct, as the test library demands:
                           // Gibbs with both removal flags becomes GibbsPartialOrConstrained.
                           std::string name = info.param.strategy.name;
                           if (info.param.removalFlags & REMOVAL_PARTIAL) name += "Partial";
                           if (info.param.removalFlags & REMOVAL_OR_CONSTRAINED) name += "OrConstrained";
                           return name;
                         });

class LocalSearchProperties : public SearchStoreTest {};

// From random starting reconstructions: never above the start, incremental
// costs agree with a fresh evaluation, removals stay without flipping, and
// what is stored since the last improvement stays within the hold.
TEST_F(LocalSearchProperties, HoldForEverySeed) {
  for (guint32 seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g_random_set_seed(seed);
    Tree* tree = AddRandomSearchTree(6 + seed % 5, seed * 104729);
    MakeSearchGrid();
    // The settings are tied to the seed and not independent. Flipping is off for multiples of 4,
    // the same seeds that get a hold of 0 and no partial removal; seed 4, for example, runs
    // SEARCH_PAGE with none of the three.
    params.removalFlags = seed % 2 ? REMOVAL_PARTIAL : 0;
    params.searchFlags = (seed % 3 ? SEARCH_PAGE : SEARCH_HILL) | (seed % 4 ? SEARCH_FLIP : 0);
    GPtrArray* work = CreateRecArrayCopy(tree->orRec);
    SetRec(work);
    // At most six nodes change: drawing the root does nothing, and drawing a node again moves it
    // on to its next state, perhaps back to kept.
    for (int k = 0; k < 6; k++)
      ChangeNode(static_cast<GNode*>(
          g_ptr_array_index(tree->nodes, g_random_int_range(0, tree->nodes->len))));
    const double start = SearchCost(work);
    std::vector<bool> removedBefore;
    // Taken before the search, because NodeRemoval changes work in place. Without flipping, a node
    // removed at the start must still be removed at the end.
    for (guint i = 0; i < work->len; i++) removedBefore.push_back(SearchEntry(work, i)->flags & REC_REMOVED);
    // NodeRemoval gets a copy of the node list, so whatever it does to the candidates leaves
    // tree->nodes alone. The list must come back at full length.
    GPtrArray* candidates = g_ptr_array_new();
    CopyPtrArray(candidates, tree->nodes);
    const int hold = seed % 4;
    GList* list = nullptr;
    double result = NodeRemoval(tree, work, candidates, hold, &list, params.searchFlags);
    EXPECT_LE(result, start);
    EXPECT_EQ(result, SearchCost(work));
    EXPECT_EQ(candidates->len, tree->nodes->len);
    EXPECT_EQ(result, ScratchCost(work));
    // A hold of 0 still lets one reconstruction be stored, hence the lower bound of 1.
    EXPECT_LE(g_list_length(list), static_cast<guint>(MAX(hold, 1)));
    // An equal cost throughout shows that nothing stored before the last improvement is left.
    for (GList* l = list; l; l = l->next) EXPECT_EQ(SearchCost(static_cast<GPtrArray*>(l->data)), result);
    if (!(params.searchFlags & SEARCH_FLIP))
      for (guint i = 0; i < work->len; i++)
        if (removedBefore[i]) {
          EXPECT_NE(SearchEntry(work, i)->flags & REC_REMOVED, 0) << "entry " << i;
        }
    DestroyRecList(list);
    g_ptr_array_free(candidates, TRUE);
    DestroySingleRec(work);
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
  }
}

// Two subtrees each improved by one removal (a terminal spread over its three
// relatives' squares), and a pair sharing a square whose removal is a
// plateau move. After the second improvement the hold starts again: with a
// hold of 2 the search takes the plateau move and keeps both results.
TEST_F(LocalSearchProperties, EachImprovementStartsTheHoldAgain) {
  for (guint32 seed = 1; seed <= 8; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g_random_set_seed(seed);
    Tree* tree = AddSearchTree("(((((a,b),c),d),(((g,h),i),j)),(e,f))",
                               {{"a", {{1, 0}, {2, 0}, {3, 0}}}, {"b", {{1, 0}}}, {"c", {{2, 0}}},
                                {"d", {{3, 0}}}, {"g", {{4, 2}, {5, 2}, {6, 2}}}, {"h", {{4, 2}}},
                                {"i", {{5, 2}}}, {"j", {{6, 2}}}, {"e", {{7, 4}}}, {"f", {{7, 4}}}});
    MakeSearchGrid();
    // The overlaps of a with b, c and d cost 3, those of g with h, i and j another 3, and the
    // shared square of e and f 1, 7 in all. Removing a replaces its 3 by one removal of cost 1,
    // and so does removing g: 1 + 1 + 1 = 3. Removing e or f swaps a cost of 1 for another 1.
    ASSERT_EQ(SearchCost(tree->orRec), 7.0);
    for (int hold : {1, 2}) {
      SCOPED_TRACE("hold " + std::to_string(hold));
      GPtrArray* work = CreateRecArrayCopy(tree->orRec);
      SetRec(work);
      GPtrArray* candidates = g_ptr_array_new();
      CopyPtrArray(candidates, tree->nodes);
      GList* list = nullptr;
      double cost = NodeRemoval(tree, work, candidates, hold, &list, SEARCH_PAGE | SEARCH_FLIP);
      EXPECT_EQ(cost, 3.0);
      EXPECT_EQ(g_list_length(list), static_cast<guint>(hold));
      EXPECT_EQ(BufferFaults(tree), "");
      DestroyRecList(list);
      g_ptr_array_free(candidates, TRUE);
      // The nodes still point at the entries of work, and the same tree serves the next hold, so
      // the OR reconstruction must be active before work is freed.
      SetRec(tree->orRec);
      DestroySingleRec(work);
    }
    DestroyGrid();
    DestroyBioGeo();
    actualGridSize = 1.0;
    actualFill = 0;
  }
}

class SearchMainTest : public SearchStoreTest {};

TEST_F(SearchMainTest, ReportsEachTreeAndATreeWithoutCellsHitsEveryIteration) {
  // No terminal gets squares, so this tree has nothing to improve and its best score is 0.
  AddSearchTree("((a,b),c)", {});
  Tree* second = FourSquares();
  g_free(second->name);
  // The name is a GLib string owned by the tree, so it is freed and replaced by an allocated copy.
  // The first tree stays unnamed to show the fallback with its number.
  second->name = g_strdup("four");
  MakeSearchGrid();
  params.iterations = 4;
  SearchMain(&progress);
  // The reports follow in tree order; each opens with an empty line and ends without a line break.
  // The second tree already costs 0 in its OR reconstruction, so it too hits in all four
  // iterations with nothing stored.
  EXPECT_STREQ(outLog->str,
               "\n\nTree 0 (unnamed tree 0)\nBest score: 0.0000\nHits: 4 of 4 iterations\n"
               "Stored reconstructions: 0"
               "\n\nTree 1 (four)\nBest score: 0.0000\nHits: 4 of 4 iterations\n"
               "Stored reconstructions: 0");
  // Both trees count as done, including the one without cells.
  EXPECT_EQ(progress.done, 2);
}

}  // namespace
