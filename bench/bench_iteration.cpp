// One search iteration (the search dialog's defaults) on generated trees of
// growing size, with the fast evaluation of trial moves against the plain
// one in the same run, the two results compared, and the fitted growth of
// each mode.
//
//   bench_iteration [FILE...]   default: $NEF_BENCH_ITERATION_FILES (bench/run.sh)
//   NEF_BENCH_PLAIN_MAX         largest terminal count run in plain mode
//                               (default 2000: plain grows near n^4)
//   NEF_BENCH_REPEAT            passes of the fast mode over all files
//                               (default 3); the fastest counts, as a shared
//                               machine's speed swings, and every run must agree
// Standard error gets the fast mode's counts per file: the trials, those
// answered from the candidate's place alone, those it evaluated again, the nodes that took (and those evaluated from their counts
// alone), and the moves made.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Seconds of one iteration in the given mode, or -1 when the file cannot be read.
double Iteration(const char* path, int evaluation, std::string& outcome, int& terminals,
                 bool counts) {
  Progress progress = {};
  progress.running = 1;
  StartBioGeo();
  if (!ReadFile(path, &progress) || !trees) {
    fprintf(stderr, "bench_iteration: cannot read %s\n", path);
    return -1.0;
  }
  terminals = numSpp;
  CreateGrid();
  g_string_truncate(outLog, 0);
  params.iterations = 1;
  params.evaluation = evaluation;
  g_random_set_seed(1);
  searchTrials = searchPasses = searchEvaluations = searchChainNodes = searchCountedNodes =
      searchHeldTrials = 0;
  double start = Now();
  SearchMain(&progress);
  double seconds = Now() - start;
  if (counts)
    fprintf(stderr,
            "  %s: %llu trials (%llu from the place alone), %llu evaluated again (%llu chain nodes, %llu from counts), %llu moves\n",
            path, static_cast<unsigned long long>(searchTrials),
            static_cast<unsigned long long>(searchHeldTrials),
            static_cast<unsigned long long>(searchEvaluations),
            static_cast<unsigned long long>(searchChainNodes),
            static_cast<unsigned long long>(searchCountedNodes),
            static_cast<unsigned long long>(searchPasses - searchTrials));
  outcome = SearchOutcome();
  DestroyGrid();
  DestroyBioGeo();
  g_string_truncate(outLog, 0);
  return seconds;
}

struct Row {
  std::string name;
  int terminals;
  double fast, plain;  // plain -1 when not run
};

// Least-squares slope of log(seconds) over log(terminals), from 1,000 terminals up.
double Exponent(const std::vector<Row>& rows, const std::string& shape, bool plain) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (const Row& r : rows) {
    double s = plain ? r.plain : r.fast;
    if (r.name.find(shape) == std::string::npos || r.terminals < 1000 || s <= 0) continue;
    double x = std::log(r.terminals), y = std::log(s);
    sx += x, sy += y, sxx += x * x, sxy += x * y, n++;
  }
  if (n < 2) return NAN;
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

}  // namespace

int main(int argc, char** argv) {
  outLog = g_string_sized_new(1024);
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  if (files.empty() && getenv("NEF_BENCH_ITERATION_FILES")) {
    std::istringstream list(getenv("NEF_BENCH_ITERATION_FILES"));
    for (std::string f; list >> f;) files.push_back(f);
  }
  if (files.empty()) {
    fprintf(stderr, "bench_iteration: no data (give files or run through bench/run.sh)\n");
    return 2;
  }
  const int plainMax = getenv("NEF_BENCH_PLAIN_MAX") ? atoi(getenv("NEF_BENCH_PLAIN_MAX")) : 2000;
  const int repeat = getenv("NEF_BENCH_REPEAT") ? MAX(1, atoi(getenv("NEF_BENCH_REPEAT"))) : 3;
  int status = 0;
  // Each pass takes every file in turn, so that a slow spell of a shared
  // machine falls on all sizes alike; the fastest pass counts per file.
  std::vector<Row> rows;
  std::vector<std::string> fastOutcomes, verdicts;
  for (int pass = 0; pass < repeat; pass++) {
    for (size_t f = 0; f < files.size(); f++) {
      const std::string& file = files[f];
      std::string outcome;
      if (pass == 0) {
        rows.push_back({file.substr(file.rfind('/') + 1), 0, 0.0, -1.0});
        Row& row = rows.back();
        row.fast = Iteration(file.c_str(), EVAL_FAST, outcome, row.terminals, true);
        if (row.fast < 0) return 1;
        fastOutcomes.push_back(outcome);
        verdicts.push_back("plain not run");
        if (row.terminals <= plainMax) {
          std::string plainOutcome;
          row.plain = Iteration(file.c_str(), EVAL_PLAIN, plainOutcome, row.terminals, false);
          verdicts.back() = outcome == plainOutcome ? "identical" : "DIFFER";
          if (outcome != plainOutcome) status = 1;
        }
      } else {
        Row& row = rows[f];
        row.fast = MIN(row.fast, Iteration(file.c_str(), EVAL_FAST, outcome, row.terminals, false));
        if (outcome != fastOutcomes[f]) {
          verdicts[f] = "FAST RUNS DIFFER";
          status = 1;
        }
      }
      fprintf(stderr, "  pass %d of %d: %s done\n", pass + 1, repeat, rows[f].name.c_str());
    }
  }
  printf("One iteration (Page's heuristic, start sector of 20, flipping, hold 10), grid 2, fill 1;"
         " fast: the best of %d passes:\n", repeat);
  printf("%-28s %9s %10s %10s %8s  %s\n", "file", "terminals", "fast s", "plain s", "ratio", "results");
  for (size_t f = 0; f < rows.size(); f++) {
    const Row& row = rows[f];
    if (row.plain > 0)
      printf("%-28s %9d %10.3f %10.3f %7.1fx  %s\n", row.name.c_str(), row.terminals, row.fast,
             row.plain, row.plain / row.fast, verdicts[f].c_str());
    else
      printf("%-28s %9d %10.3f %10s %8s  %s\n", row.name.c_str(), row.terminals, row.fast, "-", "-",
             verdicts[f].c_str());
  }
  for (const char* shape : {"balanced", "random"})
    printf("fitted growth from 1,000 terminals, %-8s: fast n^%.2f, plain n^%.2f\n", shape,
           Exponent(rows, shape, false), Exponent(rows, shape, true));
  g_string_free(outLog, TRUE);
  return status;
}
