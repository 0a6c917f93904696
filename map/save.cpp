// Raster backgrounds in and JPEG pictures of the map out. A picture is
// painted in tiles, so its size is bound by memory, not by the X server.
#include <glib/gstdio.h>

#include <cstring>

#include "core/biogeo.h"
#include "map/mapwin.h"

// Side of the off-screen tiles a picture is painted in.
constexpr int kTileSide = 1024;
// The JPEG format's largest side.
constexpr int kJpegMaxSide = 65500;

static void Report(gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  OnError();
}

// Bytes of memory the system can still hand out without swapping, or 0 when unknown.
static guint64 AvailableMemory() {
  gchar* text = nullptr;
  guint64 bytes = 0;
  if (g_file_get_contents("/proc/meminfo", &text, nullptr, nullptr)) {
    if (const gchar* line = strstr(text, "MemAvailable:"))
      bytes = g_ascii_strtoull(line + strlen("MemAvailable:"), nullptr, 10) * 1024;
    g_free(text);
  }
  return bytes;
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
  guint64 available = AvailableMemory();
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
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(picture, path, "jpeg", &error, "quality", "100", nullptr);
  g_object_unref(picture);
  if (!saved) {
    Report(g_strdup_printf("\nUnable to save %s\n%s\n", path, error ? error->message : ""));
    g_clear_error(&error);
  }
  return saved;
}
