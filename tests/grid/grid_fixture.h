// Small trees with records for the grid and cost tests, on the shared
// builder. Header-only: the grid and analysis test programs both use it.
#pragma once

#include "analysis/search.h"
#include "grid/grid.h"
#include "support/tree_builder.h"

namespace gridfix {

// Dates a terminal 0, as the data reader dates an undated one.
inline void DateAsLiving(GNode* terminal) { NodeOf(terminal)->age = 0; }
// Builds a tree from a nested text such as "((a,b),c)", terminals dated 0.
inline Tree* BuildTree(const char* shape) { return ::BuildTree(shape, DateAsLiving); }

inline GeoRef* AddRecord(Tree* tree, const char* name, double lon, double lat) {
  return AddGeoRef(lon, lat, NodeNamed(tree, name));
}
// A record in the middle of grid square (row, col) (grid size 1, start 10/20
// in azimuth and inclination once a record sits in square (0,0)).
inline GeoRef* AddInSquare(Tree* tree, const char* name, int row, int col) {
  return AddRecord(tree, name, 10.5 + col - 180.0, 90.0 - (20.5 + row));
}

inline Recons* EntryOf(GNode* gnode) { return NodeOf(gnode)->rec; }
inline double RootCost(Tree* tree) { return EntryOf(tree->root)->cost; }

// Empties the store and the grid after every test, whatever it added, and
// puts the grid and cost settings back to their start values.
class GridTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    actualGridSize = 1.0;
    actualFill = 0;
    gridMode = GRID_VON_NEUMANN;
  }
  void TearDown() override {
    DestroyGrid();
    StoreTest::TearDown();
    actualGridSize = 2.0;
    actualFill = 1;
    gridMode = GRID_VON_NEUMANN;
    EXPECT_EQ(HeadlessErrors()->len, 0u);
  }
};

}  // namespace gridfix
