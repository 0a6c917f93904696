// The main window: its construction and the closing of the program. The
// window and menu constructors are in gui/widgets/.
#include "gui/mainwin.h"

#include "gui/widgets/widgets.h"
#include "core/biogeo.h"

// Closing the main window ends the program; the toolkit then destroys it.
static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  gtk_main_quit();
  return FALSE;
}

void StartMainWindow() {
  GtkWidget* mainBox = gtk_vbox_new(FALSE, 0);
  GtkWidget* window = CreateWindow("NEF: Main Window", 30, 0, 200, 500, OnDelete, mainBox);
  mainWindow = window;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  g_object_unref(accel);

  actualGridSize = 2.0;
  actualFill = 1;
  gridMode = GRID_VON_NEUMANN;

  gtk_widget_show(window);
  activeNode = nullptr;
  activeTree = nullptr;
}
