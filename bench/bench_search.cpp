// The local search's trial moves per second beside a plain word loop doing the
// same unions, clears, intersections and counts over the same amount of
// memory; then what whole searches reach on random trees.
//
//   bench_search [FILE...]   trial moves on each FILE (default: the balanced
//                            and caterpillar sets of bench/run.sh, from
//                            NEF_BENCH_BALANCED_1000 ... NEF_BENCH_CATERPILLAR_10000)
//   NEF_BENCH_RANDOM_200, NEF_BENCH_RANDOM_2000: files of the search section
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/search.h"
#include "core/headless.h"
#include "grid/grid.h"
#include "input/parser.h"

namespace {

// Seconds on a clock that setting the system time does not move, so only the difference between
// two calls means anything.
double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reads the file, then lays the grid, and returns true only if a grid exists afterwards. A read
// that yields no tree counts as a failure too, and the collected messages go to stderr.
bool Load(const char* path) {
  Progress progress = {};
  progress.running = 1;
  if (!ReadFile(path, &progress) || !trees) {
    fprintf(stderr, "bench_search: cannot read %s\n", path);
    for (guint i = 0; i < HeadlessErrors()->len; i++)
      fputs(static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), i)), stderr);
    return false;
  }
  // The log is emptied after reading and again after the grid is laid, so what WholeSearch later
  // finds in it was written by the search.
  g_string_truncate(outLog, 0);
  CreateGrid();
  g_string_truncate(outLog, 0);
  return GetGridState();
}

void Unload() {
  DestroyGrid();
  DestroyBioGeo();
  g_string_truncate(outLog, 0);
}

Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// The same work as the incremental passes, as plain loops over flat memory:
// per node on the path, clear two sets, unite both sets of each child, count
// both, and the two cross intersections of the children counted.
struct PlainLoop {
  int words64;
  std::vector<guint64> sets;  // per node: obs then filled
  std::vector<int> parent;
  std::vector<std::vector<int>> children;

  // Both sets of a node lie side by side: with words64 = 3, node 2 has its obs at word 12 and its
  // filled at word 15, and node 3 starts at word 18.
  guint64* Obs(int i) { return &sets[static_cast<size_t>(i) * 2 * words64]; }
  guint64* Filled(int i) { return Obs(i) + words64; }

  explicit PlainLoop(Tree* tree) {
    // The same bytes as the bit fields, read as 64-bit words.
    words64 = (maxFieldSize + 7) / 8;
    const int n = static_cast<int>(tree->orRec->len);
    // The zero fill matters beyond the copied bytes: a field of 10 bytes takes two words, and the
    // 6 bytes left over must be zero or they would add to the counts.
    sets.assign(static_cast<size_t>(n) * 2 * words64, 0);
    parent.assign(n, -1);
    children.resize(n);
    for (int i = 0; i < n; i++) {
      Recons* e = static_cast<Recons*>(g_ptr_array_index(tree->orRec, i));
      memcpy(Obs(i), e->obs, maxFieldSize);
      memcpy(Filled(i), e->filled, maxFieldSize);
      // Null at the root, whose parent then stays -1, the value that ends the walk in Pass.
      GNode* up = e->node->gnode->parent;
      // Looks backwards only, so it relies on a parent standing before its children in orRec.
      // Stopping at the first match gives each entry at most one parent.
      for (int k = i - 1; k >= 0 && up; k--)
        if (static_cast<Recons*>(g_ptr_array_index(tree->orRec, k))->node->gnode == up) {
          parent[i] = k;
          children[k].push_back(i);
          break;
        }
    }
  }

  // Built twice, with and without the popcnt instruction, and the variant that suits the processor
  // is picked at run time. Starting at node i, it recomputes each inner node from its children and
  // moves up, so a node's new sets are ready when its parent reads them.
  __attribute__((target_clones("popcnt", "default"))) long Pass(int i) {
    long sum = 0;
    for (; i >= 0; i = parent[i]) {
      // A node without children keeps the sets copied from the reconstruction; clearing them would
      // lose data that nothing below could rebuild.
      if (children[i].empty()) continue;
      guint64* obs = Obs(i);
      guint64* filled = Filled(i);
      for (int w = 0; w < words64; w++) obs[w] = filled[w] = 0;
      for (int c : children[i]) {
        const guint64* co = Obs(c);
        const guint64* cf = Filled(c);
        for (int w = 0; w < words64; w++) {
          obs[w] |= co[w];
          filled[w] |= cf[w];
        }
      }
      long counts = 0;
      for (int w = 0; w < words64; w++)
        counts += __builtin_popcountll(obs[w]) + __builtin_popcountll(filled[w]);
      // Intersections pair the first two children only; a node with a single child adds just its
      // two set counts.
      if (children[i].size() >= 2) {
        const guint64* ao = Obs(children[i][0]);
        const guint64* af = Filled(children[i][0]);
        const guint64* bo = Obs(children[i][1]);
        const guint64* bf = Filled(children[i][1]);
        for (int w = 0; w < words64; w++)
          counts += __builtin_popcountll(bf[w] & ao[w]) + __builtin_popcountll(af[w] & bo[w]);
      }
      sum += counts;
    }
    return sum;
  }
};

// Times NodeRemoval first, then has PlainLoop repeat as many passes from the same sampled nodes,
// so both figures divide the same number of trials.
void TrialMoves(const char* path) {
  double t0 = Now();
  if (!Load(path)) return;
  double loadTime = Now() - t0;
  Tree* tree = static_cast<Tree*>(trees->data);
  const guint n = tree->nodes->len;

  // A sample of nodes with cells, as the candidates of one sector.
  g_random_set_seed(7);
  // Deep trees make every pass long: fewer candidates keep the run short.
  double meanDepth = 0;
  for (guint k = 0; k < n; k++) meanDepth += NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, k)))->depth;
  meanDepth /= n;
  // The product is the sum of all depths. 20,000 nodes at mean depth 5,000 give 1e8 and a sample
  // of 20; at mean depth 13 they give 260,000 and a sample of 200.
  const guint sampleSize = meanDepth * n > 2e6 ? 20 : 200;
  GPtrArray* sample = g_ptr_array_new();
  std::vector<int> sampleIndex;
  while (sample->len < sampleSize) {
    // Entry 0, whose cost is printed as the OR cost, is never drawn, and the upper bound is
    // exclusive. The same entry may be drawn more than once.
    int i = g_random_int_range(1, static_cast<gint32>(tree->orRec->len));
    Recons* e = static_cast<Recons*>(g_ptr_array_index(tree->orRec, i));
    if (e->numFilled == 0) continue;
    g_ptr_array_add(sample, e->node->gnode);
    // Kept in step with sample: the same position holds the node there and its orRec index here,
    // which is what Pass takes.
    sampleIndex.push_back(i);
  }
  double pathNodes = 0;
  for (guint k = 0; k < sample->len; k++)
    pathNodes += NodeOf(static_cast<GNode*>(g_ptr_array_index(sample, k)))->depth + 1;
  pathNodes /= sample->len;

  // The search gets a copy because orRec is still needed afterwards, to fill PlainLoop and to
  // print the starting cost.
  GPtrArray* work = CreateRecArrayCopy(tree->orRec);
  SetRec(work);
  // These counters are running totals, so the work of this file is the difference across the call.
  const guint64 trials0 = searchTrials, passes0 = searchPasses;
  double start = Now();
  double cost = NodeRemoval(tree, work, sample, 0, nullptr, SEARCH_PAGE | SEARCH_FLIP);
  double searchTime = Now() - start;
  const guint64 trials = searchTrials - trials0, passes = searchPasses - passes0;

  PlainLoop loop(tree);
  long sink = 0;
  start = Now();
  // Cycles through the sample: with 200 entries, pass 200 starts again at the first. The sum is
  // kept and printed later so that the loop's work cannot be optimized away.
  for (guint64 p = 0; p < passes; p++) sink += loop.Pass(sampleIndex[p % sampleIndex.size()]);
  double loopTime = Now() - start;

  // Ten set operations per node with two children: two clears, four unions, two counts and two
  // intersections. A path of 14 nodes with 100 fields makes 14,000 words.
  const double wordsPerPass = pathNodes * 10.0 * maxNumFields;
  const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
  printf("%-28s nodes %6u  cells %6d  words/set %4d  path %7.1f nodes\n", name, n, numCells,
         maxNumFields, pathNodes);
  printf("  NodeRemoval: %8llu trials, %.2f passes each, %.0f 16-bit words a pass, in %7.3f s = "
         "%10.0f trials/s (OR %.0f -> %.0f)\n",
         static_cast<unsigned long long>(trials), static_cast<double>(passes) / trials, wordsPerPass,
         searchTime, trials / searchTime, static_cast<double>(
             static_cast<Recons*>(g_ptr_array_index(tree->orRec, 0))->cost), cost);
  // The percentage is loop time over search time: 0.5 s against 2 s prints 25%.
  printf("  plain loop:  same passes in %7.3f s = %10.0f trials/s  -> search at %.0f%% of the loop "
         "(load+grid %.1f s, sink %ld)\n",
         loopTime, trials / loopTime, 100.0 * loopTime / searchTime, loadTime, sink % 10);
  fflush(stdout);
  // Switches back to the tree's own reconstruction before the working copy is destroyed, so the
  // current one is not left pointing at freed memory.
  SetRec(tree->orRec);
  DestroySingleRec(work);
  // Frees the array alone; the nodes in it belong to the tree.
  g_ptr_array_free(sample, TRUE);
  Unload();
}

// Runs one complete search with a fixed seed and prints its best score beside the OR cost. Only
// the iteration count is set here; the other parameters stay as they were.
void WholeSearch(const char* path, int iterations) {
  if (!Load(path)) return;
  Tree* tree = static_cast<Tree*>(trees->data);
  double orCost = static_cast<Recons*>(g_ptr_array_index(tree->orRec, 0))->cost;
  g_random_set_seed(1);
  params.iterations = iterations;
  Progress progress = {};
  progress.running = 1;
  double start = Now();
  SearchMain(&progress);
  double seconds = Now() - start;
  long hits = 0, run = 0;
  const char* h = strstr(outLog->str, "\nHits: ");
  // The counts come from the text of the report: "Hits: 12 of 100" sets hits to 12 and run to 100.
  // Without such a line both stay 0.
  if (h) sscanf(h, "\nHits: %ld of %ld", &hits, &run);
  const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
  printf("%-28s terminals %5d: OR cost %.0f, best %.0f after %ld iterations (%ld hits, %d stored) "
         "in %.1f s\n",
         name, numSpp, orCost, GetBestScore(tree->recList), run, hits, tree->numRecs, seconds);
  fflush(stdout);
  Unload();
}

}  // namespace

int main(int argc, char** argv) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  // The environment is consulted only when no file was named, and unset variables are skipped.
  if (files.empty())
    for (const char* var : {"NEF_BENCH_BALANCED_1000", "NEF_BENCH_CATERPILLAR_1000",
                            "NEF_BENCH_BALANCED_10000", "NEF_BENCH_CATERPILLAR_10000"})
      if (getenv(var)) files.push_back(getenv(var));
  if (files.empty()) {
    fprintf(stderr, "bench_search: no data (give files or run through bench/run.sh)\n");
    return 2;
  }
  printf("Trial moves of NodeRemoval (Page's heuristic, flipping) over a sample of nodes:\n");
  for (const std::string& file : files) TrialMoves(file.c_str());
  // Naming files on the command line leaves this section out, even when its variables are set.
  if (argc == 1) {
    printf("\nWhole searches (defaults: Page's heuristic, start sector of 20, flipping, hold 10):\n");
    if (getenv("NEF_BENCH_RANDOM_200")) WholeSearch(getenv("NEF_BENCH_RANDOM_200"), 100);
    if (getenv("NEF_BENCH_RANDOM_2000")) WholeSearch(getenv("NEF_BENCH_RANDOM_2000"), 3);
  }
  g_string_free(outLog, TRUE);
  return 0;
}
