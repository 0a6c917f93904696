// Grid creation and evaluation against reading, and one incremental pass from
// a terminal per tree shape with the bit-field words it touches.
//
//   bench_grid                  files from the environment (bench/run.sh):
//                               $NEF_BENCH_READ_FILE, then
//                               $NEF_BENCH_{BALANCED,CATERPILLAR}_{1000,10000}
//   bench_grid --read FILE      only the read / grid / evaluation figures
//   bench_grid --pass FILE      only the incremental pass figures
// Grid: 1 degree, fill 1, von Neumann.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "analysis/search.h"
#include "core/biogeo.h"
#include "core/headless.h"
#include "grid/grid.h"
#include "input/parser.h"

namespace {

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool Load(const char* path, double& seconds) {
  Progress progress = {};
  progress.running = 1;
  double start = Now();
  int ok = ReadFile(path, &progress);
  seconds = Now() - start;
  g_string_truncate(outLog, 0);
  if (!ok) {
    fprintf(stderr, "bench_grid: cannot read %s\n", path);
    for (guint i = 0; i < HeadlessErrors()->len; i++)
      fputs(static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), i)), stderr);
  }
  return ok;
}

void Unload() {
  DestroyGrid();
  DestroyBioGeo();
  EndBitFields();
}

void SetGrid() {
  actualGridSize = 1.0;
  actualFill = 1;
  gridMode = GRID_VON_NEUMANN;
}

int ReadFigures(const char* path) {
  double read;
  if (!Load(path, read)) return 1;
  SetGrid();
  double start = Now();
  CreateGrid();  // lays the grid, then MakeOptimization of every tree
  double grid = Now() - start;
  start = Now();
  MakeOptimization(1);
  double again = Now() - start;
  printf("%s: %d trees, %d terminals, %d records\n", path, numTrees, numSpp, numGeoRefs);
  printf("  read                          %8.3f s\n", read);
  printf("  CreateGrid + MakeOptimization %8.3f s  (%.2f of the read; %d cells, %d words per bit field)\n",
         grid, grid / read, numCells, maxNumFields);
  printf("  MakeOptimization again        %8.3f s\n", again);
  Unload();
  return 0;
}

// Bit-field words one OptimizeNode of an internal node reads or writes in
// incremental mode, following its steps: two clears, a union of obs and of
// filled per counting child that is not partially removed, two counts, and the
// overlap's common counts for a pair (with the grandchildren when tested).
long WordsOfNode(GNode* gnode) {
  if (!gnode->children) return 0;
  Recons* e = static_cast<Node*>(gnode->data)->rec;
  long ops = 2;  // ResetBitField obs, filled
  for (GNode* g = gnode->children; g; g = g->next) {
    Node* child = static_cast<Node*>(g->data);
    Recons* c = child->rec;
    if (c->numFilled > 0 && !(c->flags & REC_REMOVED) && child != e->partialChild) ops += 4;  // 2 ORsum, 2 fields each
  }
  ops += 1;  // CountBits filled
  if (e->numFilled == 0) return ops * maxNumFields;
  ops += 1;  // CountBits obs
  if (e->numChildrenWithData == 2 && e->left && e->right) {
    ops += 4;  // two BitFieldCommon, two fields each
    if (e->overlap > 0.0 && e->overlap <= params.maxOverlap) {
      for (Node* side : {e->left, e->right})
        for (GNode* g = side->gnode->children; g; g = g->next) ops += 4;
    }
  }
  return ops * maxNumFields;
}

int PassFigures(const char* label, const char* path) {
  double read;
  if (!Load(path, read)) return 1;
  SetGrid();
  CreateGrid();
  Tree* tree = static_cast<Tree*>(trees->data);
  std::vector<GNode*> terminals;
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* g = static_cast<GNode*>(tree->nodes->pdata[i]);
    if (!g->children) terminals.push_back(g);
  }
  // An even spread of terminals, each removed and put back: two passes.
  size_t step = std::max<size_t>(1, terminals.size() / 500);
  long passes = 0, pathNodes = 0, words = 0;
  double start = Now();
  for (size_t i = 0; i < terminals.size(); i += step) {
    GNode* t = terminals[i];
    Recons* e = static_cast<Node*>(t->data)->rec;
    e->flags ^= REC_REMOVED;
    IncrementalDownPass(t);
    e->flags ^= REC_REMOVED;
    IncrementalDownPass(t);
    passes += 2;
  }
  double seconds = Now() - start;
  // Path lengths and words, counted once more outside the timing.
  for (size_t i = 0; i < terminals.size(); i += step) {
    for (GNode* g = terminals[i]; g; g = g->parent) {
      pathNodes++;
      words += WordsOfNode(g);
    }
  }
  pathNodes *= 2;
  words *= 2;
  double perPass = seconds / passes;
  double wordsPerPass = static_cast<double>(words) / passes;
  printf("%-18s %6d terminals, %5d cells, %4d words per bit field: pass %9.2f us, %7.1f nodes, "
         "%10.0f words (%.1f MB/s of bit fields)\n",
         label, static_cast<int>(terminals.size()), numCells, maxNumFields, perPass * 1e6,
         static_cast<double>(pathNodes) / passes, wordsPerPass, wordsPerPass * 2 / perPass / 1e6);
  Unload();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  g_random_set_seed(12345);
  if (argc == 3 && strcmp(argv[1], "--read") == 0) return ReadFigures(argv[2]);
  if (argc == 3 && strcmp(argv[1], "--pass") == 0) return PassFigures(argv[2], argv[2]);
  if (argc != 1) {
    fprintf(stderr, "usage: bench_grid [--read FILE | --pass FILE]\n");
    return 2;
  }
  int status = 0;
  const char* read = getenv("NEF_BENCH_READ_FILE");
  if (read) status |= ReadFigures(read);
  printf("\nOne IncrementalDownPass from a terminal (removed, then put back):\n");
  const char* shapes[][2] = {{"balanced 1000", "NEF_BENCH_BALANCED_1000"},
                             {"balanced 10000", "NEF_BENCH_BALANCED_10000"},
                             {"caterpillar 1000", "NEF_BENCH_CATERPILLAR_1000"},
                             {"caterpillar 10000", "NEF_BENCH_CATERPILLAR_10000"}};
  for (const auto& shape : shapes) {
    const char* path = getenv(shape[1]);
    if (path)
      status |= PassFigures(shape[0], path);
    else
      printf("%-18s skipped: $%s not set\n", shape[0], shape[1]);
  }
  return status;
}
