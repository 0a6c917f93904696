// Figures of the map for papers: records, a node's distribution and its
// barrier over the world base map, as vector SVG and PDF or as PNG, drawn
// with cairo alone so that nef-batch writes them without a display.
#include "map/figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <vector>

#include "barriers/alloset.h"
#include "core/biogeo.h"
#include "output/out.h"

namespace {

Node* NodeData(GNode* gnode) { return static_cast<Node*>(gnode->data); }

void Square(cairo_t* cr, const PixelRect& r, double red, double green, double blue) {
  cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1);
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_stroke(cr);
}

void Marks(cairo_t* cr, GNode* gnode, const BitField* other, const MapFrame& frame, int radius,
           double red, double green, double blue) {
  std::vector<RecordMark> marks;
  GetRecordMarks(gnode, other, frame, {radius, FALSE, FALSE}, marks);
  for (const RecordMark& mark : marks) {
    if (mark.fill == MARK_OVERLAP)
      Square(cr, mark.square, 0, 1, 0);
    else if (mark.fill == MARK_REMOVED)
      Square(cr, mark.square, 1, 1, 1);
    else
      Square(cr, mark.square, red, green, blue);
  }
}

void Distribution(cairo_t* cr, const MapFrame& frame, GNode* gnode, int r) {
  Recons* entry = NodeData(gnode)->rec;
  if (!entry || !(entry->flags & REC_VICARIANCE)) {
    Marks(cr, gnode, nullptr, frame, r, 0, 1, 0);
    return;
  }
  Node* left = entry->left;
  Node* right = entry->right;
  if (!left || !left->rec || !right || !right->rec) return;
  Marks(cr, left->gnode, right->rec->filled, frame, r, 0, 0, 1);
  Marks(cr, right->gnode, left->rec->filled, frame, r, 1, 0, 0);
  std::vector<MapSegment> lines;
  int worldHeight = ToMapPixel(180.0, frame.yScale);
  GetBarrierSegments(GetEntryTriangles(entry), 0, frame.xScale, frame.yScale, worldHeight, lines);
  cairo_set_source_rgb(cr, 0, 0.8, 0);
  cairo_set_line_width(cr, 3);
  for (const MapSegment& s : lines) {
    cairo_move_to(cr, s.x1 + frame.xOffset, s.y1 + frame.yOffset);
    cairo_line_to(cr, s.x2 + frame.xOffset, s.y2 + frame.yOffset);
  }
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1);
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  g_string_append_len(static_cast<GString*>(closure), reinterpret_cast<const gchar*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void PaintMapFigure(cairo_t* cr, const MapFigure& figure) {
  double spanA = figure.maxAzm - figure.minAzm, spanI = figure.maxInc - figure.minInc;
  double scale = FitScale(spanA, spanI, figure.width, figure.height);
  MapFrame frame{figure.width, figure.height,
                 static_cast<int>((figure.width - spanA * scale) / 2 - figure.minAzm * scale),
                 static_cast<int>((figure.height - spanI * scale) / 2 - figure.minInc * scale),
                 scale, scale};
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    geo->mapX = ToMapPixel(geo->azimuth, scale);
    geo->mapY = ToMapPixel(geo->inclination, scale);
  }
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_rectangle(cr, 0, 0, figure.width, figure.height);
  cairo_clip(cr);
  if (figure.baseMap) {
    DrawBaseMap(cr, frame, {TRUE, TRUE, TRUE, 1.0});
    DrawGraticuleLabels(cr, frame);
  }
  // Markers grow with the picture so that they stay visible in print.
  int r = figure.recordRadius > 0 ? figure.recordRadius
                                  : MAX(1, MIN(figure.width, figure.height) / 300);
  // Every record as a black outline, as on screen.
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (GList* l = geoRefs; l; l = l->next) {
    const GeoRef* geo = static_cast<GeoRef*>(l->data);
    int x = geo->mapX + frame.xOffset, y = geo->mapY + frame.yOffset;
    if (x < -r - 1 || x > figure.width + r + 1 || y < -r - 1 || y > figure.height + r + 1)
      continue;
    cairo_rectangle(cr, x - r + 0.5, y - r + 0.5, 2 * r, 2 * r);
  }
  cairo_stroke(cr);
  if (figure.node && figure.node->data) Distribution(cr, frame, figure.node, r);
  cairo_restore(cr);
}

gboolean WriteMapFigure(const gchar* path, const MapFigure& figure) {
  g_return_val_if_fail(path && figure.width > 0 && figure.height > 0, FALSE);
  GString* bytes = g_string_new(nullptr);
  cairo_surface_t* surface = nullptr;
  switch (figure.kind) {
    case MAP_FIGURE_PNG:
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, figure.width, figure.height);
      break;
    case MAP_FIGURE_SVG:
      surface = cairo_svg_surface_create_for_stream(Append, bytes, figure.width, figure.height);
      break;
    case MAP_FIGURE_PDF:
      surface = cairo_pdf_surface_create_for_stream(Append, bytes, figure.width, figure.height);
      break;
  }
  cairo_t* cr = cairo_create(surface);
  PaintMapFigure(cr, figure);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  if (figure.kind == MAP_FIGURE_PNG && status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_write_to_png_stream(surface, Append, bytes);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS || bytes->len == 0) {
    g_free(errorMessage);
    errorMessage = g_strdup_printf("\nUnable to save %s\n%s\n", path, cairo_status_to_string(status));
    OnError();
    g_string_free(bytes, TRUE);
    return FALSE;
  }
  return SaveText(path, bytes);
}
