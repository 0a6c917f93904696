// What a repaint of the tree view costs on trees of 10,000 terminals, with the
// OR reconstruction's marks: a scroll (no new layout) at the tree's own size
// and fitted to the window, where every node is inside, against a relayout.
//
//   bench_treeview                 $NEF_BENCH_BALANCED_10000, $NEF_BENCH_CATERPILLAR_10000 (bench/run.sh)
//   bench_treeview FILE...         those files
// Grid: 1 degree, fill 1, von Neumann. Each figure includes the X server's
// drawing into the backing pixmap (gdk_flush), not the copy to the screen.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/search.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/parser.h"
#include "treeview/tviewwin.h"

namespace {

// Milliseconds per call of f, over runs calls.
template <typename F>
double MsPerCall(int runs, F f) {
  const gint64 start = g_get_monotonic_time();
  for (int i = 0; i < runs; i++) f();
  gdk_flush();
  return static_cast<double>(g_get_monotonic_time() - start) * 1e-3 / runs;
}

void Drain() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Repaints while scrolling down the tree by a window height at a time.
double ScrollRepaint(int runs) {
  TreeViewData& t = tWinData;
  return MsPerCall(runs, [&t] {
    t.scrollY += t.height;
    if (t.scrollY > t.maxNodeY - 5) t.scrollY = 0;
    DrawTree(0);
    gdk_flush();
  });
}

int Figures(const char* path) {
  Progress progress = {};
  progress.running = 1;
  if (!ReadFile(path, &progress)) {
    fprintf(stderr, "bench_treeview: cannot read %s\n", path);
    return 1;
  }
  g_string_truncate(outLog, 0);
  actualGridSize = 1.0;
  actualFill = 1;
  gridMode = GRID_VON_NEUMANN;
  CreateGrid();
  MakeOptimization(OPT_FULL);
  OpenNewTree();
  Drain();
  Tree* tree = static_cast<Tree*>(activeTree->data);
  const Node* root = static_cast<Node*>(tree->root->data);
  TreeViewData& t = tWinData;
  printf("%s: %d terminals, %u nodes, window %d x %d\n", path, root->numTerms, tree->nodes->len, t.width,
         t.height);

  // Fitted to the terminals, as a user reads a large tree: 20 pixels a terminal.
  t.treeWidth = 40 * root->height + 10;
  t.treeHeight = 20 * (root->numTerms - 1) + 10;
  const double layout = MsPerCall(10, [] { DrawTree(1); gdk_flush(); });
  const double scroll = ScrollRepaint(200);
  printf("  tree %d x %d: relayout %.2f ms, scroll repaint %.3f ms\n", t.treeWidth, t.treeHeight, layout, scroll);

  // Fitted to the window: every node is inside, the worst repaint.
  t.treeWidth = t.width;
  t.treeHeight = t.height;
  t.scrollX = t.scrollY = 0;
  const double fittedLayout = MsPerCall(10, [] { DrawTree(1); gdk_flush(); });
  const double fitted = MsPerCall(50, [] { DrawTree(0); gdk_flush(); });
  printf("  fitted to the window: relayout %.2f ms, repaint %.2f ms\n", fittedLayout, fitted);
  Drain();

  OnChangeTree(nullptr);
  DestroyGrid();
  DestroyBioGeo();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  printf("== Tree view repaint\n");
  if (!gtk_init_check(&argc, &argv)) {
    printf("no display: not measured (install xvfb for xvfb-run)\n");
    return 0;
  }
  StartBioGeo();
  outLog = g_string_new(nullptr);
  StartTreeViewWindow();
  Drain();
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  if (files.empty())
    for (const char* name : {"NEF_BENCH_BALANCED_10000", "NEF_BENCH_CATERPILLAR_10000"})
      if (const char* file = getenv(name)) files.push_back(file);
  if (files.empty()) {
    printf("no data: give files or run through bench/run.sh\n");
    return 0;
  }
  int status = 0;
  for (const std::string& file : files) status |= Figures(file.c_str());
  return status;
}
