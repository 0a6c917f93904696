// The window, menu, entry and file filter constructors the three windows share.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>

#include "gui/gui_support.h"
#include "gui/widgets/widgets.h"

namespace {

// Builds a throwaway window with the shared constructors and checks the resulting GTK 2 widgets.
// Menu items get a counting handler whose data points at a counter of their own, so a count of one
// shows that the item ran its handler once with its own data. The items are then triggered through
// the window's accelerator group or directly, and their check and radio states are read back. A
// second test inspects the packing of an entry under its label and runs a file filter on sample
// names.
void CountActivate(GtkMenuItem*, gpointer data) { ++*static_cast<int*>(data); }

// Requires exactly one entry for the key and modifiers, so a missing or doubled accelerator both
// fail. The count is tested first because the entry pointer must not be read when the query finds
// nothing.
bool HasVisibleAccel(GtkAccelGroup* accel, guint key, GdkModifierType mods) {
  guint n = 0;
  GtkAccelGroupEntry* entries = gtk_accel_group_query(accel, key, mods, &n);
  return n == 1 && (entries[0].key.accel_flags & GTK_ACCEL_VISIBLE);
}

TEST(Constructors, MenuItemsRunTheirHandlerWithItsDataFromTheirAccelerator) {
  GtkWidget* box = gtk_vbox_new(FALSE, 0);
  GtkWidget* window = CreateWindow(
      "scratch", 0, 0, 100, 100, [](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; },
      box);
  GtkAccelGroup* accel = gtk_accel_group_new();
  // gtk_accel_groups_activate looks only at groups attached to the given window, so the key
  // presses below depend on this call.
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* top = AddMenuToBar(menu, "_Scratch", bar);

  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // One counter per item. The count of One, hits[2], is not checked; its radio state is.
  int hits[5] = {};
  GCallback count = G_CALLBACK(CountActivate);
  CreateMenuItem(menu, "_Plain", accel, GDK_KEY_o, ctrl, count, &hits[0]);
  GtkWidget* check = CreateMenuItemCheck(menu, "_Check", accel, GDK_KEY_h, ctrl, count, &hits[1]);
  CreateMenuSeparator(menu);
  GtkWidget* one = CreateMenuItemRadio(menu, "_One", accel, GDK_KEY_r, ctrl, count, &hits[2], nullptr);
  GtkWidget* two = CreateMenuItemRadio(menu, "_Two", accel, GDK_KEY_s, ctrlShift, count, &hits[3],
                                       gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(one)));
  // With no accelerator group and key 0 this item has no shortcut, so it is activated directly
  // further down.
  GtkWidget* bare = CreateMenuItem(menu, "_Bare", nullptr, 0, ctrl, count, &hits[4]);
  gtk_widget_show(window);
  DrainEvents();

  EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)), menu);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(top));
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  // Five items plus the separator. The separator was added third, hence index 2 below.
  ASSERT_EQ(g_list_length(items), 6u);
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(g_list_nth_data(items, 2)));
  for (GList* l = items; l; l = l->next) EXPECT_TRUE(GTK_WIDGET_VISIBLE(l->data));
  g_list_free(items);
  EXPECT_TRUE(GTK_IS_CHECK_MENU_ITEM(check));
  EXPECT_EQ(g_slist_length(gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(two))), 2u);
  EXPECT_TRUE(HasVisibleAccel(accel, GDK_KEY_o, ctrl));
  EXPECT_TRUE(HasVisibleAccel(accel, GDK_KEY_s, ctrlShift));
  EXPECT_FALSE(HasVisibleAccel(accel, GDK_KEY_s, ctrl));

  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_o, ctrl));
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_h, ctrl));
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_s, ctrlShift));
  gtk_menu_item_activate(GTK_MENU_ITEM(bare));
  EXPECT_EQ(hits[0], 1);
  EXPECT_EQ(hits[1], 1);
  EXPECT_EQ(hits[3], 1);
  EXPECT_EQ(hits[4], 1);
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(check)));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(two)));
  // The radio item that starts a group begins active, so activating Two must have switched One
  // off.
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(one)));
  gtk_widget_destroy(window);
  // The window held a reference of its own; this one comes from gtk_accel_group_new and belongs to
  // the test.
  g_object_unref(accel);
  DrainEvents();
}

TEST(Constructors, EntryGoesBelowItsLabelAndFilterJoinsTheChooser) {
  // The box has no parent to own it, so the test sinks the floating reference. Destroying the box
  // does not drop that reference, which is why an unref follows.
  GtkWidget* box = g_object_ref_sink(gtk_vbox_new(FALSE, 0));
  GtkWidget* entry = CreateEntry("Max time", box);
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  ASSERT_EQ(g_list_length(children), 2u);
  GtkWidget* label = GTK_WIDGET(children->data);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(label))), "Max time");
  EXPECT_EQ(children->next->data, entry);
  for (GList* l = children; l; l = l->next) {
    gboolean expand = FALSE, fill = FALSE;
    // Starts at 1 so that a padding of 0 can only come from the query.
    guint padding = 1;
    gtk_box_query_child_packing(GTK_BOX(box), GTK_WIDGET(l->data), &expand, &fill, &padding,
                                nullptr);
    EXPECT_TRUE(expand && fill && padding == 0u);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(l->data));
  }
  g_list_free(children);
  gtk_widget_destroy(box);
  g_object_unref(box);

  GtkWidget* chooser = g_object_ref_sink(gtk_file_chooser_widget_new(GTK_FILE_CHOOSER_ACTION_OPEN));
  GtkFileFilter* filter = CreateFileFilter("Native data", "*.xml", chooser);
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  EXPECT_EQ(g_slist_length(filters), 1u);
  EXPECT_EQ(filters ? filters->data : nullptr, filter);
  g_slist_free(filters);
  EXPECT_EQ(std::string(gtk_file_filter_get_name(filter)), "Native data");
  // The pattern has to cover the whole name: "a.xml.txt" goes on after the match, and "xml" has no
  // dot.
  for (auto [name, matches] : {std::pair{"a.xml", true}, {"a.xml.txt", false}, {"xml", false}}) {
    GtkFileFilterInfo info = {GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, name, nullptr};
    EXPECT_EQ(gtk_file_filter_filter(filter, &info), matches) << name;
  }
  gtk_widget_destroy(chooser);
  g_object_unref(chooser);
  DrainEvents();
}

}  // namespace
