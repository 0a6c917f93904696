// The file choosers' shared behaviour: the folder per kind of file, Enter on
// a typed path, and a proposed name that follows the filter chosen.
#include <cstring>

#include "gui/widgets/widgets.h"

namespace {

// Opens each file chooser in the folder last used for its kind of file and stores the folder again
// when the user accepts. PrepareChooser sets this up by connecting OnResponse and, for save
// choosers, OnFilterChanged, which passes the shown name through Propose and NameForPattern. The
// strings here are owned by this table, NULL where no folder is known, and change only through
// SetLastChooserFolder. The filter's pattern and the last proposed name travel as data attached to
// the GTK objects.
gchar* lastFolders[CHOOSER_KINDS];

const gchar* PatternOf(GtkFileFilter* filter) {
  return filter ? static_cast<const gchar*>(g_object_get_data(G_OBJECT(filter), "nef-pattern")) : nullptr;
}

// The name shown in a save chooser's entry, or the last one proposed.
gchar* ShownName(GtkFileChooser* chooser) {
  gchar* path = gtk_file_chooser_get_filename(chooser);
  // A path that is a folder holds no file name, so the last proposal is used instead.
  if (path && !g_file_test(path, G_FILE_TEST_IS_DIR)) {
    gchar* name = g_path_get_basename(path);
    g_free(path);
    return name;
  }
  g_free(path);
  const auto* proposed = static_cast<const gchar*>(g_object_get_data(G_OBJECT(chooser), "nef-name"));
  return proposed ? g_strdup(proposed) : nullptr;
}

void Propose(GtkFileChooser* chooser, const gchar* name) {
  gchar* shown = NameForPattern(name, PatternOf(gtk_file_chooser_get_filter(chooser)));
  // Attaching a new name frees the one attached before.
  g_object_set_data_full(G_OBJECT(chooser), "nef-name", g_strdup(shown), g_free);
  gtk_file_chooser_set_current_name(chooser, shown);
  g_free(shown);
}

void OnFilterChanged(GObject* object, GParamSpec*, gpointer) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(object);
  gchar* name = ShownName(chooser);
  if (name) Propose(chooser, name);
  g_free(name);
}

void OnResponse(GtkDialog* dialog, gint response, gpointer kind) {
  if (response != GTK_RESPONSE_ACCEPT) return;
  gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  // An accepted file gives its parent folder, an accepted folder gives itself, and no path at all
  // gives the folder on display.
  gchar* folder = !path                                     ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))
                  : g_file_test(path, G_FILE_TEST_IS_DIR) ? g_strdup(path)
                                                          : g_path_get_dirname(path);
  SetLastChooserFolder(static_cast<ChooserKind>(GPOINTER_TO_INT(kind)), folder);
  g_free(folder);
  g_free(path);
}

}  // namespace

gchar* NameForPattern(const gchar* name, const gchar* pattern) {
  // Only a single "*.ext" pattern names one extension. In "*.csv;*.txt" the second star is found
  // and the name stays as it is.
  if (!pattern || strncmp(pattern, "*.", 2) != 0 || strchr(pattern + 2, '*')) return g_strdup(name);
  const gchar* extension = pattern + 1;  // ".kml"
  const gchar* dot = strrchr(name, '.');
  // Only the last extension is replaced: with "*.kml", "a.b.txt" becomes "a.b.kml". A dot at the
  // very start belongs to the stem, so ".x" becomes ".x.kml".
  const size_t stem = dot && dot != name ? static_cast<size_t>(dot - name) : strlen(name);
  return g_strdup_printf("%.*s%s", static_cast<int>(stem), name, extension);
}

const gchar* LastChooserFolder(ChooserKind kind) { return kind < CHOOSER_KINDS ? lastFolders[kind] : nullptr; }

void SetLastChooserFolder(ChooserKind kind, const gchar* folder) {
  if (kind >= CHOOSER_KINDS) return;
  g_free(lastFolders[kind]);
  // A folder that is gone clears the entry, and PrepareChooser then falls back to the working
  // folder.
  lastFolders[kind] = folder && g_file_test(folder, G_FILE_TEST_IS_DIR) ? g_strdup(folder) : nullptr;
}

void PrepareChooser(GtkWidget* widget, ChooserKind kind, const gchar* proposedName) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
  // Never the "Recently Used" page: a path typed there is ignored.
  if (const gchar* last = LastChooserFolder(kind)) {
    gtk_file_chooser_set_current_folder(chooser, last);
  } else {
    gchar* here = g_get_current_dir();
    gtk_file_chooser_set_current_folder(chooser, here);
    g_free(here);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
  g_signal_connect(widget, "response", G_CALLBACK(OnResponse), GINT_TO_POINTER(kind));
  if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
    if (proposedName) Propose(chooser, proposedName);
    g_signal_connect(widget, "notify::filter", G_CALLBACK(OnFilterChanged), nullptr);
  }
}
