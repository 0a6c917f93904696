// Small gridded trees for the search tests, on the shared builder, and an
// exhaustive walk over the reconstructions the moves reach.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid_fixture.h"

// Records of a terminal as grid squares (column, row) of a 1-degree grid.
using SearchCells = std::vector<std::pair<int, int>>;

// Adds a tree shaped like "((a,b),c)" to the store, ids in reading order,
// terminals dated 0; every named terminal gets a record in the middle of each
// of its squares.
Tree* AddSearchTree(const char* shape, const std::map<std::string, SearchCells>& records);
// Lays the 1-degree grid with fill 0 and evaluates every tree.
void MakeSearchGrid();
// A random binary tree of numTerms terminals over a 3 x 3 block of squares.
Tree* AddRandomSearchTree(int numTerms, guint32 seed);
// A random binary tree whose terminals hold a few squares near a centre of
// their own in a 14 x 14 block, some of them spread wide (distributions of
// many cells that overlap in every way), with ages from the terminals up.
Tree* AddSpreadSearchTree(int numTerms, guint32 seed);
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

// What a search left on one tree: the scores, the Bremer values and every
// stored reconstruction entry by entry (nodes by id).
std::string TreeOutcome(Tree* tree);
// The whole log, then TreeOutcome of every tree.
std::string SearchOutcome();

// Empties the store and the grid after every test; the search runs on progress.
class SearchStoreTest : public gridfix::GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    progress.running = 1;
  }
  Progress progress{};
};
