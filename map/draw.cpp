// Painting the map picture into a drawable: background, raster, vector
// lines, grid, records, the active node's distributions, barriers, and the
// legend and scale bar. What to paint comes from marks.cpp and projection.cpp.
#include <cmath>
#include <vector>

#include "barriers/alloset.h"
#include "barriers/tessellation.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "input/mapdraw.h"
#include "map/mapwin.h"

// Rectangles and lines are cut to the target plus this margin before they
// reach the X server, whose coordinates are 16-bit; the margin keeps the cut
// edges of outlines and wide lines out of sight.
constexpr int kClipMargin = 4;

// Node data is an untyped pointer in the GNode tree, and the cast does not test it.
// DrawPicturePart checks the active node's data before the drawing below relies on it.
static Node* NodeData(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// Fill and outline share one clipped square, so a marker cut by the target's edge gets its outline
// along the cut, out in the margin where it is not seen. A marker that misses the target entirely
// draws nothing.
static void FillAndOutline(GdkDrawable* target, GdkGC* fill, PixelRect square,
                           const MapFrame& frame) {
  if (!ClipRect(square, frame, kClipMargin)) return;
  gdk_draw_rectangle(target, fill, TRUE, square.x, square.y, square.width, square.height);
  // An outline covers one pixel more than its width and height.
  gdk_draw_rectangle(target, mWinData.blackGC, FALSE, square.x, square.y, square.width - 1,
                     square.height - 1);
}

static void DrawRaster(GdkDrawable* target, const MapFrame& frame) {
  MapWindowData& w = mWinData;
  GdkPixbuf* raster = w.rasterMap;
  if (!raster) return;
  int rasterWidth = gdk_pixbuf_get_width(raster), rasterHeight = gdk_pixbuf_get_height(raster);
  // Where the raster's part of the globe lies at today's scale.
  int left = frame.xOffset + ToMapPixel(w.rasterMinAzm, frame.xScale);
  int top = frame.yOffset + ToMapPixel(w.rasterMinInc, frame.yScale);
  int width = ToMapPixel(w.rasterMaxAzm, frame.xScale) - ToMapPixel(w.rasterMinAzm, frame.xScale);
  int height =
      ToMapPixel(w.rasterMaxInc, frame.yScale) - ToMapPixel(w.rasterMinInc, frame.yScale);
  // Only the part over the target goes to the server: a world raster can be
  // several hundred megabytes.
  PixelRect shown{left, top, width, height};
  if (width < 1 || height < 1 || !ClipRect(shown, frame, 0) || shown.width < 1 || shown.height < 1)
    return;
  if (width == rasterWidth && height == rasterHeight) {
    gdk_draw_pixbuf(target, nullptr, raster, shown.x - left, shown.y - top, shown.x, shown.y,
                    shown.width, shown.height, GDK_RGB_DITHER_NONE, 0, 0);
    return;
  }
  // Zoomed: only the shown part is scaled, so the cost follows the canvas, not the zoom.
  GdkPixbuf* part = gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(raster), 8,
                                   shown.width, shown.height);
  if (!part) return;
  gdk_pixbuf_scale(raster, part, 0, 0, shown.width, shown.height, left - shown.x, top - shown.y,
                   static_cast<double>(width) / rasterWidth,
                   static_cast<double>(height) / rasterHeight, GDK_INTERP_BILINEAR);
  gdk_draw_pixbuf(target, nullptr, part, 0, 0, shown.x, shown.y, shown.width, shown.height,
                  GDK_RGB_DITHER_NONE, 0, 0);
  g_object_unref(part);
}

// Takes lines in map pixels and moves them to target pixels by adding the frame's offsets. Callers
// must therefore pass coordinates without offsets. Vector lines and barriers both come through
// here.
static void DrawSegments(GdkDrawable* target, GdkGC* gc, const std::vector<MapSegment>& lines,
                         const MapFrame& frame) {
  std::vector<GdkSegment> shown;
  shown.reserve(lines.size());
  // Each segment is a copy, so shifting and clipping it leaves the caller's list in map pixels.
  for (MapSegment s : lines) {
    s.x1 += frame.xOffset;
    s.x2 += frame.xOffset;
    s.y1 += frame.yOffset;
    s.y2 += frame.yOffset;
    // Clipping has to follow the shift, since the frame's bounds are in target pixels. Segments
    // that miss the target are dropped, and the rest go out in a single call.
    if (ClipSegment(s, frame, kClipMargin)) shown.push_back({s.x1, s.y1, s.x2, s.y2});
  }
  if (!shown.empty()) gdk_draw_segments(target, gc, shown.data(), static_cast<gint>(shown.size()));
}

// Each line as segments between its points. A segment that jumps more than
// half the globe crosses the map's edge: drawn, it would run across the world.
static void DrawVectorLines(GdkDrawable* target, const MapFrame& frame) {
  // The points' mapX and mapY are used as they stand, so PrepareVectorMap must have recomputed
  // them after a change of scale, or the lines no longer fit the records.
  std::vector<MapSegment> lines;
  for (GList* l = mapLines; l; l = l->next) {
    const MapLineSet* set = static_cast<MapLineSet*>(l->data);
    const MapPoint* last = nullptr;
    for (GList* p = set->points; p; p = p->next) {
      const MapPoint* point = static_cast<MapPoint*>(p->data);
      // Going from azimuth 359 to 1 is a difference of 358, so that piece is left out. From 10 to
      // 15 the difference is 5 and the piece is drawn. The first point of a set has no predecessor
      // and only starts the line.
      if (last && std::fabs(point->azimuth - last->azimuth) <= 180.0)
        lines.push_back({last->mapX, last->mapY, point->mapX, point->mapY});
      // The last point moves on even when a piece was left out, so the line resumes on the other
      // side of the map.
      last = point;
    }
  }
  DrawSegments(target, mWinData.blackGC, lines, frame);
}

// GetGridLines receives the frame and returns positions in target pixels, so no offset is added
// here. All horizontal lines share one x range and all vertical lines share one y range.
static void DrawGrid(GdkDrawable* target, const MapFrame& frame) {
  GridLines lines;
  GetGridLines(frame, actualGridSize, lines);
  for (int y : lines.ys) gdk_draw_line(target, mWinData.greyGC, lines.x0, y, lines.x1, y);
  for (int x : lines.xs) gdk_draw_line(target, mWinData.greyGC, x, lines.y0, x, lines.y1);
}

// A ring around the record the browser shows, when it is still loaded.
static void DrawShownRecord(GdkDrawable* target, const MapFrame& frame) {
  const GeoRef* geo = mWinData.shownRecord;
  if (!geo || !g_list_find(geoRefs, geo) || geo->mapX < 0) return;
  int x = geo->mapX + frame.xOffset, y = geo->mapY + frame.yOffset;
  int r = mWinData.recordRadius + 4;
  if (x < -r || x > frame.width + r || y < -r || y > frame.height + r) return;
  GdkGC* gc = mWinData.redGC;
  GdkGCValues saved;
  gdk_gc_get_values(gc, &saved);
  gdk_gc_set_line_attributes(gc, 2, GDK_LINE_SOLID, saved.cap_style, saved.join_style);
  gdk_draw_arc(target, gc, FALSE, x - r, y - r, 2 * r, 2 * r, 0, 360 * 64);
  gdk_gc_set_line_attributes(gc, saved.line_width, saved.line_style, saved.cap_style,
                             saved.join_style);
}

static void DrawAllRecords(GdkDrawable* target, const MapFrame& frame) {
  const int r = mWinData.recordRadius;
  // Every record has the same outline: a second one at the same pixel draws
  // nothing new, and at a world's view most of a million records share their
  // pixel with another. One byte per target pixel says which were drawn.
  static std::vector<guint8> drawn;
  drawn.assign(static_cast<size_t>(frame.width + 1) * (frame.height + 1), 0);
  // The hot loop of a redraw: a bounds test for every record, drawing only
  // those on the target.
  for (GList* l = geoRefs; l; l = l->next) {
    const GeoRef* geo = static_cast<GeoRef*>(l->data);
    if (geo->mapX < 0) continue;  // not placed yet
    int x = geo->mapX + frame.xOffset, y = geo->mapY + frame.yOffset;
    if (x < 0 || x > frame.width || y < 0 || y > frame.height) continue;
    guint8& seen = drawn[static_cast<size_t>(y) * (frame.width + 1) + x];
    if (seen) continue;
    seen = 1;
    PixelRect square{x - r, y - r, 2 * r + 1, 2 * r + 1};
    if (r > kClipMargin) ClipRect(square, frame, kClipMargin);
    gdk_draw_rectangle(target, mWinData.blackGC, FALSE, square.x, square.y, square.width - 1,
                       square.height - 1);
  }
}

void DrawActRec(GdkDrawable* target, int width, int height, int xOffset, int yOffset, GNode* gnode,
                GdkGC* colour, const BitField* other) {
  g_return_if_fail(gnode);
  MapFrame frame = FrameOf(width, height, xOffset, yOffset);
  if (mWinData.viewMode == 1) {
    std::vector<CellMark> cells;
    GetCellMarks(gnode, other, frame, cells);
    for (CellMark& cell : cells)
      if (ClipRect(cell.square, frame, kClipMargin))
        gdk_draw_rectangle(target, cell.overlap ? mWinData.greenGC : colour, TRUE, cell.square.x,
                           cell.square.y, cell.square.width, cell.square.height);
    return;
  }
  MarkOptions options{mWinData.recordRadius, IsTicked(mWinData.scaledItem),
                      IsTicked(mWinData.removedItem)};
  std::vector<RecordMark> marks;
  GetRecordMarks(gnode, other, frame, options, marks);
  // When every mark looks the same, one at a square already painted adds
  // nothing (a terminal with a million records paints mostly such repeats);
  // with several fills or sizes the order of painting shows, and all are painted.
  bool uniform = !marks.empty();
  for (const RecordMark& mark : marks)
    if (mark.fill != marks[0].fill || mark.square.width != marks[0].square.width ||
        mark.square.height != marks[0].square.height) {
      uniform = false;
      break;
    }
  static std::vector<guint8> painted;
  if (uniform) painted.assign(static_cast<size_t>(width + 1) * (height + 1), 0);
  for (const RecordMark& mark : marks) {
    if (uniform) {
      int cx = mark.square.x + mark.square.width / 2, cy = mark.square.y + mark.square.height / 2;
      if (cx >= 0 && cx <= width && cy >= 0 && cy <= height) {
        guint8& seen = painted[static_cast<size_t>(cy) * (width + 1) + cx];
        if (seen) continue;
        seen = 1;
      }
    }
    GdkGC* fill = mark.fill == MARK_OVERLAP   ? mWinData.greenGC
                  : mark.fill == MARK_REMOVED ? mWinData.whiteGC
                                              : colour;
    FillAndOutline(target, fill, mark.square, frame);
  }
}

void DrawBarrier(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                 GList* triangles) {
  // The segments are computed in map pixels with the window's current scales, and DrawSegments
  // adds the offsets. barrierMode selects the kind of line: 0 for Voronoi lines, 1 for Delaunay
  // triangles, 2 for mid triangles.
  std::vector<MapSegment> lines;
  GetBarrierSegments(triangles, mWinData.barrierMode, mWinData.xScale, mWinData.yScale,
                     mWinData.worldHeight, lines);
  DrawSegments(target, mWinData.greenGC, lines, FrameOf(width, height, xOffset, yOffset));
}

void DrawBarrierFromRec(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                        Recons* entry) {
  g_return_if_fail(entry);
  DrawBarrier(target, width, height, xOffset, yOffset, GetEntryTriangles(entry));
}

void DrawBarrierFromAlloSet(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                            GNode* gnode) {
  g_return_if_fail(gnode);
  AlloSet* set = NodeData(gnode)->alloSet;
  // A node without an allopatric set has no common barrier, which is a normal case and draws
  // nothing.
  if (!set) return;
  DrawBarrier(target, width, height, xOffset, yOffset, GetAlloSetTriangles(set));
}

// Paints up to three layers with the one green context, told apart by line style: ancestors
// dashed, the common barrier solid, and the active entry's own barrier solid and two pixels wider.
// The own barrier comes last so that the others do not cover it.
static void DrawBarriers(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                         Recons* entry) {
  GdkGC* gc = mWinData.greenGC;
  GdkGCValues saved;
  // The green context is shared with other drawing, so its line attributes are saved here and put
  // back at the end. An early return in between would leave later green lines dashed or thick.
  gdk_gc_get_values(gc, &saved);
  if (IsTicked(mWinData.ancestorsItem)) {
    gdk_gc_set_line_attributes(gc, saved.line_width, GDK_LINE_ON_OFF_DASH, saved.cap_style,
                               saved.join_style);
    // Climbs from the parent to the root. Ancestors without a reconstruction, or whose event is
    // not a vicariance, have no barrier to show and are passed over.
    for (GNode* up = activeNode->parent; up; up = up->parent) {
      Recons* rec = NodeData(up)->rec;
      if (rec && (rec->flags & REC_VICARIANCE))
        DrawBarrierFromRec(target, width, height, xOffset, yOffset, rec);
    }
  }
  if (IsTicked(mWinData.commonItem) && NodeData(activeNode)->alloSet) {
    gdk_gc_set_line_attributes(gc, saved.line_width, GDK_LINE_SOLID, saved.cap_style,
                               saved.join_style);
    DrawBarrierFromAlloSet(target, width, height, xOffset, yOffset, activeNode);
  }
  // The width is relative to the saved one: a saved width of 0, which X draws as a thin line,
  // becomes 2 here.
  gdk_gc_set_line_attributes(gc, saved.line_width + 2, GDK_LINE_SOLID, saved.cap_style,
                             saved.join_style);
  DrawBarrierFromRec(target, width, height, xOffset, yOffset, entry);
  gdk_gc_set_line_attributes(gc, saved.line_width, saved.line_style, saved.cap_style,
                             saved.join_style);
}

static void DrawActiveNode(GdkDrawable* target, int width, int height, int xOffset, int yOffset) {
  Recons* entry = NodeData(activeNode)->rec;
  // Without a vicariance there are no two sides to compare, so the node's distribution is painted
  // whole in green, with no barrier.
  if (!entry || !(entry->flags & REC_VICARIANCE)) {
    DrawActRec(target, width, height, xOffset, yOffset, activeNode, mWinData.greenGC, nullptr);
    return;
  }
  Node* left = entry->left;
  Node* right = entry->right;
  // A vicariance always has both sisters in the same reconstruction; without
  // them there is nothing to tell apart.
  if (!left || !left->rec || !right || !right->rec) return;
  gboolean removed = IsTicked(mWinData.removedItem);
  // With removed records shown, the sister opposite the partial child turns white. If partialChild
  // is the right sister, the left one is painted white and the right one stays red. With the
  // option off the colours are plain blue and red.
  GdkGC* leftGC = removed && entry->partialChild == right ? mWinData.whiteGC : mWinData.blueGC;
  GdkGC* rightGC = removed && entry->partialChild == left ? mWinData.whiteGC : mWinData.redGC;
  // Each sister is given the other's filled set, so what both occupy is painted green in both
  // passes and the second pass does not hide the overlap.
  DrawActRec(target, width, height, xOffset, yOffset, left->gnode, leftGC, right->rec->filled);
  DrawActRec(target, width, height, xOffset, yOffset, right->gnode, rightGC, left->rec->filled);
  // Barriers follow both distributions so that their lines lie over the markers and cells.
  if (IsTicked(mWinData.barrierItem)) DrawBarriers(target, width, height, xOffset, yOffset, entry);
}

// These colours must agree with those DrawActiveNode and DrawActRec use, or the legend would
// mislabel the map. Kinds without a case of their own get green.
static GdkGC* LegendGC(LegendKind kind) {
  switch (kind) {
    case LEGEND_LEFT:
      return mWinData.blueGC;
    case LEGEND_RIGHT:
      return mWinData.redGC;
    case LEGEND_REMOVED:
    case LEGEND_RECORDS:
      return mWinData.whiteGC;
    default:
      return mWinData.greenGC;
  }
}

// A white box in the picture's bottom-left corner: one swatch and name per colour in use.
static void DrawLegend(GdkDrawable* target, const PixelRect& picture) {
  // The legend is built from the same ticks and view mode that steer the painting. Records count
  // only if the list has any.
  LegendState state{IsTicked(mWinData.allRecordsItem) && geoRefs, mWinData.viewMode == 1,
                    IsTicked(mWinData.removedItem), IsTicked(mWinData.barrierItem)};
  std::vector<LegendEntry> entries;
  GetLegendEntries(activeNode, state, entries);
  if (entries.empty()) return;
  constexpr int pad = 6, swatch = 12;
  // Two passes are needed: the box must be sized from the measured texts before anything is drawn,
  // so the layouts are kept from the first pass and released in the second as they are drawn.
  std::vector<PangoLayout*> texts;
  int textWidth = 0, rowHeight = swatch;
  for (const LegendEntry& entry : entries) {
    PangoLayout* layout = gtk_widget_create_pango_layout(mWinData.drawingArea, entry.text);
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    textWidth = MAX(textWidth, w);
    rowHeight = MAX(rowHeight, h);
    texts.push_back(layout);
  }
  int boxWidth = pad + swatch + pad + textWidth + pad;
  // Rows are two pixels apart, with no gap after the last one. Three rows of 15 give 6 + 3 * 17 -
  // 2 + 6 = 61.
  int boxHeight = pad + static_cast<int>(entries.size()) * (rowHeight + 2) - 2 + pad;
  int left = picture.x + pad, top = picture.y + picture.height - pad - boxHeight;
  gdk_draw_rectangle(target, mWinData.whiteGC, TRUE, left, top, boxWidth, boxHeight);
  gdk_draw_rectangle(target, mWinData.blackGC, FALSE, left, top, boxWidth - 1, boxHeight - 1);
  for (size_t i = 0; i < entries.size(); i++) {
    int y = top + pad + static_cast<int>(i) * (rowHeight + 2);
    // Centres the swatch on its row: a row 16 high places the 12 pixel swatch 2 pixels down.
    int sx = left + pad, sy = y + (rowHeight - swatch) / 2;
    // A barrier is a line on the map, so its sample is a short thick line instead of a square. The
    // shared context's attributes are restored at once.
    if (entries[i].kind == LEGEND_BARRIER) {
      GdkGC* gc = mWinData.greenGC;
      GdkGCValues saved;
      gdk_gc_get_values(gc, &saved);
      gdk_gc_set_line_attributes(gc, 3, GDK_LINE_SOLID, saved.cap_style, saved.join_style);
      gdk_draw_line(target, gc, sx, sy + swatch / 2, sx + swatch, sy + swatch / 2);
      gdk_gc_set_line_attributes(gc, saved.line_width, saved.line_style, saved.cap_style,
                                 saved.join_style);
    } else {
      gdk_draw_rectangle(target, LegendGC(entries[i].kind), TRUE, sx, sy, swatch, swatch);
      gdk_draw_rectangle(target, mWinData.blackGC, FALSE, sx, sy, swatch - 1, swatch - 1);
    }
    gdk_draw_layout(target, mWinData.blackGC, sx + swatch + pad, y, texts[i]);
    g_object_unref(texts[i]);
  }
}

// A bar of a round length in kilometres, measured along the parallel at the
// picture's centre, in its bottom-right corner.
static void DrawScaleBar(GdkDrawable* target, const MapFrame& frame, const PixelRect& picture) {
  double azimuth, inclination;
  // A picture whose centre does not correspond to a place on the globe gets no scale bar.
  if (!ScreenToGeo(picture.x + picture.width / 2, picture.y + picture.height / 2, frame, azimuth,
                   inclination))
    return;
  double km;
  int pixels;
  // Inclination runs from 0 to 180 and is turned into latitude: 30 becomes 60, 120 becomes -30.
  // The bar may take a third of the picture's width but at most 200 pixels, so a picture 300 wide
  // allows 100.
  if (!GetScaleBar(frame.xScale, 90.0 - inclination, MIN(200, picture.width / 3), km, pixels))
    return;
  gchar number[G_ASCII_DTOSTR_BUF_SIZE];
  // Formats with a decimal point whatever the locale, so the label reads the same everywhere.
  g_ascii_formatd(number, sizeof number, "%g", km);
  gchar* text = g_strdup_printf("%s km", number);
  PangoLayout* layout = gtk_widget_create_pango_layout(mWinData.drawingArea, text);
  g_free(text);
  int tw, th;
  pango_layout_get_pixel_size(layout, &tw, &th);
  constexpr int pad = 6, tick = 5;
  // The wider of bar and text sets the box, and both are centred in it. A bar of 80 under a text
  // of 40 gives 80 + 12 = 92.
  int boxWidth = MAX(pixels, tw) + 2 * pad;
  int boxHeight = pad + th + 2 + tick + pad;
  int left = picture.x + picture.width - pad - boxWidth;
  int top = picture.y + picture.height - pad - boxHeight;
  gdk_draw_rectangle(target, mWinData.whiteGC, TRUE, left, top, boxWidth, boxHeight);
  gdk_draw_rectangle(target, mWinData.blackGC, FALSE, left, top, boxWidth - 1, boxHeight - 1);
  gdk_draw_layout(target, mWinData.blackGC, left + (boxWidth - tw) / 2, top + pad, layout);
  g_object_unref(layout);
  int x0 = left + (boxWidth - pixels) / 2, y = top + pad + th + 2 + tick;
  gdk_draw_line(target, mWinData.blackGC, x0, y, x0 + pixels, y);
  gdk_draw_line(target, mWinData.blackGC, x0, y, x0, y - tick);
  gdk_draw_line(target, mWinData.blackGC, x0 + pixels, y, x0 + pixels, y - tick);
}

void DrawPicturePart(GdkDrawable* target, int width, int height, int xOffset, int yOffset,
                     const PixelRect& picture) {
  g_return_if_fail(target);
  MapFrame frame = FrameOf(width, height, xOffset, yOffset);
  gdk_draw_rectangle(target, mWinData.whiteGC, TRUE, 0, 0, width, height);
  BaseMapOptions baseMap = GetBaseMapOptions();
  if (baseMap.coastlines || baseMap.borders) {
    cairo_t* cr = gdk_cairo_create(target);
    DrawBaseMap(cr, frame, baseMap);
    cairo_destroy(cr);
  }
  DrawRaster(target, frame);
  DrawVectorLines(target, frame);
  gboolean grid = IsTicked(mWinData.gridItem);
  if (grid) DrawGrid(target, frame);
  if (IsTicked(mWinData.allRecordsItem) && mWinData.viewMode == 0) DrawAllRecords(target, frame);
  if (activeNode && activeNode->data) DrawActiveNode(target, width, height, xOffset, yOffset);
  DrawShownRecord(target, frame);
  // With the world map and no grid lines, degrees along the edges tell where the map is.
  if (!grid && (baseMap.coastlines || baseMap.borders)) {
    cairo_t* cr = gdk_cairo_create(target);
    DrawGraticuleLabels(cr, frame);
    cairo_destroy(cr);
  }
  if (IsTicked(mWinData.legendItem)) DrawLegend(target, picture);
  if (IsTicked(mWinData.scaleBarItem)) DrawScaleBar(target, frame, picture);
}

// Here the target is the whole picture, so the legend and scale bar go into the target's own
// corners.
void DrawPixMap(GdkDrawable* target, int width, int height, int xOffset, int yOffset) {
  DrawPicturePart(target, width, height, xOffset, yOffset, {0, 0, width, height});
}
