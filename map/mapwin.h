// The map window's state and the handlers its files share; internal to map/.
// Other windows use map.h only.
#pragma once

#include <gtk/gtk.h>

#include "commands/map.h"
#include "map/figure.h"
#include "map/map.h"
#include "map/projection.h"

struct MapWindowData {
  GdkPixbuf* rasterMap;  // owned, or NULL
  GdkPixmap* pixmap;     // backing store, the canvas's size; owned
  GtkWidget* drawingArea;
  GdkGC *blackGC, *greenGC, *blueGC, *redGC, *greyGC, *whiteGC;
  GtkWidget *gridItem, *barrierItem, *viewRecordsItem, *viewCellsItem, *allRecordsItem,
      *removedItem, *scaledItem;
  GtkWidget* barriersMenu;
  GtkWidget *voronoiItem, *delaunayItem, *midTriItem, *ancestorsItem, *commonItem;
  GtkWidget *mouseLabel, *nodeLabel;
  int width, height;
  int mapWidth, mapHeight;
  int worldHeight;
  int xOffset, yOffset;
  int rasterX, rasterY;
  double minInc, maxInc, minAzm, maxAzm;
  int dragX, dragY;
  int recordRadius;
  double xScale, yScale;
  guint16 editMode;
  guint16 barrierMode;
  guint16 viewMode;
  // Beyond the drawing options above: the legend and the scale bar.
  GtkWidget *legendItem, *scaleBarItem;
  // The shipped world map under everything: coasts (with the land's pale
  // fill) and borders.
  GtkWidget *coastItem, *bordersItem, *landFillItem;
  // Where the raster lies on the globe (degrees): the limits when it was
  // placed, so that zooming scales it with the map.
  double rasterMinAzm, rasterMaxAzm, rasterMinInc, rasterMaxInc;
  // The record the browser was last opened on from the map, ringed; may
  // have been deleted since, so it is looked up before it is drawn.
  GeoRef* shownRecord;
};

extern MapWindowData mWinData;

inline gboolean IsTicked(GtkWidget* item) {
  return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
}

// The window's projection onto a target of the given size and offsets.
inline MapFrame FrameOf(int width, int height, int xOffset, int yOffset) {
  return {width, height, xOffset, yOffset, mWinData.xScale, mWinData.yScale};
}

// --- commands.cpp: the canvas's pointer events and the "_Map" menu ---
gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data);
gboolean OnMouseButton(GtkWidget* widget, GdkEventButton* event, gpointer data);
void OnMenuLoadRaster(GtkMenuItem* item, gpointer data);
void OnMenuLoadVector(GtkMenuItem* item, gpointer data);
void OnMenuLimits(GtkMenuItem* item, gpointer data);
void OnMenuCentre(GtkMenuItem* item, gpointer data);
void OnMenuRadius(GtkMenuItem* item, gpointer data);
void OnMenuSave(GtkMenuItem* item, gpointer data);

// --- draw.cpp ---
// Paints the part of a picture that falls on target: picture is the whole
// picture's rectangle in target pixels (where the legend and scale bar go).
void DrawPicturePart(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                     const PixelRect& picture);

// --- zoom.cpp: the "_View" menu, the wheel and the window's size ---
// Takes a view's limits, size and offsets, as "Map _limits..." takes limits, and redraws.
void ApplyMapView(const MapView& view);
// Zooms by factor keeping the point under canvas pixel (x, y) in place.
void ZoomMapAt(double factor, double x, double y);
// Shows limits whole, centred, as large as the canvas allows.
void FitMapLimits(const MapLimits& limits);
// After a resize: the limits scaled to fill the canvas, keeping its centre in view.
void FitMapToCanvas();
gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data);
void OnMenuZoomIn(GtkMenuItem* item, gpointer data);
void OnMenuZoomOut(GtkMenuItem* item, gpointer data);
void OnMenuZoomRecords(GtkMenuItem* item, gpointer data);
void OnMenuWholeWorld(GtkMenuItem* item, gpointer data);
// The "_View" menu, appended to bar.
void BuildViewMenu(GtkWidget* bar, GtkAccelGroup* accel);

// --- map.cpp ---
// The options the "_Drawing" menu's items give.
BaseMapOptions GetBaseMapOptions();

// --- save.cpp ---
// Replaces the raster map with the image at path; FALSE, nothing changed and the
// reason shown through OnError, when it cannot be read.
gboolean LoadRasterMap(const gchar* path);
// Paints a width x height picture with the given offsets and saves it as JPEG
// at path; reports through OnError and returns FALSE when it cannot.
gboolean SaveMapPicture(const gchar* path, int width, int height, int xOffset, int yOffset);
// A PNG, SVG or PDF picture of the map as the window draws it: of the view
// or of the whole map within the limits, fitted into width x height (pixels
// for PNG, points otherwise); reports through OnError and returns FALSE when
// it cannot.
gboolean SaveMapFigure(const gchar* path, MapFigureKind kind, int width, int height,
                       gboolean wholeMap);
// Asks the picture's size (the view's by default) and whether of the whole
// map, then saves it; nothing when cancelled.
void SaveMapFigureAsked(const gchar* path, MapFigureKind kind);
