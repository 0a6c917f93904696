// The map window: construction, menus of drawing options, the refresh
// operations other windows call, and the canvas's configure and expose.
// Painting is in draw.cpp, the pointer and the "_Map" menu in commands.cpp.
#include <gdk/gdkkeysyms.h>

#include "core/biogeo.h"
#include "gui/widgets/widgets.h"
#include "input/mapdraw.h"
#include "map/mapwin.h"

// Static storage, so everything is zero until StartMapWindow fills it. The null checks on
// drawingArea, nodeLabel and coastItem rely on this when a call comes before the window is built.
MapWindowData mWinData;

// The map lives as long as the program: closing it only iconifies it.
static gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_window_iconify(GTK_WINDOW(window));
  // TRUE ends the handling of the close request here; otherwise GTK's default would destroy the
  // window.
  return TRUE;
}

static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer) {
  MapWindowData& w = mWinData;
  // Compared before the new size is stored, as a configure event can also come without a change of
  // size. The first one counts as a resize, since width and height start at zero.
  gboolean resized = w.width != widget->allocation.width || w.height != widget->allocation.height;
  w.width = widget->allocation.width;
  w.height = widget->allocation.height;
  // The backing pixmap goes at each configure event, so that DrawMap makes one of the size just
  // stored. A kept pixmap would still have the old canvas size.
  if (w.pixmap) g_object_unref(w.pixmap);
  w.pixmap = nullptr;
  // The map fills the canvas; FitMapToCanvas redraws.
  if (resized)
    FitMapToCanvas();
  else
    DrawMap();
  return TRUE;
}

// The picture is only copied here: an expose never repaints it.
static gboolean OnExpose(GtkWidget* widget, GdkEventExpose* event, gpointer) {
  // There is no pixmap until DrawMap has painted once; an expose before that copies nothing.
  if (mWinData.pixmap)
    gdk_draw_drawable(widget->window, widget->style->fg_gc[GTK_WIDGET_STATE(widget)],
                      mWinData.pixmap, event->area.x, event->area.y, event->area.x, event->area.y,
                      event->area.width, event->area.height);
  return FALSE;
}

static void OnMenuViewMode(GtkMenuItem*, gpointer) {
  guint16 mode = IsTicked(mWinData.viewCellsItem) ? 1 : 0;
  // A switch between radio items can run this handler for the item going off as well as the one
  // going on. The second call finds the mode already stored and skips the repaint.
  if (mode == mWinData.viewMode) return;
  mWinData.viewMode = mode;
  DrawMap();
}

static void OnMenuDrawCheck(GtkMenuItem*, gpointer) {
  // Several check items share this handler, but the Barriers menu depends on the barrier tick
  // alone, so running it for the others just sets the same state again.
  gtk_widget_set_sensitive(mWinData.barriersMenu, IsTicked(mWinData.barrierItem));
  DrawMap();
}

static void OnMenuRedraw(GtkMenuItem*, gpointer) { DrawMap(); }

static void OnMenuBaseMap(GtkMenuItem*, gpointer) {
  // The land is filled inside its coasts only.
  gtk_widget_set_sensitive(mWinData.landFillItem, IsTicked(mWinData.coastItem));
  DrawMap();
}

BaseMapOptions GetBaseMapOptions() {
  const MapWindowData& w = mWinData;
  // The three items are built one after another, so a null coastItem stands for all of them:
  // before the menus exist no base map is drawn.
  if (!w.coastItem) return {FALSE, FALSE, FALSE, 1.0};
  return {IsTicked(w.coastItem), IsTicked(w.bordersItem), IsTicked(w.landFillItem), 1.0};
}

static void OnMenuBarrierMode(GtkMenuItem*, gpointer) {
  // Starts from the mode in force, so that a moment with no item of the group ticked keeps it
  // instead of falling back to 0.
  guint16 mode = mWinData.barrierMode;
  if (IsTicked(mWinData.voronoiItem))
    mode = 0;
  else if (IsTicked(mWinData.delaunayItem))
    mode = 1;
  else if (IsTicked(mWinData.midTriItem))
    mode = 2;
  if (mode == mWinData.barrierMode) return;
  mWinData.barrierMode = mode;
  DrawMap();
}

static void BuildMenus(GtkWidget* bar, GtkAccelGroup* accel) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  MapWindowData& w = mWinData;

  GtkWidget* menu = gtk_menu_new();
  AddMenuToBar(menu, "_Map", bar);
  CreateMenuItem(menu, "_Open raster...", accel, GDK_o, ctrl, G_CALLBACK(OnMenuLoadRaster),
                 nullptr);
  CreateMenuItem(menu, "Open vecto_r...", accel, GDK_t, ctrl, G_CALLBACK(OnMenuLoadVector),
                 nullptr);
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "Map _limits...", accel, GDK_l, ctrl, G_CALLBACK(OnMenuLimits), nullptr);
  CreateMenuItem(menu, "_Centre on...", accel, GDK_c, ctrl, G_CALLBACK(OnMenuCentre), nullptr);
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "_Save map...", accel, GDK_s, ctrlShift, G_CALLBACK(OnMenuSave), nullptr);

  menu = gtk_menu_new();
  AddMenuToBar(menu, "_Drawing", bar);
  w.viewRecordsItem = CreateMenuItemRadio(menu, "View _records", accel, GDK_r, ctrl,
                                          G_CALLBACK(OnMenuViewMode), nullptr, nullptr);
  // Joins the group of viewRecordsItem, so exactly one of the two views is on and OnMenuViewMode
  // need look at this item only.
  w.viewCellsItem = CreateMenuItemRadio(
      menu, "View c_ells", accel, GDK_e, ctrl, G_CALLBACK(OnMenuViewMode), nullptr,
      gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(w.viewRecordsItem)));
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "Record radi_us...", accel, GDK_u, ctrl, G_CALLBACK(OnMenuRadius), nullptr);
  w.scaledItem = CreateMenuItemCheck(menu, "Phylogenetically _scaled records", accel, GDK_k, ctrl,
                                     G_CALLBACK(OnMenuRedraw), nullptr);
  CreateMenuSeparator(menu);
  w.allRecordsItem = CreateMenuItemCheck(menu, "_All records", accel, GDK_a, ctrl,
                                         G_CALLBACK(OnMenuDrawCheck), nullptr);
  w.removedItem = CreateMenuItemCheck(menu, "Re_moved records", accel, GDK_m, ctrl,
                                      G_CALLBACK(OnMenuDrawCheck), nullptr);
  w.barrierItem = CreateMenuItemCheck(menu, "Barrier", accel, GDK_b, ctrl,
                                      G_CALLBACK(OnMenuDrawCheck), nullptr);
  CreateMenuSeparator(menu);
  w.gridItem =
      CreateMenuItemCheck(menu, "_Grid", accel, GDK_g, ctrl, G_CALLBACK(OnMenuDrawCheck), nullptr);
  CreateMenuSeparator(menu);
  w.legendItem = CreateMenuItemCheck(menu, "_Legend", accel, GDK_l, ctrlShift,
                                     G_CALLBACK(OnMenuRedraw), nullptr);
  w.scaleBarItem = CreateMenuItemCheck(menu, "Scale _bar", accel, GDK_b, ctrlShift,
                                       G_CALLBACK(OnMenuRedraw), nullptr);
  CreateMenuSeparator(menu);
  w.coastItem = CreateMenuItemCheck(menu, "World _coastlines", nullptr, 0, ctrl,
                                    G_CALLBACK(OnMenuBaseMap), nullptr);
  w.bordersItem = CreateMenuItemCheck(menu, "Country _borders", nullptr, 0, ctrl,
                                      G_CALLBACK(OnMenuBaseMap), nullptr);
  w.landFillItem = CreateMenuItemCheck(menu, "Land _fill", nullptr, 0, ctrl,
                                       G_CALLBACK(OnMenuRedraw), nullptr);

  BuildViewMenu(bar, accel);

  menu = gtk_menu_new();
  // The widget AddMenuToBar returns is kept because OnMenuDrawCheck makes the whole menu sensitive
  // or not through it.
  w.barriersMenu = AddMenuToBar(menu, "_Barriers", bar);
  // OnMenuBarrierMode ignores the string passed as user data and reads the ticks; the same holds
  // for the two items below.
  w.voronoiItem =
      CreateMenuItemRadio(menu, "_Voronoi lines", accel, GDK_v, ctrl, G_CALLBACK(OnMenuBarrierMode),
                          const_cast<char*>("voronoi_barrier"), nullptr);
  // GTK puts each new member at the head of the group's list, so the group is fetched again from
  // the newest item before the next one joins. An older list pointer would no longer be the head.
  GSList* group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(w.voronoiItem));
  w.delaunayItem = CreateMenuItemRadio(menu, "_Delaunay triangles", accel, GDK_d, ctrl,
                                       G_CALLBACK(OnMenuBarrierMode),
                                       const_cast<char*>("delaunay_barrier"), group);
  group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(w.delaunayItem));
  w.midTriItem =
      CreateMenuItemRadio(menu, "Mid tr_iangles", accel, GDK_i, ctrl, G_CALLBACK(OnMenuBarrierMode),
                          const_cast<char*>("midtri_barrier"), group);
  CreateMenuSeparator(menu);
  w.ancestorsItem = CreateMenuItemCheck(menu, "Barriers on a_ncestors", accel, GDK_n, ctrl,
                                        G_CALLBACK(OnMenuRedraw), nullptr);
  w.commonItem = CreateMenuItemCheck(menu, "Common barr_iers (on consensus)", accel, GDK_i,
                                     ctrlShift, G_CALLBACK(OnMenuRedraw), nullptr);

  AddWindowMenu(bar, accel, &mapWindow);
}

// A copy of the style's black context, with its own foreground.
static GdkGC* CreateGC(GdkWindow* window, GdkGC* base, guint16 red, guint16 green, guint16 blue,
                       gboolean recolour) {
  // A context of the window's own: the style's contexts are shared between widgets, and changing
  // their colour or line attributes would show elsewhere.
  GdkGC* gc = gdk_gc_new(window);
  gdk_gc_copy(gc, base);
  if (recolour) {
    // Channels run from 0 to 65535. The leading pixel value may stay 0, as gdk_gc_set_rgb_fg_color
    // works from the channels only.
    GdkColor colour = {0, red, green, blue};
    gdk_gc_set_rgb_fg_color(gc, &colour);
  }
  return gc;
}

void StartMapWindow() {
  MapWindowData& w = mWinData;
  // Clears all widgets, offsets and lower limits, so only the values that are not zero are set
  // below. It must come before the first widget is stored.
  w = MapWindowData{};
  w.mapWidth = 720;
  w.mapHeight = 360;
  w.worldHeight = 360;
  w.maxInc = 180.0;
  w.maxAzm = 360.0;
  w.recordRadius = 1;
  w.rasterMaxInc = 180.0;
  w.rasterMaxAzm = 360.0;
  // The whole globe on 720 x 360 pixels gives 720 / 360 = 2 pixels per degree across and 360 / 180
  // = 2 down.
  w.xScale = MapScale(w.mapWidth, w.minAzm, w.maxAzm);
  w.yScale = MapScale(w.mapHeight, w.minInc, w.maxInc);

  GtkWidget* mapBox = gtk_vbox_new(FALSE, 0);
  GtkWidget* window = CreateWindow("NEF: MapWindow", 100, 200, 800, 500, OnDelete, mapBox);
  mapWindow = window;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  // The window holds its own reference since the call above, so dropping this one leaves accel
  // valid for BuildMenus.
  g_object_unref(accel);

  GtkWidget* bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(mapBox), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  BuildMenus(bar, accel);
  KeepEntryKeys(window);

  w.drawingArea = gtk_drawing_area_new();
  gtk_box_pack_start(GTK_BOX(mapBox), w.drawingArea, TRUE, TRUE, 0);
  // The event mask must be set before the canvas is realised. With the motion hint, GDK sends one
  // motion event and holds back more until the pointer's position is asked for.
  gtk_widget_set_events(w.drawingArea, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK |
                                           GDK_POINTER_MOTION_HINT_MASK | GDK_BUTTON_PRESS_MASK |
                                           GDK_SCROLL_MASK);
  g_signal_connect(w.drawingArea, "expose_event", G_CALLBACK(OnExpose), nullptr);
  g_signal_connect(w.drawingArea, "configure_event", G_CALLBACK(OnConfigure), nullptr);
  g_signal_connect(w.drawingArea, "motion_notify_event", G_CALLBACK(OnMotion), nullptr);
  g_signal_connect(w.drawingArea, "button_press_event", G_CALLBACK(OnMouseButton), nullptr);
  g_signal_connect(w.drawingArea, "scroll_event", G_CALLBACK(OnScroll), nullptr);
  gtk_widget_show(w.drawingArea);

  GtkWidget* status = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(mapBox), status, FALSE, FALSE, 0);
  w.nodeLabel = gtk_label_new("no node selected");
  gtk_misc_set_alignment(GTK_MISC(w.nodeLabel), 0.0, 0.5);
  gtk_box_pack_start(GTK_BOX(status), w.nodeLabel, TRUE, TRUE, 0);
  w.mouseLabel = gtk_label_new("mouse off map");
  gtk_misc_set_alignment(GTK_MISC(w.mouseLabel), 1.0, 0.5);
  gtk_box_pack_start(GTK_BOX(status), w.mouseLabel, TRUE, TRUE, 0);
  gtk_widget_show_all(status);

  // Showing the window realises the canvas, whose GdkWindow the contexts below need. A configure
  // event arriving during this call finds whiteGC still null, so DrawMap paints nothing yet.
  gtk_widget_show(window);
  GdkWindow* canvas = w.drawingArea->window;
  GdkGC* black = w.drawingArea->style->black_gc;
  w.blackGC = CreateGC(canvas, black, 0, 0, 0, FALSE);
  w.greenGC = CreateGC(canvas, black, 0, 65535, 0, TRUE);
  w.blueGC = CreateGC(canvas, black, 0, 0, 65535, TRUE);
  w.redGC = CreateGC(canvas, black, 65535, 0, 0, TRUE);
  w.greyGC = CreateGC(canvas, black, 24576, 24576, 24576, TRUE);
  // Made last on purpose or not, the order matters: DrawMap tests whiteGC alone to know that all
  // six contexts exist.
  w.whiteGC = CreateGC(canvas, w.drawingArea->style->white_gc, 0, 0, 0, FALSE);

  // Start states: only "_All records" ticked; cells, removed and barrier wait for a grid.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.viewRecordsItem), TRUE);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.voronoiItem), TRUE);
  // Ticking an item runs its handler, so the widgets those handlers touch, such as barriersMenu,
  // must exist by now.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.allRecordsItem), TRUE);
  gtk_widget_set_sensitive(w.viewCellsItem, FALSE);
  gtk_widget_set_sensitive(w.removedItem, FALSE);
  gtk_widget_set_sensitive(w.barrierItem, FALSE);
  gtk_widget_set_sensitive(w.barriersMenu, FALSE);
  // The world map is there from the start.
  for (GtkWidget* item : {w.coastItem, w.bordersItem, w.landFillItem})
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
  // Comes last, when canvas, contexts and ticks are all in place, so the picture it leaves has the
  // right size and every starting option.
  FitMapToCanvas();
}

void PrepareGeoRefs(int force) {
  MapWindowData& w = mWinData;
  // The scales are refreshed even without force, but records already placed then keep their old
  // pixels. After a change of limits or map size, call with force set.
  w.xScale = MapScale(w.mapWidth, w.minAzm, w.maxAzm);
  w.yScale = MapScale(w.mapHeight, w.minInc, w.maxInc);
  // The height of all 180 degrees at this scale, which exceeds mapHeight when the limits show only
  // part of the globe.
  w.worldHeight = ToMapPixel(180.0, w.yScale);
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    // A mapX of -1 marks a record not placed yet.
    if (!force && geo->mapX != -1) continue;
    // Pixels count from azimuth 0 and inclination 0, not from the limits, and leave out the
    // offsets. With 800 pixels for azimuth 40 to 80 the scale is 20, so azimuth 50 gives 1000; an
    // xOffset of -800 brings it to canvas pixel 200.
    geo->mapX = ToMapPixel(geo->azimuth, w.xScale);
    geo->mapY = ToMapPixel(geo->inclination, w.yScale);
  }
}

void PrepareVectorMap(int recompute, int xOffset, int yOffset) {
  for (GList* l = mapLines; l; l = l->next) {
    MapLineSet* set = static_cast<MapLineSet*>(l->data);
    // The array is allocated once and then stays with the set; a set without points gets none, and
    // the loop below does not run for it.
    if (!set->screenPoints && set->numPoints > 0)
      set->screenPoints = g_new(ScreenPoint, set->numPoints);
    int i = 0;
    for (GList* p = set->points; p && i < set->numPoints; p = p->next, i++) {
      MapPoint* point = static_cast<MapPoint*>(p->data);
      // Recomputing uses the scales PrepareGeoRefs stored, so after a zoom that must run first. A
      // pan changes the offsets only and can reuse the map pixels: 200 with xOffset -50 becomes
      // screen point 150.
      if (recompute == 1) {
        point->mapX = ToMapPixel(point->azimuth, mWinData.xScale);
        point->mapY = ToMapPixel(point->inclination, mWinData.yScale);
      }
      set->screenPoints[i] = {point->mapX + xOffset, point->mapY + yOffset};
    }
  }
}

void DrawMap() {
  MapWindowData& w = mWinData;
  GtkWidget* area = w.drawingArea;
  // Before the canvas is realised and sized, and its colours made, there is
  // nothing to paint into or with.
  if (!area || !area->window || !w.whiteGC || w.width < 1 || w.height < 1) return;
  // Made when first needed after OnConfigure dropped the old one; depth -1 takes the depth of the
  // canvas window.
  if (!w.pixmap) w.pixmap = gdk_pixmap_new(area->window, w.width, w.height, -1);
  DrawPixMap(w.pixmap, w.width, w.height, w.xOffset, w.yOffset);
  // Only queues an expose; OnExpose copies the pixmap once the main loop gets to it.
  gtk_widget_queue_draw_area(area, 0, 0, w.width, w.height);
}

void ChangeGeo() {
  // Places new records before the redraw below, which needs their map pixels.
  PrepareGeoRefs(0);
  gchar* text = NodeLabelText(activeNode);
  if (mWinData.nodeLabel) gtk_label_set_text(GTK_LABEL(mWinData.nodeLabel), text);
  g_free(text);
  DrawMap();
}

void ActivateGrid(gboolean on) {
  MapWindowData& w = mWinData;
  // Each change below would redraw through its handler; one redraw at the end does.
  const auto check = reinterpret_cast<gpointer>(OnMenuDrawCheck);
  // Blocking matches on both function and user data, so the null data here must equal what the
  // handlers were connected with, and each block needs its unblock below.
  const auto view = reinterpret_cast<gpointer>(OnMenuViewMode);
  g_signal_handlers_block_by_func(w.gridItem, check, nullptr);
  g_signal_handlers_block_by_func(w.viewRecordsItem, view, nullptr);
  g_signal_handlers_block_by_func(w.viewCellsItem, view, nullptr);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.gridItem), on);
  // Only sensitivity follows the grid here; the barrier and removed ticks keep their values.
  gtk_widget_set_sensitive(w.barrierItem, on);
  gtk_widget_set_sensitive(w.removedItem, on);
  gtk_widget_set_sensitive(w.viewCellsItem, on);
  if (!on) {
    // OnMenuViewMode is blocked, so the mode is set by hand to agree with the radio item ticked
    // next.
    w.viewMode = 0;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w.viewRecordsItem), TRUE);
  }
  g_signal_handlers_unblock_by_func(w.gridItem, check, nullptr);
  g_signal_handlers_unblock_by_func(w.viewRecordsItem, view, nullptr);
  g_signal_handlers_unblock_by_func(w.viewCellsItem, view, nullptr);
  DrawMap();
}

// Any flag other than 1 switches editing off.
void SetEdition(int flag) { mWinData.editMode = flag == 1 ? 1 : 0; }

void PaintNewGeoRef(GeoRef* geo) {
  g_return_if_fail(geo);
  // Overwrites pixels already set, which PrepareGeoRefs(0) would skip for a moved record. The
  // stored scales are used as they are, so the other records stay in line.
  geo->mapX = ToMapPixel(geo->azimuth, mWinData.xScale);
  geo->mapY = ToMapPixel(geo->inclination, mWinData.yScale);
  DrawMap();
}
