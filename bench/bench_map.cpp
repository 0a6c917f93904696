// What a redraw of the map costs with 1,000,000 records over the world base
// map: the whole world, zoomed in (the finer coasts), and panned, each with
// every record drawn, with a terminal's distribution on top, and without the
// world map.
//
//   bench_map [RECORDS]     default 1000000, spread over the globe (fixed seed)
// Each figure includes the X server's drawing into the backing pixmap
// (gdk_flush), not the copy to the screen.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "core/biogeo.h"
#include "input/parser.h"
#include "map/mapwin.h"

namespace {

void Drain() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Milliseconds per redraw, over runs redraws.
double MsPerRedraw(int runs) {
  gint64 start = g_get_monotonic_time();
  for (int i = 0; i < runs; i++) {
    DrawMap();
    gdk_flush();
  }
  return static_cast<double>(g_get_monotonic_time() - start) * 1e-3 / runs;
}

void Report(const char* what) {
  MapWindowData& w = mWinData;
  printf("  %-34s %7.1f ms  (%.1f px/degree)\n", what, MsPerRedraw(5), w.xScale);
}

}  // namespace

int main(int argc, char** argv) {
  printf("== Map redraw\n");
  if (!gtk_init_check(&argc, &argv)) {
    printf("no display: not measured (install xvfb for xvfb-run)\n");
    return 0;
  }
  int records = argc > 1 ? atoi(argv[1]) : 1000000;
  StartBioGeo();
  outLog = g_string_new(nullptr);
  StartMapWindow();
  Drain();
  Progress progress = {};
  progress.running = 1;
  if (!ReadFile(NEF_SOURCE_DIR "/examples/anolis.xml", &progress)) {
    fprintf(stderr, "bench_map: cannot read the example\n");
    return 1;
  }
  Tree* tree = static_cast<Tree*>(trees->data);
  GNode* terminal = tree->root;
  while (terminal->children) terminal = terminal->children;
  GRand* random = g_rand_new_with_seed(7);
  for (int i = 0; i < records; i++)
    AddGeoRef(g_rand_double_range(random, -179.9, 179.9), g_rand_double_range(random, -89.9, 89.9),
              terminal);
  g_rand_free(random);
  ChangeGeo();
  MapWindowData& w = mWinData;
  printf("%d records, canvas %d x %d\n", numGeoRefs, w.width, w.height);

  for (int pass = 0; pass < 3; pass++) {
    // The last pass shows what the world map itself costs.
    printf(pass == 0 ? "every record:\n" : pass == 1 ? "a terminal active:\n" : "every record, no world map:\n");
    activeNode = pass == 1 ? terminal : nullptr;
    gboolean baseMap = pass < 2;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.coastItem), baseMap);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.bordersItem), baseMap);
    OnMenuWholeWorld(nullptr, nullptr);
    Report("whole world");
    // Six wheel steps in over the Caribbean: less than a fifth of the world.
    for (int i = 0; i < 6; i++) ZoomMapAt(1.25, w.width * 0.27, w.height * 0.45);
    Report("zoomed in x3.8 (finer coasts)");
    w.xOffset -= 200;
    w.yOffset -= 100;
    PrepareVectorMap(0, w.xOffset, w.yOffset);
    Report("zoomed in and panned");
  }
  activeNode = nullptr;
  DestroyBioGeo();
  return 0;
}
