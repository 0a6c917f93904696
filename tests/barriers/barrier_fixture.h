// Grids laid over chosen squares for the barrier tests, on the shared builder.
#pragma once

#include <utility>
#include <vector>

#include "barriers/alloset.h"
#include "barriers/tessellation.h"
#include "grid/grid_fixture.h"

namespace barrierfix {

// A square of the whole globe: column from azimuth 0, row from the north pole,
// in units of the grid size.
struct Square {
  int col, row;
};

// Empties the store after each test; lays grids with one record per square.
class BarrierTest : public gridfix::GridTest {
 protected:
  // Puts one record in the middle of every square on terminal "a" of a tree
  // (a,b) and lays a grid of the given size with fill 0. Returns each
  // square's cell, in the order given.
  std::vector<int> LayGrid(const std::vector<Square>& squares, double size) {
    Tree* tree = gridfix::BuildTree("(a,b)");
    GNode* a = NodeNamed(tree, "a");
    for (const Square& s : squares)
      AddGeoRef((s.col + 0.5) * size - 180.0, 90.0 - (s.row + 0.5) * size, a);
    actualGridSize = size;
    actualFill = 0;
    CreateGrid();
    std::vector<int> cells;
    for (const Square& s : squares) {
      int col = s.col - static_cast<int>(gridStartX / size + 0.5);
      int row = s.row - static_cast<int>(gridStartY / size + 0.5);
      cells.push_back(GetCell(row, col));
    }
    return cells;
  }

  // A bit field of the grid in force holding the given cells; freed with the test.
  BitField* SetOf(const std::vector<int>& cells) {
    BitField* set = CreateBitField();
    for (int cell : cells) PutBitOn(set, cell);
    sets_.push_back(set);
    return set;
  }

  void TearDown() override {
    for (BitField* set : sets_) DestroyBitField(set);
    sets_.clear();
    gridfix::GridTest::TearDown();
  }

 private:
  std::vector<BitField*> sets_;
};

}  // namespace barrierfix
