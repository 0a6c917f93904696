// The tessellation between two cell sets: MakeVoronoi on 100 to 100,000 cells
// of a half-degree grid (spread over the globe, then packed in a block), against scipy's Delaunay triangulation of the same
// points (cells, copies across the map's edges and frame corners) in the same
// run, and against the list scan that walking replaced, up to 10,000 cells.
//
//   bench_voronoi [MAX_CELLS]     MAX_CELLS defaults to 100000
// NEF_BENCH_REPEAT sets the runs of each (default 5, best shown). scipy comes
// from Debian's python3-scipy, run by /usr/bin/python3 on a file of the points.
#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/search.h"
#include "barriers/tessellation.h"
#include "core/biogeo.h"
#include "core/headless.h"
#include "grid/grid.h"

namespace {

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One tree (a,b) whose terminal a has a record in each of n distinct random
// squares of a half-degree grid, drawn from the first cols x rows squares;
// the grid laid with fill 0.
void LayRandomGrid(int n, guint32 seed, int cols, int rows) {
  DestroyGrid();
  DestroyBioGeo();
  g_random_set_seed(seed);
  Tree* tree = CreateTree(FALSE, 0);
  tree->root = CreateNode(tree, nullptr, nullptr, 0);
  g_ptr_array_add(tree->nodes, tree->root);
  GNode* a = CreateNode(tree, tree->root, nullptr, 1);
  GNode* b = CreateNode(tree, tree->root, a, 2);
  for (GNode* g : {a, b}) {
    g_ptr_array_add(tree->nodes, g);
    Node* node = static_cast<Node*>(g->data);
    node->name = g_strdup(g == a ? "a" : "b");
    node->age = 0;
    node->numTerms = 1;
    Term* term = CreateTerminal(g);
    term->name = AddSynonim(term, node->name);
    node->term = term;
    term->link = InsertListElement(lastSpp, term);
    lastSpp = term->link;
    if (!spp) spp = lastSpp;
    numSpp++;
  }
  tree->link = InsertListElement(lastTree, tree);
  lastTree = tree->link;
  trees = lastTree;
  numTrees = 1;
  const double size = 0.5;
  std::set<std::pair<int, int>> taken;
  while (static_cast<int>(taken.size()) < n) {
    int col = g_random_int_range(0, cols), row = g_random_int_range(0, rows);
    if (taken.insert({col, row}).second) AddGeoRef((col + 0.5) * size - 180.0, 90.0 - (row + 0.5) * size, a);
  }
  actualGridSize = size;
  actualFill = 0;
  CreateGrid();
  for (guint i = 0; i < HeadlessErrors()->len; i++)
    fputs(static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), i)), stderr);
  if (!GetGridState()) {
    fprintf(stderr, "bench_voronoi: no grid for %d cells\n", n);
    exit(1);
  }
}

struct Sides {
  BitField* first;
  BitField* second;
};

// Every cell in one of the two sets, drawn at random.
Sides RandomSides() {
  Sides s{CreateBitField(), CreateBitField()};
  for (int cell = 0; cell < numCells; cell++) PutBitOn(g_random_boolean() ? s.first : s.second, cell);
  return s;
}

// The points a tessellation inserts, read off the corners of its whole triangulation.
std::string WritePoints(const Sides& sides) {
  IntArray* order = CollectSetCells(sides.first, sides.second);
  GList* all = TriangulateCells(sides.first, sides.second, order, TESS_KEEP_ALL);
  std::set<std::pair<int, int>> points;
  for (GList* l = all; l; l = l->next) {
    Triangle* t = static_cast<Triangle*>(l->data);
    for (int k = 0; k < 3; k++) points.insert({t->x[k], t->y[k]});
  }
  DestroyTriangleList(all);
  DestroyIntArray(order);
  gchar* path = g_build_filename(g_get_tmp_dir(), "nef-bench-voronoi-XXXXXX", nullptr);
  int fd = g_mkstemp(path);
  FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (file) {
    for (const auto& p : points) fprintf(file, "%d %d\n", p.first, p.second);
    fclose(file);
  }
  std::string out = path;
  g_free(path);
  return out;
}

// Times scipy.spatial.Delaunay alone, the points already in memory.
const char* const kScipyScript =
    "import sys, time\n"
    "import numpy\n"
    "from scipy.spatial import Delaunay\n"
    "points = numpy.loadtxt(sys.argv[1])\n"
    "best = 1e30\n"
    "for _ in range(int(sys.argv[2])):\n"
    "    start = time.perf_counter()\n"
    "    Delaunay(points)\n"
    "    best = min(best, time.perf_counter() - start)\n"
    "print(best, len(points))\n";

// scipy's best time over repeat runs on the points of the file, or -1.
double ScipySeconds(const std::string& points, int repeat, int& numPoints) {
  std::string runs = std::to_string(repeat);
  const gchar* argv[] = {"/usr/bin/python3", "-c", kScipyScript, points.c_str(), runs.c_str(), nullptr};
  gchar* out = nullptr;
  int status = 0;
  double seconds = -1.0;
  numPoints = 0;
  if (g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                   nullptr, &status, nullptr) &&
      g_spawn_check_wait_status(status, nullptr) && sscanf(out, "%lf %d", &seconds, &numPoints) != 2)
    seconds = -1.0;
  g_free(out);
  return seconds;
}

double Best(const Sides& sides, int repeat, int options, guint& triangles) {
  double best = 1e30;
  for (int r = 0; r < repeat; r++) {
    IntArray* order = nullptr;
    double start = Now();
    GList* list;
    if (options < 0) {
      list = MakeVoronoi(sides.first, sides.second);
    } else {
      order = CollectSetCells(sides.first, sides.second);
      ShuffleIntArray(order);
      list = TriangulateCells(sides.first, sides.second, order, options);
    }
    best = std::min(best, Now() - start);
    triangles = g_list_length(list);
    DestroyTriangleList(list);
    DestroyIntArray(order);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  const int maxCells = argc > 1 ? atoi(argv[1]) : 100000;
  const char* repeatText = getenv("NEF_BENCH_REPEAT");
  const int repeat = std::max(1, repeatText ? atoi(repeatText) : 5);

  bool goal = true;
  for (bool dense : {false, true}) {
    if (dense)
      printf("\n== The same with the cells packed in a block of squares (90%% of them cells)\n");
    else
      printf("== MakeVoronoi on random cells of a 0.5-degree grid, each cell in one of two sets at random\n");
    printf("   (%d runs of each, best shown; points = cells + copies across the edges + 3 frame corners)\n",
           repeat);
    printf("%8s %8s %10s %12s %12s %12s %8s\n", "cells", "points", "kept", "MakeVoronoi", "list scan",
           "scipy", "vs scipy");
    for (int n : {100, 1000, 10000, 100000}) {
      if (n > maxCells) break;
      int side = static_cast<int>(std::ceil(std::sqrt(n / 0.9)));
      LayRandomGrid(n, 17, dense ? side : 720, dense ? side : 360);
      Sides sides = RandomSides();
      guint kept = 0, scanKept = 0;
      double walk = Best(sides, repeat, -1, kept);
      double scan = n <= 10000 ? Best(sides, n <= 1000 ? repeat : 1, TESS_SCAN, scanKept) : -1.0;
      std::string points = WritePoints(sides);
      int numPoints = 0;
      double scipy = ScipySeconds(points, repeat, numPoints);
      g_unlink(points.c_str());
      char scanText[32] = "-", scipyText[32] = "(no scipy)", ratioText[32] = "-";
      if (scan >= 0) snprintf(scanText, sizeof scanText, "%.4f s", scan);
      if (scipy > 0) {
        snprintf(scipyText, sizeof scipyText, "%.4f s", scipy);
        snprintf(ratioText, sizeof ratioText, "%.2fx", walk / scipy);
      }
      printf("%8d %8d %10u %10.4f s %12s %12s %8s\n", n, numPoints, kept, walk, scanText, scipyText,
             ratioText);
      fflush(stdout);
      if (n == 100000) goal = goal && walk < 1.0 && scipy > 0 && walk <= 3.0 * scipy;
      DestroyBitField(sides.first);
      DestroyBitField(sides.second);
    }
  }
  if (maxCells >= 100000)
    printf("goal (100,000 cells under 1 s and within 3x scipy): %s\n", goal ? "met" : "NOT MET");
  DestroyGrid();
  DestroyBioGeo();
  return 0;
}
