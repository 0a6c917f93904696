// Zooming and the window's size: the wheel, the "_View" menu and a resize
// all set new limits through one place, as "Map _limits..." does, so that
// records, vectors, cells and the raster follow. The arithmetic is in
// projection.cpp.
#include <gdk/gdkkeysyms.h>

#include "commands/map.h"
#include "core/biogeo.h"
#include "gui/widgets/widgets.h"
#include "map/mapwin.h"

// One wheel step or key press.
constexpr double kZoomStep = 1.25;

void ApplyMapView(const MapView& view) {
  MapWindowData& w = mWinData;
  w.minAzm = view.minAzm;
  w.maxAzm = view.maxAzm;
  w.minInc = view.minInc;
  w.maxInc = view.maxInc;
  w.mapWidth = view.mapWidth;
  w.mapHeight = view.mapHeight;
  PrepareGeoRefs(1);
  w.rasterX = ToMapPixel(w.minAzm, w.xScale);
  w.rasterY = ToMapPixel(w.minInc, w.yScale);
  w.xOffset = view.xOffset;
  w.yOffset = view.yOffset;
  PrepareVectorMap(1, w.xOffset, w.yOffset);
  DrawMap();
}

static MapFrame Canvas() {
  return FrameOf(mWinData.width, mWinData.height, mWinData.xOffset, mWinData.yOffset);
}

void ZoomMapAt(double factor, double x, double y) {
  if (mWinData.width < 1 || mWinData.height < 1) return;
  ApplyMapView(ZoomView(Canvas(), factor, x, y));
}

// Shows the limits whole and as large as the canvas allows, centred.
void FitMapLimits(const MapLimits& limits) {
  MapWindowData& w = mWinData;
  if (w.width < 1 || w.height < 1) return;
  double scale =
      FitScale(limits.maxAzm - limits.minAzm, limits.maxInc - limits.minInc, w.width, w.height);
  ApplyMapView(ViewAround((limits.minAzm + limits.maxAzm) / 2.0,
                          (limits.minInc + limits.maxInc) / 2.0, scale, w.width, w.height));
}

void FitMapToCanvas() {
  MapWindowData& w = mWinData;
  // What the canvas showed stays in view: its centre, at the scale that fits the limits.
  double azimuth, inclination;
  MapFrame frame = Canvas();
  ScreenToGeo(w.width / 2.0, w.height / 2.0, frame, azimuth, inclination);
  MapLimits limits{w.minInc, w.maxInc, w.minAzm, w.maxAzm};
  double scale = FitScale(limits.maxAzm - limits.minAzm, limits.maxInc - limits.minInc, w.width,
                          w.height);
  ApplyMapView(ViewAround(CLAMP(azimuth, limits.minAzm, limits.maxAzm),
                          CLAMP(inclination, limits.minInc, limits.maxInc), scale, w.width,
                          w.height));
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  if (event->direction == GDK_SCROLL_UP)
    ZoomMapAt(kZoomStep, event->x, event->y);
  else if (event->direction == GDK_SCROLL_DOWN)
    ZoomMapAt(1.0 / kZoomStep, event->x, event->y);
  else
    return FALSE;
  return TRUE;
}

void OnMenuZoomIn(GtkMenuItem*, gpointer) {
  ZoomMapAt(kZoomStep, mWinData.width / 2.0, mWinData.height / 2.0);
}

void OnMenuZoomOut(GtkMenuItem*, gpointer) {
  ZoomMapAt(1.0 / kZoomStep, mWinData.width / 2.0, mWinData.height / 2.0);
}

void OnMenuZoomRecords(GtkMenuItem*, gpointer) {
  MapLimits limits;
  if (GetRecordsExtent(activeNode, limits) || (activeNode && GetRecordsExtent(nullptr, limits)))
    FitMapLimits(limits);
}

void OnMenuWholeWorld(GtkMenuItem*, gpointer) { FitMapLimits({0.0, 180.0, 0.0, 360.0}); }

void BuildViewMenu(GtkWidget* bar, GtkAccelGroup* accel) {
  const auto none = static_cast<GdkModifierType>(0);
  const auto hidden = static_cast<GtkAccelFlags>(0);
  GtkWidget* menu = gtk_menu_new();
  AddMenuToBar(menu, "_View", bar);
  GtkWidget* in =
      CreateMenuItem(menu, "Zoom _in", accel, GDK_plus, none, G_CALLBACK(OnMenuZoomIn), nullptr);
  GtkWidget* out =
      CreateMenuItem(menu, "Zoom _out", accel, GDK_minus, none, G_CALLBACK(OnMenuZoomOut), nullptr);
  // The keypad's keys, and "=" that shares the "+" key on most keyboards.
  gtk_widget_add_accelerator(in, "activate", accel, GDK_KP_Add, none, hidden);
  gtk_widget_add_accelerator(in, "activate", accel, GDK_equal, none, hidden);
  gtk_widget_add_accelerator(out, "activate", accel, GDK_KP_Subtract, none, hidden);
  CreateMenuSeparator(menu);
  CreateMenuItem(menu, "Zoom to _records", accel, GDK_0, none, G_CALLBACK(OnMenuZoomRecords),
                 nullptr);
  CreateMenuItem(menu, "_Whole world", accel, GDK_Home, none, G_CALLBACK(OnMenuWholeWorld),
                 nullptr);
}
