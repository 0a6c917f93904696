// The "_Window" menu, the entries' own keys and the accelerator listing the
// three windows share.
#include <gdk/gdkkeysyms.h>

#include <string>

#include "core/biogeo.h"
#include "gui/widgets/widgets.h"

namespace {

// Joins three jobs on GTK windows: a menu that brings up the other windows, typing keys that reach
// a focused text field before the accelerators, and a list of a window's visible accelerators. For
// the list, ListMenuAccels descends the widget tree to the menu bars, and the walk through items
// and submenus adds rows to one array handed down all the way. Menu items carry the address of a
// window variable, not its value, so the window is looked up at the click and may be created after
// the menu.
void OnWindowItem(GtkMenuItem*, gpointer slot) { PresentWindow(*static_cast<gpointer*>(slot)); }

// A window's own key handler runs before GtkWindow's, which tries the
// accelerators first; the entry gets the key here and keeps it if it binds it.
gboolean OnEntryKey(GtkWidget* window, GdkEventKey* event, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // FALSE lets GTK go on with its usual handling, accelerators first.
  if (!focus || !(GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus))) return FALSE;
  // TRUE, when the focused widget or a parent used the key, stops the signal, so no accelerator
  // fires; an unused key still reaches the accelerators.
  return gtk_window_propagate_key_event(GTK_WINDOW(window), event);
}

// Drops mnemonic underscores: "Main _window" becomes "Main window", and in "a__b" the first
// underscore is kept and the second dropped, giving "a_b".
std::string Plain(const gchar* label) {
  std::string out;
  for (const gchar* c = label; *c; c++) {
    if (*c == '_' && c[1] != '_') continue;
    out += *c;
  }
  return out;
}

struct FindData {
  GClosure* closure;
  GtkAccelKey key;
  gboolean found;
};

// Called by GTK for the group's entries until it returns TRUE. The key is copied because the entry
// belongs to the group.
gboolean MatchClosure(GtkAccelKey* key, GClosure* closure, gpointer data) {
  auto* find = static_cast<FindData*>(data);
  if (closure != find->closure) return FALSE;
  find->key = *key;
  find->found = TRUE;
  return TRUE;
}

void AddItemAccels(GtkWidget* item, const std::string& path, GArray* out) {
  GList* closures = gtk_widget_list_accel_closures(item);
  for (GList* link = closures; link; link = link->next) {
    GClosure* closure = static_cast<GClosure*>(link->data);
    GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
    // A closure no longer connected to a group has no key to list.
    if (!group) continue;
    FindData find = {closure, {}, FALSE};
    gtk_accel_group_find(group, MatchClosure, &find);
    if (!find.found || !(find.key.accel_flags & GTK_ACCEL_VISIBLE)) continue;
    // The row owns a heap copy of the path, since GArray copies plain bytes and runs no
    // destructors.
    MenuAccel accel = {g_strdup(path.c_str()), find.key.accel_key, find.key.accel_mods};
    g_array_append_val(out, accel);
  }
  g_list_free(closures);
}

void WalkMenu(GtkWidget* shell, const std::string& prefix, GArray* out) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* link = children; link; link = link->next) {
    GtkWidget* item = GTK_WIDGET(link->data);
    if (!GTK_IS_MENU_ITEM(item) || GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    std::string name = label && GTK_IS_LABEL(label) ? Plain(gtk_label_get_label(GTK_LABEL(label))) : "";
    std::string path = prefix.empty() ? name : prefix + " > " + name;
    AddItemAccels(item, path, out);
    // A submenu is not among the item's container children, so it is fetched separately; "Open"
    // under "File" is listed as "File > Open".
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    if (sub) WalkMenu(sub, path, out);
  }
  g_list_free(children);
}

void WalkForBars(GtkWidget* widget, GArray* out) {
  if (GTK_IS_MENU_BAR(widget)) {
    WalkMenu(widget, "", out);
    // The bar's items are WalkMenu's work; going on here would visit them again.
    return;
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* link = children; link; link = link->next) WalkForBars(GTK_WIDGET(link->data), out);
  g_list_free(children);
}

}  // namespace

void PresentWindow(gpointer window) {
  if (!window) return;
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_deiconify(GTK_WINDOW(window));
  gtk_window_present(GTK_WINDOW(window));
}

GtkWidget* AddWindowMenu(GtkWidget* bar, GtkAccelGroup* accel, gpointer* self) {
  struct Entry {
    const gchar* label;
    guint key;
    gpointer* window;
  };
  const Entry entries[] = {{"Main _window", GDK_KEY_1, &mainWindow},
                           {"_Map", GDK_KEY_2, &mapWindow},
                           {"_Tree view", GDK_KEY_3, &treeViewWindow}};
  GtkWidget* menu = gtk_menu_new();
  // Variables are compared by address, so a window is left out of its own menu even while all
  // three are null. The others keep their digits: the map window offers Ctrl+1 and Ctrl+3.
  for (const Entry& e : entries)
    if (e.window != self)
      CreateMenuItem(menu, e.label, accel, e.key, GDK_CONTROL_MASK, G_CALLBACK(OnWindowItem),
                     e.window);
  return AddMenuToBar(menu, "_Window", bar);
}

void KeepEntryKeys(GtkWidget* window) {
  g_signal_connect(window, "key_press_event", G_CALLBACK(OnEntryKey), nullptr);
}

void SetTip(GtkWidget* widget, const gchar* tip) { gtk_widget_set_tooltip_text(widget, tip); }

GArray* ListMenuAccels(GtkWidget* window) {
  // Not zero-terminated: readers must go by len, which is 0 when the window has no menu bar.
  GArray* out = g_array_new(FALSE, FALSE, sizeof(MenuAccel));
  WalkForBars(window, out);
  return out;
}

void FreeMenuAccels(GArray* accels) {
  // The array has no clear function, so the paths must go before it does.
  for (guint i = 0; i < accels->len; i++) g_free(g_array_index(accels, MenuAccel, i).path);
  g_array_free(accels, TRUE);
}
