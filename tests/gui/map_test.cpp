// The map window on a real X server: what its pixmap shows for records,
// distributions, cells and barriers, its pointer, and its "_Map" commands.
#include "analysis/search.h"
#include "commands/map.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "barriers/alloset.h"
#include "core/barrier.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "gui/command_support.h"
#include "gui/gui_support.h"
#include "input/mapdraw.h"
#include "input/parser.h"
#include "map/mapwin.h"
#include "support/file_limit.h"
#include "support/tree_builder.h"

namespace {

// Compared exactly with the pixels of the grid lines, so it has to match the colour the map draws
// them in.
constexpr Rgb kGrey{96, 96, 96};

// The map's backing pixmap as the window last painted it.
class Snapshot : public PixmapShot {
 public:
  // Handles pending events first, so that redraws asked for by the last change are in the pixmap
  // before it is read. The pixels stay as they were at this moment; after another change a new
  // Snapshot is needed.
  Snapshot() {
    DrainEvents();
    Take(mWinData.pixmap, mWinData.drawingArea, mWinData.width, mWinData.height);
  }
};

// Depth-first search that returns the first match or null. Labels are compared with their
// underscores, as gtk_label_get_label keeps them, so "_Grid" matches and "Grid" does not.
GtkWidget* FindInMenus(GtkWidget* widget, const char* label) {
  if (GTK_IS_MENU_ITEM(widget)) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && GTK_IS_LABEL(child) &&
        g_strcmp0(gtk_label_get_label(GTK_LABEL(child)), label) == 0)
      return widget;
    // A submenu is not among its item's container children, so it has to be entered explicitly.
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
      return FindInMenus(submenu, label);
    return nullptr;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next)
    found = FindInMenus(GTK_WIDGET(l->data), label);
  g_list_free(children);
  return found;
}

// The map window's menu item with that mnemonic label.
GtkWidget* MapItem(const char* label) {
  // A function that returns a value cannot use ASSERT, so a missing label is reported here and the
  // null goes on to the caller.
  GtkWidget* item = FindInMenus(GTK_WIDGET(mapWindow), label);
  EXPECT_NE(item, nullptr) << label;
  return item;
}

// Setting a check item to the state it already has emits nothing, so a call matters only when it
// changes the tick. Draining afterwards lets the redraw happen before the caller looks at the map.
void Tick(GtkWidget* item, gboolean on) {
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on);
  DrainEvents();
}

// Coordinates are pixels of the drawing area. A held button or modifier goes into state, while
// button is only for press events and stays 0 for motion.
void SendPointer(GdkEventType type, double x, double y, guint state, guint button = 0) {
  SendPointerTo(mWinData.drawingArea, type, x, y, state, button);
}

// The first entry inside a dialog.
GtkWidget* FindEntry(GtkWidget* dialog) {
  return FindWidget(dialog, [](GtkWidget* w) { return GTK_IS_ENTRY(w) != 0; });
}

std::string MouseLabel() { return gtk_label_get_text(GTK_LABEL(mWinData.mouseLabel)); }

// Screen pixel of a record with the window's scales and offsets.
void ScreenOf(const GeoRef* geo, int& x, int& y) {
  // mapX and mapY are positions on the unpanned map; panning changes only the window's offsets,
  // which are added here.
  x = geo->mapX + mWinData.xOffset;
  y = geo->mapY + mWinData.yOffset;
}

// The terminal must already have a record, since its first link is followed without a check.
GeoRef* FirstRecord(GNode* terminal) {
  return static_cast<GeoRef*>(NodeOf(terminal)->term->firstGeo->data);
}

// A scratch folder for the files a test writes; removed with its files.
class ScratchDir {
 public:
  ScratchDir() : path(g_dir_make_tmp("nef-map-XXXXXX", nullptr)) {}
  ~ScratchDir() {
    // The folder has to be empty before it can be removed, so its files go first. Only one level
    // is cleared, which is why the tests create no subfolders in it.
    if (GDir* dir = g_dir_open(path, 0, nullptr)) {
      while (const gchar* name = g_dir_read_name(dir)) g_remove(File(name).c_str());
      g_dir_close(dir);
    }
    g_rmdir(path);
    g_free(path);
  }
  // Only builds the path inside the folder. The tests also use it for names that must not exist
  // afterwards.
  std::string File(const char* name) const {
    gchar* full = g_build_filename(path, name, nullptr);
    std::string s = full;
    g_free(full);
    return s;
  }
  gchar* path;
};

// Answers the next error box; its text goes to *text.
void AnswerError(std::string* text) {
  // The text is written when the box appears, so the string has to outlive the command that brings
  // it up. It stays empty when no box comes.
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [text](GtkWidget* box) {
    *text = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(box)->label));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
  });
}

// Searches the map window's menus only. As with other commands that open dialogs, the answer has
// to be registered before the call.
void Activate(const char* label) {
  gtk_menu_item_activate(GTK_MENU_ITEM(MapItem(label)));
  DrainEvents();
}

// Every test starts from the window's start view over an empty store and
// leaves it so.
class MapWindow : public ::testing::Test {
 protected:
  // Resetting before the test as well as after it clears what tests outside this fixture left in
  // the shared window.
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    // The pointer leaves the map, as it does between a user's sessions.
    SendPointer(GDK_MOTION_NOTIFY, -1.0, -1.0, 0);
    DrainEvents();
  }
  static void Reset() {
    SettleWindows();
    // Cleared before the grid and the data are destroyed, because it points into a tree and the
    // map draws from it. The tests that destroy a grid themselves follow the same order.
    activeNode = nullptr;
    DestroyGrid();
    actualGridSize = 2.0;
    // DestroyGrid removes the data of the grid; this call then brings the menus and the view mode
    // in line with its absence.
    ActivateGrid(FALSE);
    DestroyBioGeo();
    EndBitFields();
    SetEdition(0);
    DestroyMapLines();
    ResetView();
    DrainEvents();
  }
  static void ResetView() {
    MapWindowData& w = mWinData;
    w.xOffset = w.yOffset = 0;
    w.dragX = w.dragY = 0;
    // Limits are kept as angles from the north pole and from longitude -180, not as latitude and
    // longitude. 0 to 180 and 0 to 360 are therefore the whole world.
    w.minInc = w.minAzm = 0.0;
    w.maxInc = 180.0;
    w.maxAzm = 360.0;
    w.recordRadius = 1;
    // The window data owns a reference to its raster, so a test may hand over an image it made and
    // leave the release to this line.
    if (w.rasterMap) g_object_unref(w.rasterMap);
    w.rasterMap = nullptr;
    // With the whole world shown, 720 by 360 pixels make two pixels per degree. The pixel
    // positions expected in most tests below rest on that scale.
    w.mapWidth = 720;
    w.mapHeight = 360;
    w.rasterX = w.rasterY = 0;
    for (GtkWidget* item : {w.removedItem, w.barrierItem, w.scaledItem, w.ancestorsItem,
                            w.commonItem, w.legendItem, w.scaleBarItem})
      Tick(item, FALSE);
    Tick(w.allRecordsItem, TRUE);
    Tick(w.voronoiItem, TRUE);
    // These tests read the map's own marks on white: without the world map under them.
    Tick(w.coastItem, FALSE);
    Tick(w.bordersItem, FALSE);
    // The record it points to goes away with the data.
    w.shownRecord = nullptr;
    // Comes last, so that positions and picture are worked out from all the values set above.
    ChangeGeo();
  }

  // (a,b): a at two places in the west, b in the east; a 2-degree grid.
  void BuildSisters() {
    // The callback gives each node age 0 while the tree is built. Records are added as longitude,
    // latitude, terminal, and all of them before the grid is created, since the grid is computed
    // from them.
    tree = BuildTree("(a,b)", [](GNode* t) { NodeOf(t)->age = 0; });
    a = NodeNamed(tree, "a");
    b = NodeNamed(tree, "b");
    AddGeoRef(-100.0, 40.0, a);
    AddGeoRef(-60.0, 40.0, a);
    AddGeoRef(50.0, -20.0, b);
    actualGridSize = 2.0;
    // The fill is 0 for this grid only and goes back to 1 straight after, so that other grids made
    // in the same process are not affected.
    actualFill = 0;
    CreateGrid();
    actualFill = 1;
    ActivateGrid(TRUE);
    Tick(mWinData.gridItem, FALSE);  // its lines would cross the markers
  }
  // The records of a in geoRefs order: the first and the one added after it.
  GeoRef* ARecord(int i) {
    // Any index other than 0 gives the second record. Terminal a has two from BuildSisters; b has
    // only one.
    GList* l = NodeOf(a)->term->firstGeo;
    return static_cast<GeoRef*>((i ? l->next : l)->data);
  }
  // These three point into data that Reset destroys; the fixture itself frees nothing. Each test
  // gets a new fixture object, so they start as null.
  Tree* tree = nullptr;
  GNode* a = nullptr;
  GNode* b = nullptr;
};

TEST_F(MapWindow, StartsWithItsMenusLabelsAndScales) {
  struct ItemState {
    const char* label;
    gboolean sensitive;
    int ticked;  // -1: not a check item
  } items[] = {
      {"_Open raster...", TRUE, -1},
      {"Open vecto_r...", TRUE, -1},
      {"Map _limits...", TRUE, -1},
      {"_Centre on...", TRUE, -1},
      {"_Save map...", TRUE, -1},
      {"View _records", TRUE, 1},
      {"View c_ells", FALSE, 0},
      {"Record radi_us...", TRUE, -1},
      {"Phylogenetically _scaled records", TRUE, 0},
      {"_All records", TRUE, 1},
      {"Re_moved records", FALSE, 0},
      {"Barrier", FALSE, 0},
      {"_Grid", TRUE, 0},
      {"_Legend", TRUE, 0},
      {"Scale _bar", TRUE, 0},
      {"_Voronoi lines", TRUE, 1},
      {"_Delaunay triangles", TRUE, 0},
      {"Mid tr_iangles", TRUE, 0},
      {"Barriers on a_ncestors", TRUE, 0},
      {"Common barr_iers (on consensus)", TRUE, 0},
  };
  for (const ItemState& s : items) {
    GtkWidget* item = MapItem(s.label);
    ASSERT_NE(item, nullptr);
    // gboolean is an int, and a true value need not be 1, so both sides are reduced to a truth
    // value before they are compared.
    EXPECT_EQ(GTK_WIDGET_SENSITIVE(item) != 0, s.sensitive != 0) << s.label;
    if (s.ticked >= 0) {
      EXPECT_EQ(IsTicked(item) != 0, s.ticked == 1) << s.label;
    }
  }
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mWinData.barriersMenu));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(mWinData.nodeLabel))), "no node selected");
  EXPECT_EQ(MouseLabel(), "mouse off map");
  // 720 pixels over 360 degrees and 360 pixels over 180 degrees both give 2.
  EXPECT_DOUBLE_EQ(mWinData.xScale, 2.0);
  EXPECT_DOUBLE_EQ(mWinData.yScale, 2.0);
  EXPECT_EQ(mWinData.worldHeight, 360);
  EXPECT_EQ(mWinData.recordRadius, 1);
}

TEST_F(MapWindow, AllRecordsAreBlackOutlinesAtTheirProjection) {
  tree = BuildTree("(a,b)", {});
  GeoRef* origin = AddGeoRef(0.0, 0.0, NodeNamed(tree, "a"));
  ChangeGeo();
  // Longitude 0 is 180 degrees east of the map's left edge and latitude 0 is 90 degrees below its
  // top, at two pixels per degree: (360, 180). With radius 1 the marker covers 359 to 361 by 179
  // to 181, so both corners tested are border and 362 lies outside.
  EXPECT_EQ(origin->mapX, 360);
  EXPECT_EQ(origin->mapY, 180);
  Snapshot shot;
  EXPECT_EQ(shot.At(359, 179), kBlack);
  EXPECT_EQ(shot.At(361, 181), kBlack);
  EXPECT_EQ(shot.At(360, 180), kWhite) << "outlined, not filled";
  EXPECT_EQ(shot.At(362, 180), kWhite);
  Tick(mWinData.allRecordsItem, FALSE);
  EXPECT_EQ(Snapshot().At(359, 179), kWhite);
}

TEST_F(MapWindow, SisterDistributionsInBlueRedAndOverlapGreen) {
  BuildSisters();
  Recons* root = NodeOf(tree->root)->rec;
  ASSERT_NE(root, nullptr);
  // Only a vicariant node shows its two sides in different colours, so the test stops here if the
  // grid did not make the root one.
  ASSERT_TRUE(root->flags & REC_VICARIANCE);
  // The right sister's distribution reaches a's second place: that record overlaps.
  PutBitOn(NodeOf(b)->rec->filled, ARecord(1)->cell);
  // Setting the node is not enough; ChangeGeo has to follow so that the map takes it up.
  activeNode = tree->root;
  ChangeGeo();
  Snapshot shot;
  int x, y;
  ScreenOf(ARecord(0), x, y);
  // The centre of a marker carries the colour and its edge is black. Blue is a record reached by
  // the left side only, red by the right side only, green by both.
  EXPECT_EQ(shot.At(x, y), kBlue);
  EXPECT_EQ(shot.At(x - 1, y - 1), kBlack);
  ScreenOf(ARecord(1), x, y);
  EXPECT_EQ(shot.At(x, y), kGreen);
  ScreenOf(FirstRecord(b), x, y);
  EXPECT_EQ(shot.At(x, y), kRed);
  EXPECT_EQ(shot.At(x + 1, y + 1), kBlack);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(mWinData.nodeLabel))),
            "Node: 0, Tree: " + std::string(tree->name));
}

TEST_F(MapWindow, RemovedRecordsShowAsWhiteSquaresWhenAsked) {
  BuildSisters();
  BitField* filled = NodeOf(a)->rec->filled;
  // Leaves a's distribution with the cell of its first record alone. The second record then lies
  // outside it, which is what makes it a removed record.
  ResetBitField(filled);
  PutBitOn(filled, ARecord(0)->cell);
  activeNode = a;
  ChangeGeo();
  int x, y;
  ScreenOf(ARecord(1), x, y);
  // With all records switched off, what remains in the picture comes from the active node.
  Tick(mWinData.allRecordsItem, FALSE);
  EXPECT_EQ(Snapshot().At(x - 1, y), kWhite) << "not drawn at all";
  Tick(mWinData.removedItem, TRUE);
  Snapshot shot;
  EXPECT_EQ(shot.At(x - 1, y), kBlack);
  EXPECT_EQ(shot.At(x, y), kWhite);
  int x0, y0;
  ScreenOf(ARecord(0), x0, y0);
  EXPECT_EQ(shot.At(x0, y0), kGreen) << "a non-vicariant node is green";
}

TEST_F(MapWindow, CellsViewFillsSquaresWithoutBordersAndLeavesWithTheGrid) {
  BuildSisters();
  activeNode = tree->root;
  ChangeGeo();
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.viewCellsItem), TRUE);
  DrainEvents();
  ASSERT_EQ(mWinData.viewMode, 1);
  PixelRect square;
  ASSERT_TRUE(CellSquare(ARecord(0)->cell, FrameOf(mWinData.width, mWinData.height, 0, 0), square));
  // Width and height are exclusive: the last blue column is x + width - 1 and the next pixel is
  // already white. Unlike the record markers, the squares have colour right up to the edge.
  Snapshot shot;
  EXPECT_EQ(shot.At(square.x, square.y), kBlue) << "no border";
  EXPECT_EQ(shot.At(square.x + square.width - 1, square.y + square.height - 1), kBlue);
  EXPECT_EQ(shot.At(square.x + square.width, square.y), kWhite);
  int x, y;
  ScreenOf(FirstRecord(b), x, y);
  EXPECT_EQ(shot.At(x, y), kRed);

  // Destroying the grid goes back to the records view.
  activeNode = nullptr;
  // The active node is cleared before the grid goes, and ActivateGrid runs after it, in the order
  // Reset uses. The checks show that ActivateGrid(FALSE) leaves the cells view by itself.
  DestroyGrid();
  ActivateGrid(FALSE);
  EXPECT_EQ(mWinData.viewMode, 0);
  EXPECT_TRUE(IsTicked(mWinData.viewRecordsItem));
  EXPECT_FALSE(IsTicked(mWinData.gridItem));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mWinData.viewCellsItem));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mWinData.barrierItem));
}

TEST_F(MapWindow, GridLinesInGrey) {
  tree = BuildTree("(a,b)", {});
  // No grid is created: the lines follow the size setting alone. At 10 degrees and two pixels per
  // degree they fall on every 20th pixel, so column 20 is grey and 21 is not. Coordinate 7 lies
  // between lines in the other direction.
  actualGridSize = 10.0;
  Tick(mWinData.gridItem, TRUE);
  Snapshot shot;
  EXPECT_EQ(shot.At(20, 7), kGrey);  // the line at azimuth 10
  EXPECT_EQ(shot.At(7, 20), kGrey);  // at inclination 10
  EXPECT_EQ(shot.At(21, 7), kWhite);
  EXPECT_EQ(shot.At(730, 7), kWhite) << "nothing east of the world";
  Tick(mWinData.gridItem, FALSE);
  actualGridSize = 2.0;
}

TEST_F(MapWindow, PointerLabelAndPanningWithinLimits) {
  // Pixels turn back into degrees as lat = 90 - y / 2 and lon = x / 2 - 180, so (0, 0) is the
  // north-west corner and (360, 180) the origin.
  SendPointer(GDK_MOTION_NOTIFY, 0, 0, 0);
  EXPECT_EQ(MouseLabel(), "lat: 90.0000\tlon: -180.0000");
  SendPointer(GDK_MOTION_NOTIFY, -1, 10, 0);
  EXPECT_EQ(MouseLabel(), "mouse off map");
  SendPointer(GDK_MOTION_NOTIFY, 360, 180, 0);
  EXPECT_EQ(MouseLabel(), "lat: 0.0000\tlon: 0.0000");

  // Dragging with button 1: the first motion anchors, the next ones move.
  SendPointer(GDK_MOTION_NOTIFY, 400, 200, GDK_BUTTON1_MASK);
  EXPECT_EQ(mWinData.xOffset, 0);
  // Offsets move by the distance from the anchor: 350 - 400 = -50 and 230 - 200 = 30.
  SendPointer(GDK_MOTION_NOTIFY, 350, 230, GDK_BUTTON1_MASK);
  EXPECT_EQ(mWinData.xOffset, -50);
  EXPECT_EQ(mWinData.yOffset, 30);
  SendPointer(GDK_MOTION_NOTIFY, -5000, -5000, GDK_BUTTON1_MASK);
  EXPECT_EQ(mWinData.xOffset, 10 - 720) << "ten pixels stay visible";
  EXPECT_EQ(mWinData.yOffset, 10 - 360);
  // A motion without the button ends the drag. The offsets are now -710 and -350, so pixel 5 is
  // map pixel 715 across and 355 down, which gives longitude 357.5 - 180 = 177.5 and latitude 90 -
  // 177.5 = -87.5.
  SendPointer(GDK_MOTION_NOTIFY, 5, 5, 0);
  EXPECT_EQ(mWinData.dragX, 0);
  EXPECT_EQ(MouseLabel(), "lat: -87.5000\tlon: 177.5000") << "the world's south-east corner";
}

TEST_F(MapWindow, ShiftRightClickAddsARecordToTheActiveTerminalWhenEditing) {
  tree = BuildTree("(a,b)", {});
  a = NodeNamed(tree, "a");
  activeNode = a;
  ChangeGeo();
  // The same click is sent with editing off and then on, so the only difference between no record
  // and one record is the switch.
  SendPointer(GDK_BUTTON_PRESS, 360, 180, GDK_SHIFT_MASK, 3);
  EXPECT_EQ(numGeoRefs, 0) << "editing is off";
  SetEdition(1);
  SendPointer(GDK_BUTTON_PRESS, 360, 180, GDK_SHIFT_MASK, 3);
  ASSERT_EQ(numGeoRefs, 1);
  GeoRef* geo = FirstRecord(a);
  EXPECT_DOUBLE_EQ(geo->lat, 0.0);
  EXPECT_DOUBLE_EQ(geo->lon, 0.0);
  EXPECT_EQ(geo->mapX, 360);
  EXPECT_EQ(Snapshot().At(359, 179), kBlack);
  // The map is 720 pixels wide, so x = 800 lies on the canvas but outside the world.
  SendPointer(GDK_BUTTON_PRESS, 800, 180, GDK_SHIFT_MASK, 3);
  EXPECT_EQ(numGeoRefs, 1) << "off the map";
  activeNode = tree->root;
  // This point is on the map and editing is on; the click is refused only because the root is no
  // terminal.
  SendPointer(GDK_BUTTON_PRESS, 100, 100, GDK_SHIFT_MASK, 3);
  EXPECT_EQ(numGeoRefs, 1) << "not a terminal";
}

TEST_F(MapWindow, ClicksOnARecordOpenTheBrowserEditableOnlyForTheActiveTerminalWhenEditing) {
  tree = BuildTree("(a,b)", {});
  a = NodeNamed(tree, "a");
  activeNode = a;
  ChangeGeo();
  SetEdition(1);
  // Creates the one record the cases click on. It belongs to a, whatever terminal is active later.
  SendPointer(GDK_BUTTON_PRESS, 360, 180, GDK_SHIFT_MASK, 3);
  ASSERT_EQ(numGeoRefs, 1);
  struct Case {
    guint button, state;
    gboolean editing;
    const char* node;
    bool opens, editable;
  } cases[] = {
      {1, 0, TRUE, "a", true, false},                   // left click: read-only
      {3, GDK_CONTROL_MASK, TRUE, "a", true, true},    // Ctrl+right on its own record
      {3, GDK_CONTROL_MASK, FALSE, "a", true, false},  // the same without editing
      {3, GDK_CONTROL_MASK, TRUE, "b", true, false},   // another terminal's record
      {3, 0, TRUE, "a", false, false},                 // plain right click: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << "/" << c.state << "/" << c.node);
    SetEdition(c.editing);
    activeNode = NodeNamed(tree, c.node);
    // One pixel off the record's centre at (360, 180), still within its marker of radius 1.
    SendPointer(GDK_BUTTON_PRESS, 361, 181, c.state, c.button);
    DrainEvents();
    GtkWidget* browser = FindWindowTitled("Record browser");
    ASSERT_EQ(browser != nullptr, c.opens);
    if (!browser) continue;
    EXPECT_EQ(gtk_editable_get_editable(GTK_EDITABLE(LabelledEntry(browser, "Latitude"))) != FALSE,
              c.editable);
    // Each browser is closed before the next case, because a window left open would be found again
    // and taken for a newly opened one.
    gtk_button_clicked(GTK_BUTTON(StockButton(browser, GTK_STOCK_CLOSE)));
    DrainEvents();
    EXPECT_EQ(FindWindowTitled("Record browser"), nullptr);
  }
}

TEST_F(MapWindow, DeleteAroundAsksARadius) {
  tree = BuildTree("(a,b)", {});
  a = NodeNamed(tree, "a");
  // Two records of a lie close to the click and one far from it, while b has one exactly under it.
  // With a radius of 5 the first two go, the one at longitude 20 stays, and b's is spared because
  // only the active terminal is touched: 4 - 2 = 2.
  AddGeoRef(0.0, 0.0, a);
  AddGeoRef(1.0, 1.0, a);
  AddGeoRef(20.0, 0.0, a);
  AddGeoRef(0.0, 0.0, NodeNamed(tree, "b"));
  activeNode = a;
  SetEdition(1);
  ChangeGeo();
  std::string title, shown;
  AnswerDialog(GTK_TYPE_DIALOG, [&](GtkWidget* dialog) {
    title = gtk_window_get_title(GTK_WINDOW(dialog));
    GtkWidget* entry = FindEntry(dialog);
    // An ASSERT in the lambda leaves only the lambda. The dialog would then get no response from
    // here.
    ASSERT_NE(entry, nullptr);
    shown = gtk_entry_get_text(GTK_ENTRY(entry));
    gtk_entry_set_text(GTK_ENTRY(entry), "5");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  });
  SendPointer(GDK_BUTTON_PRESS, 360, 180, GDK_SHIFT_MASK | GDK_CONTROL_MASK, 1);
  EXPECT_EQ(title, "Delete around");
  EXPECT_EQ(shown, "2");
  EXPECT_EQ(NodeOf(a)->term->numGeo, 1);
  EXPECT_EQ(numGeoRefs, 2);
}

// Two Delaunay triangles over the cells of a (side 1) and b (side 2).
GList* HandMadeTriangles(GNode* a, GNode* b) {
  // Triangle corners are cell coordinates of the grid and not degrees or pixels, so the grid must
  // exist before this is called.
  auto corner = [](GeoRef* geo, int& x, int& y) { GetColRowFromCell(geo->cell, y, x); };
  Triangle* t = g_slice_new0(Triangle);
  GList* l = NodeOf(a)->term->firstGeo;
  corner(static_cast<GeoRef*>(l->data), t->x[0], t->y[0]);
  corner(static_cast<GeoRef*>(l->next->data), t->x[1], t->y[1]);
  corner(FirstRecord(b), t->x[2], t->y[2]);
  // Corners 0 and 1 are on a's side and corner 2 on b's. The edges that join corner 2 to the
  // others are the ones that cross from one side to the other.
  t->kind[0] = t->kind[1] = 1;
  t->kind[2] = 2;
  t->radius = 1.0;
  GList* list = g_list_append(nullptr, t);
  // The triangle keeps the list link that holds it, so the link can be set only once the list
  // exists.
  t->link = list;
  return list;
}

TEST_F(MapWindow, BarrierLinesInGreenInEachStyle) {
  BuildSisters();
  Recons* root = NodeOf(tree->root)->rec;
  // Frees the list the entry already had and puts the hand-made one in its place. The entry owns
  // it from then on, and the map draws it as if it had been computed.
  DestroyTriangleList(root->triangles);
  root->triangles = HandMadeTriangles(a, b);
  activeNode = tree->root;
  ChangeGeo();
  Tick(mWinData.barrierItem, TRUE);
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(mWinData.barriersMenu));
  Tick(mWinData.delaunayItem, TRUE);
  EXPECT_EQ(mWinData.barrierMode, 1);
  // The middle of the edge from a's first cell to b's.
  const Triangle* t = static_cast<Triangle*>(root->triangles->data);
  // Corner 0 and corner 2 are on different sides, so the edge between them belongs to the barrier.
  // Its midpoint lies well away from the record markers at both ends.
  int x1, y1, x2, y2;
  GridToMapPixel(t->x[0], t->y[0], mWinData.xScale, mWinData.yScale, x1, y1);
  GridToMapPixel(t->x[2], t->y[2], mWinData.xScale, mWinData.yScale, x2, y2);
  Snapshot shot;
  EXPECT_EQ(shot.At(MidPixel(x1, x2), MidPixel(y1, y2)), kGreen);
  shot.Save("map-barrier-delaunay.png");
  Tick(mWinData.midTriItem, TRUE);
  EXPECT_EQ(mWinData.barrierMode, 2);
  // The same first triangle at the same address: changing the style only draws the list
  // differently and does not compute it anew.
  EXPECT_EQ(root->triangles->data, t) << "the cached list is reused";
  Tick(mWinData.barrierItem, FALSE);
  EXPECT_EQ(Snapshot().At(MidPixel(x1, x2), MidPixel(y1, y2)), kWhite);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(mWinData.barriersMenu));
}

TEST_F(MapWindow, LegendAndScaleBarOnRequest) {
  BuildSisters();
  activeNode = tree->root;
  ChangeGeo();
  int w = mWinData.width, h = mWinData.height;
  Snapshot before;
  // Shows that this corner is empty beforehand, so what appears there later comes from the legend.
  EXPECT_EQ(before.At(10, h - 10), kWhite);
  Tick(mWinData.legendItem, TRUE);
  Tick(mWinData.scaleBarItem, TRUE);
  Snapshot shot;
  shot.Save("map-legend-scalebar.png");
  // Both frames keep six free pixels to the edge of the canvas: the last row is h - 1, so h - 7
  // has six rows below it, and w - 7 six columns to its right.
  EXPECT_EQ(shot.At(6, h - 7), kBlack) << "the legend's frame";
  EXPECT_EQ(shot.At(w - 7, h - 7), kBlack) << "the scale bar's frame";
  // A blue swatch for the left sister somewhere in the legend's first rows.
  bool blue = false;
  // Searches an area instead of one pixel, because where the swatch lands depends on the height of
  // the text rows.
  for (int y = h - 120; y < h && !blue; y++)
    for (int x = 6; x < 40 && !blue; x++) blue = shot.At(x, y) == kBlue;
  EXPECT_TRUE(blue);
}

}  // namespace

namespace {

// Not run by default: prints how long redraws of a million records take with
// the whole world on the canvas and after a pan that leaves most of it off.
TEST_F(MapWindow, DISABLED_RedrawOfAMillionRecords) {
  tree = BuildTree("(a,b)", {});
  a = NodeNamed(tree, "a");
  for (int i = 0; i < 1000000; i++)
    AddGeoRef(g_random_double_range(-179.9, 179.9), g_random_double_range(-89.9, 89.9), a);
  // Gives all the records their map positions at once, outside the measured time.
  ChangeGeo();
  auto time = [](const char* what) {
    // gdk_flush waits until the X server has carried out the requests, so the time covers the
    // drawing and not just the sending. The difference is in microseconds and is divided by 1000
    // for milliseconds.
    gint64 start = g_get_monotonic_time();
    DrawMap();
    gdk_flush();
    printf("%-40s %8.1f ms\n", what, (g_get_monotonic_time() - start) / 1000.0);
  };
  time("all records, whole world shown");
  // Moves the 720 by 360 map so that only its last 70 columns and 60 rows remain on the canvas,
  // and most records fall outside it.
  mWinData.xOffset = -650;
  mWinData.yOffset = -300;
  time("all records, panned to a corner");
  activeNode = a;
  mWinData.xOffset = mWinData.yOffset = 0;
  time("active terminal, whole world shown");
  mWinData.xOffset = -650;
  mWinData.yOffset = -300;
  time("active terminal, panned to a corner");
}

}  // namespace

namespace {

// A plain image of one colour.
void WriteImage(const std::string& path, int width, int height, guint32 rgba) {
  // The image has no alpha channel, so the last byte of the colour has no effect.
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(image, rgba);
  ASSERT_TRUE(gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(image);
}

TEST_F(MapWindow, RasterImagesSpanTheWorldAndUnreadableOnesChangeNothing) {
  ScratchDir dir;
  tree = BuildTree("(a,b)", {});
  GeoRef* origin = AddGeoRef(0.0, 0.0, NodeNamed(tree, "a"));
  // An offset that opening the raster has to reset.
  mWinData.xOffset = 30;
  std::string image = dir.File("world.png");
  // The colour's bytes c8, 64 and 32 are 200, 100 and 50, the values read back from the map below.
  // The size of 360 by 180 gives one pixel per degree.
  WriteImage(image, 360, 180, 0xc86432ff);
  AnswerChooser(image);
  Activate("_Open raster...");
  ASSERT_NE(mWinData.rasterMap, nullptr);
  EXPECT_EQ(mWinData.mapWidth, 360);
  EXPECT_EQ(mWinData.mapHeight, 180);
  EXPECT_DOUBLE_EQ(mWinData.xScale, 1.0);
  EXPECT_EQ(mWinData.xOffset, 0);
  // (0 + 180) degrees at one pixel each; at the earlier scale it would have been 360. Latitude 0
  // falls on row 90 in the same way, so the marker's corner is at (179, 89).
  EXPECT_EQ(origin->mapX, 180) << "placed again at the image's scale";
  Snapshot shot;
  EXPECT_EQ(shot.At(10, 10), (Rgb{200, 100, 50}));
  EXPECT_EQ(shot.At(361, 10), kWhite);
  EXPECT_EQ(shot.At(179, 89), kBlack);

  GdkPixbuf* before = mWinData.rasterMap;
  std::string broken = dir.File("broken.png");
  ASSERT_TRUE(g_file_set_contents(broken.c_str(), "not an image", -1, nullptr));
  AnswerChooser(broken);
  std::string reason;
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [&reason](GtkWidget* box) {
    reason = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(box)->label));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
  });
  Activate("_Open raster...");
  // The same pointer and not merely an equal image: the old raster is released only when the new
  // one could be read.
  EXPECT_EQ(mWinData.rasterMap, before);
  EXPECT_EQ(mWinData.mapWidth, 360);
  // Only the start is compared, since the reason after it is the image loader's own text.
  EXPECT_EQ(reason.find("Cannot open " + broken + " as a map image:\n"), 0u) << "the error box says why: " << reason;
}

TEST_F(MapWindow, VectorMapsFromKmlAndVndmFiles) {
  ScratchDir dir;
  std::string kml = dir.File("line.kml");
  ASSERT_TRUE(g_file_set_contents(kml.c_str(),
                                  "<kml><Document><Placemark><LineString><coordinates>"
                                  "100,-60 120,-60</coordinates></LineString></Placemark>"
                                  "</Document></kml>",
                                  -1, nullptr));
  std::string vndm = dir.File("line.xyd");
  ASSERT_TRUE(g_file_set_contents(vndm.c_str(), "map\nline 130 -60 140 -70\n", -1, nullptr));
  AnswerChooser(kml);
  Activate("Open vecto_r...");
  EXPECT_NE(LogText().find("Map file " + kml + " read\n1 lines with 2 points added"), std::string::npos)
      << "in the log once the map is read";
  AnswerChooser(vndm);
  Activate("Open vecto_r...");
  // The second map was added to the first and did not replace it. Each file makes one entry in the
  // list.
  ASSERT_EQ(g_list_length(mapLines), 2u);
  Snapshot shot;
  // At two pixels per degree, longitude 110 is 290 * 2 = 580 and latitude -60 is 150 * 2 = 300.
  // The slanted line runs from (620, 300) to (640, 320), so its middle is (630, 310).
  EXPECT_EQ(shot.At(580, 300), kBlack);  // longitude 110, latitude -60
  EXPECT_EQ(shot.At(630, 310), kBlack);  // halfway from 130,-60 to 140,-70
  EXPECT_EQ(shot.At(580, 302), kWhite);

  std::string broken = dir.File("broken.xyd");
  ASSERT_TRUE(g_file_set_contents(broken.c_str(), "neither a map nor XML", -1, nullptr));
  AnswerChooser(broken);
  std::string reason;
  AnswerDialog(GTK_TYPE_MESSAGE_DIALOG, [&reason](GtkWidget* box) {
    reason = gtk_label_get_text(GTK_LABEL(GTK_MESSAGE_DIALOG(box)->label));
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
  });
  Activate("Open vecto_r...");
  EXPECT_EQ(g_list_length(mapLines), 2u);
  EXPECT_EQ(reason, "File " + broken + " is neither a KML file nor a vNDM map file");

  // Dragging moves the lines with the map.
  SendPointer(GDK_MOTION_NOTIFY, 400, 200, GDK_BUTTON1_MASK);
  SendPointer(GDK_MOTION_NOTIFY, 390, 200, GDK_BUTTON1_MASK);
  EXPECT_EQ(Snapshot().At(570, 300), kBlack);
  const MapLineSet* first = static_cast<MapLineSet*>(mapLines->data);
  ASSERT_NE(first->screenPoints, nullptr);
  // Line points are stored with the offset already added, unlike the records' mapX. The first
  // point, longitude 100, is 560 on the unpanned map and 550 now.
  EXPECT_EQ(first->screenPoints[0].x, 560 - 10);
}

TEST_F(MapWindow, LimitsRescaleTheMapAndCentringMovesIt) {
  tree = BuildTree("(a,b)", {});
  GeoRef* origin = AddGeoRef(0.0, 0.0, NodeNamed(tree, "a"));
  ChangeGeo();
  std::string shown;
  AnswerDialog(GTK_TYPE_DIALOG, [&shown](GtkWidget* dialog) {
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Set map limits");
    GList* entries = nullptr;
    // A std::function because it has to call itself. GTK takes only a plain C callback, so the
    // inner lambda captures nothing and gets the function's address as its data. Entries are
    // collected in the order of the dialog's children, which the typed values have to follow.
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
      if (GTK_IS_ENTRY(w)) entries = g_list_append(entries, w);
      if (GTK_IS_CONTAINER(w))
        gtk_container_foreach(
            GTK_CONTAINER(w),
            [](GtkWidget* c, gpointer f) {
              (*static_cast<std::function<void(GtkWidget*)>*>(f))(c);
            },
            &collect);
    };
    collect(dialog);
    ASSERT_EQ(g_list_length(entries), 4u);
    const char* typed[] = {"10", "-10", "20", "-20"};  // north, south, east, west
    int i = 0;
    for (GList* l = entries; l; l = l->next, i++) {
      shown += gtk_entry_get_text(GTK_ENTRY(l->data));
      shown += " ";
      gtk_entry_set_text(GTK_ENTRY(l->data), typed[i]);
    }
    g_list_free(entries);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  });
  Activate("Map _limits...");
  EXPECT_EQ(shown, "90.0000 -90.0000 180.0000 -180.0000 ");
  // The limits span 40 degrees by 20, and the area still fills 720 by 360 pixels: 720 / 40 = 18
  // and 360 / 20 = 18. The whole world at that scale is 180 * 18 = 3240 pixels high.
  EXPECT_DOUBLE_EQ(mWinData.xScale, 18.0);
  EXPECT_DOUBLE_EQ(mWinData.yScale, 18.0);
  EXPECT_EQ(origin->mapX, 3240);
  // The left edge of the limits in world pixels: (-20 + 180) * 18 = 2880. The top edge is (90 -
  // 10) * 18 = 1440.
  EXPECT_EQ(mWinData.rasterX, 2880);
  EXPECT_EQ(mWinData.rasterY, 1440);
  EXPECT_EQ(mWinData.worldHeight, 3240);

  // Centring on the origin puts it in the middle of the canvas.
  AnswerDialog(GTK_TYPE_DIALOG, [](GtkWidget* dialog) {
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Centre map");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);  // both 0.0000
  });
  Activate("_Centre on...");
  // mapX stays at 3240; centring changes only the offset that is added to it.
  EXPECT_EQ(origin->mapX + mWinData.xOffset, mWinData.width / 2);
  EXPECT_EQ(origin->mapY + mWinData.yOffset, mWinData.height / 2);
  Snapshot shot;
  EXPECT_EQ(shot.At(mWinData.width / 2 - 1, mWinData.height / 2 - 1), kBlack);

  // Dragging keeps ten pixels of the limits' area in view, not of the world's corner.
  int xOffset = mWinData.xOffset;
  SendPointer(GDK_MOTION_NOTIFY, 400, 200, GDK_BUTTON1_MASK);
  SendPointer(GDK_MOTION_NOTIFY, 390, 200, GDK_BUTTON1_MASK);
  EXPECT_EQ(mWinData.xOffset, xOffset - 10);
  SendPointer(GDK_MOTION_NOTIFY, 5000, 200, GDK_BUTTON1_MASK);
  // Dragged far to the right, the left edge of the limits' area stops ten pixels before the right
  // edge of the canvas. Measured from the world's own edge, the area would have gone out of sight.
  EXPECT_EQ(mWinData.xOffset + mWinData.rasterX, mWinData.width - 10);
  // Ends the drag, so the anchor does not carry over.
  SendPointer(GDK_MOTION_NOTIFY, 5, 5, 0);

  // The full map is the area of the limits: the origin lands in its middle.
  ScratchDir dir;
  AnswerChooser(dir.File("limits.jpg"), "Image of full map (*.jpg)");
  Activate("_Save map...");
  GdkPixbuf* saved = gdk_pixbuf_new_from_file(dir.File("limits.jpg").c_str(), nullptr);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(saved), 720);
  // In the saved picture the origin is at 3240 - 2880 = 360 across and 1620 - 1440 = 180 down, so
  // (359, 179) is the upper left corner of its marker. A row starts at a multiple of the
  // rowstride, which may be larger than the width times the channels.
  const guchar* p = gdk_pixbuf_get_pixels(saved) + 179 * gdk_pixbuf_get_rowstride(saved) +
                    359 * gdk_pixbuf_get_n_channels(saved);
  // JPEG does not keep colours exactly, so the test asks for a dark pixel and not for black.
  EXPECT_LT(p[0] + p[1] + p[2], 200) << "the origin's marker";
  g_object_unref(saved);
}

TEST_F(MapWindow, RecordRadiusTakesNewWholeNumbers) {
  tree = BuildTree("(a,b)", {});
  AddGeoRef(0.0, 0.0, NodeNamed(tree, "a"));
  ChangeGeo();
  // Only registers the answer and runs the command; what became of the radius is checked after
  // each call.
  auto answer = [](const char* text) {
    AnswerDialog(GTK_TYPE_DIALOG, [text](GtkWidget* dialog) {
      EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Set drawing radius");
      gtk_entry_set_text(GTK_ENTRY(FindEntry(dialog)), text);
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    });
    Activate("Record radi_us...");
  };
  answer("4");
  EXPECT_EQ(mWinData.recordRadius, 4);
  // With radius 4 the marker's corner moves out to 360 - 4 and 180 - 4.
  EXPECT_EQ(Snapshot().At(356, 176), kBlack);
  // A negative radius is not taken over, and the last good value stays.
  answer("-1");
  EXPECT_EQ(mWinData.recordRadius, 4);
}

// The saved picture's size, as an image tool reads it.
std::string Identify(const std::string& path) {
  gchar* out = nullptr;
  // The format prints type and size, such as "JPEG 720x360". The casts are needed because
  // g_spawn_sync takes an array of non-const strings.
  gchar* argv[] = {const_cast<gchar*>("identify"), const_cast<gchar*>("-format"),
                   const_cast<gchar*>("%m %wx%h"), const_cast<gchar*>(path.c_str()), nullptr};
  gint status = -1;
  // When the program cannot be started the returned text matches no expected value, so the
  // comparison fails with the reason in its message.
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                    &status, nullptr))
    return "identify did not run";
  std::string s = out ? out : "";
  g_free(out);
  return s;
}

TEST_F(MapWindow, SavedPicturesOpenAtTheirSizeWhateverTheTypedExtension) {
  ScratchDir dir;
  tree = BuildTree("(a,b)", {});
  AddGeoRef(0.0, 0.0, NodeNamed(tree, "a"));
  activeNode = NodeNamed(tree, "a");
  ChangeGeo();
  AnswerChooser(dir.File("whole.png"), "Image of full map (*.jpg)");
  Activate("_Save map...");
  // A typed extension stays; the filter still decides what is written.
  EXPECT_EQ(Identify(dir.File("whole.png")), "JPEG 720x360");
  // A name without an extension gets the one of the chosen filter, so "screen" becomes screen.jpg.
  // This picture has the size of the canvas, while the full map has the size of the world.
  AnswerChooser(dir.File("screen"), "Image of the current view (*.jpg)");
  Activate("_Save map...");
  EXPECT_EQ(Identify(dir.File("screen.jpg")),
            "JPEG " + std::to_string(mWinData.width) + "x" + std::to_string(mWinData.height));
  AnswerChooser(dir.File("node"), "KML file of the current node's reconstruction (*.kml)");
  Activate("_Save map...");
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(dir.File("node.kml").c_str(), &text, nullptr, nullptr));
  EXPECT_NE(strstr(text, "<kml"), nullptr);
  g_free(text);
}

TEST_F(MapWindow, FullMapsBeyondOneTileArePaintedWholeAndTooLargeOnesRefused) {
  ScratchDir dir;
  tree = BuildTree("(a,b)", {});
  AddGeoRef(0.0, 0.0, NodeNamed(tree, "a"));
  // A map of 2400 x 1200 pixels: the origin falls in the second column of tiles.
  mWinData.mapWidth = 2400;
  mWinData.mapHeight = 1200;
  // The map size was changed directly, so the records have to be placed again: at 2400 by 1200 the
  // origin is at (1200, 600).
  PrepareGeoRefs(1);
  Tick(mWinData.legendItem, TRUE);
  mWinData.recordRadius = 5;
  std::string path = dir.File("big.jpg");
  ASSERT_TRUE(SaveMapPicture(path.c_str(), 2400, 1200, 0, 0));
  GdkPixbuf* saved = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(saved), 2400);
  // Reads a pixel of the saved file. The sum of the channels is compared with a limit, because
  // JPEG shifts colours a little.
  auto dark = [saved](int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(saved) + y * gdk_pixbuf_get_rowstride(saved) +
                      x * gdk_pixbuf_get_n_channels(saved);
    return p[0] + p[1] + p[2] < 200;
  };
  // The radius is 5, so the left side of the outline is at 1200 - 5 = 1195.
  EXPECT_TRUE(dark(1195, 600)) << "the record's outline";
  EXPECT_FALSE(dark(1200, 600)) << "its unfilled middle";
  EXPECT_TRUE(dark(6, 1200 - 7)) << "the legend, at the picture's corner, not the tile's";
  // Tiles are 1024 pixels high, so this is where the legend would be if it were placed by the
  // first tile and not by the picture.
  EXPECT_FALSE(dark(6, 1024 - 7));
  g_object_unref(saved);

  std::string message;
  AnswerError(&message);
  // The width of 70000 is over the 65500 that JPEG allows, so the save is refused with a message,
  // and no file appears.
  EXPECT_FALSE(SaveMapPicture(dir.File("huge.jpg").c_str(), 70000, 100, 0, 0));
  EXPECT_NE(message.find("A JPEG image is at most 65500 pixels on a side"), std::string::npos)
      << message;
  EXPECT_FALSE(g_file_test(dir.File("huge.jpg").c_str(), G_FILE_TEST_EXISTS));
}

// A picture that cannot be written whole leaves the file it would replace.
TEST_F(MapWindow, APictureThatCannotBeWrittenLeavesTheOldFile) {
  ScratchDir dir;
  tree = BuildTree("(a,b)", {});
  AddGeoRef(0.0, 0.0, NodeNamed(tree, "a"));
  ChangeGeo();
  const std::string path = dir.File("map.jpg");
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "old picture", -1, nullptr));
  std::string message;
  AnswerError(&message);
  {
    // The inner block confines the limit to this one save. It is far smaller than the picture, so
    // writing breaks off part way with EFBIG, the error whose text the message must end with.
    FileSizeLimit limit(1024);
    EXPECT_FALSE(SaveMapPicture(path.c_str(), 720, 360, 0, 0));
  }
  EXPECT_EQ(message, "\nUnable to save whole data\nFile " + path + "\n" + g_strerror(EFBIG) + "\n");
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(path.c_str(), &text, nullptr, nullptr));
  EXPECT_STREQ(text, "old picture");
  g_free(text);
  // The one entry allowed is map.jpg itself.
  GDir* folder = g_dir_open(dir.File("").c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(folder)) entries++;
  g_dir_close(folder);
  EXPECT_EQ(entries, 1) << "a temporary was left";
}

}  // namespace

namespace {

// The vicariant node with the most records on both sides, or NULL.
GNode* RichestVicariance(Tree* tree) {
  // Scores a node by the terminals with records on its left and right together. The comparison is
  // strict, so among equal nodes the first in the tree's order wins. Nodes without vicariance or
  // without triangles are passed over; when there are no others the result is null.
  GNode* best = nullptr;
  int most = 0;
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* gnode = NodeAt(tree, i);
    const Recons* rec = NodeOf(gnode)->rec;
    if (!rec || !(rec->flags & REC_VICARIANCE) || !GetEntryTriangles(const_cast<Recons*>(rec)))
      continue;
    // Reached only for a vicariant entry, which has both a left and a right side to read from.
    int terms = rec->left->numTermsWithGeo + rec->right->numTermsWithGeo;
    if (terms > most) {
      most = terms;
      best = gnode;
    }
  }
  return best;
}

// The example data on a 1-degree grid (the fixture puts 2 back once the grid is gone).
Tree* OpenExample() {
  Progress progress;
  // The literals join into one path relative to the test data. ReadFile must return 1 here, and
  // the grid created next is computed from the data it loads.
  EXPECT_EQ(ReadFile(NEF_TEST_DATA "/../../examples/anolis.xml", &progress), 1);
  actualGridSize = 1.0;
  CreateGrid();
  ActivateGrid(TRUE);
  // The lines are switched off after ActivateGrid and not before it, the order BuildSisters uses
  // as well.
  Tick(mWinData.gridItem, FALSE);
  return static_cast<Tree*>(trees->data);
}

// Counts the exact colour over the whole canvas in one snapshot. The absolute number means little;
// the tests compare counts or set a lower bound.
int CountGreen() {
  Snapshot shot;
  int green = 0;
  for (int y = 0; y < mWinData.height; y++)
    for (int x = 0; x < mWinData.width; x++) green += shot.At(x, y) == kGreen;
  return green;
}

TEST_F(MapWindow, BarriersOfAncestorsAreAddedOnRequest) {
  tree = OpenExample();
  // A vicariant node below another vicariant node.
  for (guint i = 0; i < tree->nodes->len && !activeNode; i++) {
    GNode* gnode = NodeAt(tree, i);
    Recons* rec = NodeOf(gnode)->rec;
    if (!gnode->parent || !(rec->flags & REC_VICARIANCE) || !GetEntryTriangles(rec)) continue;
    // Climbs from the candidate towards the root until an ancestor has triangles too. Setting
    // activeNode ends both loops, so the first such node is used; otherwise the ASSERT below stops
    // the test.
    for (GNode* up = gnode->parent; up && !activeNode; up = up->parent)
      if (GetEntryTriangles(NodeOf(up)->rec)) activeNode = gnode;
  }
  ASSERT_NE(activeNode, nullptr);
  // Fewer markers are drawn this way, so less of the barrier lines is covered and the counts
  // follow the lines more closely.
  Tick(mWinData.allRecordsItem, FALSE);
  Tick(mWinData.barrierItem, TRUE);
  int own = CountGreen();
  Tick(mWinData.ancestorsItem, TRUE);
  // An ancestor's barrier adds green to the node's own. When it is switched off the count has to
  // be exactly what it was.
  EXPECT_GT(CountGreen(), own);
  Tick(mWinData.ancestorsItem, FALSE);
  EXPECT_EQ(CountGreen(), own) << "the line attributes were put back";
}

TEST_F(MapWindow, VicariantNodeWithItsBarrierOverACoastline) {
  tree = OpenExample();
  AnswerChooser(NEF_TEST_DATA "/map/valid-coast-neotropics.kml");
  Activate("Open vecto_r...");
  ASSERT_EQ(g_list_length(mapLines), 2u);
  MapLimits limits{mWinData.minInc, mWinData.maxInc, mWinData.minAzm, mWinData.maxAzm};
  // The texts are north, south, east and west, and come back as angles: latitude 16 is 90 - 16 =
  // 74 from the pole, and longitude -90 is 90 from the left edge.
  ASSERT_TRUE(TakeMapLimits("16", "-12", "-33", "-90", limits));
  mWinData.minInc = limits.minInc;
  mWinData.maxInc = limits.maxInc;
  mWinData.minAzm = limits.minAzm;
  mWinData.maxAzm = limits.maxAzm;
  // Does by hand what a change of limits needs. The new scale has to be in place before the
  // offsets are computed from it, and the vector lines are prepared a second time with those
  // offsets. The negative offsets bring the area's north-west corner to the top left of the
  // canvas.
  PrepareGeoRefs(1);
  PrepareVectorMap(1, 0, 0);
  mWinData.xOffset = -ToMapPixel(limits.minAzm, mWinData.xScale);
  mWinData.yOffset = -ToMapPixel(limits.minInc, mWinData.yScale);
  PrepareVectorMap(0, mWinData.xOffset, mWinData.yOffset);

  activeNode = RichestVicariance(tree);
  ASSERT_NE(activeNode, nullptr);
  Recons* entry = NodeOf(activeNode)->rec;
  // Taken after the search above, which has already asked for this node's triangles, so the list
  // exists by now and can be compared later.
  GList* triangles = entry->triangles;
  Tick(mWinData.barrierItem, TRUE);
  Tick(mWinData.legendItem, TRUE);
  Tick(mWinData.scaleBarItem, TRUE);
  mWinData.recordRadius = 3;
  ChangeGeo();
  Snapshot shot;
  shot.Save("map-vicariance-barrier-coast.png");
  int blue = 0, red = 0, green = 0, black = 0;
  // Leaves out the lowest 80 rows, where parts of the legend and the scale bar would add to the
  // counts.
  for (int y = 0; y < mWinData.height - 80; y++)
    for (int x = 0; x < mWinData.width; x++) {
      Rgb c = shot.At(x, y);
      blue += c == kBlue;
      red += c == kRed;
      green += c == kGreen;
      black += c == kBlack;
    }
  EXPECT_GT(blue, 0);
  EXPECT_GT(red, 0);
  EXPECT_GT(green, 50) << "the barrier, three pixels wide";
  EXPECT_GT(black, 500) << "coast lines and marker borders";
  // Each style is drawn from the list triangulated once.
  for (GtkWidget* style : {mWinData.delaunayItem, mWinData.midTriItem, mWinData.voronoiItem}) {
    Tick(style, TRUE);
    // The same pointer after every change of style.
    EXPECT_EQ(entry->triangles, triangles);
  }
  Tick(mWinData.delaunayItem, TRUE);
  Snapshot().Save("map-vicariance-delaunay.png");
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.viewCellsItem), TRUE);
  Tick(mWinData.voronoiItem, TRUE);
  Snapshot().Save("map-vicariance-cells.png");

  // The whole window as a user sees it, menus and status line included.
  GtkWidget* window = GTK_WIDGET(mapWindow);
  // Brought to the front because the picture below is read from the window on the screen, and
  // covered parts would not hold its own pixels.
  gtk_window_present(GTK_WINDOW(window));
  // Painted once the X server has served every request and its exposes came back.
  gdk_window_process_all_updates();
  gdk_display_sync(gdk_display_get_default());
  DrainEvents();
  GdkPixbuf* whole =
      gdk_pixbuf_get_from_drawable(nullptr, window->window, nullptr, 0, 0, 0, 0,
                                   window->allocation.width, window->allocation.height);
  ASSERT_NE(whole, nullptr);
  // Creates the folder for the pictures if it is not there yet; gdk_pixbuf_save does not do that.
  g_mkdir_with_parents(NEF_ARTEFACTS, 0755);
  EXPECT_TRUE(gdk_pixbuf_save(whole, NEF_ARTEFACTS "/map-window.png", "png", nullptr, nullptr));
  g_object_unref(whole);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mWinData.viewRecordsItem), TRUE);
}

}  // namespace

namespace {

// A world raster of 21,600 x 10,800 pixels (half a minute of arc): the full
// map is painted tile by tile and saved, or refused with a message when the
// machine lacks the memory; the window stays usable either way.
TEST_F(MapWindow, FullMapOfAWorldRasterIsSavedOrClearlyRefused) {
  ScratchDir dir;
  // Three bytes for each pixel make about 700 million bytes for the raster alone, before the
  // picture to be saved needs any memory.
  GdkPixbuf* raster = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 21600, 10800);
  ASSERT_NE(raster, nullptr);
  gdk_pixbuf_fill(raster, 0x4080c0ff);
  // The window data takes over the reference, so the test does not release it; ResetView does.
  mWinData.rasterMap = raster;
  mWinData.mapWidth = 21600;
  mWinData.mapHeight = 10800;
  PrepareGeoRefs(1);
  DrawMap();
  // The bytes 40, 80 and c0 of the fill colour are 64, 128 and 192.
  EXPECT_EQ(Snapshot().At(100, 100), (Rgb{64, 128, 192}));
  std::string path = dir.File("world.jpg");
  std::string message;
  // Registered before it is known whether the save will be refused, because the box would come up
  // during the call.
  AnswerError(&message);
  gint64 start = g_get_monotonic_time();
  gboolean saved = SaveMapPicture(path.c_str(), 21600, 10800, 0, 0);
  printf("full map %s in %.1f s\n", saved ? "saved" : "refused",
         (g_get_monotonic_time() - start) / 1e6);
  if (saved) {
    int width = 0, height = 0;
    EXPECT_NE(gdk_pixbuf_get_file_info(path.c_str(), &width, &height), nullptr);
    EXPECT_EQ(width, 21600);
    EXPECT_EQ(height, 10800);
    // No box was shown: the waiting answer takes one of our own instead.
    errorMessage = g_strdup("done");
    // Uses up the registered answer, which would otherwise be waiting for the first message box of
    // a later test.
    OnError();
    EXPECT_EQ(message, "done");
  } else {
    EXPECT_NE(message.find("MB of memory"), std::string::npos) << message;
  }
  EXPECT_EQ(Snapshot().At(100, 100), (Rgb{64, 128, 192})) << "the window still draws";
}

}  // namespace

namespace {

// The filters "_Save map..." offers, answered with Cancel.
std::vector<std::string> SaveFilters() {
  // The names are copied into strings while the chooser is still open, because the filters belong
  // to it. Cancel means that nothing is saved, so the list can be asked for repeatedly.
  std::vector<std::string> names;
  AnswerDialog(GTK_TYPE_FILE_CHOOSER_DIALOG, [&names](GtkWidget* chooser) {
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(chooser))), "Save File");
    // The chooser belongs to the main window although the command is in the map window's menu.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), mainWindow);
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
    for (GSList* l = filters; l; l = l->next)
      names.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
    // The list is new and has to be freed; its filters still belong to the chooser.
    g_slist_free(filters);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  });
  Activate("_Save map...");
  return names;
}

TEST_F(MapWindow, KmlSavesAreOfferedForANodeAndForATreeWithAGrid) {
  const std::string full = "Image of full map (*.jpg)", screen = "Image of the current view (*.jpg)",
                    node = "KML file of the current node's reconstruction (*.kml)",
                    vicariant = "KML of vicariant nodes of the current tree's reconstruction (*.kml)";
  const std::string png = "Map picture (*.png)", svg = "Map picture, vector (*.svg)",
                    pdf = "Map picture, vector (*.pdf)";
  // With neither a node nor a grid only the pictures are offered.
  EXPECT_EQ(SaveFilters(), (std::vector<std::string>{full, screen, png, svg, pdf}));
  BuildSisters();
  activeNode = a;
  EXPECT_EQ(SaveFilters(),
            (std::vector<std::string>{full, screen, png, svg, pdf, node, vicariant}));
  // The node is set aside while the grid is destroyed and chosen again afterwards, so the only
  // difference from the previous check is the missing grid. The KML of vicariant nodes then
  // disappears, while the one for the current node stays.
  activeNode = nullptr;
  DestroyGrid();
  ActivateGrid(FALSE);
  activeNode = a;
  EXPECT_EQ(SaveFilters(), (std::vector<std::string>{full, screen, png, svg, pdf, node}));
}

}  // namespace
