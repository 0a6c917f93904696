// Annealing: the acceptance weights and the annealings' edge cases (their
// search results are checked by brute force in test_search.cpp).
#include "search_fixture.h"

namespace {

TEST(AcceptanceWeight, IntegerWeightsOutOf1000) {
  struct Case {
    int acceptEquals;
    double delta;
    int gibbs;
    int weight;
  };
  // For a delta of 0 or more the weights are acceptEquals * 10 / (1 + delta), cut to an integer:
  // 50 at 0.5 gives 500 / 1.5 = 333. With gibbs an improvement gets 1000 less the weight of the
  // opposite delta: 50 at -2 gives 1000 - 166 = 834. Without gibbs the improving case expects
  // 1100, above the whole scale.
  const Case cases[] = {
      {100, 0.0, 0, 1000}, {100, 2.0, 0, 333},  {50, 0.0, 1, 500},    {50, 1.0, 0, 250},
      {50, 0.5, 0, 333},   {10, 3.0, 1, 25},    {0, 0.0, 0, 0},       {100, -1.0, 0, 1100},
      {100, -1.0, 1, 500}, {50, -2.0, 1, 834},  {50, -0.5, 1, 667},   {1, -3.0, 1, 998},
      {100, 10000.0, 0, 0}, {0, -4.0, 1, 1000},
  };
  // The parameters are global and this test has no fixture, so it puts the value back itself.
  // EXPECT_EQ does not leave the test, so the last line is reached even after a failure.
  const int saved = params.acceptEquals;
  for (const Case& c : cases) {
    params.acceptEquals = c.acceptEquals;
    EXPECT_EQ(AcceptanceWeight(c.delta, c.gibbs), c.weight)
        << "accept " << c.acceptEquals << " delta " << c.delta << " gibbs " << c.gibbs;
  }
  params.acceptEquals = saved;
}

class AnnealTest : public SearchStoreTest {
 protected:
  GPtrArray* sectors = nullptr;
  IntArray* weights = nullptr;
  GPtrArray* work = nullptr;

  // Call it once per test, after MakeSearchGrid, because work is copied from the tree's OR
  // reconstruction. sectorSize is set first since it gives the length of weights.
  void Start(Tree* tree) {
    params.sectorSize = 6;
    params.generations = 40;
    params.acceptEquals = 50;
    sectors = g_ptr_array_new();
    weights = CreateIntArray(params.sectorSize);
    // A list of its own, so an annealing that reorders or shortens it leaves tree->nodes alone.
    tmpNodeArray = g_ptr_array_new();
    CopyPtrArray(tmpNodeArray, tree->nodes);
    work = CreateRecArrayCopy(tree->orRec);
    SetRec(work);
  }
  // Kind 0 is blind, 1 is Gibbs and any other value Nixon; the loops below run 0 to 2.
  double Run(int kind, Tree* tree) {
    if (kind == 0) return BlindAnnealing(tree, work, &progress);
    if (kind == 1) return GibbsAnnealing(tree, work, sectors, weights, &progress);
    return NixonAnnealing(tree, work, sectors, &progress);
  }
  void TearDown() override {
    g_ptr_array_free(sectors, TRUE);
    DestroyIntArray(weights);
    g_ptr_array_free(tmpNodeArray, TRUE);
    // The pointer is global and outlives the test, so it must not keep pointing at the freed
    // array.
    tmpNodeArray = nullptr;
    DestroySingleRec(work);
    SearchStoreTest::TearDown();
  }
};

TEST_F(AnnealTest, NoChangeableNodeMeansNoMove) {
  // b has no records, so a is its parent's only counting child.
  Tree* tree = AddSearchTree("(a,b)", {{"a", {{0, 0}}}});
  MakeSearchGrid();
  Start(tree);
  const double cost = SearchCost(work);
  for (int kind = 0; kind < 3; kind++) {
    SCOPED_TRACE(kind);
    // Each kind starts from an empty buffer, or the count below would include what the previous
    // kind stored.
    tree->recList = nullptr;
    double result = Run(kind, tree);
    for (guint i = 0; i < work->len; i++) {
      EXPECT_EQ(SearchEntry(work, i)->flags & REC_REMOVED, 0);
      EXPECT_EQ(SearchEntry(work, i)->partialChild, nullptr);
    }
    EXPECT_EQ(SearchCost(work), cost);
    // Blind annealing stores only after an improving move; the others offer
    // every generation, so an empty buffer takes the unchanged one once.
    EXPECT_EQ(result, kind == 0 ? 2.0 * cost : cost);
    EXPECT_EQ(g_list_length(tree->recList), kind == 0 ? 0u : 1u);
    DestroyRecList(tree->recList);
    tree->recList = nullptr;
  }
}

TEST_F(AnnealTest, NeverReachingTheBuffersBestReturnsTwiceTheStart) {
  Tree* tree = AddRandomSearchTree(6, 11);
  MakeSearchGrid();
  Start(tree);
  // A stored reconstruction cheaper than anything the annealing can reach.
  GPtrArray* unbeatable = CreateRecArrayCopy(tree->orRec);
  // Nothing the annealings reach ties -5, so the buffer must stay at one entry and the return
  // value falls back to twice the starting cost.
  SearchEntry(unbeatable, 0)->cost = -5.0;
  tree->recList = g_list_append(nullptr, unbeatable);
  for (int kind = 0; kind < 3; kind++) {
    SCOPED_TRACE(kind);
    // Read again for each kind, because work carries over the state in which the previous
    // annealing left it.
    double entry = SearchCost(work);
    EXPECT_EQ(Run(kind, tree), 2.0 * entry);
    EXPECT_EQ(g_list_length(tree->recList), 1u);
    EXPECT_EQ(SearchCost(work), ScratchCost(work));
    // ScratchCost has made the OR reconstruction active; the next annealing needs work active
    // again.
    SetRec(work);
  }
}

// Both inner pairs share a square and pay 1 each, while the root's pair is disjoint. Removing a
// swaps the 1 of (a,b) for a removal cost of 1, so the total stays 2.
TEST_F(AnnealTest, StoresWhatTiesTheBuffersBest) {
  // Removing any one terminal keeps the cost at 2: a plateau around the OR reconstruction.
  Tree* tree = AddSearchTree("((a,b),(c,d))",
                             {{"a", {{0, 0}}}, {"b", {{0, 0}}}, {"c", {{2, 2}}}, {"d", {{2, 2}}}});
  MakeSearchGrid();
  Start(tree);
  // At 100 a zero delta weighs the full 1000 in the table above, so moves along the plateau are
  // taken.
  params.acceptEquals = 100;
  AddReconstruction(&tree->recList, tree->orRec, 1, 1);
  EXPECT_EQ(GibbsAnnealing(tree, work, sectors, weights, &progress), 2.0);
  EXPECT_GT(g_list_length(tree->recList), 1u);
  EXPECT_EQ(BufferFaults(tree), "");
}

TEST_F(AnnealTest, NixonForcesEachRemovableNodeAtMostOnce) {
  Tree* tree = AddRandomSearchTree(7, 5);
  MakeSearchGrid();
  Start(tree);
  // Far above the 13 nodes of a 7-terminal binary tree, so the size limit cannot be what ends the
  // forcing. weights keeps the length from Start, which is fine here as Nixon annealing does not
  // take it.
  params.sectorSize = 500;
  params.generations = 5;
  tree->recList = nullptr;
  NixonAnnealing(tree, work, sectors, &progress);
  // One less than the nodes, as the root is not removable: at most 12 here.
  EXPECT_LE(sectors->len, tree->nodes->len - 1);
  for (guint i = 0; i < sectors->len; i++)
    for (guint k = i + 1; k < sectors->len; k++)
      EXPECT_NE(g_ptr_array_index(sectors, i), g_ptr_array_index(sectors, k));
  EXPECT_EQ(tmpNodeArray->len, tree->nodes->len) << "all nodes again after the generation";
  EXPECT_EQ(BufferFaults(tree), "");
  DestroyRecList(tree->recList);
  tree->recList = nullptr;
}

}  // namespace
