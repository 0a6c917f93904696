// Which marks a distribution paints, the record under the pointer, the lines
// of a barrier and the legend's lines. The projection is in projection.cpp.
#include <cmath>
#include <cstdlib>

#include "core/barrier.h"
#include "grid/grid.h"
#include "map/projection.h"

// Turns a node's distribution, a triangle list and the legend's state into plain lists that a
// caller can draw. GetRecordMarks sends a RecordWalk down the tree to turn terminals' records into
// squares, while GetCellMarks tests the grid's cells against the filled set. GetBarrierSegments
// picks a BarrierPainter method by mode, and its lines pass through Add, which clips them here.
// Barrier lines and the pointer search use map pixels, whereas marks already include the frame's
// offsets. GetBarrierSegments appends to its output; the functions for marks and legend clear
// theirs first.
gboolean CheckYLimitsLimits(int& x1, int& y1, int& x2, int& y2, int worldHeight) {
  auto inBand = [worldHeight](int y) { return y >= 0 && y <= worldHeight; };
  if (inBand(y1) && inBand(y2)) return TRUE;
  // Wholly beyond one pole: nothing of it is on the map.
  if ((y1 < 0 && y2 < 0) || (y1 > worldHeight && y2 > worldHeight)) return FALSE;
  // A vertical segment has no slope to compute, and cutting it leaves x unchanged.
  if (x1 == x2) {
    y1 = CLAMP(y1, 0, worldHeight);
    y2 = CLAMP(y2, 0, worldHeight);
    return TRUE;
  }
  // The ends differ in y from here on, as a level segment was accepted or rejected above, so m is
  // not 0 and clip may divide by it. From (0, -10) to (20, 30), m is 2 and b is -10, and the first
  // end moves to (5, 0).
  double m = static_cast<double>(y2 - y1) / (x2 - x1);
  double b = y1 - x1 * m;
  auto clip = [&](int& x, int& y) {
    if (y < 0) {
      y = 0;
      x = static_cast<int>(std::lround(-b / m));
    } else if (y > worldHeight) {
      y = worldHeight;
      x = static_cast<int>(std::lround((worldHeight - b) / m));
    }
  };
  clip(x1, y1);
  clip(x2, y2);
  return TRUE;
}

// Counting up from the smaller pixel rounds down on both sides of zero: 3 and 8 give 5, -3 and 2
// give -1.
int MidPixel(int a, int b) { return MIN(a, b) + (MAX(a, b) - MIN(a, b)) / 2; }

namespace {

struct BarrierPainter {
  double xScale, yScale;
  int worldHeight;
  std::vector<MapSegment>& out;

  void Corner(const Triangle* t, int i, int& X, int& Y) const {
    GridToMapPixel(t->x[i], t->y[i], xScale, yScale, X, Y);
  }
  void Add(int x1, int y1, int x2, int y2) {
    if (CheckYLimitsLimits(x1, y1, x2, y2, worldHeight)) out.push_back({x1, y1, x2, y2});
  }
  void Edge(const Triangle* t, int i, int j) {
    int x1, y1, x2, y2;
    Corner(t, i, x1, y1);
    Corner(t, j, x2, y2);
    Add(x1, y1, x2, y2);
  }
  // A corner of kind 0 takes no part: kinds 1 and 2 cross, 0 and 2 do not.
  static gboolean Crosses(const Triangle* t, int i, int j) {
    return t->kind[i] != t->kind[j] && t->kind[i] != 0 && t->kind[j] != 0;
  }
  void Midpoint(const Triangle* t, int i, int j, int& X, int& Y) const {
    int x1, y1, x2, y2;
    Corner(t, i, x1, y1);
    Corner(t, j, x2, y2);
    X = MidPixel(x1, x2);
    Y = MidPixel(y1, y2);
  }
  // Joins the midpoints of two crossing sides. Kinds 1, 1, 2 cross on sides 0-2 and 1-2, giving
  // one line; kinds 0, 1, 2 cross only on 1-2, and a single midpoint draws nothing.
  void MidTriangle(const Triangle* t) {
    int ax = 0, ay = 0, bx = 0, by = 0;
    gboolean a = FALSE, b = FALSE;
    if (Crosses(t, 0, 1)) {
      Midpoint(t, 0, 1, ax, ay);
      a = TRUE;
    }
    if (Crosses(t, 0, 2)) {
      Midpoint(t, 0, 2, bx, by);
      b = TRUE;
    }
    if (Crosses(t, 1, 2)) {
      if (!a) {
        Midpoint(t, 1, 2, ax, ay);
        a = TRUE;
      } else {
        Midpoint(t, 1, 2, bx, by);
        b = TRUE;
      }
    }
    if (a && b) Add(ax, ay, bx, by);
  }
  void Voronoi(const Triangle* t) {
    // A degenerate triangle has no circle centre to draw from.
    if (t->radius < 0.0) return;
    struct Side {
      int neighbour, i, j;
    };
    // Neighbour k lies across the side opposite corner k, so neighbour 2 is paired with corners 0
    // and 1.
    const Side sides[3] = {{2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
    int px, py;
    GridToMapPixel(t->centerX, t->centerY, xScale, yScale, px, py);
    for (const Side& side : sides) {
      const Triangle* n = t->neighbors[side.neighbour];
      // The lower id draws the shared edge, so it is drawn once.
      if (!n || n->radius < 0.0 || !Crosses(t, side.i, side.j) || t->id >= n->id) continue;
      int qx, qy;
      GridToMapPixel(n->centerX, n->centerY, xScale, yScale, qx, qy);
      Add(px, py, qx, qy);
    }
  }
};

}  // namespace

// Mode 1 outlines the triangles whatever their corner kinds; a value other than 1 or 2 falls to
// the Voronoi lines.
void GetBarrierSegments(GList* triangles, guint16 mode, double xScale, double yScale,
                        int worldHeight, std::vector<MapSegment>& out) {
  BarrierPainter painter{xScale, yScale, worldHeight, out};
  for (GList* l = triangles; l; l = l->next) {
    const Triangle* t = static_cast<Triangle*>(l->data);
    if (mode == 1) {
      painter.Edge(t, 0, 1);
      painter.Edge(t, 0, 2);
      painter.Edge(t, 1, 2);
    } else if (mode == 2) {
      painter.MidTriangle(t);
    } else {
      painter.Voronoi(t);
    }
  }
}

double MarkHalfSize(const Node* top, const Node* terminal, int radius, gboolean scaled) {
  double r = radius;
  if (!scaled) return r;
  int a0 = top->age;
  double h;
  // Without usable ages the depths decide: radius 4, top at depth 2 and terminal at 5 give 8 / 4 =
  // 2. With ages 40 and 30 the result is 10 * 8 / 40 = 2. A top age of 0 goes to the depth rule
  // because it would be the divisor.
  if (!(params.costFlags & COST_USE_TIME) || a0 == kUnknownAge || terminal->age == kUnknownAge ||
      a0 == 0)
    h = 2.0 * r / (terminal->depth - top->depth + 1);
  else
    h = (a0 - terminal->age) * 2.0 * r / a0;
  // A terminal given as older than the node above it draws as a dot, not a hole.
  return MAX(h, 0.0);
}

namespace {

struct RecordWalk {
  const Node* top;
  const BitField* filled;
  const BitField* other;
  const MapFrame& frame;
  const MarkOptions& options;
  std::vector<RecordMark>& out;

  // Reads gnode->parent unchecked, so Walk must not ask it about the top node.
  gboolean Skipped(GNode* gnode) const {
    const Recons* rec = static_cast<Node*>(gnode->data)->rec;
    if (!filled || !rec) return FALSE;
    if (rec->numFilled == 0 || (rec->flags & REC_REMOVED)) return TRUE;
    const Recons* parentRec = static_cast<Node*>(gnode->parent->data)->rec;
    return parentRec && parentRec->partialChild == gnode->data;
  }

  void Terminal(const Node* node) {
    const Term* term = node->term;
    if (!term) return;
    double h = MarkHalfSize(top, node, options.radius, options.scaled);
    // The extra pixel is the centre: h = 2 gives a side of 5, from x - 2 to x + 2.
    int side = static_cast<int>(std::lround(2.0 * h + 1.0));
    for (GList* l = term->firstGeo; l; l = l->next) {
      const GeoRef* geo = static_cast<GeoRef*>(l->data);
      if (geo->termLink != term->link) break;
      if (geo->mapX < 0) continue;  // not placed yet
      int x = geo->mapX + frame.xOffset, y = geo->mapY + frame.yOffset;
      // The centre decides, so a marker centred just off the target is dropped even if its edge
      // would reach in.
      if (x < 0 || x > frame.width || y < 0 || y > frame.height) continue;
      gboolean inside = TRUE, inOther = FALSE;
      // With no distribution, records count as inside and take the node's own colour. With one, a
      // record without a cell counts as outside.
      if (filled) {
        inside = geo->cell >= 0 && IsBitOn(filled, geo->cell);
        inOther = other && geo->cell >= 0 && IsBitOn(other, geo->cell);
      }
      if (!inside && !options.removed) continue;
      PixelRect square{static_cast<int>(std::lround(x - h)), static_cast<int>(std::lround(y - h)),
                       side, side};
      // Removed is tested first, so a record outside this distribution is not shown as overlap.
      out.push_back({square, !inside ? MARK_REMOVED : inOther ? MARK_OVERLAP : MARK_OWN});
    }
  }

  // Children are taken in list order, which fixes the painting order of the marks.
  void Walk(GNode* gnode, gboolean isTop) {
    if (!isTop && Skipped(gnode)) return;
    if (!gnode->children) {
      Terminal(static_cast<Node*>(gnode->data));
      return;
    }
    for (GNode* child = gnode->children; child; child = child->next) Walk(child, FALSE);
  }
};

}  // namespace

void GetRecordMarks(GNode* gnode, const BitField* other, const MapFrame& frame,
                    const MarkOptions& options, std::vector<RecordMark>& out) {
  out.clear();
  const Node* top = static_cast<Node*>(gnode->data);
  const BitField* filled = top->rec ? top->rec->filled : nullptr;
  RecordWalk walk{top, filled, other, frame, options, out};
  walk.Walk(gnode, TRUE);
}

void GetCellMarks(GNode* gnode, const BitField* other, const MapFrame& frame,
                  std::vector<CellMark>& out) {
  out.clear();
  const Recons* rec = static_cast<Node*>(gnode->data)->rec;
  if (!rec || !rec->filled || !GetGridState()) return;
  for (int cell = 0; cell < numCells; cell++) {
    if (!IsBitOn(rec->filled, cell)) continue;
    PixelRect square;
    if (!CellSquare(cell, frame, square)) continue;
    out.push_back({square, other && IsBitOn(other, cell)});
  }
}

namespace {

// Nearest record in [from, the end of the run of termLink, or of the list).
GeoRef* Nearest(GList* from, GList* termLink, int X, int Y, int radius) {
  GeoRef* best = nullptr;
  // Offsets are summed and the sum must stay within 2 * radius: for radius 3, offsets 3 and 3
  // pass, 4 and 3 do not. On a tie the earlier record stays.
  int bestDistance = 2 * radius + 1;
  for (GList* l = from; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    if (termLink && geo->termLink != termLink) break;
    int dx = std::abs(X - geo->mapX), dy = std::abs(Y - geo->mapY);
    if (dx > radius + 1 || dy > radius + 1) continue;
    if (dx + dy < bestDistance) {
      best = geo;
      bestDistance = dx + dy;
      if (bestDistance == 0) break;
    }
  }
  return best;
}

}  // namespace

// The active terminal's record wins even when another terminal has a nearer one; the whole list is
// searched only if the first search finds nothing.
GeoRef* FindNearestRecord(GNode* active, int X, int Y, int radius) {
  if (active && !active->children) {
    const Term* term = static_cast<Node*>(active->data)->term;
    if (term && term->firstGeo)
      if (GeoRef* geo = Nearest(term->firstGeo, term->link, X, Y, radius)) return geo;
  }
  return Nearest(geoRefs, nullptr, X, Y, radius);
}

void GetLegendEntries(GNode* active, const LegendState& state, std::vector<LegendEntry>& out) {
  out.clear();
  // Comes before the check for an active node, so this line can appear with no node selected.
  if (state.allRecords && !state.cells) out.push_back({LEGEND_RECORDS, "Records"});
  if (!active) return;
  const Recons* rec = static_cast<Node*>(active->data)->rec;
  gboolean showRemoved = state.removed && !state.cells;
  if (!rec || !(rec->flags & REC_VICARIANCE)) {
    out.push_back({LEGEND_NODE, "Node distribution"});
    if (showRemoved) out.push_back({LEGEND_REMOVED, "Removed"});
    return;
  }
  out.push_back({LEGEND_LEFT, "Left sister"});
  out.push_back({LEGEND_RIGHT, "Right sister"});
  out.push_back({LEGEND_OVERLAP, "Overlap"});
  if (state.removed) out.push_back({LEGEND_REMOVED, "Removed"});
  if (state.barrier) out.push_back({LEGEND_BARRIER, "Barrier"});
}
