// The "_Window" and "_Help" menus, the keys of the three windows and the
// keys a focused text field keeps.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "core/biogeo.h"
#include "gui/dialogs.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/mainwin_state.h"
#include "gui/widgets/widgets.h"
#include "output/out.h"

namespace {

// The item with that mnemonic label under root's menus, or NULL.
GtkWidget* LabelledItem(GtkWidget* root, const char* label) {
  // The comparison uses the raw label, underscores included, so "_Map" matches but "Map" does not.
  // Separators are menu items with no child, hence the null check before the label is read.
  return FindWidget(root, [label](GtkWidget* w) {
    if (!GTK_IS_MENU_ITEM(w)) return false;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    return child && GTK_IS_LABEL(child) && std::string(gtk_label_get_label(GTK_LABEL(child))) == label;
  });
}

// The item with that label in a window's "_Window" menu, or NULL.
GtkWidget* ItemIn(gpointer window, const char* label) {
  GtkWidget* menu = LabelledItem(GTK_WIDGET(window), "_Window");
  if (!menu) return nullptr;
  // The search starts at the submenu of "_Window", so an item with the same label in another menu
  // of that window cannot be returned.
  return LabelledItem(gtk_menu_item_get_submenu(GTK_MENU_ITEM(menu)), label);
}

// A key press delivered to a top-level window as the X server would.
void PressKey(GtkWidget* window, guint keyval, guint state) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference on the event's window, so the event must be given one of its
  // own; without it the live window would lose a reference at each key press.
  event->key.window = GDK_WINDOW(g_object_ref(window->window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // GTK looks up accelerators and key bindings by hardware keycode and state, not by keyval alone,
  // so a keycode that yields this keyval is needed. The first one the keymap offers is used; if
  // there is none the field stays 0.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &count) && count > 0)
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  // The event goes to the top-level and not to the focused widget, because the window's own key
  // handling, which chooses between focus and menus, is what the tests exercise.
  gtk_widget_event(window, event);
  gdk_event_free(event);
  DrainEvents();
}

// Holds addresses of the window globals, not their values, so the static table can be built before
// the windows exist; the test dereferences them when it runs.
struct WindowItem {
  gpointer* from;
  const char* label;
  gpointer* shows;
};

// One row for each ordered pair of different windows: three windows times two others gives six.
const WindowItem kWindowItems[] = {
    {&mainWindow, "_Map", &mapWindow},          {&mainWindow, "_Tree view", &treeViewWindow},
    {&mapWindow, "Main _window", &mainWindow},  {&mapWindow, "_Tree view", &treeViewWindow},
    {&treeViewWindow, "Main _window", &mainWindow}, {&treeViewWindow, "_Map", &mapWindow},
};

TEST(WindowMenu, EveryWindowBringsBackTheOtherTwoAfterTheyWereClosed) {
  for (const WindowItem& c : kWindowItems) {
    SCOPED_TRACE(std::string(gtk_window_get_title(GTK_WINDOW(*c.from))) + " > " + c.label);
    GtkWidget* target = GTK_WIDGET(*c.shows);
    // The map and tree windows are closed as a window manager would close them, and the assertion
    // shows that this leaves them iconified instead of destroyed. The main window is iconified
    // directly, so all the targets reach the activation below in the same state.
    if (target != mainWindow) {
      CloseFromWindowManager(target);
      DrainEvents();
      ASSERT_TRUE(GTK_WINDOW(target)->iconify_initially) << "closing did not hide it";
    } else {
      gtk_window_iconify(GTK_WINDOW(target));
    }
    GtkWidget* item = ItemIn(*c.from, c.label);
    ASSERT_NE(item, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    DrainEvents();
    // An iconified window still counts as visible to GTK, so this flag is the check that shows the
    // item restored the window; the next two would not tell on their own.
    EXPECT_FALSE(GTK_WINDOW(target)->iconify_initially);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(target));
    EXPECT_TRUE(GTK_WIDGET_MAPPED(target));
  }
}

TEST(WindowMenu, NoWindowOffersItselfAndTheWindowMenuFollowsEdit) {
  EXPECT_EQ(ItemIn(mapWindow, "_Map"), nullptr);
  EXPECT_EQ(ItemIn(treeViewWindow, "_Tree view"), nullptr);
  EXPECT_EQ(ItemIn(mainWindow, "Main _window"), nullptr);
  // The parent of a top-level menu item is the menu bar, whose children come back in display
  // order. The list belongs to the caller, the widgets in it do not.
  GtkWidget* bar = gtk_widget_get_parent(FindMenuItem("_Edit"));
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  std::string order;
  for (GList* l = items; l; l = l->next)
    order += std::string(gtk_label_get_label(GTK_LABEL(gtk_bin_get_child(GTK_BIN(l->data))))) + " ";
  g_list_free(items);
  EXPECT_EQ(order, "_File _Grid _Search _Edit _Window _Help ");
}

TEST(Keys, NoTwoItemsOfOneWindowShareAnAccelerator) {
  for (gpointer window : {mainWindow, mapWindow, treeViewWindow}) {
    SCOPED_TRACE(gtk_window_get_title(GTK_WINDOW(window)));
    GArray* accels = ListMenuAccels(GTK_WIDGET(window));
    // Without a lower bound, an empty list would pass the duplicate check below with nothing
    // compared.
    EXPECT_GT(accels->len, 5u);
    std::set<std::pair<guint, guint>> seen;
    for (guint i = 0; i < accels->len; i++) {
      const MenuAccel& a = g_array_index(accels, MenuAccel, i);
      // Case is folded because Shift is already carried in the modifiers: "A" and "a" with equal
      // modifiers are the same key. The set is made anew for each window, so two windows may share
      // a key.
      guint key = gdk_keyval_to_lower(a.key);
      EXPECT_TRUE(seen.insert({key, a.mods}).second)
          << a.path << " repeats " << gtk_accelerator_name(a.key, a.mods);
    }
    FreeMenuAccels(accels);
  }
}

TEST(Keys, TheKeysListHasEveryAcceleratorOfTheThreeWindows) {
  GtkListStore* store = KeysList();
  guint expected = 0;
  for (gpointer window : {mainWindow, mapWindow, treeViewWindow}) {
    GArray* accels = ListMenuAccels(GTK_WIDGET(window));
    expected += accels->len;
    FreeMenuAccels(accels);
  }
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  EXPECT_EQ(static_cast<guint>(gtk_tree_model_iter_n_children(model, nullptr)), expected);
  std::set<std::string> rows;
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    gchar *window, *item, *key;
    // The model hands out copies of its strings, so each row's three must be freed.
    gtk_tree_model_get(model, &row, 0, &window, 1, &item, 2, &key, -1);
    rows.insert(std::string(window) + " | " + item + " | " + key);
    g_free(window);
    g_free(item);
    g_free(key);
  }
  g_object_unref(store);
  // Samples of the expected form: window, menu path without mnemonic underscores, readable key.
  // The set merges equal rows, so this shows only presence; a surplus row would show in the row
  // count above.
  for (const char* want : {"Main window | Search > Clean consensus | Shift+Ctrl+U",
                           "Main window | Window > Map | Ctrl+2",
                           "Map | Barriers > Common barriers (on consensus) | Shift+Ctrl+I",
                           "Tree view | Window > Main window | Ctrl+1"})
    EXPECT_EQ(rows.count(want), 1u) << want;
}

// The real handlers of an item are held off and its activations counted.
struct ActivationCounter {
  GtkWidget* item;
  gpointer handler;
  int count = 0;
  gulong id = 0;
  ActivationCounter(GtkWidget* i, gpointer h) : item(i), handler(h) {
    // Blocking matches both function and user data, so it holds off only handlers connected with
    // null data. The counter's own handler is connected afterwards with this object as data and
    // still runs.
    g_signal_handlers_block_by_func(item, handler, nullptr);
    // The signal keeps a raw pointer to this object, so a counter must stay where it was built,
    // neither copied nor moved, until its destructor disconnects it. The plus turns the lambda
    // into the plain function pointer that G_CALLBACK can cast.
    id = g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                            static_cast<ActivationCounter*>(self)->count++;
                          }),
                          this);
  }
  ~ActivationCounter() {
    g_signal_handler_disconnect(item, id);
    g_signal_handlers_unblock_by_func(item, handler, nullptr);
  }
};

TEST(Keys, AFocusedEntryKeepsItsKeysAndOtherwiseTheMenusGetThem) {
  GtkWidget* window = GTK_WIDGET(mainWindow);
  PresentWindow(window);
  DrainEvents();
  GtkWidget* entry = mainData.distCostEntry;
  ActivationCounter createGrid(mainData.createGridItem, reinterpret_cast<gpointer>(OnMenuCreateGrid));
  gtk_widget_grab_focus(entry);
  // Taking focus can select an entry's whole text, so the selection is cleared first; otherwise
  // the bounds checked below could hold without Ctrl+A having done anything.
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
  PressKey(window, GDK_KEY_a, GDK_CONTROL_MASK);
  gint start = -1, end = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, gtk_entry_get_text_length(GTK_ENTRY(entry)));
  EXPECT_EQ(createGrid.count, 0);

  // The same key with a button focused is the menu's again (the Grid menu,
  // off until data are open, is let on for it).
  gboolean gridMenuOn = GTK_WIDGET_SENSITIVE(mainData.gridMenu);
  // A menu accelerator fires only while its item and the menu above it are sensitive, and an
  // insensitive button cannot take focus, so both are switched on for this one key press.
  gtk_widget_set_sensitive(mainData.gridMenu, TRUE);
  gtk_widget_set_sensitive(mainData.searchButton, TRUE);
  gtk_widget_grab_focus(mainData.searchButton);
  PressKey(window, GDK_KEY_a, GDK_CONTROL_MASK);
  gtk_widget_set_sensitive(mainData.searchButton, FALSE);
  gtk_widget_set_sensitive(mainData.gridMenu, gridMenuOn);
  // The counter has lived through both presses: 0 after the one in the entry, 1 after the one on
  // the button.
  EXPECT_EQ(createGrid.count, 1);
  // The feed chooser's key stays with the entry too: Ctrl+X cuts.
  ActivationCounter feed(mainData.feedItem, reinterpret_cast<gpointer>(OnMenuFeed));
  gtk_widget_set_sensitive(mainData.feedItem, TRUE);
  gtk_entry_set_text(GTK_ENTRY(entry), "5");
  // Grabbing focus selects the "5", which gives Ctrl+X something to cut; the empty text checked
  // below depends on that selection.
  gtk_widget_grab_focus(entry);
  PressKey(window, GDK_KEY_x, GDK_CONTROL_MASK);
  gtk_widget_set_sensitive(mainData.feedItem, FALSE);
  EXPECT_EQ(feed.count, 0);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "");
  ShowParamTexts();
}

TEST(Keys, EnterInAOneFieldDialogPressesOk) {
  EntryDialogData* data = CounterEntryDialog(GTK_WIDGET(mainWindow), 7, "Fill", "Fill");
  // Static so that the captureless callbacks below can reach them, and therefore reset by hand,
  // since statics outlive a single run of the test.
  static int responses;
  static guint guard;
  responses = 0;
  guard = 0;
  g_signal_connect(data->dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer) { responses++; }),
                   nullptr);
  // Queued before gtk_dialog_run, whose own loop then runs it; code placed after that call would
  // wait until the dialog had been answered.
  g_idle_add(
      [](gpointer entry) -> gboolean {
        gtk_widget_grab_focus(GTK_WIDGET(entry));
        GtkWidget* dialog = gtk_widget_get_toplevel(GTK_WIDGET(entry));
        PressKey(dialog, GDK_KEY_Return, 0);
        // The button answers once its press is shown; unanswered, the run would never return.
        guard = g_timeout_add_seconds(
            20,
            [](gpointer d) -> gboolean {
              // Returning FALSE removes the timer, so its id is cleared here to keep the test from
              // removing it a second time. The cancel makes gtk_dialog_run return something other
              // than ACCEPT, turning a hang into a failed expectation.
              guard = 0;
              if (responses == 0) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
              return FALSE;
            },
            dialog);
        return FALSE;
      },
      data->entry);
  EXPECT_EQ(gtk_dialog_run(GTK_DIALOG(data->dialog)), GTK_RESPONSE_ACCEPT);
  // If Enter worked, the timer is still pending and holds the dialog pointer, so it must go before
  // the dialog is destroyed.
  if (guard) g_source_remove(guard);
  DestroyEntryDialog(data);
}

TEST(Log, ScrollsToTheNewestReportAndLetsItsTextBeSelected) {
  GtkWidget* notebook = gtk_widget_get_ancestor(mainData.logView, GTK_TYPE_NOTEBOOK);
  // The log's page is brought to the front so that the text view is laid out and its adjustment
  // has real sizes.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 2);
  DrainEvents();
  for (int i = 0; i < 200; i++) g_string_append_printf(outLog, "\nline %d", i);
  FlushLog();
  DrainEvents();
  GtkAdjustment* adjustment = gtk_text_view_get_vadjustment(GTK_TEXT_VIEW(mainData.logView));
  ASSERT_GT(adjustment->upper, adjustment->page_size) << "the log does not need scrolling";
  // The largest scroll value is the full height less one page: with a height of 3000 and a page of
  // 400, the bottom is at 2600.
  EXPECT_DOUBLE_EQ(adjustment->value, adjustment->upper - adjustment->page_size);
  // Ctrl+A in the log selects the text rather than creating a grid.
  ActivationCounter createGrid(mainData.createGridItem, reinterpret_cast<gpointer>(OnMenuCreateGrid));
  gboolean gridMenuOn = GTK_WIDGET_SENSITIVE(mainData.gridMenu);
  gtk_widget_set_sensitive(mainData.gridMenu, TRUE);
  gtk_widget_grab_focus(mainData.logView);
  PressKey(GTK_WIDGET(mainWindow), GDK_KEY_a, GDK_CONTROL_MASK);
  gtk_widget_set_sensitive(mainData.gridMenu, gridMenuOn);
  EXPECT_TRUE(gtk_text_buffer_get_has_selection(mainData.logBuffer));
  EXPECT_EQ(createGrid.count, 0);
  ShowBanner();
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 0);
}

}  // namespace

namespace {

// A widget without a tooltip gives an empty string, so callers can compare for "no tooltip"
// directly. The text GTK returns is a copy and is freed here.
std::string Tip(GtkWidget* widget) {
  gchar* tip = gtk_widget_get_tooltip_text(widget);
  std::string out = tip ? tip : "";
  g_free(tip);
  return out;
}

TEST(Tooltips, GreyedItemsSayWhyAndDialogFieldsSayWhatTheyAre) {
  // The reasons checked below apply only while no data are open, so the test stops here if an
  // earlier one left trees behind.
  ASSERT_EQ(trees, nullptr);
  EXPECT_EQ(Tip(mainData.openItem), "") << "on: nothing to explain";
  EXPECT_EQ(Tip(mainData.feedItem), "Records are fed to the terminals of open data: open data first");
  EXPECT_EQ(Tip(mainData.openResItem), "Results are read onto a grid: create the grid first");
  // Turned on, the reason goes.
  gtk_widget_set_sensitive(mainData.feedItem, TRUE);
  // No events are drained in between, so the tooltip must change within the sensitivity call
  // itself.
  EXPECT_EQ(Tip(mainData.feedItem), "");
  gtk_widget_set_sensitive(mainData.feedItem, FALSE);

  GridDialogData* grid = GridDialog(2.0, 1, TRUE);
  EXPECT_NE(Tip(grid->sizeEntry).find("degrees"), std::string::npos);
  EXPECT_NE(Tip(grid->fillEntry), "");
  DestroyGridDialog(grid);
  SearchDialogData* search = SearchDialog();
  for (GtkWidget* w : {search->holdEntry, search->acceptEntry, search->startSectorRadio, search->fullSectorRadio,
                       search->blindRadio, search->gibbsRadio, search->nixonRadio})
    EXPECT_NE(Tip(w), "");
  DestroySearchDialog(search);
}

}  // namespace

namespace {

TEST(HelpMenu, AboutNamesTheVersionAndKeysListsTheMenusKeys) {
  std::string name, version, comments;
  // The answer is arranged before the item is activated, and the text is copied into local strings
  // because the box is gone by the time they are compared.
  AnswerDialog(GTK_TYPE_ABOUT_DIALOG, [&](GtkWidget* box) {
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(box);
    name = gtk_about_dialog_get_program_name(about);
    version = gtk_about_dialog_get_version(about);
    comments = gtk_about_dialog_get_comments(about);
    EXPECT_NE(gtk_about_dialog_get_license(about), nullptr);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  });
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_About NEF")));
  EXPECT_EQ(name, "NEF");
  EXPECT_EQ(version, NEF_VERSION);
  EXPECT_EQ(comments, "NEF looks for vicariance in phylogenies.");

  // Starts at -1, which no row count can equal, so a box without a tree view, or one that never
  // opened, fails the comparison with the fresh list below.
  int rows = -1;
  std::string title;
  AnswerDialog(GTK_TYPE_DIALOG, [&](GtkWidget* box) {
    title = gtk_window_get_title(GTK_WINDOW(box));
    GtkWidget* view = FindWidget(box, [](GtkWidget* w) { return GTK_IS_TREE_VIEW(w); });
    if (view) rows = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
  });
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Keys")));
  EXPECT_EQ(title, "Keys");
  GtkListStore* store = KeysList();
  EXPECT_EQ(rows, gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr));
  g_object_unref(store);
}

}  // namespace
