// The tree view's "_File" save commands: the tree in five tree formats or as
// a PNG of the view (with or without the selection's colours), and SVG and
// PDF pictures. The writers are called through the
// export table (commands/treeview.h).
#include <gtk/gtk.h>

#include "commands/treeview.h"
#include "core/biogeo.h"
#include "gui/widgets/widgets.h"
#include "output/out.h"
#include "gui/widgets/picture_size.h"
#include "treeview/figure.h"
#include "treeview/tviewwin.h"

namespace {

// activeTree is a list link, not the tree itself. Null when no tree is shown, and both save
// commands then return before opening a dialog.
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
// A check button among the chooser's widgets gives its state to *checked.
gchar* RunChooser(GtkWidget* chooser, ChooserKind kind, GtkFileFilter* const* filters, int count, int& chosen,
                  GtkWidget* check = nullptr, gboolean* checked = nullptr) {
  PrepareChooser(chooser, kind, "untitled");
  gchar* path = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (check && checked) *checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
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

// The PDF filter beside an SVG format's.
const char* PDFFilterName(const char* svgName) {
  if (g_strcmp0(svgName, "svg-reconstruction") == 0) return "Tree with reconstruction in a PDF file (*.pdf)";
  if (g_strcmp0(svgName, "svg-bremer") == 0) return "Tree with Bremer values in a PDF file (*.pdf)";
  return "Just tree in a PDF file (*.pdf)";
}

}  // namespace

gboolean SaveTreeViewPicture(const gchar* path, gboolean selectionColours) {
  g_return_val_if_fail(path != nullptr, FALSE);
  TreeViewData& t = tWinData;
  if (!t.pixmap) return FALSE;
  gchar* file = CheckExtention(g_strdup(path), "png");
  // A figure for a paper need not show which node was selected.
  if (!selectionColours) PaintTreeFor(nullptr);
  GdkPixbuf* picture = gdk_pixbuf_get_from_drawable(nullptr, t.pixmap, gdk_drawable_get_colormap(t.pixmap), 0, 0,
                                                    0, 0, t.width, t.height);
  if (!selectionColours) PaintTree();
  // Encoded in memory first, so the file is only replaced by the save step.
  GError* error = nullptr;
  gchar* bytes = nullptr;
  gsize length = 0;
  gboolean encoded = picture && gdk_pixbuf_save_to_buffer(picture, &bytes, &length, "png", &error, nullptr);
  if (picture) g_object_unref(picture);
  gboolean saved = FALSE;
  if (!encoded) {
    g_free(errorMessage);
    errorMessage = g_strdup_printf("\nUnable to save %s\n%s\n", file, error ? error->message : "");
    OnError();
    g_clear_error(&error);
  } else {
    saved = SaveBytes(file, bytes, length);
  }
  g_free(bytes);
  g_free(file);
  return saved;
}

gboolean SaveTreeViewPDF(const gchar* path, Tree* tree, int mode, double width, double height) {
  g_return_val_if_fail(path != nullptr && tree != nullptr, FALSE);
  TreeViewData& t = tWinData;
  gchar* file = CheckExtention(g_strdup(path), "pdf");
  // The picture is of the pixels now shown; the tree's stored size stays its own.
  const int storedWidth = tree->viewWidth, storedHeight = tree->viewHeight;
  tree->viewWidth = t.treeWidth;
  tree->viewHeight = t.treeHeight;
  gboolean saved = WriteTreePDF(file, tree, mode, width, height);
  tree->viewWidth = storedWidth;
  tree->viewHeight = storedHeight;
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
  GtkWidget* plain = gtk_check_button_new_with_mnemonic("Without selection colours");
  gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), plain);
  int chosen = 0;
  gboolean withoutColours = FALSE;
  gchar* path = RunChooser(chooser, CHOOSER_EXPORTS, filters, 6, chosen, plain, &withoutColours);
  if (!path) return;
  if (chosen == 5)
    SaveTreeViewPicture(path, !withoutColours);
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
  GtkFileFilter* filters[6];
  for (int i = 0; i < count; i++) filters[i] = CreateFileFilter(Format(names[i])->filter, "*.svg", chooser);
  // The same pictures as vector PDF, beside them.
  for (int i = 0; i < count; i++) filters[count + i] = CreateFileFilter(PDFFilterName(names[i]), "*.pdf", chooser);
  int chosen = 0;
  gchar* path = RunChooser(chooser, CHOOSER_PICTURES, filters, 2 * count, chosen);
  if (!path) return;
  TreeViewData& t = tWinData;
  if (chosen < count) {
    SaveShownTree(names[chosen], path, tree, t.treeWidth, t.treeHeight);
  } else {
    const char* name = names[chosen - count];
    int mode = g_strcmp0(name, "svg") == 0 ? 0 : g_strcmp0(name, "svg-reconstruction") == 0 ? 1 : 3;
    double width = 0, height = 0;
    if (AskPictureSize(FALSE, t.treeWidth + 100, t.treeHeight, nullptr, width, height, nullptr))
      SaveTreeViewPDF(path, tree, mode, width, height);
  }
  g_free(path);
}
