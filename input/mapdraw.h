// The vector map reader: KML lines and vNDM map files into mapLines, which the
// map window draws under the records.
#pragma once

#include <glib.h>

#include "core/progress.h"

// One vertex.
struct MapPoint {
  double inclination;  // 90 - latitude
  double azimuth;      // longitude - worldStart, plus 360 when not greater
  int mapX, mapY;      // the map pixel, set by the map window
};

struct ScreenPoint {
  int x, y;
};

// One polyline.
struct MapLineSet {
  int numPoints;
  GList* points;              // MapPoint*, in reading order
  ScreenPoint* screenPoints;  // numPoints of them (g_new), or NULL until the map window fills them
};

// Every line read, across all map files, in reading order (MapLineSet*).
extern GList* mapLines;

// --- mapdraw.cpp ---
// Reads a map file; its lines are appended to mapLines only when the whole
// file was read (1), otherwise nothing is appended (0).
int ReadMapFile(const gchar* path, Progress* progress);
// New empty line set; freed with DestroyLineSet.
MapLineSet* StartLineSet();
// New point of a line set; freed with its line set.
MapPoint* StartMapPoint(double latitude, double longitude);
// Frees a line set with its points and screen points; NULL is fine.
void DestroyLineSet(MapLineSet* set);
// Lines and points the last successful ReadMapFile appended.
int GetNumMapLinesRead();
int GetNumMapPointsRead();
// Frees every line of mapLines (at the end of a run).
void DestroyMapLines();
