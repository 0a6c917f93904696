// The map window's state and the handlers its files share; internal to map/.
// Other windows use map.h only.
#pragma once

#include <gtk/gtk.h>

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

// --- save.cpp ---
// Replaces the raster map with the image at path; FALSE, nothing changed and the
// reason shown through OnError, when it cannot be read.
gboolean LoadRasterMap(const gchar* path);
// Paints a width x height picture with the given offsets and saves it as JPEG
// at path; reports through OnError and returns FALSE when it cannot.
gboolean SaveMapPicture(const gchar* path, int width, int height, int xOffset, int yOffset);
