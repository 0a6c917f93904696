// Reading Newick trees of 10^4 terminals: a random ultrametric tree with
// branch lengths and support labels (ages are derived), and a caterpillar,
// whose depth equals its size.
//
//   bench_newick [--benchmark_...]
#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/biogeo.h"
#include "input/parser.h"

namespace {

// An ultrametric tree of n terminals built by random joins, as IQ-TREE or
// BEAST would write it: labels, ":length" and an internal support value.
std::string RandomTree(int n) {
  // The fixed seed gives the same tree at every call, so timings of different runs can be
  // compared.
  GRand* rand = g_rand_new_with_seed(7);
  struct Part {
    std::string text;
    // Distance from the root of this part down to each of its terminals, 0 for a single terminal.
    double height;
  };
  std::vector<Part> parts;
  for (int i = 0; i < n; i++) parts.push_back({"Genus_species_" + std::to_string(i), 0.0});
  double height = 0.0;
  while (parts.size() > 1) {
    const guint a = g_rand_int_range(rand, 0, static_cast<gint32>(parts.size()));
    Part left = parts[a];
    parts.erase(parts.begin() + a);
    // The left part is already out of the vector, so the second draw cannot pick it again.
    const guint b = g_rand_int_range(rand, 0, static_cast<gint32>(parts.size()));
    Part right = parts[b];
    parts.erase(parts.begin() + b);
    // The height only grows, so both branches come out positive and all tips stay level: a pair
    // joined at 0.005 and joined again at 0.012 gets a branch of 0.007, and 0.005 + 0.007 = 0.012.
    height += g_rand_double_range(rand, 0.0001, 0.01);
    gchar l[G_ASCII_DTOSTR_BUF_SIZE], r[G_ASCII_DTOSTR_BUF_SIZE];
    // Writes a decimal point in any locale, where a comma would read as a Newick separator.
    g_ascii_formatd(l, sizeof l, "%.10f", height - left.height);
    g_ascii_formatd(r, sizeof r, "%.10f", height - right.height);
    parts.push_back({"(" + left.text + ":" + l + "," + right.text + ":" + r + ")" +
                         std::to_string(g_rand_int_range(rand, 50, 101)),
                     height});
  }
  g_rand_free(rand);
  return parts[0].text + ";\n";
}

// For n = 3 the text is (t1:1,(t2:1,t0:1):1):1; with n - 1 nested parentheses.
std::string Caterpillar(int n) {
  std::string text;
  for (int i = 1; i < n; i++) text += "(t" + std::to_string(i) + ":1,";
  text += "t0:1";
  for (int i = 1; i < n; i++) text += "):1";
  return text + ";\n";
}

// Returns the path of a new temporary file, which the caller must unlink. The descriptor is closed
// at once because the contents are written by name.
std::string WriteTemp(const std::string& text) {
  gchar* name = nullptr;
  int fd = g_file_open_tmp("nef-bench-XXXXXX.nwk", &name, nullptr);
  close(fd);
  g_file_set_contents(name, text.data(), static_cast<gssize>(text.size()), nullptr);
  std::string path = name;
  g_free(name);
  return path;
}

void ReadTree(benchmark::State& state, const std::string& text) {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  const std::string path = WriteTemp(text);
  Progress progress = {};
  for (auto _ : state) {
    progress.running = 1;
    if (!ReadFile(path.c_str(), &progress)) state.SkipWithError("not read");
    // Emptying the store stays outside the timing, and lets each iteration read into an empty one.
    state.PauseTiming();
    DestroyBioGeo();
    g_string_truncate(outLog, 0);
    state.ResumeTiming();
  }
  state.counters["terminals"] = static_cast<double>(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  g_unlink(path.c_str());
}

void BM_ReadRandomNewick(benchmark::State& state) { ReadTree(state, RandomTree(static_cast<int>(state.range(0)))); }
void BM_ReadCaterpillarNewick(benchmark::State& state) {
  ReadTree(state, Caterpillar(static_cast<int>(state.range(0))));
}

}  // namespace

BENCHMARK(BM_ReadRandomNewick)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCaterpillarNewick)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
