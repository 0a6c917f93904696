// Program entry: toolkit, random seed, empty store, the three windows, event loop.
#include <gtk/gtk.h>

#include "core/biogeo.h"
#include "gui/mainwin.h"
#include "map/map.h"
#include "treeview/tview.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // The microseconds part, so that two runs started in the same second differ.
  SeedRandom(static_cast<guint32>(g_get_real_time() % G_USEC_PER_SEC));
  mainWindow = nullptr;
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  // The main window goes last: its constructor expects the other two to exist.
  StartTreeViewWindow();
  StartMapWindow();
  StartMainWindow();
  gtk_main();
  return 0;
}
