// The first-start layout, keeping windows on screen, and the places and map
// options kept between runs in the configuration folder.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "core/biogeo.h"
#include "gui/gui_support.h"
#include "gui/mainwin.h"
#include "gui/widgets/layout.h"
#include "map/mapwin.h"

namespace {

const FrameRoom kFrame = {4, 4, 28, 4};

// The rectangle the window takes with its frame.
WindowRect Outer(const WindowRect& r) {
  return {r.x, r.y, r.width + kFrame.left + kFrame.right, r.height + kFrame.top + kFrame.bottom};
}

bool Overlap(const WindowRect& a, const WindowRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(Layout, FirstStartPutsTheThreeWindowsSideBySideOnTheScreen) {
  struct Case {
    int width, height, mainWidth;
  } cases[] = {{1280, 1024, 320}, {1920, 1080, 320}, {1600, 1000, 320}, {1024, 768, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    WindowRect rects[3];
    FirstStartLayout(c.width, c.height, c.mainWidth, kFrame, rects[0], rects[1], rects[2]);
    EXPECT_GE(rects[0].width, c.mainWidth);
    // The map gets more room than the tree view, and both a useful amount.
    EXPECT_GT(rects[2].width, rects[1].width);
    EXPECT_GE(rects[1].width, 200);
    for (int i = 0; i < 3; i++) {
      WindowRect o = Outer(rects[i]);
      EXPECT_GE(o.x, 0);
      EXPECT_GE(o.y, 0);
      EXPECT_LE(o.x + o.width, c.width) << i;
      EXPECT_LE(o.y + o.height, c.height) << i;
      for (int j = i + 1; j < 3; j++) EXPECT_FALSE(Overlap(o, Outer(rects[j]))) << i << " and " << j;
    }
    // Together they fill the width, leaving no gap worth a window.
    EXPECT_GE(Outer(rects[2]).x + Outer(rects[2]).width, c.width - 3);
  }
}

TEST(Layout, ARememberedPlaceOffTheScreenIsBroughtBackOnIt) {
  struct Case {
    WindowRect in, out;
  } cases[] = {
      {{100, 50, 400, 300}, {100, 50, 400, 300}},      // fits: kept
      {{878, 700, 400, 300}, {878, 700, 400, 300}},    // only its frame's guess is off: kept
      {{1900, 50, 400, 300}, {872, 50, 400, 300}},     // off the right edge
      {{-600, -40, 400, 300}, {0, 0, 400, 300}},       // off the top left
      {{10, 900, 400, 300}, {10, 692, 400, 300}},      // off the bottom
      {{0, 0, 3000, 2000}, {0, 0, 1272, 992}},         // larger than the screen
  };
  for (const Case& c : cases) {
    WindowRect r = KeepOnScreen(c.in, 1280, 1024, kFrame);
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.width, c.out.width);
    EXPECT_EQ(r.height, c.out.height);
  }
}

std::string PlacesFile() {
  gchar* path = g_build_filename(g_get_user_config_dir(), "nef", "windows.ini", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

// The X server answers a resize with an event of its own: pumped until the
// window has the size (a guard ends the wait on a server that never answers).
void AwaitSize(GtkWidget* window, int width, int height) {
  gboolean late = FALSE;
  guint guard = g_timeout_add_seconds(20, [](gpointer flag) -> gboolean {
    *static_cast<gboolean*>(flag) = TRUE;
    return FALSE;
  }, &late);
  while (!late && (window->allocation.width != width || window->allocation.height != height))
    gtk_main_iteration();
  if (!late) g_source_remove(guard);
  DrainEvents();
}

TEST(Places, WindowsAndMapOptionsComeBackWhereTheyWereKeptOnTheScreen) {
  const std::string path = PlacesFile();
  // Under the tests' own configuration folder, never the user's.
  ASSERT_EQ(path.find(g_get_home_dir() + std::string("/.config")), std::string::npos);
  g_remove(path.c_str());
  GtkWidget* map = GTK_WIDGET(mapWindow);
  gtk_window_move(GTK_WINDOW(map), 140, 120);
  gtk_window_resize(GTK_WINDOW(map), 500, 400);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.legendItem), TRUE);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.delaunayItem), TRUE);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.bordersItem), FALSE);
  AwaitSize(map, 500, 400);
  SaveWindowPlaces();
  ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));

  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.legendItem), FALSE);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.voronoiItem), TRUE);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.bordersItem), TRUE);
  gtk_window_move(GTK_WINDOW(map), 10, 10);
  gtk_window_resize(GTK_WINDOW(map), 600, 450);
  AwaitSize(map, 600, 450);
  PlaceWindows();
  DrainEvents();
  int x, y, width, height;
  gtk_window_get_position(GTK_WINDOW(map), &x, &y);
  gtk_window_get_size(GTK_WINDOW(map), &width, &height);
  EXPECT_EQ(x, 140);
  EXPECT_EQ(y, 120);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 400);
  EXPECT_TRUE(IsTicked(mWinData.legendItem));
  EXPECT_TRUE(IsTicked(mWinData.delaunayItem));
  EXPECT_FALSE(IsTicked(mWinData.bordersItem)) << "the base map's items are kept too";
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.bordersItem), TRUE);

  // A place from a larger screen is brought onto this one.
  GKeyFile* keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(keys, path.c_str(), G_KEY_FILE_NONE, nullptr));
  gint far[] = {5000, 3000, 500, 400};
  g_key_file_set_integer_list(keys, "map", "geometry", far, 4);
  gchar* text = g_key_file_to_data(keys, nullptr, nullptr);
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text, -1, nullptr));
  g_free(text);
  g_key_file_free(keys);
  PlaceWindows();
  DrainEvents();
  gtk_window_get_position(GTK_WINDOW(map), &x, &y);
  GdkScreen* screen = gdk_screen_get_default();
  EXPECT_LE(x + 500, gdk_screen_get_width(screen));
  EXPECT_LE(y + 400, gdk_screen_get_height(screen));

  // Without the file, a first start lays the windows side by side.
  g_remove(path.c_str());
  PlaceWindows();
  DrainEvents();
  int mainX, mainY, mainWidth, mainHeight, treeX, treeY, mapX, mapY;
  gtk_window_get_position(GTK_WINDOW(mainWindow), &mainX, &mainY);
  gtk_window_get_size(GTK_WINDOW(mainWindow), &mainWidth, &mainHeight);
  gtk_window_get_position(GTK_WINDOW(treeViewWindow), &treeX, &treeY);
  gtk_window_get_position(GTK_WINDOW(mapWindow), &mapX, &mapY);
  EXPECT_EQ(mainX, 0);
  EXPECT_GT(treeX, mainX + mainWidth);
  EXPECT_GT(mapX, treeX);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.legendItem), FALSE);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.voronoiItem), TRUE);
}

}  // namespace
