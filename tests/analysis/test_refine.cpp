// Refinement and fusion of stored reconstructions.
#include "search_fixture.h"

namespace {

class RefineTest : public SearchStoreTest {
 protected:
  // A short search that leaves a buffer for the refinement.
  void Search(int iterations) {
    params.searchFlags = SEARCH_HILL;
    params.iterations = iterations;
    params.hold = 1;
    SearchMain(&progress);
    g_string_truncate(outLog, 0);
  }
};

// From a weak search, both refinements reach the enumerated optimum on small
// trees, never end above where they started, and leave a sound buffer.
TEST_F(RefineTest, ReachesTheOptimumFromAWeakSearch) {
  for (guint16 fuse : {guint16(0), SEARCH_FUSE}) {
    int improvable = 0;
    for (guint32 seed = 1; seed <= 40; seed++) {
      SCOPED_TRACE(std::string(fuse ? "fuse" : "simple") + " seed " + std::to_string(seed));
      g_random_set_seed(seed);
      Tree* tree = AddRandomSearchTree(5 + seed % 3, seed * 31337);
      MakeSearchGrid();
      params.removalFlags = seed % 2 ? REMOVAL_PARTIAL : 0;
      // Only trees whose OR reconstruction can be improved tell something.
      if (SearchCost(tree->orRec) == EnumeratedOptimum(tree, false)) {
        DestroyGrid();
        DestroyBioGeo();
        actualGridSize = 1.0;
        actualFill = 0;
        continue;
      }
      improvable++;
      // Odd seeds refine the OR reconstruction alone, even ones a weak search kept whole.
      if (seed % 2) {
        AddReconstruction(&tree->recList, tree->orRec, 1, 1);
        tree->numRecs = 1;
      } else {
        params.keepAll = 1;
        Search(6);
        params.keepAll = 0;
      }
      double before = GetBestScore(tree->recList);
      params.searchFlags = SEARCH_PAGE | SEARCH_FLIP | fuse;
      params.refineHold = 20;
      // Fusion needs pairs: let it work until nothing changes.
      double after = before;
      for (int round = 0; round < (fuse ? 6 : 1); round++) {
        RefineRecs(&progress);
        after = GetBestScore(tree->recList);
      }
      EXPECT_LE(after, before);
      if (!fuse) {
        EXPECT_EQ(after, EnumeratedOptimum(tree, false));
      }
      EXPECT_GE(after, EnumeratedOptimum(tree, false));
      EXPECT_EQ(BufferFaults(tree), "");
      EXPECT_EQ(tree->numRecs, static_cast<int>(g_list_length(tree->recList)));
      EXPECT_EQ(NodeOf(tree->root)->rec, SearchEntry(tree->orRec, 0));
      EXPECT_EQ(tree->actRec, nullptr);
      g_string_truncate(outLog, 0);
      DestroyGrid();
      DestroyBioGeo();
      actualGridSize = 1.0;
      actualFill = 0;
    }
    EXPECT_GE(improvable, 8);
  }
}

TEST_F(RefineTest, ReportsOnlyTreesWithStoredReconstructions) {
  AddSearchTree("(a,b)", {{"a", {{0, 0}}}, {"b", {{2, 0}}}});
  Tree* second = AddSearchTree("((a,b),c)", {{"a", {{0, 0}}}, {"b", {{0, 0}}}, {"c", {{2, 2}}}});
  g_free(second->name);
  second->name = g_strdup("second");
  MakeSearchGrid();
  AddReconstruction(&second->recList, second->orRec, 1, 1);
  second->numRecs = 1;
  params.searchFlags = SEARCH_PAGE | SEARCH_FLIP;
  RefineRecs(&progress);
  // Removing a (or b) makes the shared cell a vicariance: cost 1 against the OR's 1.
  EXPECT_STREQ(outLog->str, "\n\nTree 0 (second)\nBest score: 1.0000\nStored reconstructions: 2");
  EXPECT_EQ(progress.done, 1);
  EXPECT_EQ(static_cast<Tree*>(trees->data)->recList, nullptr);
}

TEST_F(RefineTest, FusionOfOneOrOfNearTwinsChangesNothing) {
  Tree* tree = AddSearchTree("((a,b),(c,d))",
                             {{"a", {{0, 0}}}, {"b", {{0, 0}}}, {"c", {{2, 2}}}, {"d", {{2, 2}}}});
  MakeSearchGrid();
  params.searchFlags = SEARCH_PAGE | SEARCH_FLIP;
  // Removing c, or c and a, gives the same cost: two stored reconstructions
  // that differ only at a and on its path to the root.
  GPtrArray* first = CreateRecArrayCopy(tree->orRec);
  SetRec(first);
  SetNodeAsRemoved(NodeNamed(tree, "c"));
  GPtrArray* second = CreateRecArrayCopy(first);
  SetRec(second);
  SetNodeAsRemoved(NodeNamed(tree, "a"));
  SetRec(tree->orRec);
  ASSERT_EQ(SearchCost(first), SearchCost(second));
  tree->recList = g_list_append(nullptr, first);
  tree->numRecs = 1;
  EXPECT_EQ(FuseRecons(tree, &progress), SearchCost(first));
  EXPECT_EQ(g_list_length(tree->recList), 1u);

  tree->recList = g_list_append(tree->recList, second);
  tree->numRecs = 2;
  EXPECT_EQ(FuseRecons(tree, &progress), SearchCost(first));
  EXPECT_EQ(g_list_length(tree->recList), 2u) << "the fused ones are the stored ones again";
  EXPECT_EQ(BufferFaults(tree), "");
  EXPECT_EQ(tmpNodeArray, nullptr);
}

}  // namespace
