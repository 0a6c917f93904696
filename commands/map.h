// What the map window's commands do beyond their widgets: the typed limits,
// centre and radius, the mouse's record edits and which click does what.
#pragma once

#include <glib.h>

#include "core/biogeo.h"

// The map's extent in inclination and azimuth (degrees).
struct MapLimits {
  double minInc, maxInc, minAzm, maxAzm;
};

// --- map.cpp ---
// The limits dialog's opening values: latitudes north and south, longitudes east and west.
void GetMapLimitsDegrees(const MapLimits& limits, double& north, double& south, double& east,
                         double& west);
// Takes the four typed texts into limits; a text without a number, out of
// range or giving an empty or reversed pair keeps the old values. TRUE when
// any limit changed.
gboolean TakeMapLimits(const gchar* north, const gchar* south, const gchar* east, const gchar* west,
                       MapLimits& limits);
// A typed point to centre on: TRUE with its azimuth and inclination when both
// the latitude and the longitude are strictly inside their ranges.
gboolean TakeCentre(const gchar* latitude, const gchar* longitude, double& azimuth,
                    double& inclination);
// A typed marker radius: TRUE when it is a whole number of at least 0 other
// than radius, which then takes it.
gboolean TakeRecordRadius(const gchar* text, int& radius);
// "Delete around"'s opening radius: the grid size rounded.
int GetDeleteAroundRadius();

// What a press on the map asks for.
enum MapClick {
  MAP_CLICK_NONE,
  MAP_CLICK_BROWSE,         // show the nearest record, read-only
  MAP_CLICK_BROWSE_EDIT,    // show it, editable when it is the active terminal's
  MAP_CLICK_ADD_RECORD,     // a new record of the active terminal here
  MAP_CLICK_DELETE_AROUND,  // ask a radius, delete the active terminal's records in it
};
// The case of a single press of button with Shift and Ctrl as given.
MapClick GetMapClick(guint button, gboolean shift, gboolean ctrl, guint16 editMode, GNode* active);
// Whether the browser opened from the map may edit geo.
gboolean CanEditFromMap(const GeoRef* geo, guint16 editMode, GNode* active);
// A new record of the terminal node at a position; NULL, and nothing added,
// when the position is off the globe, the node is no terminal or a grid
// exists (its cells would no longer match the records). Borrowed.
GeoRef* AddRecordAt(GNode* terminal, double longitude, double latitude);
// Deletes the terminal's records strictly within radius degrees of the
// position in both inclination and azimuth, when radiusText holds a whole
// number; returns how many were deleted.
int DeleteRecordsAround(GNode* terminal, double azimuth, double inclination,
                        const gchar* radiusText);

// The record browser's entries as typed (borrowed; NULL counts as empty).
struct RecordEdits {
  const gchar* name;
  const gchar* latitude;
  const gchar* longitude;
  const gchar* collection;
  const gchar* catalogCode;
  const gchar* url;
  const gchar* reference;
  const gchar* identifiedBy;
  const gchar* collectionDate;
  const gchar* collector;
};

// --- map.cpp: the record browser ---
// Where the browser opens: the first record of the active node's terminal
// when it has records, else the first loaded record; NULL with no records.
// Borrowed.
GeoRef* GetBrowserStart(GNode* active);
// The browser's Apply. A latitude strictly inside -90..90 and a longitude
// strictly inside -180..180 are each taken by itself, the other coordinate
// staying; a new name joins the terminal's synonyms and names the record;
// every other text that is not empty and differs replaces its field (an
// empty entry never clears one). TRUE when a coordinate was taken: the
// record's limits are widened, and the map must place it again.
gboolean TakeRecordEdits(GeoRef* geo, const RecordEdits& edits);

// --- map.cpp: zooming ---
// The extent of the records of node's terminals (every loaded record when
// node is NULL), widened by a margin of a tenth of it on each side and to at
// least two degrees, cut to the globe; FALSE when there are none.
gboolean GetRecordsExtent(GNode* node, MapLimits& out);
// The typed size of a map picture in its unit (millimetres become points):
// TRUE when both are numbers above 0 and at most 100000 units.
gboolean TakePictureSize(const gchar* width, const gchar* height, gboolean millimetres,
                         double& outWidth, double& outHeight);

// "_Save map..." with a KML filter: the active node's reconstruction, or
// (wholeTree) the vicariant nodes of its tree's, to path with ".kml" added
// when it has no extension; records as points (points 1) or cells, with the
// records left outside when removed is 1. TRUE when written.
gboolean SaveMapKMLCommand(const gchar* path, GNode* node, gboolean wholeTree, guint16 points,
                           guint16 removed);
