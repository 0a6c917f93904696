// The store reset.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace {

using Store = StoreTest;

// Checks that DestroyBioGeo returns the global store to its starting state, both from an empty
// store with altered settings and from one filled with trees, records and a bit field. Each test
// changes globals, calls the reset once and then compares lists, counts, extent and parameters
// with their defaults. The empty extent lies outside the possible angles, with maxima of -1 and
// minima of 361 and 181, so the first record replaces all four.
void ExpectEmptyStore() {
  EXPECT_EQ(trees, nullptr);
  EXPECT_EQ(lastTree, nullptr);
  EXPECT_EQ(numTrees, 0);
  EXPECT_EQ(spp, nullptr);
  EXPECT_EQ(lastSpp, nullptr);
  EXPECT_EQ(numSpp, 0);
  EXPECT_EQ(geoRefs, nullptr);
  EXPECT_EQ(lastGeoRef, nullptr);
  EXPECT_EQ(numGeoRefs, 0);
  EXPECT_EQ(maxAzimuth, -1.0);
  EXPECT_EQ(minAzimuth, 361.0);
  EXPECT_EQ(maxInclination, -1.0);
  EXPECT_EQ(minInclination, 181.0);
  EXPECT_EQ(worldStart, -180.0);
  EXPECT_EQ(activeTree, nullptr);
  EXPECT_EQ(activeNode, nullptr);
}

// The parameters are compared field by field, so a new one is covered only once it gets a line
// here.
void ExpectDefaultParams() {
  EXPECT_EQ(params.nonVicCost, 1.0);
  EXPECT_EQ(params.removalCost, 1.0);
  EXPECT_EQ(params.partialRemovalCost, 1.0);
  EXPECT_EQ(params.timeLagCost, 0.0);
  EXPECT_EQ(params.maxOverlap, 0.0);
  EXPECT_EQ(params.keepMargin, 0.0);
  EXPECT_EQ(params.maxTimeLag, 0);
  EXPECT_EQ(params.maxTime, 0);
  EXPECT_EQ(params.timeSpan, 0);
  EXPECT_EQ(params.costFlags, 0);
  EXPECT_EQ(params.removalFlags, 0);
  EXPECT_EQ(params.hold, 10);
  EXPECT_EQ(params.refineHold, 100);
  EXPECT_EQ(params.searchFlags, 0x45);
  EXPECT_EQ(params.keepAll, 0);
  EXPECT_EQ(params.iterations, 100);
  EXPECT_EQ(params.sectorSize, 20);
  EXPECT_EQ(params.generations, 1000);
  EXPECT_EQ(params.acceptEquals, 0);
}

TEST_F(Store, DestroyOnEmptyStoreRestoresDefaults) {
  // These values differ from the defaults, for instance hold 3 against 10, so a skipped reset
  // would show.
  params.hold = 3;
  params.searchFlags = SEARCH_NIXON;
  params.maxTime = 40;
  worldStart = 0.0;
  DestroyBioGeo();
  ExpectEmptyStore();
  ExpectDefaultParams();
}

TEST_F(Store, DestroyFreesAFullStore) {
  StartBitFields(30);
  Tree* tree = BuildTree("((a,b),c)");
  BuildTree("(d,e)");
  GeoRef* geo = AddGeoRef(10, 10, NodeNamed(tree, "a"));
  geo->collection = g_strdup("MACN");
  AddGeoRef(11, 10, NodeNamed(tree, "c"));
  static_cast<Term*>(spp->data)->cells = CreateBitField();
  // Both point into the store that is about to be freed and must be cleared with it. After the
  // reset the local tree and geo pointers are dead too, so only globals are read.
  activeTree = trees;
  activeNode = tree->root;
  params.hold = 77;
  DestroyBioGeo();
  ExpectEmptyStore();
  ExpectDefaultParams();
}

}  // namespace
