// The three top-level windows as start-up leaves them, and what closing each does.
#include <gtest/gtest.h>

#include <string>

#include "core/biogeo.h"
#include "gui/gui_support.h"

namespace {

struct WindowCase {
  gpointer* window;
  const char* title;
  int x, y, width, height;
};

const WindowCase kWindows[] = {
    {&treeViewWindow, "NEF: Tree view window", 250, 0, 400, 600},
    {&mapWindow, "NEF: MapWindow", 100, 200, 800, 500},
    {&mainWindow, "NEF: Main Window", 30, 0, 200, 500},
};

TEST(Windows, StartWithTheirTitlesPlacesAndSizesOnScreen) {
  for (const WindowCase& c : kWindows) {
    SCOPED_TRACE(c.title);
    ASSERT_NE(*c.window, nullptr);
    GtkWidget* widget = GTK_WIDGET(*c.window);
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(widget))), c.title);
    EXPECT_TRUE(GTK_WIDGET_MAPPED(widget));
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // What the X server held at start-up, not what the toolkit was told:
    // tests run before this one may have moved the window since.
    const WindowPlace start = StartPlace(widget);
    EXPECT_EQ(start.x, c.x);
    EXPECT_EQ(start.y, c.y);
    // A window whose contents need more room than its default size grows to fit.
    EXPECT_GE(start.width, c.width);
    EXPECT_GE(start.height, c.height);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(widget)), 0u);
  }
}

TEST(Windows, MainWindowSetsTheGridDefaultsAndClearsTheSelection) {
  EXPECT_EQ(actualGridSize, 2.0);
  EXPECT_EQ(actualFill, 1);
  EXPECT_EQ(gridMode, GRID_VON_NEUMANN);
  EXPECT_EQ(activeNode, nullptr);
  EXPECT_EQ(activeTree, nullptr);
}

TEST(Windows, ClosingTheTreeViewOrTheMapOnlyIconifiesIt) {
  for (gpointer* slot : {&treeViewWindow, &mapWindow}) {
    GtkWidget* window = GTK_WIDGET(*slot);
    SCOPED_TRACE(gtk_window_get_title(GTK_WINDOW(window)));
    gpointer alive = window;
    g_object_add_weak_pointer(G_OBJECT(window), &alive);
    CloseFromWindowManager(window);
    DrainEvents();
    ASSERT_EQ(alive, window) << "the window was destroyed";
    g_object_remove_weak_pointer(G_OBJECT(window), &alive);
    // Without a window manager nothing changes on screen; GTK keeps the request.
    EXPECT_TRUE(GTK_WINDOW(window)->iconify_initially);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(window));
    gtk_window_deiconify(GTK_WINDOW(window));
  }
}

TEST(Windows, ClosingTheMainWindowEndsTheEventLoop) {
  struct Outcome {
    gboolean kept = TRUE;
    bool quit = true;
    guint fallback = 0;
  } outcome;
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* outcome = static_cast<Outcome*>(data);
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        event->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(mainWindow)->window));
        // The handler's answer alone; the toolkit would destroy the window on FALSE.
        outcome->kept = gtk_widget_event(GTK_WIDGET(mainWindow), event);
        gdk_event_free(event);
        // Ends the loop when closing did not: a quit asked for above ends it
        // at the end of this dispatch, before this can run.
        outcome->fallback = g_idle_add(
            [](gpointer data) -> gboolean {
              auto* outcome = static_cast<Outcome*>(data);
              outcome->quit = false;
              outcome->fallback = 0;
              gtk_main_quit();
              return FALSE;
            },
            data);
        return FALSE;
      },
      &outcome);
  gtk_main();
  if (outcome.fallback) g_source_remove(outcome.fallback);
  EXPECT_TRUE(outcome.quit) << "closing did not quit the loop";
  EXPECT_FALSE(outcome.kept);
  EXPECT_TRUE(GTK_IS_WINDOW(mainWindow));
}

}  // namespace
