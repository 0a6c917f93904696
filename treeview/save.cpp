// The tree view's "_File" save commands: the tree in five tree formats or as
// a PNG of the view, and SVG pictures. The writers are called through the
// export table (commands/treeview.h).
#include <gtk/gtk.h>

#include "commands/treeview.h"
#include "core/biogeo.h"
#include "gui/widgets/widgets.h"
#include "output/out.h"
#include "treeview/tviewwin.h"

namespace {

Tree* ShownTree() { return activeTree ? static_cast<Tree*>(activeTree->data) : nullptr; }

GtkWidget* SaveChooser() {
  GtkWidget* chooser = gtk_file_chooser_dialog_new("Save File", GTK_WINDOW(mainWindow), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_SAVE,
                                                   GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  return chooser;
}

// Runs the chooser in the folder of kind; on save, the index of the chosen filter among filters and
// the file name (caller frees with g_free). NULL when cancelled.
gchar* RunChooser(GtkWidget* chooser, ChooserKind kind, GtkFileFilter* const* filters, int count, int& chosen) {
  PrepareChooser(chooser, kind, "untitled");
  gchar* path = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    chosen = 0;
    for (int i = 0; i < count; i++)
      if (filters[i] == filter) chosen = i;
    path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
  }
  gtk_widget_destroy(chooser);
  return path;
}

const ExportFormat* Format(const char* name) { return FindExportFormat(name); }

}  // namespace

gboolean SaveTreeViewPicture(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  TreeViewData& t = tWinData;
  if (!t.pixmap) return FALSE;
  gchar* file = CheckExtention(g_strdup(path), "png");
  GdkPixbuf* picture = gdk_pixbuf_get_from_drawable(nullptr, t.pixmap, gdk_drawable_get_colormap(t.pixmap), 0, 0,
                                                    0, 0, t.width, t.height);
  GError* error = nullptr;
  gboolean saved = picture && gdk_pixbuf_save(picture, file, "png", &error, nullptr);
  if (picture) g_object_unref(picture);
  if (!saved) {
    errorMessage = g_strdup_printf("\nUnable to save %s\n%s\n", file, error ? error->message : "");
    OnError();
    g_clear_error(&error);
  }
  g_free(file);
  return saved;
}

void OnMenuSaveTree(GtkMenuItem*, gpointer) {
  Tree* tree = ShownTree();
  if (!tree) return;
  GtkWidget* chooser = SaveChooser();
  GtkFileFilter* filters[6];
  for (int i = 0; i < 5; i++) {
    const ExportFormat* format = Format(kTreeSaveFormats[i]);
    filters[i] = CreateFileFilter(format->filter, i < 2 ? "*.xml" : i == 2 ? "*.tnt" : "*.nex", chooser);
  }
  // Beyond the tree files: the view as it is drawn.
  filters[5] = CreateFileFilter("Picture of the tree view in PNG (*.png)", "*.png", chooser);
  int chosen = 0;
  gchar* path = RunChooser(chooser, CHOOSER_EXPORTS, filters, 6, chosen);
  if (!path) return;
  if (chosen == 5)
    SaveTreeViewPicture(path);
  else
    SaveShownTree(kTreeSaveFormats[chosen], path, tree, tWinData.treeWidth, tWinData.treeHeight);
  g_free(path);
}

void OnMenuSaveTreeGraphic(GtkMenuItem*, gpointer) {
  Tree* tree = ShownTree();
  if (!tree) return;
  const char* names[3];
  const int count = GetTreeGraphicFormats(tree, names);
  if (count == 0) return;
  GtkWidget* chooser = SaveChooser();
  GtkFileFilter* filters[3];
  for (int i = 0; i < count; i++) filters[i] = CreateFileFilter(Format(names[i])->filter, "*.svg", chooser);
  int chosen = 0;
  gchar* path = RunChooser(chooser, CHOOSER_PICTURES, filters, count, chosen);
  if (!path) return;
  SaveShownTree(names[chosen], path, tree, tWinData.treeWidth, tWinData.treeHeight);
  g_free(path);
}
