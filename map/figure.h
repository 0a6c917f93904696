// Map pictures drawn with cairo, without a display: the world base map and
// figures of the records, a node's distribution and its barrier as PNG, SVG
// or PDF. nef-batch writes them; the map window draws its base map with the
// same code.
#pragma once

#include <cairo.h>
#include <glib.h>

#include "map/projection.h"

// --- basemap.cpp ---
struct BaseMapOptions {
  gboolean coastlines, borders, landFill;
  double lineScale;  // line widths are 1 pixel times this
};
// The world map under everything else, on a cairo context over the frame's target.
void DrawBaseMap(cairo_t* cr, const MapFrame& frame, const BaseMapOptions& options);
// Degrees along the top and left edges of the globe's part the frame shows.
void DrawGraticuleLabels(cairo_t* cr, const MapFrame& frame);

// --- figure.cpp ---
enum MapFigureKind { MAP_FIGURE_PNG, MAP_FIGURE_SVG, MAP_FIGURE_PDF };
// What the figure shows beyond the node, as the map window's drawing options say.
struct MapFigureStyle {
  gboolean allRecords;  // every record as a black outline (records view)
  gboolean cells;       // the node's cells instead of its records
  gboolean removed;     // records left outside the distribution, in white
  gboolean scaled;      // phylogenetically scaled markers
  gboolean barrier;     // a vicariant node's barrier
  guint16 barrierMode;  // 0 Voronoi lines, 1 Delaunay triangles, 2 mid triangles
  gboolean ancestors;   // the barriers of vicariant ancestors, dashed
  gboolean common;      // the node's common barrier
  gboolean legend, scaleBar;
  gboolean vectors;     // the vector maps read (mapLines)
  BaseMapOptions baseMap;
};
// The style of a figure nef-batch draws: records, the barrier, the world map, the vector maps read.
MapFigureStyle DefaultMapFigureStyle();
struct MapFigure {
  MapFigureKind kind;
  int width, height;  // pixels for PNG, points for SVG and PDF
  // The part of the globe shown, in azimuth and inclination; it is fitted
  // into the picture whole, centred, with equal scales across and down.
  double minAzm, maxAzm, minInc, maxInc;
  GNode* node;  // the distribution drawn over the records, or NULL
  int recordRadius;  // markers are 2 r + 1 units wide; 0 picks one for the size
  MapFigureStyle style;
  // A raster under the vectors and records (borrowed, or NULL), stretched
  // over its part of the globe in azimuth and inclination.
  cairo_surface_t* raster;
  double rasterMinAzm, rasterMaxAzm, rasterMinInc, rasterMaxInc;
};
// Draws the figure onto cr. Every record's map pixel (mapX, mapY) is set
// for the figure's scale: a window that shows them places them again.
void PaintMapFigure(cairo_t* cr, const MapFigure& figure);
// Writes the figure to path; FALSE, reported through OnError, when it cannot.
gboolean WriteMapFigure(const gchar* path, const MapFigure& figure);

// The save step of every figure (the tree's PDF too): a surface writes into
// bytes through AppendFigureBytes, and SaveFigureBytes saves them, or reports
// status, or nothing written, through OnError. It frees bytes.
cairo_status_t AppendFigureBytes(void* bytes, const unsigned char* data, unsigned int length);
gboolean SaveFigureBytes(const gchar* path, GString* bytes, cairo_status_t status);
