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
struct MapFigure {
  MapFigureKind kind;
  int width, height;  // pixels for PNG, points for SVG and PDF
  // The part of the globe shown, in azimuth and inclination; it is fitted
  // into the picture whole, centred, with equal scales across and down.
  double minAzm, maxAzm, minInc, maxInc;
  GNode* node;  // the distribution drawn over the records, or NULL
  gboolean baseMap;
  int recordRadius;  // markers are 2 r + 1 units wide; 0 picks one for the size
};
// Draws the figure onto cr. Every record's map pixel (mapX, mapY) is set
// for the figure's scale: a window that shows them places them again.
void PaintMapFigure(cairo_t* cr, const MapFigure& figure);
// Writes the figure to path; FALSE, reported through OnError, when it cannot.
gboolean WriteMapFigure(const gchar* path, const MapFigure& figure);
