// The map's arithmetic that needs no display: the projection between
// geographic, map and screen pixels, the grid lines, clipping, the barrier
// lines of a triangle list and which marks a distribution paints. GLib only,
// so it is tested headless; map.cpp and draw.cpp only draw what it returns.
#pragma once

#include <glib.h>

#include <vector>

#include "core/biogeo.h"

// A drawing target and the projection onto it: a point at map pixel (X, Y)
// lands on (X + xOffset, Y + yOffset) of a width x height target.
struct MapFrame {
  int width;
  int height;
  int xOffset;
  int yOffset;
  double xScale;  // pixels per degree
  double yScale;
};

struct PixelRect {
  int x, y, width, height;
};

struct MapSegment {
  int x1, y1, x2, y2;
};

// --- projection.cpp ---
// Pixels per degree when the limits [minDeg, maxDeg] span pixels.
double MapScale(int pixels, double minDeg, double maxDeg);
// Degrees to a map pixel, rounded to the nearest.
int ToMapPixel(double degrees, double scale);
// Longitude of an azimuth under worldStart (minus 360 from 180.00000001 on).
double AzimuthToLongitude(double azimuth);
// Azimuth of a longitude under worldStart: above 0, at most 360.
double LongitudeToAzimuth(double longitude);
// Screen position to azimuth and inclination; FALSE when off the map.
gboolean ScreenToGeo(double x, double y, const MapFrame& frame, double& azimuth,
                     double& inclination);
// The pointer label: "lat: %.4f\tlon: %.4f" or "mouse off map"; caller frees with g_free.
gchar* MouseLabelText(double x, double y, const MapFrame& frame);
// The node label: "no node selected" or "Node: ..., Tree: ..."; caller frees with g_free.
gchar* NodeLabelText(GNode* gnode);
// An offset moved by delta and kept so that ten pixels of a mapSize map stay
// on a canvasSize canvas.
int PanOffset(int offset, int delta, int mapSize, int canvasSize);
// Screen offset that puts a degree at the centre of a canvas.
int CentreOffset(int canvasSize, double degrees, double scale);
// The grid of actualGridSize degrees: the horizontal lines' span and rows,
// the vertical lines' span and columns, in target pixels.
struct GridLines {
  gboolean rowsShown;
  int x0, x1;
  std::vector<int> ys;
  gboolean colsShown;
  int y0, y1;
  std::vector<int> xs;
};
void GetGridLines(const MapFrame& frame, double gridSize, GridLines& out);
// Map pixel of a grid position (column, row counted in cells; .5 is a cell's centre).
void GridToMapPixel(double col, double row, double xScale, double yScale, int& X, int& Y);
// Target square of a cell; FALSE when it misses the target.
gboolean CellSquare(int cell, const MapFrame& frame, PixelRect& out);
// Cuts a rectangle to the target widened by margin (drawing coordinates are 16-bit);
// FALSE when nothing is left.
gboolean ClipRect(PixelRect& rect, const MapFrame& frame, int margin);
// Cuts a segment to the target widened by margin; FALSE when it misses it.
gboolean ClipSegment(MapSegment& s, const MapFrame& frame, int margin);
// A scale bar at a latitude: the longest round length in kilometres (1, 2 or 5
// times a power of ten) whose bar is at most maxPixels; FALSE when none fits.
gboolean GetScaleBar(double xScale, double latitude, int maxPixels, double& km, int& pixels);

// --- marks.cpp ---
// Clips a segment to the band 0 <= y <= worldHeight of map pixels, in place;
// FALSE when nothing of it lies in the band.
gboolean CheckYLimitsLimits(int& x1, int& y1, int& x2, int& y2, int worldHeight);
// Midpoint of two pixels: the smaller plus half the difference, in integers.
int MidPixel(int a, int b);
// The barrier lines of a triangle list (Triangle*) in map pixels, clipped to
// the world, in the style mode: 0 Voronoi lines, 1 Delaunay triangles, 2 mid triangles.
void GetBarrierSegments(GList* triangles, guint16 mode, double xScale, double yScale,
                        int worldHeight, std::vector<MapSegment>& out);

enum MarkFill : guint8 {
  MARK_OWN,      // the node's colour
  MARK_OVERLAP,  // also in the other distribution: green
  MARK_REMOVED,  // outside the distribution: white
};
struct RecordMark {
  PixelRect square;  // filled, then outlined in black
  MarkFill fill;
};
struct CellMark {
  PixelRect square;  // filled, not outlined
  gboolean overlap;
};
struct MarkOptions {
  int radius;        // recordRadius
  gboolean scaled;   // phylogenetically scaled records
  gboolean removed;  // show records outside the distribution
};
// Half-size of a terminal's markers when its records are drawn for top.
double MarkHalfSize(const Node* top, const Node* terminal, int radius, gboolean scaled);
// Markers of a node's distribution in the records view, in painting order;
// other (or NULL) holds the cells painted as overlap.
void GetRecordMarks(GNode* gnode, const BitField* other, const MapFrame& frame,
                    const MarkOptions& options, std::vector<RecordMark>& out);
// Filled cells of a node's distribution in the cells view.
void GetCellMarks(GNode* gnode, const BitField* other, const MapFrame& frame,
                  std::vector<CellMark>& out);
// The record nearest to map pixel (X, Y) within reach of markers of radius,
// the active terminal's records first; borrowed, or NULL.
GeoRef* FindNearestRecord(GNode* active, int X, int Y, int radius);

// The colours a legend lists.
enum LegendKind : guint8 {
  LEGEND_RECORDS,  // black outline
  LEGEND_NODE,     // green: a non-vicariant node's distribution
  LEGEND_LEFT,     // blue
  LEGEND_RIGHT,    // red
  LEGEND_OVERLAP,  // green
  LEGEND_REMOVED,  // white
  LEGEND_BARRIER,  // green line
};
struct LegendEntry {
  LegendKind kind;
  const gchar* text;
};
// What the map shows now, as the legend needs it.
struct LegendState {
  gboolean allRecords;  // "_All records" ticked, with records to show
  gboolean cells;       // cells view
  gboolean removed;
  gboolean barrier;
};
// The legend's lines for the active node, in drawing order.
void GetLegendEntries(GNode* active, const LegendState& state, std::vector<LegendEntry>& out);

// --- projection.cpp: the base map, graticule and zoom ---
// Whether the finer base map is drawn: the target shows less than about a
// fifth of the world's longitudes.
gboolean UseFineBaseMap(const MapFrame& frame);
// Degrees between graticule labels: the smallest round step whose labels
// lie at least minPixels apart.
double GraticuleStep(double pixelsPerDegree, double minPixels);
// A label of the graticule: "30°N", "0°", "120°W" (latitude when isLatitude);
// caller frees with g_free.
gchar* DegreeLabel(double degrees, gboolean isLatitude);
// The map's extent in azimuth and inclination (degrees) and its size in pixels.
struct MapView {
  double minAzm, maxAzm, minInc, maxInc;
  int mapWidth, mapHeight;
  int xOffset, yOffset;  // of map pixel (0, 0) on the canvas
};
// The view of a canvasWidth x canvasHeight canvas centred on (azimuth,
// inclination) at scale pixels per degree in both directions: the limits are
// what the canvas shows, moved to stay on the globe and cut to it when the
// canvas shows more than the globe (which is then centred). The scale never
// drops below the one that shows the whole globe.
MapView ViewAround(double azimuth, double inclination, double scale, int canvasWidth,
                   int canvasHeight);
// The scale that fits limits of the given span of degrees into the canvas.
double FitScale(double azimuthSpan, double inclinationSpan, int canvasWidth, int canvasHeight);
// The view after zooming by factor so that the point under canvas pixel
// (x, y) stays there, from the scale pixels per degree and offsets now.
MapView ZoomView(const MapFrame& now, double factor, double x, double y);
