// The Delaunay tessellation between two cell sets: the triangles it keeps, the
// Delaunay property of the whole triangulation, its agreement with the slow
// scan and with an independent triangulation (scipy), and degenerate input.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "barrier_fixture.h"

using namespace barrierfix;

namespace {

struct Pt {
  long long x, y;
  bool operator<(const Pt& o) const { return std::tie(x, y) < std::tie(o.x, o.y); }
  bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
};

std::vector<Triangle*> Triangles(GList* list) {
  std::vector<Triangle*> out;
  for (GList* l = list; l; l = l->next) out.push_back(static_cast<Triangle*>(l->data));
  return out;
}

Pt CornerOf(const Triangle* t, int k) { return Pt{t->x[k], t->y[k]}; }

long long Orient(Pt a, Pt b, Pt c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Positive when d is strictly inside the circle through a, b, c (either turn).
int InCircleSign(Pt a, Pt b, Pt c, Pt d) {
  __int128 adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x,
           cdy = c.y - d.y;
  __int128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                 (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                 (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  long long o = Orient(a, b, c);
  if (o < 0) det = -det;
  return (det > 0) - (det < 0);
}

// The points a tessellation inserts for cells of a 1-degree grid: each cell's
// square, and a copy one turn away within 90 degrees of either map edge.
std::set<Pt> InsertedPoints(const std::vector<int>& cells) {
  std::set<Pt> points;
  for (int cell : cells) {
    int row, col;
    GetColRowFromCell(cell, row, col);
    points.insert(Pt{col, row});
    double azimuth = gridStartX + actualGridSize * col;
    int globe = static_cast<int>(360.0 / actualGridSize);
    if (azimuth <= actualGridSize * (globe / 4))
      points.insert(Pt{col + globe, row});
    else if (azimuth >= actualGridSize * (3 * globe / 4))
      points.insert(Pt{col - globe, row});
  }
  return points;
}

// What is wrong with a whole triangulation (frame included) of the given
// points: a point inside a circle, a point no triangle has, a gap or an
// overlap, a neighbour link that does not match. Empty when sound.
std::string TriangulationFaults(GList* list, const std::set<Pt>& points) {
  std::ostringstream out;
  std::vector<Triangle*> tris = Triangles(list);
  std::set<Pt> all(points);
  std::set<Pt> corners;
  __int128 area = 0;
  std::map<std::pair<Pt, Pt>, int> edges;
  for (Triangle* t : tris) {
    Pt c[3] = {CornerOf(t, 0), CornerOf(t, 1), CornerOf(t, 2)};
    long long o = Orient(c[0], c[1], c[2]);
    if (o == 0) out << "degenerate triangle " << t->id << "\n";
    area += o < 0 ? -o : o;
    for (int k = 0; k < 3; k++) {
      corners.insert(c[k]);
      if (t->kind[k] == 0) all.insert(c[k]);
      Pt a = c[(k + 1) % 3], b = c[(k + 2) % 3];
      if (b < a) std::swap(a, b);
      edges[{a, b}]++;
      const Triangle* n = t->neighbors[k];
      if (!n) continue;
      int back = 0, shared = 0;
      for (int j = 0; j < 3; j++) {
        if (n->neighbors[j] == t) back++;
        if (CornerOf(n, j) == a || CornerOf(n, j) == b) shared++;
      }
      if (back != 1 || shared != 2) out << "neighbour " << k << " of " << t->id << " does not match\n";
      // The two triangles of an edge lie on its two sides.
      Pt far{};
      for (int j = 0; j < 3; j++)
        if (!(CornerOf(n, j) == a) && !(CornerOf(n, j) == b)) far = CornerOf(n, j);
      if ((Orient(a, b, c[k]) > 0) == (Orient(a, b, far) > 0)) out << "overlap at " << t->id << "\n";
    }
  }
  for (const auto& e : edges)
    if (e.second > 2) out << "edge in " << e.second << " triangles\n";
  for (const Pt& p : points)
    if (!corners.count(p)) out << "point " << p.x << "," << p.y << " is no corner\n";
  // The frame is the triangle of the three kind-0 corners; the triangles must cover it.
  std::vector<Pt> frame;
  for (const Pt& p : all)
    if (!points.count(p)) frame.push_back(p);
  if (frame.size() != 3) {
    out << frame.size() << " frame corners\n";
  } else {
    long long o = Orient(frame[0], frame[1], frame[2]);
    if (area != (o < 0 ? -o : o)) out << "the triangles do not tile the frame\n";
  }
  for (Triangle* t : tris)
    for (const Pt& p : all)
      if (InCircleSign(CornerOf(t, 0), CornerOf(t, 1), CornerOf(t, 2), p) > 0) {
        out << "point " << p.x << "," << p.y << " inside the circle of " << t->id << "\n";
        break;
      }
  return out.str();
}

// n distinct random squares of the whole globe at the grid size, each cell
// given to the first set or the second at random.
struct RandomSets {
  std::vector<int> cells, first, second;
};

class Tessellation : public BarrierTest {
 protected:
  RandomSets Random(int n, guint32 seed, double size, int cols, int rows) {
    g_random_set_seed(seed);
    std::set<std::pair<int, int>> taken;
    std::vector<Square> squares;
    while (static_cast<int>(squares.size()) < n) {
      Square s{g_random_int_range(0, cols), g_random_int_range(0, rows)};
      if (taken.insert({s.col, s.row}).second) squares.push_back(s);
    }
    RandomSets sets;
    sets.cells = LayGrid(squares, size);
    for (int cell : sets.cells) (g_random_boolean() ? sets.first : sets.second).push_back(cell);
    return sets;
  }

  // The cells of both sets in a fixed random order.
  IntArray* Order(const RandomSets& sets, guint32 seed) {
    IntArray* order = CollectSetCells(SetOf(sets.first), SetOf(sets.second));
    g_random_set_seed(seed);
    ShuffleIntArray(order);
    return order;
  }
};

TEST_F(Tessellation, AnEmptySideGivesNoTriangles) {
  std::vector<int> cells = LayGrid({{150, 40}, {151, 40}, {152, 41}}, 1.0);
  for (const auto& sides : {std::make_pair(std::vector<int>{}, cells),
                            std::make_pair(cells, std::vector<int>{}),
                            std::make_pair(std::vector<int>{}, std::vector<int>{})})
    EXPECT_EQ(MakeVoronoi(SetOf(sides.first), SetOf(sides.second)), nullptr);
}

// Two cells side by side, far from the map's edges: the only triangles with
// a corner of each set are the two on their shared edge, closed by the frame.
TEST_F(Tessellation, OneCellEachSideGivesTheTwoTrianglesOnTheirEdge) {
  std::vector<int> cells = LayGrid({{150, 40}, {151, 40}}, 1.0);
  GList* list = MakeVoronoi(SetOf({cells[0]}), SetOf({cells[1]}));
  std::vector<Triangle*> tris = Triangles(list);
  ASSERT_EQ(tris.size(), 2u);
  for (Triangle* t : tris) {
    EXPECT_EQ(t->link->data, t);
    std::multiset<int> kinds(t->kind, t->kind + 3);
    EXPECT_EQ(kinds, (std::multiset<int>{0, 1, 2}));
    for (int k = 0; k < 3; k++) {
      if (t->kind[k] == 1) {
        EXPECT_EQ(CornerOf(t, k), (Pt{0, 0}));
      } else if (t->kind[k] == 2) {
        EXPECT_EQ(CornerOf(t, k), (Pt{1, 0}));
      }
      // Only the other kept triangle remains a neighbour, across the cells' edge.
      EXPECT_EQ(t->neighbors[k], t->kind[k] != 0 ? nullptr : t == tris[0] ? tris[1] : tris[0]);
    }
    EXPECT_GT(t->radius, 0.0);
    EXPECT_NE(tris[0]->id, tris[1]->id);
  }
  DestroyTriangleList(list);
}

// The circle of a kept triangle, by hand: cells (0,0), (1,0), (0,1) make a
// right triangle whose circle is centred on the hypotenuse.
TEST_F(Tessellation, CirclesAreInGridUnits) {
  std::vector<int> cells = LayGrid({{150, 40}, {151, 40}, {150, 41}, {170, 60}}, 1.0);
  GList* list = MakeVoronoi(SetOf({cells[0], cells[3]}), SetOf({cells[1], cells[2]}));
  bool found = false;
  for (Triangle* t : Triangles(list)) {
    std::set<Pt> c{CornerOf(t, 0), CornerOf(t, 1), CornerOf(t, 2)};
    if (c != std::set<Pt>{{0, 0}, {1, 0}, {0, 1}}) continue;
    found = true;
    EXPECT_DOUBLE_EQ(t->centerX, 0.5);
    EXPECT_DOUBLE_EQ(t->centerY, 0.5);
    EXPECT_DOUBLE_EQ(t->radius, std::sqrt(0.5));
  }
  EXPECT_TRUE(found);
  DestroyTriangleList(list);
}

// Cells in one row, the sets alternating: every gap between neighbours in the
// row is crossed, on both sides of the row, and no triangle is flat.
TEST_F(Tessellation, CollinearCellsGiveTwoTrianglesPerCrossing) {
  std::vector<int> cells = LayGrid({{150, 40}, {151, 40}, {152, 40}, {153, 40}, {154, 40}}, 1.0);
  GList* list = MakeVoronoi(SetOf({cells[0], cells[2], cells[4]}), SetOf({cells[1], cells[3]}));
  std::vector<Triangle*> tris = Triangles(list);
  EXPECT_EQ(tris.size(), 8u);
  for (Triangle* t : tris) EXPECT_GT(t->radius, 0.0);
  DestroyTriangleList(list);
}

TEST_F(Tessellation, IsDelaunayOverRandomCells) {
  struct Case {
    int n;
    double size;
    int cols, rows;  // the squares drawn from
    guint32 seed, orderSeed;
  } cases[] = {
      {3, 1.0, 360, 180, 10, 11},      {10, 1.0, 360, 180, 17, 11}, {100, 1.0, 40, 30, 107, 11},
      {400, 1.0, 360, 180, 407, 11},   {2000, 1.0, 100, 60, 2007, 11},
      {300, 0.05, 7200, 3600, 307, 11},
      // Dense cells of a 0.002-degree grid inside a frame millions of columns
      // wide: floating containment and circle tests with fixed tolerances
      // make flat and overlapping triangles here.
      {1000, 0.002, 60, 40, 1303, 3},
  };
  for (const Case& c : cases) {
    RandomSets sets = Random(c.n, c.seed, c.size, c.cols, c.rows);
    IntArray* order = Order(sets, c.orderSeed);
    GList* list = TriangulateCells(SetOf(sets.first), SetOf(sets.second), order, TESS_KEEP_ALL);
    EXPECT_EQ(TriangulationFaults(list, InsertedPoints(sets.cells)), "") << c.n << " cells of " << c.size;
    DestroyTriangleList(list);
    DestroyIntArray(order);
    TearDown();
    SetUp();
  }
}

// The walk from a nearby triangle finds the triangle the scan of the list
// finds: both build the same list for the same order.
TEST_F(Tessellation, WalkAndScanBuildTheSameTriangles) {
  for (int n : {10, 300, 3000}) {
    RandomSets sets = Random(n, n, 1.0, n < 1000 ? 60 : 360, n < 1000 ? 40 : 180);
    for (int options : {0, TESS_KEEP_ALL}) {
      IntArray* order = Order(sets, 5);
      GList* walk = TriangulateCells(SetOf(sets.first), SetOf(sets.second), order, options);
      GList* scan = TriangulateCells(SetOf(sets.first), SetOf(sets.second), order, options | TESS_SCAN);
      std::vector<Triangle*> a = Triangles(walk), b = Triangles(scan);
      ASSERT_EQ(a.size(), b.size()) << n;
      for (std::size_t i = 0; i < a.size(); i++) {
        for (int k = 0; k < 3; k++) {
          EXPECT_EQ(CornerOf(a[i], k), CornerOf(b[i], k)) << n << " cells, triangle " << i;
          EXPECT_EQ(a[i]->kind[k], b[i]->kind[k]);
          EXPECT_EQ(a[i]->neighbors[k] ? a[i]->neighbors[k]->id : -1,
                    b[i]->neighbors[k] ? b[i]->neighbors[k]->id : -1);
        }
        EXPECT_EQ(a[i]->id, b[i]->id);
      }
      DestroyTriangleList(walk);
      DestroyTriangleList(scan);
      DestroyIntArray(order);
    }
    TearDown();
    SetUp();
  }
}

// scipy's Delaunay of the same points, frame corners included, must give the
// same edges wherever the triangulation is unique (no four points on a circle).
TEST_F(Tessellation, AgreesWithScipy) {
  for (int n : {100, 2000}) {
    RandomSets sets = Random(n, 3 * n, 1.0, n < 1000 ? 30 : 360, n < 1000 ? 20 : 180);
    IntArray* order = Order(sets, 9);
    GList* list = TriangulateCells(SetOf(sets.first), SetOf(sets.second), order, TESS_KEEP_ALL);
    gchar* path = g_build_filename(g_get_tmp_dir(), "nef-tess-XXXXXX", nullptr);
    int fd = g_mkstemp(path);
    ASSERT_GE(fd, 0);
    {
      std::ofstream file(path);
      for (Triangle* t : Triangles(list))
        file << t->x[0] << ' ' << t->y[0] << ' ' << t->x[1] << ' ' << t->y[1] << ' ' << t->x[2] << ' '
             << t->y[2] << '\n';
    }
    close(fd);
    gchar* script = g_build_filename(NEF_SOURCE_DIR, "tests", "barriers", "delaunay_scipy.py", nullptr);
    // Debian's interpreter, which sees Debian's python3-scipy whatever else is on PATH.
    const gchar* argv[] = {"/usr/bin/python3", script, path, nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    int status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                             nullptr, &out, &err, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << n << " cells\n" << out << err;
    EXPECT_NE(std::string(out).find("same edges"), std::string::npos) << out;
    g_free(out);
    g_free(err);
    g_free(script);
    g_unlink(path);
    g_free(path);
    DestroyTriangleList(list);
    DestroyIntArray(order);
    TearDown();
    SetUp();
  }
}

// Cells near both edges get copies one turn away, so a barrier can cross the
// edge of the map: the cells at azimuth 5 and 355 meet through the copies.
TEST_F(Tessellation, CellsNearTheEdgesMeetAcrossIt) {
  std::vector<int> cells = LayGrid({{5, 40}, {355, 40}}, 1.0);
  GList* list = MakeVoronoi(SetOf({cells[0]}), SetOf({cells[1]}));
  int across = 0;
  for (Triangle* t : Triangles(list))
    for (int k = 0; k < 3; k++)
      if (t->kind[k] != 0 && (t->x[k] < 0 || t->x[k] >= numCols)) across++;
  EXPECT_GT(across, 0);
  DestroyTriangleList(list);
}

// The copies go to cells within a quarter turn of an edge, counted in degrees
// whatever the grid size: on a 2-degree grid a cell at azimuth 150 has none.
TEST_F(Tessellation, CopiesOnlyWithinAQuarterTurnOfAnEdge) {
  struct Case {
    double size;
    int col;    // in grid units from azimuth 0
    bool copy;
  } cases[] = {{2.0, 75, false}, {2.0, 44, true}, {2.0, 136, true}, {2.0, 120, false},
               {1.0, 90, true},  {1.0, 91, false}, {1.0, 270, true}, {0.5, 300, false}};
  for (const Case& c : cases) {
    // The cell and one far from both edges, so the grid starts at azimuth 0.
    std::vector<int> cells = LayGrid({{0, 30}, {c.col, 30}}, c.size);
    IntArray* order = CollectSetCells(SetOf({cells[1]}), SetOf({}));
    GList* list = TriangulateCells(SetOf({cells[1]}), SetOf({}), order, TESS_KEEP_ALL);
    std::set<Pt> real;
    for (Triangle* t : Triangles(list))
      for (int k = 0; k < 3; k++)
        if (t->kind[k] != 0) real.insert(CornerOf(t, k));
    EXPECT_EQ(real.size(), c.copy ? 2u : 1u) << c.size << " degrees, column " << c.col;
    DestroyTriangleList(list);
    DestroyIntArray(order);
    TearDown();
    SetUp();
  }
}

// A grid a little narrower than a turn: the copy of the first column falls on
// the last one. The spot is triangulated once, and the rest stays Delaunay.
TEST_F(Tessellation, ACopyOnAnotherCellIsInsertedOnce) {
  double size = 0.7;  // 514 columns make 359.8 degrees
  std::vector<Square> squares{{0, 10}, {514, 10}, {1, 11}, {513, 12}, {200, 100}};
  std::vector<int> cells = LayGrid(squares, size);
  ASSERT_EQ(numCols, 516);
  BitField* first = SetOf({cells[0], cells[2], cells[4]});
  BitField* second = SetOf({cells[1], cells[3]});
  for (guint32 seed : {1u, 2u, 3u, 4u}) {
    IntArray* order = CollectSetCells(first, second);
    g_random_set_seed(seed);
    ShuffleIntArray(order);
    GList* list = TriangulateCells(first, second, order, TESS_KEEP_ALL);
    std::set<Pt> points = InsertedPoints(cells);
    EXPECT_EQ(TriangulationFaults(list, points), "") << "seed " << seed;
    DestroyTriangleList(list);
    DestroyIntArray(order);
  }
}

// Records on the poles and on both sides of the antimeridian, on a coarse grid.
TEST_F(Tessellation, PolesAndTheAntimeridianAreSound) {
  Tree* tree = gridfix::BuildTree("(a,b)");
  GNode* a = NodeNamed(tree, "a");
  for (double lon : {-180.0, -179.9, 179.9, 180.0, 0.0})
    for (double lat : {90.0, -90.0, 0.0}) AddGeoRef(lon, lat, a);
  actualGridSize = 10.0;
  CreateGrid();
  std::vector<int> first, second;
  for (int cell = 0; cell < numCells; cell++) (cell % 2 ? first : second).push_back(cell);
  for (guint32 seed : {1u, 2u, 3u}) {
    IntArray* order = CollectSetCells(SetOf(first), SetOf(second));
    g_random_set_seed(seed);
    ShuffleIntArray(order);
    std::vector<int> all(first);
    all.insert(all.end(), second.begin(), second.end());
    GList* list = TriangulateCells(SetOf(first), SetOf(second), order, TESS_KEEP_ALL);
    EXPECT_EQ(TriangulationFaults(list, InsertedPoints(all)), "") << "seed " << seed;
    DestroyTriangleList(list);
    DestroyIntArray(order);
    GList* kept = MakeVoronoi(SetOf(first), SetOf(second));
    EXPECT_NE(kept, nullptr);
    DestroyTriangleList(kept);
  }
}

}  // namespace
