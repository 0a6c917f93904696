// Program entry: toolkit, random seed, empty store, the three windows, event loop.
#include <gtk/gtk.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "core/biogeo.h"
#include "gui/mainwin.h"
#include "map/map.h"
#include "treeview/tview.h"

namespace {

const char kHelp[] =
    "Usage: nef [FILE...]\n"
    "Starts NEF, the desktop program that looks for vicariance in phylogenies\n"
    "with georeferenced records. Each FILE is opened at start as the File\n"
    "menu's Open command opens it.\n"
    "\n"
    "  --help                       show this help and exit\n"
    "  --version                    print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so they need no display.
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0) {
      fputs(kHelp, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("nef %s\n", NEF_VERSION);
      return 0;
    }
  }
  // The toolkit takes its own options first (without opening the display);
  // any other option is a mistake, not a file to open.
  gtk_parse_args(&argc, &argv);
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '-' && argv[i][1] == '-') {
      fprintf(stderr, "nef: unknown option: %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  gtk_init(&argc, &argv);
  // The toolkit takes the user's locale; numbers are shown, logged, typed and
  // saved with a decimal point whatever it says, as the file formats need.
  setlocale(LC_NUMERIC, "C");
  // The microseconds part, so that two runs started in the same second differ.
  SeedRandom(static_cast<guint32>(g_get_real_time() % G_USEC_PER_SEC));
  mainWindow = nullptr;
  outLog = g_string_sized_new(1024);
  StartBioGeo();
  // The main window goes last: its constructor expects the other two to exist.
  StartTreeViewWindow();
  StartMapWindow();
  StartMainWindow();
  PlaceWindows();
  // What the toolkit left of the arguments are data files; one that cannot
  // be read has been reported and the others are still opened.
  for (int i = 1; i < argc; i++) OpenDataFile(argv[i]);
  gtk_main();
  return 0;
}
