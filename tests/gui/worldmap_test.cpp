// The map as a new user meets it: the world's coasts and borders under the
// example's records, zoom by wheel, keys and menu, a map that fills the
// window, and clicks that find a record a few pixels off.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "commands/map.h"
#include "core/biogeo.h"
#include "gui/command_support.h"
#include "gui/gui_support.h"
#include "input/parser.h"
#include "map/mapwin.h"

namespace {

// The coast's grey-blue, antialiased or not: blue clearly above red.
bool Coastish(const Rgb& c) { return c.b - c.r > 30 && c.b < 230; }

class Shot : public PixmapShot {
 public:
  Shot() {
    DrainEvents();
    Take(mWinData.pixmap, mWinData.drawingArea, mWinData.width, mWinData.height);
  }
  // The pixel at a longitude and latitude with the window's projection.
  Rgb AtGeo(double lon, double lat) const {
    int x, y;
    ToScreen(lon, lat, x, y);
    return At(x, y);
  }
  static void ToScreen(double lon, double lat, int& x, int& y) {
    x = static_cast<int>(std::lround(mWinData.xOffset + (lon + 180.0) * mWinData.xScale));
    y = static_cast<int>(std::lround(mWinData.yOffset + (90.0 - lat) * mWinData.yScale));
  }
};

std::string LabelOf(GtkWidget* item) {
  return gtk_label_get_label(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))));
}

// The items of one of the map's menus, in order.
std::vector<GtkWidget*> MenuItems(const char* title) {
  std::vector<GtkWidget*> items;
  GtkWidget* bar = FindWidget(GTK_WIDGET(mapWindow), [](GtkWidget* w) { return GTK_IS_MENU_BAR(w) != 0; });
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* l = tops; l; l = l->next) {
    if (LabelOf(GTK_WIDGET(l->data)) != title) continue;
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data));
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next)
      if (!GTK_IS_SEPARATOR_MENU_ITEM(c->data)) items.push_back(GTK_WIDGET(c->data));
    g_list_free(children);
  }
  g_list_free(tops);
  return items;
}

GtkWidget* Item(const char* menu, const char* label) {
  for (GtkWidget* item : MenuItems(menu))
    if (LabelOf(item) == label) return item;
  ADD_FAILURE() << label;
  return nullptr;
}

void Activate(const char* menu, const char* label) {
  gtk_menu_item_activate(GTK_MENU_ITEM(Item(menu, label)));
  DrainEvents();
}

// A key as the window's accelerators take it.
void PressKey(guint key) {
  gtk_accel_groups_activate(G_OBJECT(mapWindow), key, static_cast<GdkModifierType>(0));
  DrainEvents();
}

// Waits, by the toolkit's own events, until the canvas has the given
// allocation; a configure that never comes fails after a generous bound.
bool WaitForCanvas(int width, int height) {
  gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (mWinData.width != width || mWinData.height != height) {
    if (g_get_monotonic_time() > until) return false;
    gdk_flush();
    g_main_context_iteration(nullptr, FALSE);
  }
  DrainEvents();
  return true;
}

// The size a "Picture size" dialog is answered with.
struct PictureAnswer {
  const char* width;
  const char* height;
  int unit;  // 0 pixels or points, 1 millimetres
  gboolean wholeMap;
  int ticks;
};

// Answers the next "Picture size" dialog from a timeout, once it shows.
void AnswerPictureSize(PictureAnswer answer) {
  g_timeout_add(20,
                [](gpointer data) -> gboolean {
                  auto* a = static_cast<PictureAnswer*>(data);
                  GtkWidget* dialog = FindWindowTitled("Picture size");
                  if (!dialog) {
                    if (++a->ticks < 500) return TRUE;
                    ADD_FAILURE() << "no picture size dialog";
                    delete a;
                    return FALSE;
                  }
                  gtk_entry_set_text(GTK_ENTRY(LabelledEntry(dialog, "Width")), a->width);
                  gtk_entry_set_text(GTK_ENTRY(LabelledEntry(dialog, "Height")), a->height);
                  GtkWidget* combo = FindWidget(
                      dialog, [](GtkWidget* w) { return GTK_IS_COMBO_BOX(w) != 0; });
                  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), a->unit);
                  GtkWidget* check = FindWidget(
                      dialog, [](GtkWidget* w) { return GTK_IS_CHECK_BUTTON(w) != 0; });
                  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), a->wholeMap);
                  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
                  delete a;
                  return FALSE;
                },
                new PictureAnswer(answer));
}

std::string Contents(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return "";
  std::string s(text, length);
  g_free(text);
  return s;
}

class WorldMap : public ::testing::Test {
 protected:
  void SetUp() override {
    Progress progress;
    ASSERT_EQ(ReadFile(NEF_SOURCE_DIR "/examples/anolis.xml", &progress), 1);
    ChangeGeo();
    // The map window lives for the whole run: each test starts as at first
    // start, on the whole world with the base map drawn.
    for (GtkWidget* item : {mWinData.coastItem, mWinData.bordersItem, mWinData.landFillItem})
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    Activate("_View", "_Whole world");
  }
  void TearDown() override {
    activeNode = nullptr;
    DestroyBioGeo();
    DrainEvents();
  }
  static GeoRef* Record(int i) { return static_cast<GeoRef*>(g_list_nth_data(geoRefs, i)); }
  static void ScreenOf(const GeoRef* geo, int& x, int& y) {
    x = geo->mapX + mWinData.xOffset;
    y = geo->mapY + mWinData.yOffset;
  }
};

TEST_F(WorldMap, FirstStartShowsTheAmericasCoastsUnderTheRecordsAcrossTheWindow) {
  MapWindowData& w = mWinData;
  // The check items close the "_Drawing" menu, ticked.
  std::vector<GtkWidget*> drawing = MenuItems("_Drawing");
  ASSERT_GE(drawing.size(), 3u);
  EXPECT_EQ(LabelOf(drawing[drawing.size() - 3]), "World _coastlines");
  EXPECT_EQ(LabelOf(drawing[drawing.size() - 2]), "Country _borders");
  for (GtkWidget* item : {w.coastItem, w.bordersItem, w.landFillItem}) EXPECT_TRUE(IsTicked(item));

  // The whole world fills the canvas across or down, as many pixels per degree both ways.
  EXPECT_TRUE(w.mapWidth == w.width || w.mapHeight == w.height)
      << w.mapWidth << "x" << w.mapHeight << " on " << w.width << "x" << w.height;
  EXPECT_NEAR(w.xScale, w.yScale, 0.01);
  EXPECT_GT(w.xScale, 2.0) << "larger than the 720-pixel start map in a wider window";

  Shot shot;
  shot.Save("worldmap-first-start.png");
  const Rgb land = shot.AtGeo(-55.0, -10.0);  // inside Brazil
  EXPECT_FALSE(land.White()) << "land is filled: " << land;
  EXPECT_TRUE(shot.AtGeo(-140.0, 0.0).White()) << "the open Pacific";
  EXPECT_TRUE(shot.AtGeo(-30.0, 30.0).White()) << "the open Atlantic";
  // Along the equator from the Pacific into South America a coast is crossed.
  int coast = 0;
  int x0, x1, y;
  Shot::ToScreen(-95.0, -5.0, x0, y);
  Shot::ToScreen(-70.0, -5.0, x1, y);
  for (int x = x0; x <= x1; x++) coast += Coastish(shot.At(x, y));
  EXPECT_GT(coast, 0) << "the coast of Peru";
  // The records are black on top of it.
  int blackRecords = 0;
  for (int i = 0; i < numGeoRefs; i++) {
    int rx, ry;
    ScreenOf(Record(i), rx, ry);
    blackRecords += shot.At(rx - 1, ry - 1) == Rgb{0, 0, 0};
  }
  EXPECT_EQ(blackRecords, numGeoRefs);

  // Turned off, the world map leaves the records on white.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.coastItem), FALSE);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.bordersItem), FALSE);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(w.landFillItem)) << "no fill without coasts";
  Shot plain;
  EXPECT_TRUE(plain.AtGeo(-55.0, -10.0).White());
  int stray = 0;
  for (int py = 0; py < w.height; py++)
    for (int px = 0; px < w.width; px++) stray += !plain.At(px, py).White();
  EXPECT_LE(stray, numGeoRefs * 8) << "only the records' outlines, no labels";
}

TEST_F(WorldMap, WheelZoomKeepsThePointUnderThePointerAndSetsTheLimits) {
  MapWindowData& w = mWinData;
  GeoRef* geo = Record(0);
  int x, y;
  ScreenOf(geo, x, y);
  double scale = w.xScale;
  SendPointerTo(w.drawingArea, GDK_SCROLL, x, y, 0, GDK_SCROLL_UP);
  EXPECT_NEAR(w.xScale, scale * 1.25, 1e-9);
  EXPECT_NEAR(w.yScale, w.xScale, 1e-9);
  int nx, ny;
  ScreenOf(geo, nx, ny);
  EXPECT_NEAR(nx, x, 1);
  EXPECT_NEAR(ny, y, 1);
  // The limits are what the canvas shows, as the limits dialog will show them.
  EXPECT_NEAR((w.maxAzm - w.minAzm) * w.xScale, w.width, 1.0);
  EXPECT_NEAR(w.xOffset + w.minAzm * w.xScale, 0.0, 1.0);
  double north, south, east, west;
  GetMapLimitsDegrees({w.minInc, w.maxInc, w.minAzm, w.maxAzm}, north, south, east, west);
  EXPECT_LT(east - west, 360.0 / 1.2);
  // The limits dialog opens on them (north, south, east, west).
  std::string shown;
  AnswerDialog(GTK_TYPE_DIALOG, [&shown](GtkWidget* dialog) {
    FindWidget(dialog, [&shown](GtkWidget* widget) {
      if (GTK_IS_ENTRY(widget)) shown += std::string(gtk_entry_get_text(GTK_ENTRY(widget))) + " ";
      return false;
    });
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  });
  Activate("_Map", "Map _limits...");
  gchar* expected = g_strdup_printf("%.4f %.4f %.4f %.4f ", north, south, east, west);
  EXPECT_EQ(shown, expected);
  g_free(expected);
  Shot zoomed;
  EXPECT_EQ(zoomed.At(nx - 1, ny - 1), (Rgb{0, 0, 0})) << "redrawn at the new scale";

  // "-" undoes it around the centre; zooming out stops at the whole world.
  PressKey(GDK_minus);
  EXPECT_NEAR(w.xScale, scale, 1e-9);
  for (int i = 0; i < 5; i++) SendPointerTo(w.drawingArea, GDK_SCROLL, 10, 10, 0, GDK_SCROLL_DOWN);
  EXPECT_NEAR(w.xScale, scale, 0.01);
  EXPECT_EQ(w.minAzm, 0.0);
  EXPECT_EQ(w.maxAzm, 360.0);
  EXPECT_EQ(w.maxInc, 180.0);

  // "+" and the menu's items zoom around the centre: the geographic centre stays.
  double azimuth, inclination;
  PressKey(GDK_plus);
  Activate("_View", "Zoom _in");
  EXPECT_NEAR(w.xScale, scale * 1.25 * 1.25, 1e-9);
  ScreenToGeo(w.width / 2.0, w.height / 2.0, FrameOf(w.width, w.height, w.xOffset, w.yOffset),
              azimuth, inclination);
  EXPECT_NEAR(azimuth, 180.0, 1.0);
  EXPECT_NEAR(inclination, 90.0, 1.0);
  Activate("_View", "_Whole world");
  EXPECT_NEAR(w.xScale, scale, 1e-9);
  EXPECT_EQ(w.minInc, 0.0);
}

TEST_F(WorldMap, ZoomToRecordsFitsTheRecordsOrTheActiveNodesOnes) {
  MapWindowData& w = mWinData;
  auto inView = [&](GNode* node) {
    int inside = 0, all = 0;
    for (GList* l = geoRefs; l; l = l->next) {
      GeoRef* geo = static_cast<GeoRef*>(l->data);
      if (node) {
        const Term* term = static_cast<Node*>(node->data)->term;
        if (!term || geo->termLink != term->link) continue;
      }
      all++;
      int x, y;
      ScreenOf(geo, x, y);
      inside += x >= 0 && x < w.width && y >= 0 && y < w.height;
    }
    return std::make_pair(inside, all);
  };
  double worldScale = w.xScale;
  Activate("_View", "Zoom to _records");
  auto seen = inView(nullptr);
  EXPECT_EQ(seen.first, seen.second);
  EXPECT_GT(w.xScale, 4 * worldScale) << "the example lies around the Caribbean";
  Shot shot;
  shot.Save("worldmap-zoom-to-records.png");
  // Redrawn at the new scale: each record's outline where it now lies, on land.
  int black = 0;
  for (int i = 0; i < numGeoRefs; i++) {
    int x, y;
    ScreenOf(Record(i), x, y);
    black += shot.At(x - 1, y - 1) == Rgb{0, 0, 0};
  }
  EXPECT_EQ(black, numGeoRefs);
  EXPECT_TRUE(shot.AtGeo(-80.0, 5.0).White()) << "the Pacific off Colombia";
  EXPECT_FALSE(shot.AtGeo(-70.0, 5.0).White()) << "Colombia's land";

  // With a terminal active, its records fill the view.
  Tree* tree = static_cast<Tree*>(trees->data);
  GNode* terminal = nullptr;
  for (GNode* leaf = g_node_first_child(tree->root); leaf; leaf = g_node_first_child(leaf))
    terminal = leaf;
  ASSERT_NE(terminal, nullptr);
  ASSERT_NE(static_cast<Node*>(terminal->data)->term, nullptr);
  activeNode = terminal;
  double allScale = w.xScale;
  Activate("_View", "Zoom to _records");
  seen = inView(terminal);
  EXPECT_GT(seen.second, 0);
  EXPECT_EQ(seen.first, seen.second);
  EXPECT_GE(w.xScale, allScale);
}

TEST_F(WorldMap, ResizingScalesTheMapToFillTheCanvas) {
  MapWindowData& w = mWinData;
  GtkWidget* window = GTK_WIDGET(mapWindow);
  int width = w.width, height = w.height;
  // Taller than wide: the world now fills the canvas across.
  gtk_window_resize(GTK_WINDOW(window), window->allocation.width + 200,
                    window->allocation.height + 300);
  ASSERT_TRUE(WaitForCanvas(width + 200, height + 300));
  EXPECT_EQ(w.mapWidth, w.width);
  EXPECT_NEAR(w.xScale, w.width / 360.0, 1e-9);
  EXPECT_NEAR(w.yScale, w.xScale, 0.01);
  Shot shot;
  shot.Save("worldmap-resized.png");
  GeoRef* geo = Record(0);
  int x, y;
  ScreenOf(geo, x, y);
  EXPECT_EQ(shot.At(x - 1, y - 1), (Rgb{0, 0, 0})) << "the records follow";
  EXPECT_FALSE(shot.AtGeo(-55.0, -10.0).White()) << "and the land";
}

TEST_F(WorldMap, AClickAFewPixelsOffARecordShowsAndRingsIt) {
  MapWindowData& w = mWinData;
  Activate("_View", "Zoom to _records");
  Tree* tree = static_cast<Tree*>(trees->data);
  activeNode = tree->root;
  GeoRef* geo = Record(0);
  int x, y;
  ScreenOf(geo, x, y);
  SendPointerTo(w.drawingArea, GDK_BUTTON_PRESS, x + 3, y - 2, 0, 1);
  DrainEvents();
  GtkWidget* browser = FindWindowTitled("Record browser");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(w.shownRecord, geo);
  Shot shot;
  int red = 0;
  for (int dy = -8; dy <= 8; dy++)
    for (int dx = -8; dx <= 8; dx++) red += shot.At(x + dx, y + dy) == Rgb{255, 0, 0};
  EXPECT_GT(red, 10) << "a red ring marks it";
  gtk_button_clicked(GTK_BUTTON(StockButton(browser, GTK_STOCK_CLOSE)));
  DrainEvents();
  // Far from every record a click opens nothing.
  SendPointerTo(w.drawingArea, GDK_BUTTON_PRESS, 2, 2, 0, 1);
  EXPECT_EQ(FindWindowTitled("Record browser"), nullptr);
}

TEST_F(WorldMap, SaveMapWritesPngSvgAndPdfAtTheTypedSize) {
  gchar* dir = g_dir_make_tmp("nef-figures-XXXXXX", nullptr);
  std::string png = std::string(dir) + "/world.png", svg = std::string(dir) + "/world.svg",
              pdf = std::string(dir) + "/world.pdf";
  AnswerChooser(png, "Map picture (*.png)");
  AnswerPictureSize({"4000", "2000", 0, TRUE, 0});
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("_Map", "_Save map...")));
  DrainEvents();
  int width = 0, height = 0;
  ASSERT_NE(gdk_pixbuf_get_file_info(png.c_str(), &width, &height), nullptr);
  EXPECT_EQ(width, 4000);
  EXPECT_EQ(height, 2000);
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  ASSERT_NE(picture, nullptr);
  // Brazil (55 W, 10 S) is land; the records keep their window places afterwards.
  const guchar* p = gdk_pixbuf_get_pixels(picture) + 1111 * gdk_pixbuf_get_rowstride(picture) +
                    1389 * gdk_pixbuf_get_n_channels(picture);
  EXPECT_FALSE(p[0] == 255 && p[1] == 255 && p[2] == 255);
  g_object_unref(picture);
  int x, y;
  ScreenOf(Record(0), x, y);
  EXPECT_EQ(Shot().At(x - 1, y - 1), (Rgb{0, 0, 0}));

  AnswerChooser(svg, "Map picture, vector (*.svg)");
  AnswerPictureSize({"600", "300", 0, FALSE, 0});
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("_Map", "_Save map...")));
  DrainEvents();
  std::string text = Contents(svg);
  EXPECT_NE(text.find("width=\"600pt\""), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("<path"), std::string::npos) << "coasts and records as paths";
  EXPECT_EQ(text.find("<image"), std::string::npos) << "nothing as pixels";

  AnswerChooser(pdf, "Map picture, vector (*.pdf)");
  AnswerPictureSize({"210", "100", 1, TRUE, 0});
  gtk_menu_item_activate(GTK_MENU_ITEM(Item("_Map", "_Save map...")));
  DrainEvents();
  text = Contents(pdf);
  EXPECT_EQ(text.substr(0, 5), "%PDF-");
  // 210 x 100 mm in whole points.
  EXPECT_NE(text.find("/MediaBox [ 0 0 595 283 ]"), std::string::npos);
  for (const std::string& f : {png, svg, pdf}) g_remove(f.c_str());
  g_rmdir(dir);
  g_free(dir);
}

TEST_F(WorldMap, PicturesHoldTheRasterTheUserLoaded) {
  gchar* dir = g_dir_make_tmp("nef-raster-XXXXXX", nullptr);
  std::string image = std::string(dir) + "/world.png", picture = std::string(dir) + "/map.png";
  GdkPixbuf* world = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 360, 180);
  gdk_pixbuf_fill(world, 0xc86432ff);
  ASSERT_TRUE(gdk_pixbuf_save(world, image.c_str(), "png", nullptr, nullptr));
  g_object_unref(world);
  ASSERT_TRUE(LoadRasterMap(image.c_str()));
  ASSERT_TRUE(SaveMapFigure(picture.c_str(), MAP_FIGURE_PNG, 720, 360, TRUE));
  GdkPixbuf* saved = gdk_pixbuf_new_from_file(picture.c_str(), nullptr);
  ASSERT_NE(saved, nullptr);
  // The open Pacific (140 W, 0) shows the raster's colour, twice its size.
  const guchar* p = gdk_pixbuf_get_pixels(saved) + 180 * gdk_pixbuf_get_rowstride(saved) +
                    80 * gdk_pixbuf_get_n_channels(saved);
  EXPECT_EQ((Rgb{p[0], p[1], p[2]}), (Rgb{200, 100, 50}));
  g_object_unref(saved);
  g_object_unref(mWinData.rasterMap);
  mWinData.rasterMap = nullptr;
  g_remove(image.c_str());
  g_remove(picture.c_str());
  g_rmdir(dir);
  g_free(dir);
}

}  // namespace
