// Feeding a large record table into loaded terminals: FeedFile's time for
// tab tables of many rows over many terminals, rows in name order (as GBIF
// downloads come, one species at a time) and shuffled.
//
//   bench_feed    no arguments; the data are made in a scratch folder
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "core/biogeo.h"
#include "core/headless.h"
#include "input/parser.h"

namespace {

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A caterpillar of terminals "Genus species_i", each with one synonym.
std::string DataText(int terminals) {
  GString* text = g_string_new("<Nef><Tree>");
  for (int i = 0; i < terminals - 1; i++) g_string_append(text, "<Node>");
  for (int i = 0; i < terminals; i++) {
    g_string_append_printf(text, "<Node><name>Genus species_%d</name><synonym>Genus alias_%d</synonym></Node>", i, i);
    if (i > 0) g_string_append(text, "</Node>");
  }
  g_string_append(text, "</Tree></Nef>\n");
  gchar* raw = g_string_free(text, FALSE);
  std::string result(raw);
  g_free(raw);
  return result;
}

// rows rows naming terminals in order or at random; a tenth by synonym, and
// one name in a hundred that matches nothing.
std::string TableText(int terminals, int rows, bool sorted) {
  GString* text = g_string_new("Scientific name\tLatitude\tLongitude\tCatalogue No\n");
  GRand* rand = g_rand_new_with_seed(7);
  for (int r = 0; r < rows; r++) {
    int t = sorted ? static_cast<int>(static_cast<gint64>(r) * terminals / rows) : g_rand_int_range(rand, 0, terminals);
    int kind = g_rand_int_range(rand, 0, 100);
    g_string_append_printf(text, "%s %s_%d\t%.6f\t%.6f\tC-%d\n", kind == 0 ? "Nomen" : "Genus",
                           kind < 10 ? "alias" : "species", t, g_rand_double_range(rand, -60, 60),
                           g_rand_double_range(rand, -170, 170), r);
  }
  g_rand_free(rand);
  gchar* raw = g_string_free(text, FALSE);
  std::string result(raw);
  g_free(raw);
  return result;
}

void Run(const char* folder, int terminals, int rows, bool sorted) {
  std::string data = std::string(folder) + "/data.xml";
  std::string table = std::string(folder) + "/table.txt";
  std::string dataText = DataText(terminals);
  std::string tableText = TableText(terminals, rows, sorted);
  g_file_set_contents(data.c_str(), dataText.data(), static_cast<gssize>(dataText.size()), nullptr);
  g_file_set_contents(table.c_str(), tableText.data(), static_cast<gssize>(tableText.size()), nullptr);
  Progress progress;
  progress.running = 1;
  if (!ReadFile(data.c_str(), &progress)) {
    fprintf(stderr, "bench_feed: the data did not read\n");
    return;
  }
  const double start = Now();
  const int ok = FeedFile(table.c_str(), &progress);
  const double seconds = Now() - start;
  printf("%6d terminals %7d rows %-8s %8.3f s  %7d records%s\n", terminals, rows, sorted ? "sorted" : "shuffled",
         seconds, numGeoRefs, ok ? "" : "  (failed)");
  fflush(stdout);
  DestroyBioGeo();
  HeadlessClearErrors();
}

}  // namespace

int main() {
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  g_random_set_seed(1);
  gchar* folder = g_dir_make_tmp("nef-bench-feed-XXXXXX", nullptr);
  // The side files of the names that match nothing go to the working folder.
  gchar* home = g_get_current_dir();
  if (!folder || g_chdir(folder) != 0) return 1;
  Run(folder, 1000, 10000, true);
  Run(folder, 1000, 10000, false);
  Run(folder, 10000, 100000, true);
  Run(folder, 10000, 100000, false);
  for (const char* name : {"data.xml", "table.txt", "unfeed.xml", "unmatch.xml"}) g_unlink(name);
  if (g_chdir(home) != 0) return 1;
  g_rmdir(folder);
  g_free(folder);
  g_free(home);
  return 0;
}
