// The search's iterations on 1, 2, 4 and 8 worker threads (and the classic
// search on the calling thread, for scale): wall-clock time, the speed-up
// over one worker, and whether every worker count left the same results.
//
//   bench_threads [FILE]      default: $NEF_BENCH_BALANCED_1000 (bench/run.sh)
//   NEF_BENCH_THREADS_ITERATIONS   iterations per run (default 100)
//   NEF_BENCH_THREADS_COUNTS       worker counts, blank-separated, 0 for the classic
//                                  search (default "0 1 2 4 8")

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/search.h"
#include "bench/bench_search_outcome.h"
#include "core/headless.h"
#include "grid/grid.h"
#include "input/parser.h"

namespace {

using bench::Now;
using bench::SearchOutcome;

double LoadAverage() {
  double load = -1.0;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &load) != 1) load = -1.0;
    fclose(f);
  }
  return load;
}

// Seconds of one search of the file with the search dialog's defaults, or -1.
double Search(const char* path, int iterations, int threads, std::string& outcome) {
  Progress progress = {};
  progress.running = 1;
  StartBioGeo();
  if (!ReadFile(path, &progress) || !trees) {
    fprintf(stderr, "bench_threads: cannot read %s\n", path);
    return -1.0;
  }
  CreateGrid();
  g_string_truncate(outLog, 0);
  params.iterations = iterations;
  params.threads = threads;
  g_random_set_seed(1);
  double start = Now();
  SearchMain(&progress);
  double seconds = Now() - start;
  outcome = SearchOutcome();
  DestroyGrid();
  DestroyBioGeo();
  g_string_truncate(outLog, 0);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  outLog = g_string_sized_new(1024);
  const char* file = argc > 1 ? argv[1] : getenv("NEF_BENCH_BALANCED_1000");
  if (!file) {
    fprintf(stderr, "bench_threads: no data (give a file or run through bench/run.sh)\n");
    return 2;
  }
  const char* iterationsText = getenv("NEF_BENCH_THREADS_ITERATIONS");
  const int iterations = iterationsText ? atoi(iterationsText) : 100;
  std::vector<int> counts;
  std::istringstream list(getenv("NEF_BENCH_THREADS_COUNTS") ? getenv("NEF_BENCH_THREADS_COUNTS")
                                                              : "0 1 2 4 8");
  for (int n; list >> n;)
    if (n >= 0) counts.push_back(n);

  printf("%d iterations of %s (Page's heuristic, start sector of 20, flipping, hold 10), grid 2, fill 1\n",
         iterations, file);
  printf("%d processors, load average %.2f at the start\n", static_cast<int>(g_get_num_processors()),
         LoadAverage());
  printf("%-10s %10s %9s  %s\n", "workers", "seconds", "speed-up", "results");
  fflush(stdout);
  int status = 0;
  double one = -1.0;
  std::string first;
  for (int n : counts) {
    std::string outcome;
    double seconds = Search(file, iterations, n, outcome);
    if (seconds < 0) return 1;
    if (n == 0) {
      printf("%-10s %10.2f %9s  %s\n", "classic", seconds, "-", "(other draws)");
      fflush(stdout);
      continue;
    }
    if (first.empty()) first = outcome;
    if (n == 1) one = seconds;
    const bool same = outcome == first;
    if (!same) status = 1;
    char speedUp[32] = "-";
    if (one > 0) snprintf(speedUp, sizeof speedUp, "%.2fx", one / seconds);
    printf("%-10d %10.2f %9s  %s\n", n, seconds, speedUp, same ? "identical" : "DIFFER");
    fflush(stdout);
  }
  printf("load average %.2f at the end\n", LoadAverage());
  g_string_free(outLog, TRUE);
  return status;
}
