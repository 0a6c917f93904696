// The grid over the records: geometry, cell numbering by a quadtree walk,
// terminal cell sets and filling. Diversity per cell is in diversity.cpp; the
// cost of reconstructions, and CreateGrid that evaluates them once the grid is
// laid, in analysis/.
#include "grid/grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/worker.h"

namespace {

struct Square {
  int row;
  int col;
};

// Only squares near records are numbered, so what is kept is proportional to
// the cells: the square of every cell, and a lookup from square to cell that
// is a table over the grid only while the grid is small next to the cells.
GArray* cellArray = nullptr;  // cell number -> Square
int* cellTable = nullptr;     // numRows * numCols entries, -1 = no cell; or NULL
std::vector<std::int64_t>* cellKeys = nullptr;  // sorted square keys when no table
std::vector<int>* keyCells = nullptr;            // cell of each key

// Grids up to this many squares are marked in a dense byte map while numbering.
constexpr std::int64_t kDenseMarkLimit = std::int64_t{1} << 22;
// Largest number of rows or columns accepted.
constexpr double kMaxGridSide = 1 << 30;

std::int64_t SquareKey(std::int64_t row, std::int64_t col) {
  return row * static_cast<std::int64_t>(numCols) + col;
}

// Row and column of a position; false when it lies outside every index
// representable (the caller clips to the grid).
bool PositionSquare(double azimuth, double inclination, std::int64_t& row, std::int64_t& col) {
  double c = std::trunc((azimuth - gridStartX) / actualGridSize);
  double r = std::trunc((inclination - gridStartY) / actualGridSize);
  if (!(std::fabs(c) < kMaxGridSide) || !(std::fabs(r) < kMaxGridSide)) return false;
  row = static_cast<std::int64_t>(r);
  col = static_cast<std::int64_t>(c);
  return true;
}

// Every square within actualFill (Chebyshev) of a record, sorted row-major,
// without repeats.
std::vector<Square> MarkSquares() {
  std::vector<Square> marked;
  std::int64_t fill = actualFill < 0 ? 0 : actualFill;
  std::int64_t rows = numRows, cols = numCols;
  if (rows <= 0 || cols <= 0) return marked;

  if (rows * cols <= kDenseMarkLimit) {
    // Record squares, then a separable dilation by the fill through prefix
    // counts: linear in the grid whatever the fill.
    std::vector<unsigned char> seed(rows * cols, 0), wide(rows * cols, 0);
    for (GList* l = geoRefs; l; l = l->next) {
      GeoRef* geo = static_cast<GeoRef*>(l->data);
      std::int64_t r, c;
      if (!PositionSquare(geo->azimuth, geo->inclination, r, c)) continue;
      if (r >= 0 && r < rows && c >= 0 && c < cols) {
        seed[r * cols + c] = 1;
        continue;
      }
      // A record just outside the grid still marks the squares of the grid near it.
      for (std::int64_t rr = std::max<std::int64_t>(0, r - fill); rr <= std::min(rows - 1, r + fill); rr++)
        for (std::int64_t cc = std::max<std::int64_t>(0, c - fill); cc <= std::min(cols - 1, c + fill); cc++)
          wide[rr * cols + cc] = 1;
    }
    std::vector<std::int64_t> prefix(std::max(rows, cols) + 1);
    std::vector<unsigned char> across(rows * cols, 0);
    for (std::int64_t r = 0; r < rows; r++) {
      prefix[0] = 0;
      for (std::int64_t c = 0; c < cols; c++) prefix[c + 1] = prefix[c] + seed[r * cols + c];
      for (std::int64_t c = 0; c < cols; c++) {
        std::int64_t lo = std::max<std::int64_t>(0, c - fill), hi = std::min(cols - 1, c + fill);
        across[r * cols + c] = prefix[hi + 1] - prefix[lo] > 0;
      }
    }
    for (std::int64_t c = 0; c < cols; c++) {
      prefix[0] = 0;
      for (std::int64_t r = 0; r < rows; r++) prefix[r + 1] = prefix[r] + across[r * cols + c];
      for (std::int64_t r = 0; r < rows; r++) {
        std::int64_t lo = std::max<std::int64_t>(0, r - fill), hi = std::min(rows - 1, r + fill);
        if (prefix[hi + 1] - prefix[lo] > 0) wide[r * cols + c] = 1;
      }
    }
    for (std::int64_t i = 0; i < rows * cols; i++)
      if (wide[i]) marked.push_back({static_cast<int>(i / cols), static_cast<int>(i % cols)});
    return marked;
  }

  // Large grids: distinct record squares first, then their neighbourhoods.
  std::vector<std::pair<std::int64_t, std::int64_t>> seeds;
  seeds.reserve(numGeoRefs);
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    std::int64_t r, c;
    if (!PositionSquare(geo->azimuth, geo->inclination, r, c)) continue;
    if (r < -fill || r >= rows + fill || c < -fill || c >= cols + fill) continue;
    seeds.emplace_back(r, c);
  }
  std::sort(seeds.begin(), seeds.end());
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
  std::vector<std::int64_t> keys;
  for (const auto& [r, c] : seeds)
    for (std::int64_t rr = std::max<std::int64_t>(0, r - fill); rr <= std::min(rows - 1, r + fill); rr++)
      for (std::int64_t cc = std::max<std::int64_t>(0, c - fill); cc <= std::min(cols - 1, c + fill); cc++)
        keys.push_back(rr * cols + cc);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  marked.reserve(keys.size());
  for (std::int64_t k : keys) marked.push_back({static_cast<int>(k / cols), static_cast<int>(k % cols)});
  return marked;
}

// Builds the block and numbers its cells depth-first; [begin, end) are the
// marked squares inside it. Children of a split block come in the order
// upper-left, upper-right, lower-left, lower-right (halves for one row or
// one column), which is the order cells are numbered in.
void BuildBlock(int rowStart, int rowEnd, int colStart, int colEnd, Square* begin, Square* end) {
  UpdateOnCalculus();
  if (begin == end) return;  // no data: not split, numbers nothing
  if (rowStart == rowEnd && colStart == colEnd) {
    Square square = {rowStart, colStart};
    g_array_append_val(cellArray, square);
    numCells++;
    return;
  }
  int midR = rowStart + (rowEnd - rowStart) / 2;
  int midC = colStart + (colEnd - colStart) / 2;
  auto upper = [midR](const Square& s) { return s.row <= midR; };
  auto leftSide = [midC](const Square& s) { return s.col <= midC; };
  if (rowStart < rowEnd && colStart < colEnd) {
    Square* lower = std::partition(begin, end, upper);
    Square* upperRight = std::partition(begin, lower, leftSide);
    Square* lowerRight = std::partition(lower, end, leftSide);
    BuildBlock(rowStart, midR, colStart, midC, begin, upperRight);
    BuildBlock(rowStart, midR, midC + 1, colEnd, upperRight, lower);
    BuildBlock(midR + 1, rowEnd, colStart, midC, lower, lowerRight);
    BuildBlock(midR + 1, rowEnd, midC + 1, colEnd, lowerRight, end);
  } else if (rowStart == rowEnd) {
    Square* right = std::partition(begin, end, leftSide);
    BuildBlock(rowStart, rowEnd, colStart, midC, begin, right);
    BuildBlock(rowStart, rowEnd, midC + 1, colEnd, right, end);
  } else {
    Square* lower = std::partition(begin, end, upper);
    BuildBlock(rowStart, midR, colStart, colEnd, begin, lower);
    BuildBlock(midR + 1, rowEnd, colStart, colEnd, lower, end);
  }
}

void BuildLookup() {
  std::int64_t squares = static_cast<std::int64_t>(numRows) * numCols;
  if (squares <= std::max<std::int64_t>(65536, 16 * static_cast<std::int64_t>(numCells))) {
    cellTable = g_new(int, std::max<std::int64_t>(squares, 1));
    std::fill(cellTable, cellTable + squares, -1);
    for (int cell = 0; cell < numCells; cell++) {
      const Square& s = g_array_index(cellArray, Square, cell);
      cellTable[SquareKey(s.row, s.col)] = cell;
    }
    return;
  }
  std::vector<std::pair<std::int64_t, int>> pairs(numCells);
  for (int cell = 0; cell < numCells; cell++) {
    const Square& s = g_array_index(cellArray, Square, cell);
    pairs[cell] = {SquareKey(s.row, s.col), cell};
  }
  std::sort(pairs.begin(), pairs.end());
  cellKeys = new std::vector<std::int64_t>(numCells);
  keyCells = new std::vector<int>(numCells);
  for (int i = 0; i < numCells; i++) {
    (*cellKeys)[i] = pairs[i].first;
    (*keyCells)[i] = pairs[i].second;
  }
}

void BuildCells() {
  numCells = 0;
  cellArray = g_array_new(FALSE, FALSE, sizeof(Square));
  std::vector<Square> marked = MarkSquares();
  BuildBlock(0, numRows - 1, 0, numCols - 1, marked.data(), marked.data() + marked.size());
  BuildLookup();
}

void FreeCells() {
  if (cellArray) g_array_free(cellArray, TRUE);
  cellArray = nullptr;
  g_free(cellTable);
  cellTable = nullptr;
  delete cellKeys;
  cellKeys = nullptr;
  delete keyCells;
  keyCells = nullptr;
}

// Every terminal's cells and every record's cell, from the records.
void NumberRecords() {
  std::vector<Term*> terms;
  for (GList* l = spp; l; l = l->next) terms.push_back(static_cast<Term*>(l->data));
  TouchInSlices(terms.size(), terms.size() * static_cast<gsize>(maxFieldSize),
                [&terms](guint begin, guint end) {
                  for (guint i = begin; i < end; i++) {
                    if (!terms[i]->cells) terms[i]->cells = CreateBitField();
                    // Written here, so that its pages are faulted on this slice's thread.
                    ResetBitField(terms[i]->cells);
                  }
                });
  for (Term* term : terms) {
    for (GList* g = term->firstGeo; g; g = g->next) {
      GeoRef* geo = static_cast<GeoRef*>(g->data);
      if (geo->termLink != term->link) break;
      UpdateOnCalculus();
      std::int64_t r, c;
      geo->cell = -1;
      if (PositionSquare(geo->azimuth, geo->inclination, r, c) && r < numRows && c < numCols &&
          r >= 0 && c >= 0)
        geo->cell = GetCell(static_cast<int>(r), static_cast<int>(c));
      if (geo->cell >= 0) PutBitOn(term->cells, geo->cell);
    }
  }
}

// Frees (with the size in force) or creates every bit field the grid sizes:
// terminal cells and the entries of every OR and stored reconstruction.
void ForEachBitField(void (*f)(BitField*& set)) {
  for (GList* l = spp; l; l = l->next) f(static_cast<Term*>(l->data)->cells);
  auto entries = [f](GPtrArray* reconstruction) {
    if (!reconstruction) return;
    for (guint i = 0; i < reconstruction->len; i++) {
      Recons* entry = RecEntry(reconstruction, i);
      f(entry->obs);
      f(entry->filled);
    }
  };
  for (GList* t = trees; t; t = t->next) {
    Tree* tree = static_cast<Tree*>(t->data);
    entries(tree->orRec);
    for (GList* r = tree->recList; r; r = r->next) entries(static_cast<GPtrArray*>(r->data));
  }
}

bool SameSquares(const std::vector<Square>& before) {
  if (static_cast<int>(before.size()) != numCells) return false;
  for (int cell = 0; cell < numCells; cell++) {
    const Square& s = g_array_index(cellArray, Square, cell);
    if (s.row != before[cell].row || s.col != before[cell].col) return false;
  }
  return true;
}

}  // namespace

bool LayGrid() {
  g_return_val_if_fail(actualGridSize > 0.0, false);
  // With no records the extent is empty (the minimum above the maximum) and
  // the sizes would come out negative: such a grid has no rows and no columns.
  double cols = std::trunc((maxAzimuth - minAzimuth) / actualGridSize + 2.0);
  double rows = std::trunc((maxInclination - minInclination) / actualGridSize + 2.0);
  if (!(cols < kMaxGridSide) || !(rows < kMaxGridSide)) {
    errorMessage = g_strdup_printf("\nGrid size %g is too small for the extent of the records\n",
                                   actualGridSize);
    OnError();
    return false;
  }

  // A grid laid again over an existing one follows the records and settings
  // of now: the cell table is rebuilt for the new geometry. Stored
  // reconstructions stay and are evaluated again (CreateGrid).
  const bool redo = cellArray != nullptr;
  const int oldCols = numCols, oldRows = numRows;
  const double oldStartX = gridStartX, oldStartY = gridStartY;
  std::vector<Square> oldSquares;
  if (redo) {
    const Square* squares = reinterpret_cast<const Square*>(cellArray->data);
    oldSquares.assign(squares, squares + cellArray->len);
    FreeCells();
  }

  numCols = cols > 0.0 ? static_cast<int>(cols) : 0;
  numRows = rows > 0.0 ? static_cast<int>(rows) : 0;
  gridStartX = actualGridSize * std::trunc(minAzimuth / actualGridSize);
  gridStartY = actualGridSize * std::trunc(minInclination / actualGridSize);
  BuildCells();
  // Bit fields need one word even when no square is near a record.
  const int fieldCells = numCells > 0 ? numCells : 1;
  if (!redo) {
    StartBitFields(fieldCells);
  } else if (numCols != oldCols || numRows != oldRows || gridStartX != oldStartX ||
             gridStartY != oldStartY || !SameSquares(oldSquares)) {
    // Other cells: sets of the old numbering mean nothing now, and every bit
    // field is made again at the new size (freed at the size it was made with).
    RemoveAlloSets();
    for (GList* t = trees; t; t = t->next) {
      Tree* tree = static_cast<Tree*>(t->data);
      DestroySingleRec(tree->consensus);
      tree->consensus = nullptr;
    }
    ForEachBitField([](BitField*& set) {
      DestroyBitField(set);
      set = nullptr;
    });
    StartBitFields(fieldCells);
    ForEachBitField([](BitField*& set) { set = CreateBitField(); });
  }
  NumberRecords();
  return true;
}

void DestroyGrid() {
  if (!cellArray) return;
  DestroyRecs();
  RemoveAlloSets();
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    if (term->cells) DestroyBitField(term->cells);
    term->cells = nullptr;
  }
  for (GList* l = geoRefs; l; l = l->next) static_cast<GeoRef*>(l->data)->cell = -1;
  FreeCells();
}

gboolean GetGridState() { return cellArray != nullptr; }

int GetCell(int row, int col) {
  if (!cellArray || row < 0 || col < 0 || row >= numRows || col >= numCols) return -1;
  std::int64_t key = SquareKey(row, col);
  if (cellTable) return cellTable[key];
  auto it = std::lower_bound(cellKeys->begin(), cellKeys->end(), key);
  if (it == cellKeys->end() || *it != key) return -1;
  return (*keyCells)[it - cellKeys->begin()];
}

void GetColRowFromCell(int cell, int& rowOut, int& colOut) {
  g_return_if_fail(cellArray && cell >= 0 && cell < numCells);
  const Square& s = g_array_index(cellArray, Square, cell);
  rowOut = s.row;
  colOut = s.col;
}

void DoFill(BitField* dst, const BitField* src, int fill) {
  ResetBitField(dst);
  if (!cellArray) return;
  int radius = fill < actualFill ? fill : actualFill;
  bool manhattan = (gridMode & GRID_VON_NEUMANN) != 0;
  for (int word = 0; word < maxNumFields; word++) {
    unsigned bits = src[word];
    while (bits) {
      int bit = __builtin_ctz(bits);
      bits &= bits - 1;
      int cell = word * 16 + bit;
      if (cell >= numCells) break;
      const Square& s = g_array_index(cellArray, Square, cell);
      int rowLo = std::max(0, s.row - radius), rowHi = std::min(numRows - 1, s.row + radius);
      int colLo = std::max(0, s.col - radius), colHi = std::min(numCols - 1, s.col + radius);
      for (int row = rowLo; row <= rowHi; row++) {
        int spare = radius - std::abs(row - s.row);
        for (int col = colLo; col <= colHi; col++) {
          if (manhattan && std::abs(col - s.col) > spare) continue;
          int found = GetCell(row, col);
          if (found >= 0) PutBitOn(dst, found);
        }
      }
    }
  }
}
