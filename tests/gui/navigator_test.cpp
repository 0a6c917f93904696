// The main window's tree navigator stays current however the tree is changed.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>

#include "core/biogeo.h"
#include "gui/gui_support.h"
#include "gui/mainwin_state.h"

namespace {

// Drives the real windows with synthetic events and menu activations, then reads the outcome from
// mainData's widgets. The first test loads three trees, sends keys to the tree view and compares
// the main window's entry and arrow buttons after each, ending with the data closed and both
// arrows insensitive. The second sends a button press while an InputBlock is alive and counts the
// handler calls. DrainEvents runs before the widgets are checked.
const std::string kThreeTrees = std::string(NEF_TEST_DATA) + "/gui/three-trees.xml";

void KeyToTreeView(guint keyval, guint state = 0) {
  GtkWidget* window = GTK_WIDGET(treeViewWindow);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference on the event's window, so the event needs one of its own;
  // without the ref the tree view's window would lose a reference it still relies on.
  event->key.window = GDK_WINDOW(g_object_ref(window->window));
  event->key.send_event = TRUE;
  event->key.keyval = keyval;
  event->key.state = state;
  gtk_widget_event(window, event);
  gdk_event_free(event);
  DrainEvents();
}

std::string Text(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

TEST(TreeNavigator, FollowsEveryKeyOfTheTreeViewAndItsButtonsStillWork) {
  AnswerChooser(kThreeTrees);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Open...")));
  DrainEvents();
  ASSERT_EQ(numTrees, 3);
  const MainData& m = mainData;
  struct Step {
    guint key, state;
    const char* tree;
    bool back, forward;
  } steps[] = {
      {GDK_KEY_space, 0, "second", true, true},
      {GDK_KEY_End, GDK_CONTROL_MASK, "third", true, false},
      {GDK_KEY_BackSpace, 0, "second", true, true},
      {GDK_KEY_Home, GDK_CONTROL_MASK, "first", false, true},
  };
  // The steps share one running state, so their order matters: BackSpace gives "second" only
  // because Ctrl+End had just reached "third".
  for (const Step& s : steps) {
    SCOPED_TRACE(gdk_keyval_name(s.key));
    KeyToTreeView(s.key, s.state);
    EXPECT_EQ(Text(m.treeEntry), s.tree);
    EXPECT_EQ(static_cast<bool>(GTK_WIDGET_SENSITIVE(m.prevTreeButton)), s.back);
    EXPECT_EQ(static_cast<bool>(GTK_WIDGET_SENSITIVE(m.nextTreeButton)), s.forward);
  }
  // After a key moved to the last tree, Back in the main window goes back.
  KeyToTreeView(GDK_KEY_End, GDK_CONTROL_MASK);
  gtk_button_clicked(GTK_BUTTON(m.prevTreeButton));
  DrainEvents();
  EXPECT_EQ(Text(m.treeEntry), "second");
  EXPECT_EQ(Text(m.treesEntry), "1 of 3");
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(m.nextTreeButton));
  AnswerQuestion(GTK_RESPONSE_YES);
  gtk_menu_item_activate(GTK_MENU_ITEM(FindMenuItem("_Close")));
  DrainEvents();
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(m.prevTreeButton));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(m.nextTreeButton));
}

}  // namespace

namespace {

// A click while a search holds the input is swallowed without a complaint
// from the toolkit (the tests turn criticals into failures).
TEST(InputBlockDuringSearch, AClickGoesNowhereAndNothingComplains) {
  GtkWidget* button = mainData.searchButton;
  int clicks = 0;
  gulong id = g_signal_connect(button, "button-press-event",
                               G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer n) -> gboolean {
                                 ++*static_cast<int*>(n);
                                 return FALSE;
                               }),
                               &clicks);
  {
    InputBlock block;
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.window = GDK_WINDOW(g_object_ref(button->window));
    event->button.send_event = TRUE;
    event->button.button = 1;
    event->button.x = button->allocation.x + 2;
    event->button.y = button->allocation.y + 2;
    // Goes through the toolkit's main dispatcher, which honours grabs; gtk_widget_event would hand
    // the press straight to the widget and bypass the block under test.
    gtk_main_do_event(event);
    gdk_event_free(event);
    DrainEvents();
  }
  g_signal_handler_disconnect(button, id);
  EXPECT_EQ(clicks, 0);
  // The block ended with its scope, so a grab found here would be one it left behind.
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

}  // namespace
