// Grid geometry, cell numbering in quadtree order, terminal cells, filling,
// degenerate extents and destruction.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

#include "grid/grid_fixture.h"
#include "input/parser.h"

using namespace gridfix;

namespace {

// Positions given as azimuth and inclination (worldStart -180).
GeoRef* AddAt(Tree* tree, const char* name, double azimuth, double inclination) {
  // Undoes the shift of azimuth by 180 and turns inclination, counted from the north pole, into
  // latitude: (10.5, 20.5) becomes longitude -169.5, latitude 69.5.
  return AddRecord(tree, name, azimuth - 180.0, 90.0 - inclination);
}

// The order is row by row and only serves std::set; cells are numbered in the order of QuadPath.
struct Square {
  int row, col;
  bool operator<(const Square& o) const { return row != o.row ? row < o.row : col < o.col; }
  bool operator==(const Square& o) const { return row == o.row && col == o.col; }
};

Square SquareOf(const GeoRef* geo) {
  // Works from the record's position, not from geo->cell, so that the tests can check one against
  // the other. The cast cuts off the fraction: with start 10 and size 1, azimuth 13.5 gives column
  // 3 and exactly 12.0 gives column 2.
  return {static_cast<int>((geo->inclination - gridStartY) / actualGridSize),
          static_cast<int>((geo->azimuth - gridStartX) / actualGridSize)};
}

// Child indices from the root block down to the square, splitting the way the
// grid's quadtree does; sorting by it gives the depth-first walk.
std::vector<int> QuadPath(Square s) {
  // Both ranges are inclusive and shrink until one square is left. In a 5 by 5 grid, (2,2) goes to
  // the upper-left quarter (0), then to the lower right of rows and columns 0-2 (3), so its path
  // is {0,3}; (0,3) gives {1,0,0} and sorts after it. Two squares part at the split that separates
  // them, so different squares have different paths.
  std::vector<int> path;
  int r0 = 0, r1 = numRows - 1, c0 = 0, c1 = numCols - 1;
  while (r0 < r1 || c0 < c1) {
    // The middle belongs to the first half, so an odd count leaves the larger part there: 5 rows
    // split into 0-2 and 3-4. Another rounding would order the squares differently.
    int midR = r0 + (r1 - r0) / 2, midC = c0 + (c1 - c0) / 2;
    bool low = s.row > midR, right = s.col > midC;
    if (r0 < r1 && c0 < c1) {
      path.push_back(2 * low + right);
      (low ? r0 : r1) = low ? midR + 1 : midR;
      (right ? c0 : c1) = right ? midC + 1 : midC;
    } else if (r0 == r1) {
      path.push_back(right);
      (right ? c0 : c1) = right ? midC + 1 : midC;
    } else {
      path.push_back(low);
      (low ? r0 : r1) = low ? midR + 1 : midR;
    }
  }
  return path;
}

// Every square of the grid within actualFill (Chebyshev) of a record, in
// quadtree order.
std::vector<Square> ExpectedCells() {
  std::set<Square> marked;
  for (GList* l = geoRefs; l; l = l->next) {
    Square s = SquareOf(static_cast<GeoRef*>(l->data));
    // Squares beyond the edge are dropped, not wrapped around: one record in (0,0) of a 2 by 2
    // grid with fill 1 marks 4 squares, not 9.
    for (int r = s.row - actualFill; r <= s.row + actualFill; r++)
      for (int c = s.col - actualFill; c <= s.col + actualFill; c++)
        if (r >= 0 && c >= 0 && r < numRows && c < numCols) marked.insert({r, c});
  }
  std::vector<Square> cells(marked.begin(), marked.end());
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Square& a, const Square& b) { return QuadPath(a) < QuadPath(b); });
  return cells;
}

// Needs a grid, with the size and fill it was made with still in place. A failed ASSERT leaves
// this helper only; the calling test goes on.
void ExpectNumberingAsQuadtree() {
  std::vector<Square> expected = ExpectedCells();
  ASSERT_EQ(numCells, static_cast<int>(expected.size()));
  for (int cell = 0; cell < numCells; cell++) {
    int row = -1, col = -1;
    GetColRowFromCell(cell, row, col);
    ASSERT_EQ(row, expected[cell].row) << "cell " << cell;
    ASSERT_EQ(col, expected[cell].col) << "cell " << cell;
    ASSERT_EQ(GetCell(row, col), cell);
  }
  // Squares just beyond the fill of some record, when not marked, have no cell.
  std::set<Square> marked(expected.begin(), expected.end());
  for (const Square& s : expected)
    for (int dr = -1; dr <= 1; dr++)
      for (int dc = -1; dc <= 1; dc++) {
        // May lie outside the grid, such as row -1, where GetCell must give -1 as well.
        Square n{s.row + dr, s.col + dc};
        if (!marked.count(n)) {
          EXPECT_EQ(GetCell(n.row, n.col), -1);
        }
      }
  // Every record and terminal holds the cells of its own squares.
  for (GList* l = spp; l; l = l->next) {
    Term* term = static_cast<Term*>(l->data);
    std::set<int> own;
    // A terminal's records stand in one run from firstGeo, so the walk ends at the first record of
    // another terminal. Without records, own stays empty and the terminal must have no bit on.
    for (GList* g = term->firstGeo; g && g->data && static_cast<GeoRef*>(g->data)->termLink == term->link;
         g = g->next) {
      GeoRef* geo = static_cast<GeoRef*>(g->data);
      Square s = SquareOf(geo);
      EXPECT_EQ(geo->cell, GetCell(s.row, s.col));
      own.insert(geo->cell);
    }
    // The same count plus each expected bit on proves the sets equal, as a stray bit would fail
    // the count. Records that share a square add one bit.
    EXPECT_EQ(CountBits(term->cells), static_cast<int>(own.size()));
    for (int cell : own) EXPECT_TRUE(IsBitOn(term->cells, cell));
  }
}

class Grid : public GridTest {};

// Row by row the order would be a, b, d, c; the quadtree gives a, d, b, c.
TEST_F(Grid, NumbersCellsInQuadtreeOrderNotRowMajor) {
  Tree* tree = BuildTree("((a,b),(c,d))");
  AddAt(tree, "a", 10.5, 20.5);  // square (0,0)
  AddAt(tree, "b", 13.5, 20.5);  // (0,3)
  AddAt(tree, "c", 10.5, 23.5);  // (3,0)
  AddAt(tree, "d", 12.5, 22.5);  // (2,2)
  CreateGrid();
  EXPECT_EQ(numCols, 5);
  EXPECT_EQ(numRows, 5);
  EXPECT_DOUBLE_EQ(gridStartX, 10.0);
  EXPECT_DOUBLE_EQ(gridStartY, 20.0);
  ASSERT_EQ(numCells, 4);
  // Upper-left quarter first ((0,0), then (2,2) in its lower-right), then the
  // upper-right quarter (0,3), then the lower-left (3,0).
  auto cellOf = [&](const char* name) { return static_cast<GeoRef*>(NodeOf(NodeNamed(tree, name))->term->firstGeo->data)->cell; };
  EXPECT_EQ(cellOf("a"), 0);
  EXPECT_EQ(cellOf("d"), 1);
  EXPECT_EQ(cellOf("b"), 2);
  EXPECT_EQ(cellOf("c"), 3);
  // The answer is -1 both for a square inside the grid that has no cell and for an index outside
  // it.
  EXPECT_EQ(GetCell(1, 1), -1);
  EXPECT_EQ(GetCell(4, 4), -1);
  EXPECT_EQ(GetCell(-1, 0), -1);
  EXPECT_EQ(GetCell(0, 5), -1);
  ExpectNumberingAsQuadtree();
}

// Squares include their lower edge: a at 10.5 puts the start at 10, so azimuth 12.0 gives (12 -
// 10) / 1 = 2, not column 1.
TEST_F(Grid, RecordOnAColumnBoundaryBelongsToTheHigherColumn) {
  Tree* tree = BuildTree("(a,b)");
  AddAt(tree, "a", 10.5, 20.5);
  GeoRef* edge = AddAt(tree, "b", 12.0, 20.5);
  CreateGrid();
  int row = -1, col = -1;
  GetColRowFromCell(edge->cell, row, col);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 0);
}

// Random records over a region and over the world, against the literal
// definition of the numbering; the world-wide fine grid takes the sparse path.
struct RandomCase {
  double lonFrom, lonTo, latFrom, latTo, gridSize;
  int fill, records;
};

void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << c.records << " records, size " << c.gridSize << ", fill " << c.fill;
}

class RandomGrid : public GridTest, public ::testing::WithParamInterface<RandomCase> {};

TEST_P(RandomGrid, CellsAreTheSquaresNearRecordsInQuadtreeOrder) {
  const RandomCase& c = GetParam();
  Tree* tree = BuildTree("((a,b),(c,(d,e)))");
  const char* names[] = {"a", "b", "c", "d", "e"};
  // A fixed seed for each case, so that a failure comes back with the same records on the next
  // run.
  GRand* rand = g_rand_new_with_seed(77 + c.records + c.fill);
  for (int i = 0; i < c.records; i++)
    AddRecord(tree, names[g_rand_int_range(rand, 0, 5)], g_rand_double_range(rand, c.lonFrom, c.lonTo),
              g_rand_double_range(rand, c.latFrom, c.latTo));
  g_rand_free(rand);
  actualGridSize = c.gridSize;
  actualFill = c.fill;
  CreateGrid();
  ExpectNumberingAsQuadtree();
}

// At size 0.01 the world has about 36000 by 18000, or 648 million, squares, while 300 records with
// fill 0 mark at most 300 of them.
INSTANTIATE_TEST_SUITE_P(Cases, RandomGrid,
                         ::testing::Values(RandomCase{-70, -50, -30, -10, 1.0, 0, 60},
                                           RandomCase{-70, -50, -30, -10, 1.0, 1, 60},
                                           RandomCase{-70, -50, -30, -10, 0.7, 2, 40},
                                           RandomCase{5, 6.3, 40, 41, 0.1, 1, 50},
                                           RandomCase{-180, 180, -90, 90, 0.05, 1, 200},
                                           RandomCase{-180, 180, -90, 90, 0.01, 0, 300}));

// Degenerate extents: the sizes and cell counts the geometry gives.
struct Degenerate {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::vector<std::pair<double, double>> lonLat;
  double gridSize;
  int fill;
  int cols, rows, cells;
};

void PrintTo(const Degenerate& d, std::ostream* os) { *os << d.name; }

class DegenerateGrid : public GridTest, public ::testing::WithParamInterface<Degenerate> {};

TEST_P(DegenerateGrid, GivesTheGeometrysNumbers) {
  const Degenerate& d = GetParam();
  Tree* tree = BuildTree("(a,(b,c))");
  const char* names[] = {"a", "b", "c"};
  for (size_t i = 0; i < d.lonLat.size(); i++)
    AddRecord(tree, names[i % 3], d.lonLat[i].first, d.lonLat[i].second);
  actualGridSize = d.gridSize;
  actualFill = d.fill;
  CreateGrid();
  // Holds without records too: a grid of no cells still counts as a grid.
  EXPECT_TRUE(GetGridState());
  EXPECT_EQ(numCols, d.cols);
  EXPECT_EQ(numRows, d.rows);
  EXPECT_EQ(numCells, d.cells);
  ExpectNumberingAsQuadtree();
  ASSERT_NE(tree->orRec, nullptr);
  EXPECT_GE(RootCost(tree), 0.0);
}

// In PolesFilled the poles are 18 rows apart in a grid of 20, so fill 1 covers 3 rows at one pole
// and, cut by the edge, 2 at the other; 5 rows by 2 columns make 10 cells. In HugeGridSizeFilled
// the fill of 3 is cut down to the 2 by 2 grid.
INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateGrid,
    ::testing::Values(
        // No records: the empty extent gives no rows, no columns, no cells.
        Degenerate{"NoRecords", {}, 1.0, 1, 0, 0, 0},
        Degenerate{"OneRecord", {{0.5, 0.5}}, 1.0, 0, 2, 2, 1},
        Degenerate{"OneRecordFilled", {{0.5, 0.5}}, 1.0, 1, 2, 2, 4},
        Degenerate{"AllInOneSquare", {{10.2, 6.1}, {10.9, 6.5}, {11.5, 7.9}}, 2.0, 0, 2, 2, 1},
        // Longitude 180 and -180 are the same azimuth, 360.
        Degenerate{"Antimeridian", {{180.0, 0.5}, {-180.0, 0.5}, {179.5, 0.5}}, 1.0, 0, 2, 2, 2},
        Degenerate{"Poles", {{0.0, 90.0}, {0.0, -90.0}}, 10.0, 0, 2, 20, 2},
        Degenerate{"PolesFilled", {{0.0, 90.0}, {0.0, -90.0}}, 10.0, 1, 2, 20, 10},
        Degenerate{"HugeGridSize", {{-170, 80}, {170, -80}, {0, 0}}, 1e6, 0, 2, 2, 1},
        Degenerate{"HugeGridSizeFilled", {{-170, 80}, {170, -80}, {0, 0}}, 1e6, 3, 2, 2, 4}),
    [](const ::testing::TestParamInfo<Degenerate>& info) { return std::string(info.param.name); });

TEST_F(Grid, NoRecordsEvaluatesToAnEmptyReconstruction) {
  Tree* tree = BuildTree("(a,(b,c))");
  CreateGrid();
  EXPECT_EQ(numCells, 0);
  EXPECT_EQ(RootCost(tree), 0.0);
  EXPECT_EQ(EntryOf(tree->root)->numFilled, 0);
}

// What the fine-grid child process reports to the test.
struct FineGridReport {
  // In kilobytes, as Linux reports ru_maxrss. The struct crosses the pipe as raw bytes, so it may
  // hold only plain values, no pointers or containers.
  long peakGrowthKb;
  int cols, rows, cells, expectedCells, lookupFaults;
};

// Runs in the child: the records, the grid and its checks, with the peak of
// this process alone around CreateGrid.
FineGridReport FineGridInChild() {
  Tree* tree = BuildTree("((a,b),(c,d))");
  const char* names[] = {"a", "b", "c", "d"};
  GRand* rand = g_rand_new_with_seed(5);
  for (int i = 0; i < 100000; i++)
    AddRecord(tree, names[i % 4], g_rand_double_range(rand, -180, 180), g_rand_double_range(rand, -90, 90));
  g_rand_free(rand);
  struct rusage before, after;
  // Read after the records exist, so that their memory is not charged to the grid. ru_maxrss is a
  // high-water mark, and the difference is how far CreateGrid pushed it up.
  getrusage(RUSAGE_SELF, &before);
  actualGridSize = 0.01;
  actualFill = 1;
  CreateGrid();
  getrusage(RUSAGE_SELF, &after);
  FineGridReport report = {after.ru_maxrss - before.ru_maxrss, numCols, numRows, numCells, 0, 0};
  // Up to 9 squares a record, so at most 900,000 numbers of 8 bytes, built after the second
  // measurement and thus no part of the growth. Sorting brings equal ones together, which
  // std::unique needs.
  std::vector<std::int64_t> marked;
  for (GList* l = geoRefs; l; l = l->next) {
    Square s = SquareOf(static_cast<GeoRef*>(l->data));
    for (int r = s.row - 1; r <= s.row + 1; r++)
      for (int c = s.col - 1; c <= s.col + 1; c++)
        if (r >= 0 && c >= 0 && r < numRows && c < numCols)
          marked.push_back(static_cast<std::int64_t>(r) * numCols + c);
  }
  std::sort(marked.begin(), marked.end());
  marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
  report.expectedCells = static_cast<int>(marked.size());
  // Samples one cell in 997 and checks only that cell to square and back agree, not the order of
  // the numbering.
  for (int cell = 0; cell < numCells; cell += 997) {
    int row, col;
    GetColRowFromCell(cell, row, col);
    if (GetCell(row, col) != cell) report.lookupFaults++;
  }
  return report;
}

// Measured in a child process: the peak of this test program holds whatever
// earlier tests reached, which would hide the grid's own.
TEST_F(Grid, HundredThousandRecordsOnAFineWorldGridUseMemoryOfTheCells) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must not return into GoogleTest, or it would go on with the test run as a second
  // process. _exit also skips flushing output buffers inherited from the parent, which could print
  // their text twice.
  if (child == 0) {
    close(channel[0]);
    FineGridReport report = FineGridInChild();
    ssize_t written = write(channel[1], &report, sizeof report);
    _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  // While the parent holds a write end, read would see no end of the pipe and would wait forever
  // for a child that died without writing.
  close(channel[1]);
  FineGridReport report = {};
  ssize_t got = read(channel[0], &report, sizeof report);
  close(channel[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof report));
  // 360 / 0.01 is 36000 and 180 / 0.01 is 18000; the limits are looser because random records need
  // not reach the edges.
  EXPECT_GT(report.cols, 35000);
  EXPECT_GT(report.rows, 17000);
  EXPECT_EQ(report.cells, report.expectedCells);
  EXPECT_EQ(report.lookupFaults, 0);
  // A count per square of this grid alone would be 2.5 GB.
  EXPECT_LT(report.peakGrowthKb, 600L * 1024) << "kB";
  // With zero growth, an earlier peak would have hidden the grid's use and the limit above would
  // prove nothing.
  EXPECT_GT(report.peakGrowthKb, 0L) << "the child measured its own growth";
}

// One observed cell widened by each neighbourhood and radius.
struct FillCase {
  guint16 mode;
  int nodeFill;
  double azimuth, inclination;  // of the record
  int filled;
};

void PrintTo(const FillCase& f, std::ostream* os) { *os << "mode " << f.mode << " fill " << f.nodeFill; }

class Fill : public GridTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Fill, WidensByTheNeighbourhood) {
  const FillCase& f = GetParam();
  Tree* tree = BuildTree("(a,b)");
  GeoRef* geo = AddAt(tree, "a", f.azimuth, f.inclination);
  // The records of b stretch the grid from 20.5 to 30.5 both ways, so a at 25.5 sits in square
  // (5,5), clear of the edges, and a at 20.5 in the corner (0,0).
  AddAt(tree, "b", 20.5, 20.5);
  AddAt(tree, "b", 30.5, 30.5);
  // Gives a cell to each square of the grid within 2 of a record. A square without a cell has no
  // bit to turn on, so a smaller value would cut the wider fills short.
  actualFill = 2;
  gridMode = f.mode;
  CreateGrid();
  BitField* observed = CreateBitField();
  BitField* filled = CreateBitField();
  PutBitOn(observed, geo->cell);
  DoFill(filled, observed, f.nodeFill);
  EXPECT_EQ(CountBits(filled), f.filled);
  EXPECT_TRUE(IsBitOn(filled, geo->cell));
  // A terminal's filled set is the same DoFill with its node's fill.
  NodeOf(NodeNamed(tree, "a"))->fill = f.nodeFill;
  // Evaluates again so that the terminal's filled set follows the fill just set. This is a's one
  // record, so its observed cells are the bit put on above.
  MakeOptimization(1);
  EXPECT_TRUE(BitFieldEqual(EntryOf(NodeNamed(tree, "a"))->filled, filled));
  DestroyBitField(observed);
  DestroyBitField(filled);
}

// A radius r covers (2r+1)(2r+1) squares in Moore mode and 2r(r+1)+1 in von Neumann: 9 and 5 for
// 1, 25 and 13 for 2. The kDefaultFill counts are those of radius 2, the value of actualFill here.
// In the corner, von Neumann keeps 3 + 2 + 1 = 6.
INSTANTIATE_TEST_SUITE_P(Cases, Fill,
                         ::testing::Values(FillCase{GRID_MOORE, 1, 25.5, 25.5, 9},
                                           FillCase{GRID_VON_NEUMANN, 1, 25.5, 25.5, 5},
                                           FillCase{GRID_MOORE, kDefaultFill, 25.5, 25.5, 25},
                                           FillCase{GRID_VON_NEUMANN, kDefaultFill, 25.5, 25.5, 13},
                                           FillCase{GRID_MOORE, 0, 25.5, 25.5, 1},
                                           FillCase{GRID_VON_NEUMANN, 0, 25.5, 25.5, 1},
                                           // In the grid's corner: only what lies inside.
                                           FillCase{GRID_MOORE, 1, 20.5, 20.5, 4},
                                           FillCase{GRID_VON_NEUMANN, kDefaultFill, 20.5, 20.5, 6}));

TEST_F(Grid, DestroyLeavesNoCellsAndARebuildNumbersTheSame) {
  Tree* tree = BuildTree("((a,b),c)");
  AddAt(tree, "a", 10.5, 20.5);
  AddAt(tree, "b", 14.5, 22.5);
  GeoRef* c = AddAt(tree, "c", 12.5, 24.5);
  actualFill = 1;
  CreateGrid();
  int cells = numCells, cellOfC = c->cell;
  ASSERT_TRUE(GetGridState());
  DestroyGrid();
  EXPECT_FALSE(GetGridState());
  EXPECT_EQ(tree->orRec, nullptr);
  EXPECT_EQ(c->cell, -1);
  for (GList* l = spp; l; l = l->next) EXPECT_EQ(static_cast<Term*>(l->data)->cells, nullptr);
  EXPECT_EQ(GetCell(0, 0), -1);
  DestroyGrid();  // a second time does nothing
  CreateGrid();
  EXPECT_EQ(numCells, cells);
  EXPECT_EQ(c->cell, cellOfC);
  ExpectNumberingAsQuadtree();
}

TEST_F(Grid, AGridTooFineForItsIndicesIsRefused) {
  Tree* tree = BuildTree("(a,b)");
  AddRecord(tree, "a", -170, 60);
  AddRecord(tree, "b", 170, -60);
  // 340 degrees of longitude at this size would be 3.4 billion columns, more than a 32-bit int can
  // number.
  actualGridSize = 1e-7;
  CreateGrid();
  EXPECT_FALSE(GetGridState());
  EXPECT_EQ(tree->orRec, nullptr);
  ASSERT_EQ(HeadlessErrors()->len, 1u);
  EXPECT_STREQ(static_cast<const char*>(HeadlessErrors()->pdata[0]),
               "\nGrid size 1e-07 is too small for the extent of the records\n");
  // The error was expected, but TearDown fails on any that is left.
  HeadlessClearErrors();
}


TEST_F(Grid, NumbersTheRecordsOfADataFile) {
  Progress progress = {};
  progress.running = 1;
  ASSERT_EQ(ReadFile(NEF_TEST_DATA "/grid/sisters.xml", &progress), 1);
  CreateGrid();
  EXPECT_EQ(numRows, 6);
  EXPECT_EQ(numCols, 4);
  ASSERT_EQ(numCells, 5);
  // Squares: a (0,0), b (0,2), c and d (4,0), e (2,0), f (2,2). The upper
  // left quarter (rows 0-2, columns 0-1) first, then the upper right.
  const char* names[] = {"a", "e", "b", "f", "c", "d"};
  // Six rows split after row 2 and four columns after column 1, so square (4,0) in the lower left
  // comes last; its two terminals share a number, hence 5 cells for 6 names.
  const int cells[] = {0, 1, 2, 3, 4, 4};
  for (int i = 0; i < 6; i++) {
    Term* term = GetTermFromName(names[i]);
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(static_cast<GeoRef*>(term->firstGeo->data)->cell, cells[i]) << names[i];
  }
  ExpectNumberingAsQuadtree();
  Tree* pairs = static_cast<Tree*>(trees->data);
  EXPECT_EQ(RootCost(pairs), 1.0);  // c and d share their square
}

// What a grid laid again gives, against a grid laid from nothing over the same
// records and settings: cell count, every record's cell, the OR cost, and the
// cost of a stored reconstruction evaluated from its removals.
struct GridFigures {
  int cells;
  std::vector<int> recordCells;
  double orCost;
};

GridFigures FiguresNow() {
  // RootCost reads the entry that the root's node points at, so the OR reconstruction must be the
  // one set when this is called.
  GridFigures f{numCells, {}, RootCost(static_cast<Tree*>(trees->data))};
  for (GList* l = geoRefs; l; l = l->next) f.recordCells.push_back(static_cast<GeoRef*>(l->data)->cell);
  return f;
}

// Evaluates from scratch: a copy of the OR reconstruction brings entries for the present grid, and
// the given flags replace its own. There must be a flag for each entry, in the same order.
double CostOfRemovals(Tree* tree, const std::vector<guint16>& flags) {
  GPtrArray* copy = CreateRecArrayCopy(tree->orRec);
  for (guint i = 0; i < copy->len; i++) RecEntry(copy, i)->flags = flags[i];
  SetRec(copy);
  OptimizeAll(copy);
  double cost = RecEntry(copy, 0)->cost;
  // Comes before the copy is destroyed, or the nodes would be left pointing at freed entries.
  SetRec(tree->orRec);
  DestroySingleRec(copy);
  return cost;
}

struct RedoCase {
  const char* name;
  void (*change)(Tree* tree);
  // Whether the cells are the same after the change, and with them whether the consensus stays.
  bool sameCells;
};

void PrintTo(const RedoCase& c, std::ostream* os) { *os << c.name; }

class RedoGrid : public GridTest, public ::testing::WithParamInterface<RedoCase> {};

// A redo follows the records and settings of now; stored reconstructions stay
// and are evaluated again, a consensus of other cells goes.
TEST_P(RedoGrid, GivesTheGridMadeFromNothing) {
  const RedoCase& c = GetParam();
  Tree* tree = BuildTree("((a,b),(c,d))");
  AddInSquare(tree, "a", 0, 0);
  AddInSquare(tree, "b", 0, 0);
  AddInSquare(tree, "c", 0, 3);
  AddInSquare(tree, "d", 2, 3);
  AddInSquare(tree, "d", 3, 5);
  CreateGrid();
  GPtrArray* stored = CreateRecArrayCopy(tree->orRec);
  // SetNodeAsRemoved marks the reconstruction that is set, so the copy is put in place first;
  // otherwise the removal would land in the OR reconstruction.
  SetRec(stored);
  SetNodeAsRemoved(NodeNamed(tree, "a"));
  SetRec(tree->orRec);
  // The tree holds the copy from here on, so the test does not destroy it. numRecs must match the
  // list's length.
  tree->recList = g_list_append(nullptr, stored);
  tree->numRecs = 1;
  MakeConsensus();
  SetRec(tree->orRec);

  c.change(tree);
  CreateGrid();
  ASSERT_TRUE(GetGridState());
  ExpectNumberingAsQuadtree();
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    Square s = SquareOf(geo);
    EXPECT_EQ(geo->cell, GetCell(s.row, s.col));
    ASSERT_GE(geo->cell, 0);
    EXPECT_TRUE(IsBitOn(static_cast<Term*>(geo->termLink->data)->cells, geo->cell));
  }
  ASSERT_EQ(g_list_length(tree->recList), 1u) << "the buffer stays";
  EXPECT_EQ(tree->consensus != nullptr, c.sameCells);
  // Removals and cost are copied out before the grid is destroyed, so the comparison at the end
  // needs nothing more from stored.
  std::vector<guint16> removals;
  for (guint i = 0; i < stored->len; i++) removals.push_back(RecEntry(stored, i)->flags & REC_REMOVED);
  const double storedCost = RecEntry(stored, 0)->cost;
  const GridFigures redone = FiguresNow();

  DestroyGrid();
  CreateGrid();
  const GridFigures fresh = FiguresNow();
  EXPECT_EQ(redone.cells, fresh.cells);
  EXPECT_EQ(redone.recordCells, fresh.recordCells);
  // Compared with no tolerance: the redo must reach exactly the cost of the fresh grid.
  EXPECT_EQ(redone.orCost, fresh.orCost);
  EXPECT_EQ(storedCost, CostOfRemovals(tree, removals));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedoGrid,
    ::testing::Values(RedoCase{"SameData", [](Tree*) {}, true},
                      // Far records widen the grid: a kept cell table would be read past its end.
                      RedoCase{"NewRecords",
                               [](Tree* tree) {
                                 // The new squares lie below and to the right of (0,0), so the
                                 // grid's start, on which AddInSquare relies, stays where it is.
                                 AddInSquare(tree, "c", 40, 90);
                                 AddInSquare(tree, "b", 7, 2);
                               },
                               false},
                      RedoCase{"OtherSize", [](Tree*) { actualGridSize = 0.25; }, false},
                      RedoCase{"OtherFill", [](Tree*) { actualFill = 3; }, false}),
    [](const ::testing::TestParamInfo<RedoCase>& info) { return std::string(info.param.name); });

TEST_F(Grid, RedoAfterASecondFileNumbersItsRecordsToo) {
  Progress progress = {};
  progress.running = 1;
  ASSERT_EQ(ReadFile(NEF_TEST_DATA "/grid/sisters.xml", &progress), 1);
  CreateGrid();
  // Adds to the store while the first file's grid still exists; the next CreateGrid must number
  // the records of both files.
  ASSERT_EQ(ReadFile(NEF_TEST_DATA "/analysis/valid-two-trees.xml", &progress), 1);
  CreateGrid();
  ExpectNumberingAsQuadtree();
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    Square s = SquareOf(geo);
    EXPECT_EQ(geo->cell, GetCell(s.row, s.col));
  }
  for (GList* t = trees; t; t = t->next) EXPECT_NE(static_cast<Tree*>(t->data)->orRec, nullptr);
}

TEST_F(Grid, ARedoTooFineLeavesTheGridAsItWas) {
  Tree* tree = BuildTree("(a,b)");
  AddRecord(tree, "a", -170, 60);
  AddRecord(tree, "b", 170, -60);
  CreateGrid();
  const int cells = numCells, cols = numCols;
  // Worked out now because SquareOf divides by actualGridSize, which the next line changes.
  const Square square = SquareOf(static_cast<GeoRef*>(geoRefs->data));
  actualGridSize = 1e-7;
  CreateGrid();
  EXPECT_EQ(HeadlessErrors()->len, 1u);
  HeadlessClearErrors();
  // A first grid that is refused leaves none; here the earlier one must stay in use, with its
  // cells, columns and lookups unchanged.
  EXPECT_TRUE(GetGridState());
  EXPECT_EQ(numCells, cells);
  EXPECT_EQ(numCols, cols);
  EXPECT_EQ(GetCell(square.row, square.col), static_cast<GeoRef*>(geoRefs->data)->cell);
  EXPECT_NE(tree->orRec, nullptr);
}

}  // namespace
