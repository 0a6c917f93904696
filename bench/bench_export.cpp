// Every export of a large data set, timed once each against the read:
//
//   bench_export                 $NEF_BENCH_READ_FILE, $NEF_BENCH_CATERPILLAR_10000 (bench/run.sh)
//   bench_export FILE...         those files
// Grid: 1 degree, fill 1, von Neumann. Files go to a temporary folder.
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "analysis/search.h"
#include "core/biogeo.h"
#include "core/headless.h"
#include "grid/grid.h"
#include "input/parser.h"
#include "output/layout.h"
#include "output/out.h"

namespace {

// Seconds from the monotonic clock, which setting the system time does not move. Its zero point is
// arbitrary, so only the difference of two calls means anything.
double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Reads one data set, lays a grid over it, runs the writers in table order and tears the data down
// again, so that main can call this once per file. Returns 1 when the read fails, otherwise 0: a
// writer that fails shows only as FAILED on its own line.
int Figures(const char* path, const std::string& dir) {
  Progress progress = {};
  progress.running = 1;
  double start = Now();
  if (!ReadFile(path, &progress)) {
    fprintf(stderr, "bench_export: cannot read %s\n", path);
    for (guint i = 0; i < HeadlessErrors()->len; i++)
      fprintf(stderr, "%s\n", static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), i)));
    return 1;
  }
  double read = Now() - start;
  // Empties the log but keeps the string, which main owns and the next file uses again.
  g_string_truncate(outLog, 0);
  actualGridSize = 1.0;
  actualFill = 1;
  gridMode = GRID_VON_NEUMANN;
  CreateGrid();
  Tree* tree = static_cast<Tree*>(trees->data);
  // The height grows with the tree, 20 per terminal: 300 terminals give 6000.
  TreeLayout layout{2000, 20 * static_cast<Node*>(tree->root->data)->numTerms, 50, LAYOUT_START, 0, 0};
  // The size is kept on the tree because the SVG entry below cannot see the local layout and reads
  // it back from there.
  tree->viewWidth = layout.treeWidth;
  tree->viewHeight = layout.treeHeight;
  printf("%s: %d terminals, %d records, %d cells; read %.3f s\n", path, numSpp, numGeoRefs, numCells, read);
  // The lambdas capture nothing, so each converts to this plain function pointer; whatever a
  // writer needs must come from the path, the tree or globals.
  struct Writer {
    const char* name;
    const char* file;
    gboolean (*write)(const char* path, Tree* tree);
  } const writers[] = {
      {"KML data", "data.kml", [](const char* p, Tree*) { return WriteKMLFile(p); }},
      {"KML tree reconstruction", "tree.kml",
       [](const char* p, Tree* t) { return WriteKMLTree(p, t, 1, 1); }},
      {"KML richness", "rich.kml", [](const char* p, Tree*) { return WriteRichKMLFile(p); }},
      {"KML diversity", "pd.kml", [](const char* p, Tree*) { return WritePDKMLFile(p); }},
      {"phyloXML with records", "records.xml",
       [](const char* p, Tree*) { return WritePhyFileWithRecords(p); }},
      {"cladogram XML", "clado.xml", [](const char* p, Tree*) { return WriteCladoFile(p); }},
      {"Nexus, translate", "t.nex", [](const char* p, Tree* t) { return WriteNewickFile(p, t, 1); }},
      {"TNT", "t.tnt", [](const char* p, Tree* t) { return WriteNewickFile(p, t, 2); }},
      {"XYD", "r.xyd", [](const char* p, Tree*) { return WriteXYDFile(p); }},
      {"tab table", "r.txt", [](const char* p, Tree*) { return WriteTABTable(p); }},
      {"NDM matrix", "m.dat", [](const char* p, Tree*) { return WriteNDMMatrix(p); }},
      {"diversity table", "pd.txt", [](const char* p, Tree*) { return WritePhyloDiv(p); }},
      {"GeoJSON cells", "c.geojson", [](const char* p, Tree*) { return WriteCellsGeoJSON(p); }},
      {"layout + SVG with marks", "t.svg",
       [](const char* p, Tree* t) {
         // The layout is made inside the entry, so its time counts with the writing.
         TreeLayout l{t->viewWidth, t->viewHeight, 50, LAYOUT_START, 0, 0};
         PutTreeOnScreen(t, l);
         return WriteSVGFile(p, t, 1);
       }},
  };
  for (const Writer& w : writers) {
    std::string file = dir + "/" + w.file;
    start = Now();
    gboolean ok = w.write(file.c_str(), tree);
    double seconds = Now() - start;
    GStatBuf st;
    // Taken after the clock is read, so the size lookup is not timed; a missing file counts as
    // 0.0.
    double megabytes = g_stat(file.c_str(), &st) == 0 ? st.st_size / 1e6 : 0.0;
    // The ratio compares with this file's own read: 0.5 s after a 2 s read prints 0.25.
    printf("  %-26s %8.3f s  %8.1f MB  (%.2f of the read)%s\n", w.name, seconds, megabytes, seconds / read,
           ok ? "" : "  FAILED");
    // Each output goes at once, as g_rmdir in main removes only an empty folder.
    g_remove(file.c_str());
  }
  DestroyGrid();
  DestroyBioGeo();
  EndBitFields();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before Figures, which truncates it.
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  gchar* dir = g_dir_make_tmp("nef-bench-export-XXXXXX", nullptr);
  int status = 0;
  if (argc > 1) {
    // Or-ing the results lets the remaining files run after an unreadable one, while the exit
    // status stays 1.
    for (int i = 1; i < argc; i++) status |= Figures(argv[i], dir);
  } else {
    // An unset variable is reported and skipped without changing the exit status.
    for (const char* variable : {"NEF_BENCH_READ_FILE", "NEF_BENCH_CATERPILLAR_10000"}) {
      const char* path = g_getenv(variable);
      if (path)
        status |= Figures(path, dir);
      else
        printf("skipped: $%s not set\n", variable);
    }
  }
  g_rmdir(dir);
  g_free(dir);
  g_string_free(outLog, TRUE);
  return status;
}
