// Small gridded trees for the search tests, built through the store's own
// calls, and an exhaustive walk over the reconstructions the moves reach.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/search.h"
#include "core/headless.h"
#include "grid/grid.h"

// Records of a terminal as grid squares (column, row) of a 1-degree grid.
using SearchCells = std::vector<std::pair<int, int>>;

// Adds a tree shaped like "((a,b),c)" to the store, ids in reading order;
// every named terminal gets a record in the middle of each of its squares.
Tree* AddSearchTree(const char* shape, const std::map<std::string, SearchCells>& records);
// Lays the 1-degree grid with fill 0 and evaluates every tree.
void MakeSearchGrid();
// A random binary tree of numTerms terminals over a 3 x 3 block of squares.
Tree* AddRandomSearchTree(int numTerms, guint32 seed);
GNode* SearchNodeNamed(Tree* tree, const char* name);
inline Node* SearchNode(GNode* gnode) { return static_cast<Node*>(gnode->data); }
inline Recons* SearchEntry(GPtrArray* reconstruction, guint i) {
  return static_cast<Recons*>(g_ptr_array_index(reconstruction, i));
}
inline double SearchCost(GPtrArray* reconstruction) { return SearchEntry(reconstruction, 0)->cost; }

// The reconstruction's cost evaluated from scratch (on a copy).
double ScratchCost(GPtrArray* reconstruction);
// The lowest cost over every reconstruction reachable from the OR one by
// undoing, removing and partially removing single nodes (and, with
// changeNodeMoves, turning a partial removal straight into a removal).
double EnumeratedOptimum(Tree* tree, bool changeNodeMoves);
// Failures of the buffer's invariants: duplicates, costs above the best,
// stored costs that differ from a fresh evaluation. Empty when sound.
std::string BufferFaults(Tree* tree);

// Empties the store and the grid after every test.
class SearchStoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Progress progress{};
};
