// The main window's Help menu: the About box and the list of every key of the
// three windows, read from their menus so it always matches them.
#include "core/biogeo.h"
#include "gui/mainwin_state.h"
#include "gui/widgets/widgets.h"

namespace {

// Fills and shows two modal dialogs. OnMenuKeys gets a list model from KeysList, puts it in a
// scrolling view with three columns and runs the dialog; KeysList collects the rows by walking the
// menu accelerators of each window that exists. The list is rebuilt at each opening, so nothing
// has to be kept up to date between calls. Both handlers wait in gtk_dialog_run and then destroy
// their dialog themselves, since the run does not.
const gchar kDescription[] = "NEF looks for vicariance in phylogenies.";
const gchar kLicence[] =
    "No licence has been chosen for NEF yet: ask its developers before you share it.";

// These are the store's column numbers. KEYS_COLUMNS, being last, is their count, 3, and must
// match the number of types given in KeysList.
enum { KEYS_WINDOW, KEYS_ITEM, KEYS_KEY, KEYS_COLUMNS };

void AddColumn(GtkWidget* view, const gchar* title, int column) {
  GtkTreeViewColumn* c = gtk_tree_view_column_new_with_attributes(
      title, gtk_cell_renderer_text_new(), "text", column, nullptr);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
}

}  // namespace

// The caller owns the returned store. A window whose pointer is null is skipped, so its keys are
// then absent from the list.
GtkListStore* KeysList() {
  GtkListStore* store = gtk_list_store_new(KEYS_COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  struct Window {
    const gchar* name;
    gpointer window;
  };
  const Window windows[] = {{"Main window", mainWindow}, {"Map", mapWindow}, {"Tree view", treeViewWindow}};
  for (const Window& w : windows) {
    if (!w.window) continue;
    GArray* accels = ListMenuAccels(GTK_WIDGET(w.window));
    for (guint i = 0; i < accels->len; i++) {
      const MenuAccel& a = g_array_index(accels, MenuAccel, i);
      gchar* key = gtk_accelerator_get_label(a.key, a.mods);
      GtkTreeIter row;
      gtk_list_store_append(store, &row);
      // The store copies the strings it is given, so the label and the accelerator array can be
      // freed afterwards.
      gtk_list_store_set(store, &row, KEYS_WINDOW, w.name, KEYS_ITEM, a.path, KEYS_KEY, key, -1);
      g_free(key);
    }
    FreeMenuAccels(accels);
  }
  return store;
}

void OnMenuAbout(GtkMenuItem*, gpointer) {
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* box = GTK_ABOUT_DIALOG(about);
  gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(mainWindow));
  gtk_about_dialog_set_program_name(box, "NEF");
  gtk_about_dialog_set_version(box, NEF_VERSION);
  gtk_about_dialog_set_comments(box, kDescription);
  gtk_about_dialog_set_license(box, kLicence);
  gtk_about_dialog_set_copyright(box, "The NEF developers");
  gtk_dialog_run(GTK_DIALOG(about));
  gtk_widget_destroy(about);
}

void OnMenuKeys(GtkMenuItem*, gpointer) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      "Keys", GTK_WINDOW(mainWindow),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT |
                                  GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  GtkListStore* store = KeysList();
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // The view holds its own reference, so after this one is dropped the store is freed with the
  // view.
  g_object_unref(store);
  AddColumn(view, "Window", KEYS_WINDOW);
  AddColumn(view, "Menu item", KEYS_ITEM);
  AddColumn(view, "Key", KEYS_KEY);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), scrolled, TRUE, TRUE, 0);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 520, 560);
  gtk_widget_show_all(scrolled);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}
