// Figures of the map for papers: records, a node's distribution or cells and
// its barriers over the world base map, with legend and scale bar, as vector
// SVG and PDF or as PNG, drawn with cairo alone so that nef-batch writes them
// without a display and the map window saves the same pictures.
#include "map/figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <vector>

#include "barriers/alloset.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/mapdraw.h"
#include "output/out.h"

namespace {

struct Rgb {
  double r, g, b;
};
// Barrier lines get their own darker green, so they stand apart from the full green of overlaps
// and undivided nodes.
constexpr Rgb kBlack{0, 0, 0}, kWhite{1, 1, 1}, kGreen{0, 1, 0}, kBlue{0, 0, 1}, kRed{1, 0, 0},
    kBarrier{0, 0.8, 0};

void Set(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

Node* NodeData(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// A filled square outlined in black, its outline on whole units as on screen.
void Square(cairo_t* cr, const PixelRect& r, const Rgb& fill) {
  // With a line one unit wide, the stroke reaches half a unit to each side of its path. At x 10
  // and width 5 the path runs from 10.5 to 14.5 and the ink covers 10 to 15, just the square. The
  // caller must have the line width at 1.
  cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.width - 1, r.height - 1);
  Set(cr, fill);
  // Keeps the path, which the black stroke below uses again.
  cairo_fill_preserve(cr);
  Set(cr, kBlack);
  cairo_stroke(cr);
}

// The painting state for one figure; cr and figure are borrowed and must outlive it. Methods rely
// on a line width of 1 with no dashes, so one that changes either puts it back before it returns.
// PaintMapFigure fills the fields by position, so their order matters.
struct Painter {
  cairo_t* cr;
  const MapFigure& figure;
  MapFrame frame;
  int radius;

  // Other holds the sister's filled cells, against which overlaps are found, or is null when there
  // is no sister to compare with.
  void Marks(GNode* gnode, const BitField* other, const Rgb& colour) {
    const MapFigureStyle& style = figure.style;
    if (style.cells) {
      std::vector<CellMark> cells;
      GetCellMarks(gnode, other, frame, cells);
      for (const CellMark& cell : cells) {
        Set(cr, cell.overlap ? kGreen : colour);
        cairo_rectangle(cr, cell.square.x, cell.square.y, cell.square.width, cell.square.height);
        cairo_fill(cr);
      }
      return;
    }
    std::vector<RecordMark> marks;
    GetRecordMarks(gnode, other, frame, {radius, style.scaled, style.removed}, marks);
    // Marks are painted in the order given, so later ones lie on top. Nothing is cut here: the
    // clip set in PaintMapFigure trims marks at the picture's edge.
    for (const RecordMark& mark : marks)
      Square(cr, mark.square,
             mark.fill == MARK_OVERLAP ? kGreen : mark.fill == MARK_REMOVED ? kWhite : colour);
  }

  // Segments come back in map units without the frame's offset, which is added as the path is
  // built. All of them go into one path and are stroked once.
  void Barrier(GList* triangles, double width, bool dashed) {
    std::vector<MapSegment> lines;
    GetBarrierSegments(triangles, figure.style.barrierMode, frame.xScale, frame.yScale,
                       ToMapPixel(180.0, frame.yScale), lines);
    if (lines.empty()) return;
    Set(cr, kBarrier);
    cairo_set_line_width(cr, width);
    const double dash[] = {4.0, 4.0};
    // A count of 0 turns dashing off, so solid lines pass through the same call.
    cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
    for (const MapSegment& s : lines) {
      cairo_move_to(cr, s.x1 + frame.xOffset, s.y1 + frame.yOffset);
      cairo_line_to(cr, s.x2 + frame.xOffset, s.y2 + frame.yOffset);
    }
    cairo_stroke(cr);
    // Without this reset the outlines of the legend and its swatches would be dashed or too thick.
    cairo_set_dash(cr, dash, 0, 0);
    cairo_set_line_width(cr, 1);
  }

  // A node without a vicariance is painted in one colour. For a vicariance the two daughters are
  // painted instead, left then right, each compared with the other's filled cells, and the
  // barriers follow on top.
  void Distribution(GNode* gnode) {
    const MapFigureStyle& style = figure.style;
    Recons* entry = NodeData(gnode)->rec;
    if (!entry || !(entry->flags & REC_VICARIANCE)) {
      Marks(gnode, nullptr, kGreen);
      return;
    }
    Node* left = entry->left;
    Node* right = entry->right;
    if (!left || !left->rec || !right || !right->rec) return;
    // The colour turns white on the side opposite partialChild: when that is the right daughter,
    // the left one is white, and the other way round.
    Rgb leftColour = style.removed && entry->partialChild == right ? kWhite : kBlue;
    Rgb rightColour = style.removed && entry->partialChild == left ? kWhite : kRed;
    Marks(left->gnode, right->rec->filled, leftColour);
    Marks(right->gnode, left->rec->filled, rightColour);
    if (!style.barrier) return;
    // Thin barriers come first, dashed for ancestors and solid for the allo set, so that the
    // node's own barrier, three units wide, stays on top where they cross.
    if (style.ancestors)
      for (GNode* up = gnode->parent; up; up = up->parent) {
        Recons* rec = NodeData(up)->rec;
        if (rec && (rec->flags & REC_VICARIANCE)) Barrier(GetEntryTriangles(rec), 1, true);
      }
    if (style.common && NodeData(gnode)->alloSet)
      Barrier(GetAlloSetTriangles(NodeData(gnode)->alloSet), 1, false);
    Barrier(GetEntryTriangles(entry), 3, false);
  }

  // Positions are computed from degrees rather than from the points' stored mapX and mapY, which
  // keeps fractions for vector output and does not depend on the window's zoom. A step from
  // azimuth 359 to 1 differs by 358, so it starts a new stroke instead of crossing the picture.
  void VectorLines() {
    Set(cr, kBlack);
    cairo_set_line_width(cr, 1);
    for (GList* l = mapLines; l; l = l->next) {
      const MapLineSet* set = static_cast<MapLineSet*>(l->data);
      const MapPoint* last = nullptr;
      for (GList* p = set->points; p; p = p->next) {
        const MapPoint* point = static_cast<MapPoint*>(p->data);
        double x = frame.xOffset + point->azimuth * frame.xScale;
        double y = frame.yOffset + point->inclination * frame.yScale;
        // A step across more than half the globe crosses the map's edge.
        if (last && std::fabs(point->azimuth - last->azimuth) <= 180.0)
          cairo_line_to(cr, x, y);
        else
          cairo_move_to(cr, x, y);
        last = point;
      }
    }
    cairo_stroke(cr);
  }

  // The font is fixed here because there is no widget to take one from. The caller owns the layout
  // and must unref it.
  PangoLayout* Text(const gchar* text) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text, -1);
    return layout;
  }

  void Box(double left, double top, double width, double height) {
    cairo_rectangle(cr, left + 0.5, top + 0.5, width - 1, height - 1);
    Set(cr, kWhite);
    cairo_fill_preserve(cr);
    Set(cr, kBlack);
    cairo_stroke(cr);
  }

  // Active may be null; the entries then depend on what GetLegendEntries makes of the state alone.
  void Legend(GNode* active) {
    const MapFigureStyle& style = figure.style;
    LegendState state{style.allRecords && geoRefs, style.cells, style.removed, style.barrier};
    std::vector<LegendEntry> entries;
    GetLegendEntries(active, state, entries);
    if (entries.empty()) return;
    constexpr int pad = 6, swatch = 12;
    std::vector<PangoLayout*> texts;
    int textWidth = 0, rowHeight = swatch;
    // All texts are laid out before anything is painted, since the box must be sized to the widest
    // and tallest of them and lie beneath them.
    for (const LegendEntry& entry : entries) {
      texts.push_back(Text(entry.text));
      int w, h;
      pango_layout_get_pixel_size(texts.back(), &w, &h);
      textWidth = MAX(textWidth, w);
      rowHeight = MAX(rowHeight, h);
    }
    int boxWidth = pad + swatch + pad + textWidth + pad;
    // Rows are two units apart, and the -2 drops the gap after the last. Two rows of height 16
    // give 6 + 36 - 2 + 6 = 46.
    int boxHeight = pad + static_cast<int>(entries.size()) * (rowHeight + 2) - 2 + pad;
    int left = pad, top = figure.height - pad - boxHeight;
    Box(left, top, boxWidth, boxHeight);
    for (size_t i = 0; i < entries.size(); i++) {
      int y = top + pad + static_cast<int>(i) * (rowHeight + 2);
      int sx = left + pad, sy = y + (rowHeight - swatch) / 2;
      switch (entries[i].kind) {
        case LEGEND_BARRIER:
          Set(cr, kBarrier);
          cairo_set_line_width(cr, 3);
          cairo_move_to(cr, sx, sy + swatch / 2.0);
          cairo_line_to(cr, sx + swatch, sy + swatch / 2.0);
          cairo_stroke(cr);
          cairo_set_line_width(cr, 1);
          break;
        default: {
          LegendKind kind = entries[i].kind;
          Rgb fill = kind == LEGEND_LEFT    ? kBlue
                     : kind == LEGEND_RIGHT ? kRed
                     : kind == LEGEND_REMOVED || kind == LEGEND_RECORDS ? kWhite
                                                                        : kGreen;
          Square(cr, {sx, sy, swatch, swatch}, fill);
        }
      }
      // A barrier row leaves its green as the source, so black is set again for the name.
      Set(cr, kBlack);
      cairo_move_to(cr, sx + swatch + pad, y);
      pango_cairo_show_layout(cr, texts[i]);
      g_object_unref(texts[i]);
    }
  }

  // Inclination counts from the north pole, so 30 becomes latitude 60. A degree of azimuth spans
  // fewer kilometres towards the poles, so the bar holds for the parallel at the picture's centre.
  void ScaleBar() {
    double azimuth, inclination;
    if (!ScreenToGeo(figure.width / 2.0, figure.height / 2.0, frame, azimuth, inclination)) return;
    double km;
    int pixels;
    // The length passed is a third of the width, at most 200: a width of 450 gives 150, one of 900
    // gives 200.
    if (!GetScaleBar(frame.xScale, 90.0 - inclination, MIN(200, figure.width / 3), km, pixels))
      return;
    gchar number[G_ASCII_DTOSTR_BUF_SIZE];
    // Formats with a decimal point whatever the locale, so the same figure reads alike everywhere.
    g_ascii_formatd(number, sizeof number, "%g", km);
    gchar* text = g_strdup_printf("%s km", number);
    PangoLayout* layout = Text(text);
    g_free(text);
    int tw, th;
    pango_layout_get_pixel_size(layout, &tw, &th);
    constexpr int pad = 6, tick = 5;
    // The wider of bar and text sets the box width; the other is centred in it below.
    int boxWidth = MAX(pixels, tw) + 2 * pad;
    int boxHeight = pad + th + 2 + tick + pad;
    int left = figure.width - pad - boxWidth, top = figure.height - pad - boxHeight;
    Box(left, top, boxWidth, boxHeight);
    cairo_move_to(cr, left + (boxWidth - tw) / 2.0, top + pad);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    double x0 = left + (boxWidth - pixels) / 2.0 + 0.5, y = top + pad + th + 2 + tick + 0.5;
    // One path draws the left tick, the bar and the right tick, so the corners are joined.
    cairo_move_to(cr, x0, y - tick);
    cairo_line_to(cr, x0, y);
    cairo_line_to(cr, x0 + pixels, y);
    cairo_line_to(cr, x0 + pixels, y - tick);
    cairo_stroke(cr);
  }
};

}  // namespace

// Cairo calls this repeatedly with pieces of the output. They are appended by length, because PNG
// and PDF data can contain zero bytes.
cairo_status_t AppendFigureBytes(void* bytes, const unsigned char* data, unsigned int length) {
  g_string_append_len(static_cast<GString*>(bytes), reinterpret_cast<const gchar*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Takes over bytes: it is freed here on failure and handed to SaveText otherwise. An empty buffer
// counts as a failure even when cairo reports success.
gboolean SaveFigureBytes(const gchar* path, GString* bytes, cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS || bytes->len == 0) {
    g_free(errorMessage);
    errorMessage = g_strdup_printf("\nUnable to save %s\n%s\n", path, cairo_status_to_string(status));
    OnError();
    g_string_free(bytes, TRUE);
    return FALSE;
  }
  return SaveText(path, bytes);
}

MapFigureStyle DefaultMapFigureStyle() {
  // The empty braces give the fields not named below a defined value too.
  MapFigureStyle style{};
  style.allRecords = TRUE;
  style.barrier = TRUE;
  style.vectors = TRUE;
  style.baseMap = {TRUE, TRUE, TRUE, 1.0};
  return style;
}

void PaintMapFigure(cairo_t* cr, const MapFigure& figure) {
  const MapFigureStyle& style = figure.style;
  double spanA = figure.maxAzm - figure.minAzm, spanI = figure.maxInc - figure.minInc;
  double scale = FitScale(spanA, spanI, figure.width, figure.height);
  // One scale serves both axes, and the offsets centre the span. With width 800, scale 2 and
  // azimuths 30 to 330, xOffset is 100 - 60 = 40, so azimuth 30 lands at 100 and 330 at 700.
  MapFrame frame{figure.width, figure.height,
                 static_cast<int>(std::lround((figure.width - spanA * scale) / 2 - figure.minAzm * scale)),
                 static_cast<int>(std::lround((figure.height - spanI * scale) / 2 - figure.minInc * scale)),
                 scale, scale};
  // The records are shared with the window's drawing, which reads the same mapX and mapY.
  // Afterwards they hold positions at this figure's scale until they are placed again.
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    geo->mapX = ToMapPixel(geo->azimuth, scale);
    geo->mapY = ToMapPixel(geo->inclination, scale);
  }
  // Markers grow with the picture so that they stay visible in print.
  int r = figure.recordRadius > 0 ? figure.recordRadius
                                  : MAX(1, MIN(figure.width, figure.height) / 300);
  // Without a set radius, an 1800 by 1200 picture gets 1200 / 300 = 4, and one of 250 gets 1
  // instead of 0.
  Painter paint{cr, figure, frame, r};
  cairo_save(cr);
  Set(cr, kWhite);
  cairo_paint(cr);
  cairo_rectangle(cr, 0, 0, figure.width, figure.height);
  cairo_clip(cr);
  cairo_set_line_width(cr, 1);
  gboolean baseMap = style.baseMap.coastlines || style.baseMap.borders;
  if (baseMap) DrawBaseMap(cr, frame, style.baseMap);
  if (figure.raster) {
    double width = (figure.rasterMaxAzm - figure.rasterMinAzm) * scale;
    double height = (figure.rasterMaxInc - figure.rasterMinInc) * scale;
    int pixelsAcross = cairo_image_surface_get_width(figure.raster);
    int pixelsDown = cairo_image_surface_get_height(figure.raster);
    // Guards the divisions below, and keeps a zero scale from putting the cairo context into an
    // error state.
    if (width > 0 && height > 0 && pixelsAcross > 0 && pixelsDown > 0) {
      cairo_save(cr);
      // The move comes before the scaling so that it counts in figure units. A raster 3600 pixels
      // across 360 degrees, at scale 2, is then shrunk by 720 / 3600 = 0.2.
      cairo_translate(cr, frame.xOffset + figure.rasterMinAzm * scale,
                      frame.yOffset + figure.rasterMinInc * scale);
      cairo_scale(cr, width / pixelsAcross, height / pixelsDown);
      cairo_set_source_surface(cr, figure.raster, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }
  if (style.vectors) paint.VectorLines();
  if (style.allRecords && !style.cells) {
    Set(cr, kBlack);
    for (GList* l = geoRefs; l; l = l->next) {
      const GeoRef* geo = static_cast<GeoRef*>(l->data);
      int x = geo->mapX + frame.xOffset, y = geo->mapY + frame.yOffset;
      // The margin keeps records whose centre is just outside but whose outline reaches into the
      // picture.
      if (x < -r - 1 || x > figure.width + r + 1 || y < -r - 1 || y > figure.height + r + 1)
        continue;
      cairo_rectangle(cr, x - r + 0.5, y - r + 0.5, 2 * r, 2 * r);
    }
    cairo_stroke(cr);
  }
  // A node without data counts as no node, since Distribution reads its data unchecked.
  GNode* node = figure.node && figure.node->data ? figure.node : nullptr;
  if (node) paint.Distribution(node);
  if (baseMap) DrawGraticuleLabels(cr, frame);
  // Legend and scale bar come last because their white boxes must cover the map.
  if (style.legend) paint.Legend(node);
  if (style.scaleBar) paint.ScaleBar();
  cairo_restore(cr);
}

// The whole figure is built in memory first, so a drawing error is known before anything goes to
// SaveText.
gboolean WriteMapFigure(const gchar* path, const MapFigure& figure) {
  g_return_val_if_fail(path && figure.width > 0 && figure.height > 0, FALSE);
  GString* bytes = g_string_new(nullptr);
  cairo_surface_t* surface = nullptr;
  switch (figure.kind) {
    case MAP_FIGURE_PNG:
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, figure.width, figure.height);
      break;
    case MAP_FIGURE_SVG:
      surface = cairo_svg_surface_create_for_stream(AppendFigureBytes, bytes, figure.width, figure.height);
      break;
    case MAP_FIGURE_PDF:
      surface = cairo_pdf_surface_create_for_stream(AppendFigureBytes, bytes, figure.width, figure.height);
      break;
  }
  cairo_t* cr = cairo_create(surface);
  PaintMapFigure(cr, figure);
  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  // An image surface holds only pixels and has to be encoded here, before it is finished; SVG and
  // PDF write through the stream themselves.
  if (figure.kind == MAP_FIGURE_PNG && status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_write_to_png_stream(surface, AppendFigureBytes, bytes);
  // Finishing writes out what the SVG or PDF surface still holds, so bytes must still exist and
  // the status is read again afterwards. An earlier error is kept.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return SaveFigureBytes(path, bytes, status);
}
