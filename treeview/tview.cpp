// The tree view window: its construction and its close button, which only iconifies.
#include "treeview/tview.h"

#include "gui/widgets/widgets.h"
#include "core/biogeo.h"

// The tree view lives as long as the program: closing it only iconifies it.
static gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_window_iconify(GTK_WINDOW(window));
  return TRUE;
}

void StartTreeViewWindow() {
  GtkWidget* treeBox = gtk_vbox_new(FALSE, 0);
  GtkWidget* window =
      CreateWindow("NEF: Tree view window", 250, 0, 400, 600, OnDelete, treeBox);
  treeViewWindow = window;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  g_object_unref(accel);
  gtk_widget_show(window);
}
