// Raster backgrounds in and pictures of the map out: JPEG painted in tiles,
// so its size is bound by memory, not by the X server, and PNG, SVG and PDF
// drawn by the figure code (figure.cpp) from the window's drawing options.
#include <glib/gstdio.h>

#include <cmath>
#include <cstring>

#include "core/biogeo.h"
#include "core/memory.h"
#include "commands/map.h"
#include "gui/widgets/picture_size.h"
#include "map/mapwin.h"
#include "output/out.h"

// Side of the off-screen tiles a picture is painted in.
constexpr int kTileSide = 1024;
// The JPEG format's largest side.
constexpr int kJpegMaxSide = 65500;

static void Report(gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  OnError();
}

gboolean LoadRasterMap(const gchar* path) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path, &error);
  if (!image) {
    g_free(errorMessage);
    errorMessage = g_strdup_printf("Cannot open %s as a map image:\n%s", path,
                                   error ? error->message : "unknown error");
    g_clear_error(&error);
    OnError();
    return FALSE;
  }
  MapWindowData& w = mWinData;
  if (w.rasterMap) g_object_unref(w.rasterMap);
  w.rasterMap = image;
  w.mapWidth = gdk_pixbuf_get_width(image);
  w.mapHeight = gdk_pixbuf_get_height(image);
  w.xOffset = w.yOffset = 0;
  w.rasterX = w.rasterY = 0;
  w.minInc = 0.0;
  w.maxInc = 180.0;
  w.minAzm = 0.0;
  w.maxAzm = 360.0;
  w.rasterMinInc = w.rasterMinAzm = 0.0;
  w.rasterMaxInc = 180.0;
  w.rasterMaxAzm = 360.0;
  PrepareGeoRefs(1);
  PrepareVectorMap(1, w.xOffset, w.yOffset);
  DrawMap();
  return TRUE;
}

gboolean SaveMapPicture(const gchar* path, int width, int height, int xOffset, int yOffset) {
  g_return_val_if_fail(path, FALSE);
  if (width < 1 || height < 1 || !mWinData.drawingArea || !mWinData.drawingArea->window)
    return FALSE;
  if (width > kJpegMaxSide || height > kJpegMaxSide) {
    Report(
        g_strdup_printf("\nUnable to save %s\nA JPEG image is at most %d pixels on a side; "
                        "this one would be %d x %d\n",
                        path, kJpegMaxSide, width, height));
    return FALSE;
  }
  // The picture is held whole while it is encoded; refuse it rather than let
  // the system run out of memory.
  guint64 bytes = static_cast<guint64>(width) * height * 3;
  guint64 available = GetMemoryAvailable();
  GdkPixbuf* picture = nullptr;
  if (available == 0 || bytes < available / 2)
    picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!picture) {
    Report(
        g_strdup_printf("\nUnable to save %s\nAn image of %d x %d pixels needs %" G_GUINT64_FORMAT
                        " MB of memory; only %" G_GUINT64_FORMAT " MB are free\n",
                        path, width, height, bytes >> 20, available >> 20));
    return FALSE;
  }
  int tileWidth = MIN(width, kTileSide), tileHeight = MIN(height, kTileSide);
  GdkPixmap* tile = gdk_pixmap_new(mWinData.drawingArea->window, tileWidth, tileHeight, -1);
  for (int top = 0; top < height; top += tileHeight) {
    for (int left = 0; left < width; left += tileWidth) {
      int w = MIN(tileWidth, width - left), h = MIN(tileHeight, height - top);
      DrawPicturePart(tile, w, h, xOffset - left, yOffset - top, {-left, -top, width, height});
      gdk_pixbuf_get_from_drawable(picture, tile, nullptr, 0, 0, left, top, w, h);
    }
  }
  g_object_unref(tile);
  // Encoded in memory first, so the file is only replaced by the save step.
  GError* error = nullptr;
  gchar* jpeg = nullptr;
  gsize length = 0;
  gboolean encoded =
      gdk_pixbuf_save_to_buffer(picture, &jpeg, &length, "jpeg", &error, "quality", "100", nullptr);
  g_object_unref(picture);
  if (!encoded) {
    Report(g_strdup_printf("\nUnable to save %s\n%s\n", path, error ? error->message : ""));
    g_clear_error(&error);
    return FALSE;
  }
  gboolean saved = SaveBytes(path, jpeg, length);
  g_free(jpeg);
  return saved;
}

gboolean SaveMapFigure(const gchar* path, MapFigureKind kind, int width, int height,
                       gboolean wholeMap) {
  g_return_val_if_fail(path, FALSE);
  MapWindowData& w = mWinData;
  if (width < 1 || height < 1) return FALSE;
  if (kind == MAP_FIGURE_PNG && (width > 32767 || height > 32767)) {
    Report(g_strdup_printf("\nUnable to save %s\nA PNG picture is at most 32767 pixels on a side; "
                           "this one would be %d x %d\n",
                           path, width, height));
    return FALSE;
  }
  MapFigure figure{};
  figure.kind = kind;
  figure.width = width;
  figure.height = height;
  if (wholeMap) {
    figure.minAzm = w.minAzm;
    figure.maxAzm = w.maxAzm;
    figure.minInc = w.minInc;
    figure.maxInc = w.maxInc;
  } else {
    figure.minAzm = -w.xOffset / w.xScale;
    figure.maxAzm = (w.width - w.xOffset) / w.xScale;
    figure.minInc = -w.yOffset / w.yScale;
    figure.maxInc = (w.height - w.yOffset) / w.yScale;
  }
  figure.node = activeNode;
  // Markers as many units wide as pixels on screen, in the picture's proportion.
  double across = figure.maxAzm - figure.minAzm, shownPixels = across * w.xScale;
  double picture = across * FitScale(across, figure.maxInc - figure.minInc, width, height);
  figure.recordRadius = MAX(1, static_cast<int>(std::lround(w.recordRadius * picture / shownPixels)));
  MapFigureStyle& style = figure.style;
  style.allRecords = IsTicked(w.allRecordsItem);
  style.cells = w.viewMode == 1;
  style.removed = IsTicked(w.removedItem);
  style.scaled = IsTicked(w.scaledItem);
  style.barrier = IsTicked(w.barrierItem);
  style.barrierMode = w.barrierMode;
  style.ancestors = IsTicked(w.ancestorsItem);
  style.common = IsTicked(w.commonItem);
  style.legend = IsTicked(w.legendItem);
  style.scaleBar = IsTicked(w.scaleBarItem);
  style.vectors = TRUE;
  style.baseMap = GetBaseMapOptions();
  // The raster goes in as an image of its own pixels, scaled by the figure.
  cairo_surface_t* raster = nullptr;
  if (w.rasterMap) {
    raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_pixbuf_get_width(w.rasterMap),
                                        gdk_pixbuf_get_height(w.rasterMap));
    cairo_t* cr = cairo_create(raster);
    gdk_cairo_set_source_pixbuf(cr, w.rasterMap, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    figure.raster = raster;
    figure.rasterMinAzm = w.rasterMinAzm;
    figure.rasterMaxAzm = w.rasterMaxAzm;
    figure.rasterMinInc = w.rasterMinInc;
    figure.rasterMaxInc = w.rasterMaxInc;
  }
  gboolean saved = WriteMapFigure(path, figure);
  if (raster) cairo_surface_destroy(raster);
  // The figure placed the records at its own scale.
  PrepareGeoRefs(1);
  DrawMap();
  return saved;
}

void SaveMapFigureAsked(const gchar* path, MapFigureKind kind) {
  MapWindowData& w = mWinData;
  double width = 0, height = 0;
  gboolean wholeMap = FALSE;
  if (!AskPictureSize(kind == MAP_FIGURE_PNG, w.width, w.height, "_Whole map (not only the view)",
                      width, height, &wholeMap))
    return;
  SaveMapFigure(path, kind, static_cast<int>(std::lround(width)),
                static_cast<int>(std::lround(height)), wholeMap);
}
