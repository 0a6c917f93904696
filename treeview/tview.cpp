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

// The tree drawing is not built yet: the view keeps the shared selection
// (activeTree, activeNode) and its title.
void OnChangeTree(GList* tree) {
  activeTree = tree;
  if (!treeViewWindow) return;
  const gchar* title = tree ? static_cast<Tree*>(tree->data)->name : nullptr;
  gtk_window_set_title(GTK_WINDOW(treeViewWindow), title ? title : "NEF: Tree view window");
  gtk_widget_queue_draw(GTK_WIDGET(treeViewWindow));
}

void OnUpdateTree() {
  if (treeViewWindow && activeTree) gtk_widget_queue_draw(GTK_WIDGET(treeViewWindow));
}

void OpenNewTree() {
  if (activeTree || !trees) return;
  OnChangeTree(trees);
  if (!activeNode) activeNode = static_cast<Tree*>(trees->data)->root;
}

void SetRecEdition(int) {}
