// The world base map NEF ships (coastlines and country borders, converted
// from Natural Earth by tools/basemap/), read from the data folder: the
// build tree's data/ or the installed share/nef/.
#pragma once

#include <glib.h>

#include <vector>

// Polylines in degrees, packed: line i runs over points start[i] .. start[i+1]-1.
struct BaseMapLayer {
  std::vector<float> lon, lat;
  std::vector<guint32> start;  // one more than the lines
  // Per line: west, east, south, north, to skip lines off the view quickly.
  std::vector<float> bounds;
  size_t NumLines() const { return start.empty() ? 0 : start.size() - 1; }
};

struct BaseMap {
  BaseMapLayer land;     // closed rings: the coastlines
  BaseMapLayer borders;  // open lines between countries
};

// The scales shipped.
enum BaseMapScale { BASEMAP_COARSE, BASEMAP_FINE };

// --- basemap.cpp ---
// Reads a converted base map file; NULL with *error set (caller frees with
// g_free) when it cannot be read or is damaged. Caller frees with DestroyBaseMap.
BaseMap* ReadBaseMap(const gchar* path, gchar** error);
// Frees a base map; NULL is fine.
void DestroyBaseMap(BaseMap* map);
// The full path of a file NEF ships, looked for in $NEF_DATA_DIR, beside the
// program (../share/nef), in the installed data folder and in the source
// tree's data/; NULL when none has it. Caller frees with g_free.
gchar* FindDataFile(const gchar* name);
// The shipped world map at a scale, read on first use and kept to the end
// of the run; NULL when it is missing or damaged (the map is then drawn
// without it). Borrowed.
const BaseMap* GetWorldBaseMap(BaseMapScale scale);
