// The window and menu constructors that the three windows and their dialogs share.
#include "gui/widgets/widgets.h"

// Builds the GTK windows, menus, file filters and labelled entries, attaching each part to the
// parent that then owns it. The three item constructors differ only in the widget they create and
// leave the rest to AppendItem. CreateFileFilter also leaves its pattern on the filter, from which
// the choosers take a proposed name's extension. The window itself is returned unshown, so a
// caller can finish it first.
GtkWidget* CreateWindow(const gchar* title, gint x, gint y, gint width, gint height,
                        DeleteHandler onDelete, GtkWidget* child) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_set_border_width(GTK_CONTAINER(window), 0);
  g_signal_connect(window, "delete_event", G_CALLBACK(onDelete), nullptr);
  if (child) {
    gtk_container_add(GTK_CONTAINER(window), child);
    gtk_widget_show(child);
  }
  return window;
}

GtkWidget* AddMenuToBar(GtkWidget* menu, const gchar* label, GtkWidget* bar) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
  gtk_widget_show(item);
  return item;
}

void CreateMenuSeparator(GtkWidget* menu) {
  GtkWidget* item = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
}

// Shared tail of the three item constructors.
static GtkWidget* AppendItem(GtkWidget* menu, GtkWidget* item, GtkAccelGroup* accel, guint key,
                             GdkModifierType mods, GCallback handler, gpointer data) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  if (handler) g_signal_connect(item, "activate", handler, data);
  // The key fires the same "activate" signal as a click, so both reach the one handler. Without a
  // group, key and mods are ignored.
  if (accel) gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  gtk_widget_show(item);
  return item;
}

GtkWidget* CreateMenuItem(GtkWidget* menu, const gchar* label, GtkAccelGroup* accel,
                          guint key, GdkModifierType mods, GCallback handler, gpointer data) {
  return AppendItem(menu, gtk_menu_item_new_with_mnemonic(label), accel, key, mods, handler,
                    data);
}

// GTK also sends "activate" when code changes the tick with gtk_check_menu_item_set_active, so the
// handler runs then too.
GtkWidget* CreateMenuItemCheck(GtkWidget* menu, const gchar* label, GtkAccelGroup* accel,
                               guint key, GdkModifierType mods, GCallback handler,
                               gpointer data) {
  return AppendItem(menu, gtk_check_menu_item_new_with_mnemonic(label), accel, key, mods,
                    handler, data);
}

// Joining changes the head of the group's list, so fetch the group again from the newest item
// before adding the next. Choosing an item also activates the one losing its mark, so a handler
// should test which is active.
GtkWidget* CreateMenuItemRadio(GtkWidget* menu, const gchar* label, GtkAccelGroup* accel,
                               guint key, GdkModifierType mods, GCallback handler,
                               gpointer data, GSList* group) {
  return AppendItem(menu, gtk_radio_menu_item_new_with_mnemonic(group, label), accel, key,
                    mods, handler, data);
}

GtkFileFilter* CreateFileFilter(const gchar* name, const gchar* pattern, GtkWidget* chooser) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name);
  // "*.csv;*.txt" gives two patterns. Spaces around the semicolon would become part of them.
  gchar** patterns = g_strsplit(pattern, ";", -1);
  for (gchar** p = patterns; *p; ++p) gtk_file_filter_add_pattern(filter, *p);
  g_strfreev(patterns);
  // Kept for the proposed name's extension (chooser.cpp).
  g_object_set_data_full(G_OBJECT(filter), "nef-pattern", g_strdup(pattern), g_free);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  return filter;
}

// Each call appends below what box already holds, so the order of calls is the order on screen.
GtkWidget* CreateEntry(const gchar* label, GtkWidget* box) {
  GtkWidget* text = gtk_label_new(label);
  gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
  gtk_widget_show(text);
  GtkWidget* entry = gtk_entry_new();
  gtk_box_pack_start(GTK_BOX(box), entry, TRUE, TRUE, 0);
  gtk_widget_show(entry);
  return entry;
}
