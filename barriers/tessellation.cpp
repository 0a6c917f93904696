// Random incremental Delaunay insertion with edge flips, in integer grid
// coordinates, built in a work array and copied into Triangle records at the
// end; the records are freed in core/barrier.cpp.
#include "barriers/tessellation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/biogeo.h"
#include "grid/grid.h"

namespace {

// Beyond these the frame corners and the copies leave the range in which the
// predicates below are exact (differences below 2^30, products in 128 bits).
constexpr gint64 kMaxGlobeColumns = gint64{1} << 24;
constexpr gint64 kMaxGridSide = gint64{1} << 25;

struct Point {
  gint64 x, y;
  guint16 kind;
};

// A work triangle's index is its place in the list: a new triangle takes the
// place of the one it replaces or goes to the end, so the list order is the
// index order and "the first triangle that contains a point" the lowest index.
struct Work {
  int v[3];   // corners, as point numbers
  int nb[3];  // work triangle across the edge opposite each corner, -1 none
  int id;
};

// Every decision is an exact integer predicate: the frame triangle is many
// globes wide, and floating tests with fixed tolerances make flat and
// overlapping triangles near its long edges on fine grids.
inline gint64 Orient(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

inline int Sign(gint64 v) { return (v > 0) - (v < 0); }

// Positive when d lies strictly inside the circle through a, b, c taken
// counter-clockwise, negative outside, zero on it.
inline __int128 InCircle(const Point& a, const Point& b, const Point& c, const Point& d) {
  gint64 adx = a.x - d.x, ady = a.y - d.y;
  gint64 bdx = b.x - d.x, bdy = b.y - d.y;
  gint64 cdx = c.x - d.x, cdy = c.y - d.y;
  __int128 alift = static_cast<__int128>(adx) * adx + static_cast<__int128>(ady) * ady;
  __int128 blift = static_cast<__int128>(bdx) * bdx + static_cast<__int128>(bdy) * bdy;
  __int128 clift = static_cast<__int128>(cdx) * cdx + static_cast<__int128>(cdy) * cdy;
  return alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
         clift * (adx * bdy - bdx * ady);
}

class Tessellation {
  // Hints for one bucket side.
  struct Level {
    gint64 side = 1;
    gint64 cols = 1;
    std::vector<int> hint;
  };

 public:
  explicit Tessellation(std::vector<Point> pts) : points_(std::move(pts)) {}

  // The frame triangle over points 0, 1 and 2.
  void Start() {
    tris_.push_back(Work{{0, 1, 2}, {-1, -1, -1}, idCount_++});
    last_ = 0;
  }

  void InsertAll(bool scan) {
    if (!scan) StartHints();
    for (int p = 3; p < static_cast<int>(points_.size()); p++) {
      int t = scan ? Scan(p) : Walk(Hint(p), p);
      if (t < 0) continue;  // outside the frame
      if (IsCorner(t, p)) continue;  // a second point on the same spot adds nothing
      if (!scan) {
        // A point on an edge lies in both triangles of the edge: take the one
        // the list holds first, as a scan would.
        int first = t;
        for (int k = 0; k < 3; k++) {
          int n = tris_[t].nb[k];
          if (n >= 0 && n < first && Contains(n, p)) first = n;
        }
        t = first;
      }
      int made = Split(t, p);
      last_ = made;
      if (!scan) SetHint(p, made);
    }
  }

  const std::vector<Work>& Triangles() const { return tris_; }
  const Point& At(int p) const { return points_[p]; }

 private:
  const Point& Corner(int t, int k) const { return points_[tris_[t].v[k]]; }
  gint64 TriOrient(int t) const { return Orient(Corner(t, 0), Corner(t, 1), Corner(t, 2)); }

  bool IsCorner(int t, int p) const {
    for (int k = 0; k < 3; k++) {
      const Point& c = Corner(t, k);
      if (c.x == points_[p].x && c.y == points_[p].y) return true;
    }
    return false;
  }

  // Inside or on an edge; a degenerate triangle holds nothing.
  bool Contains(int t, int p) const {
    int s = Sign(TriOrient(t));
    if (s == 0) return false;
    const Point& q = points_[p];
    return Sign(Orient(Corner(t, 0), Corner(t, 1), q)) * s >= 0 &&
           Sign(Orient(Corner(t, 1), Corner(t, 2), q)) * s >= 0 &&
           Sign(Orient(Corner(t, 2), Corner(t, 0), q)) * s >= 0;
  }

  int Scan(int p) const {
    for (int t = 0; t < static_cast<int>(tris_.size()); t++)
      if (Contains(t, p)) return t;
    return -1;
  }

  // Steps towards p across any edge p lies beyond. In a Delaunay triangulation
  // this never comes back to a triangle; the scan is the safety net.
  int Walk(int t, int p) const {
    const Point& q = points_[p];
    for (std::size_t steps = 0; steps <= tris_.size(); steps++) {
      int s = Sign(TriOrient(t));
      if (s == 0) return Scan(p);
      int next = t;
      for (int r = 0; r < 3; r++) {
        int k = static_cast<int>((r + steps) % 3);
        const Work& w = tris_[t];
        if (Sign(Orient(points_[w.v[(k + 1) % 3]], points_[w.v[(k + 2) % 3]], q)) * s < 0) {
          next = w.nb[k];
          break;
        }
      }
      if (next == t) return t;
      if (next < 0) return -1;  // beyond the frame
      t = next;
    }
    return Scan(p);
  }

  // --- Where a walk starts: the last triangle made near the point, from
  // buckets of doubling sides over the points' extent.
  void StartHints() {
    minX_ = maxX_ = points_.size() > 3 ? points_[3].x : 0;
    minY_ = maxY_ = points_.size() > 3 ? points_[3].y : 0;
    for (std::size_t p = 3; p < points_.size(); p++) {
      minX_ = std::min(minX_, points_[p].x);
      maxX_ = std::max(maxX_, points_[p].x);
      minY_ = std::min(minY_, points_[p].y);
      maxY_ = std::max(maxY_, points_[p].y);
    }
    double area = static_cast<double>(maxX_ - minX_ + 1) * static_cast<double>(maxY_ - minY_ + 1);
    double buckets = std::max(1.0, static_cast<double>(points_.size()) / 2.0);
    gint64 side = std::max<gint64>(1, static_cast<gint64>(std::ceil(std::sqrt(area / buckets))));
    for (;; side *= 2) {
      Level level;
      level.side = side;
      level.cols = (maxX_ - minX_) / side + 1;
      gint64 rows = (maxY_ - minY_) / side + 1;
      level.hint.assign(static_cast<std::size_t>(level.cols * rows), -1);
      levels_.push_back(std::move(level));
      if (levels_.back().hint.size() == 1) break;
    }
  }

  std::size_t Bucket(const Level& level, int p) const;

  int Hint(int p) const {
    for (const Level& level : levels_) {
      int t = level.hint[Bucket(level, p)];
      if (t >= 0) return t;
    }
    return last_;
  }

  void SetHint(int p, int t) {
    for (Level& level : levels_) level.hint[Bucket(level, p)] = t;
  }

  // --- Splitting and flipping.

  // Splits the triangle holding p (in two with its neighbour when p lies on
  // their edge, else in three), then legalises the new triangles in the order
  // they were made. Returns the first new triangle.
  int Split(int t, int p) {
    int made[4];
    int numMade = 0;
    int outer[6];
    int numOuter = 0;
    int n = -1;
    for (int j = 0; j < 3 && n < 0; j++) {
      int cand = tris_[t].nb[j];
      if (cand >= 0 && Contains(cand, p)) n = cand;
    }
    if (n >= 0) {
      for (int k = 0; k < 3; k++) {
        if (tris_[t].nb[k] >= 0 && tris_[t].nb[k] != n) outer[numOuter++] = tris_[t].nb[k];
        if (tris_[n].nb[k] >= 0 && tris_[n].nb[k] != t) outer[numOuter++] = tris_[n].nb[k];
      }
      // The new triangles pair p with the corner opposite the shared edge and
      // each end of that edge, the ends taken in this order.
      static constexpr int kEnds[3][2] = {{1, 2}, {2, 0}, {1, 0}};
      for (int old : {t, n}) {
        int i = OppositeCorner(old, old == t ? n : t);
        const int* c = tris_[old].v;
        int first[3] = {p, c[i], c[kEnds[i][0]]};
        int second[3] = {p, c[i], c[kEnds[i][1]]};
        made[numMade++] = Make(old, first);
        made[numMade++] = Make(-1, second);
      }
    } else {
      for (int k = 0; k < 3; k++)
        if (tris_[t].nb[k] >= 0) outer[numOuter++] = tris_[t].nb[k];
      Work w = tris_[t];
      int a0[3] = {p, w.v[0], w.v[1]}, a1[3] = {p, w.v[1], w.v[2]}, a2[3] = {p, w.v[0], w.v[2]};
      made[numMade++] = Make(t, a0);
      made[numMade++] = Make(-1, a1);
      made[numMade++] = Make(-1, a2);
    }
    Relink(made, numMade, outer, numOuter);
    for (int k = 0; k < numMade; k++) Legalise(made[k]);
    return made[0];
  }

  // The corner of t that is not on its edge shared with n.
  int OppositeCorner(int t, int n) const {
    for (int k = 0; k < 3; k++)
      if (tris_[t].nb[k] == n) return k;
    return 0;
  }

  // A new triangle in the place of old (or at the end of the list, old -1).
  int Make(int old, const int v[3]) {
    Work w{{v[0], v[1], v[2]}, {-1, -1, -1}, idCount_++};
    if (old >= 0) {
      tris_[old] = w;
      return old;
    }
    tris_.push_back(w);
    return static_cast<int>(tris_.size()) - 1;
  }

  bool HasCorners(int t, int a, int b) const {
    const int* v = tris_[t].v;
    return (v[0] == a || v[1] == a || v[2] == a) && (v[0] == b || v[1] == b || v[2] == b);
  }

  // Neighbours of the rebuilt triangles, found among themselves and the outer
  // triangles around them (neighbours share two corners), and the outer ones'
  // links back to them.
  void Relink(const int* made, int numMade, const int* outer, int numOuter) {
    for (int m = 0; m < numMade; m++) {
      int t = made[m];
      for (int k = 0; k < 3; k++) {
        int a = tris_[t].v[(k + 1) % 3], b = tris_[t].v[(k + 2) % 3];
        int found = -1;
        for (int j = 0; j < numMade && found < 0; j++)
          if (made[j] != t && HasCorners(made[j], a, b)) found = made[j];
        if (found < 0) {
          for (int j = 0; j < numOuter && found < 0; j++)
            if (HasCorners(outer[j], a, b)) found = outer[j];
          if (found >= 0) {
            Work& o = tris_[found];
            for (int c = 0; c < 3; c++)
              if (o.v[c] != a && o.v[c] != b) o.nb[c] = t;
          }
        }
        tris_[t].nb[k] = found;
      }
    }
  }

  // Rebuilds t and its neighbour n across the edge opposite corner i on the
  // other diagonal, keeping t's corner i and n's far corner q in both.
  void Flip(int t, int i, int n, int q) {
    int outer[4];
    int numOuter = 0;
    for (int k = 0; k < 3; k++) {
      if (tris_[t].nb[k] >= 0 && tris_[t].nb[k] != n) outer[numOuter++] = tris_[t].nb[k];
      if (tris_[n].nb[k] >= 0 && tris_[n].nb[k] != t) outer[numOuter++] = tris_[n].nb[k];
    }
    int c0 = tris_[t].v[0], c1 = tris_[t].v[1], c2 = tris_[t].v[2];
    int tv[3], nv[3];
    if (i == 0) {
      tv[0] = c0, tv[1] = q, tv[2] = c2;
      nv[0] = c0, nv[1] = q, nv[2] = c1;
    } else if (i == 1) {
      tv[0] = c1, tv[1] = q, tv[2] = c2;
      nv[0] = c1, nv[1] = q, nv[2] = c0;
    } else {
      tv[0] = c1, tv[1] = q, tv[2] = c2;
      nv[0] = c2, nv[1] = q, nv[2] = c0;
    }
    std::copy(tv, tv + 3, tris_[t].v);
    std::copy(nv, nv + 3, tris_[n].v);
    int made[2] = {t, n};
    Relink(made, 2, outer, numOuter);
  }

  // Flips every edge of t (but the one towards the triangle it came from)
  // whose far corner lies inside t's circle, legalising the neighbour after
  // each flip and then starting over on t. The recursion runs on a stack:
  // a long chain of flips must not exhaust the call stack.
  void Legalise(int start) {
    stack_.clear();
    stack_.emplace_back(start, -1);
    while (!stack_.empty()) {
      int t = stack_.back().first, from = stack_.back().second;
      bool flipped = false;
      gint64 orient = TriOrient(t);
      // A degenerate triangle has no circle and is never flipped.
      for (int i = 0; i < 3 && orient != 0 && !flipped; i++) {
        int n = tris_[t].nb[i];
        if (n < 0 || n == from) continue;
        int a = tris_[t].v[(i + 1) % 3], b = tris_[t].v[(i + 2) % 3];
        int q = -1;
        for (int c = 0; c < 3; c++)
          if (tris_[n].v[c] != a && tris_[n].v[c] != b) q = tris_[n].v[c];
        __int128 in = InCircle(Corner(t, 0), Corner(t, 1), Corner(t, 2), points_[q]);
        if (orient < 0) in = -in;
        if (in > 0) {
          Flip(t, i, n, q);
          stack_.emplace_back(n, t);
          flipped = true;
        }
      }
      if (!flipped) stack_.pop_back();
    }
  }

  std::vector<Point> points_;
  std::vector<Work> tris_;
  std::vector<std::pair<int, int>> stack_;
  std::vector<Level> levels_;
  gint64 minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
  int idCount_ = 0;
  int last_ = 0;
};

std::size_t Tessellation::Bucket(const Level& level, int p) const {
  gint64 c = (points_[p].x - minX_) / level.side;
  gint64 r = (points_[p].y - minY_) / level.side;
  return static_cast<std::size_t>(r * level.cols + c);
}

// A triangle the barrier cannot cross: wholly before or wholly beyond the
// grid, or without a corner of each set.
bool IsInvalid(const Tessellation& tess, const Work& w) {
  int below = 0, beyond = 0, first = 0, second = 0;
  for (int k = 0; k < 3; k++) {
    const Point& c = tess.At(w.v[k]);
    if (c.x < 0 || c.y < 0) below++;
    if (c.x >= numCols || c.y >= numRows) beyond++;
    if (c.kind == 1) first++;
    if (c.kind == 2) second++;
  }
  return below == 3 || beyond == 3 || first == 0 || second == 0;
}

// The circumscribed circle of a finished triangle, in grid units.
void SetCircle(Triangle* tri) {
  double ax = tri->x[0] - tri->x[2], ay = tri->y[0] - tri->y[2];
  double bx = tri->x[1] - tri->x[2], by = tri->y[1] - tri->y[2];
  double d = 2.0 * (ax * by - ay * bx);
  if (std::fabs(d) <= 1e-07) {
    tri->centerX = tri->centerY = tri->radius = -1.0;
    return;
  }
  double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
  double cx = (a2 * by - b2 * ay) / d;
  double cy = (b2 * ax - a2 * bx) / d;
  tri->radius = std::hypot(cx - ax, cy - ay);
  tri->centerX = cx + tri->x[2];
  tri->centerY = cy + tri->y[2];
}

}  // namespace

IntArray* CollectSetCells(const BitField* firstSet, const BitField* secondSet) {
  g_return_val_if_fail(firstSet && secondSet, nullptr);
  IntArray* cells = CreateIntArray(numCells);
  for (int cell = 0; cell < numCells; cell++)
    if (IsBitOn(firstSet, cell) || IsBitOn(secondSet, cell)) cells->items[cells->count++] = cell;
  return cells;
}

GList* TriangulateCells(const BitField* firstSet, const BitField* secondSet, const IntArray* order,
                        int options) {
  g_return_val_if_fail(firstSet && secondSet && order, nullptr);
  g_return_val_if_fail(actualGridSize > 0.0 && GetGridState(), nullptr);
  gint64 globe = static_cast<gint64>(std::trunc(360.0 / actualGridSize));
  // A grid finer than a few metres has no barrier worth drawing, and its frame
  // would not fit the exact arithmetic.
  if (globe > kMaxGlobeColumns || numCols > kMaxGridSide || numRows > kMaxGridSide) return nullptr;
  gint64 frame = std::max<gint64>(globe, 1);
  gint64 cx = numCols / 2 + static_cast<gint64>(std::trunc(gridStartX / actualGridSize));
  gint64 cy = numRows / 2 + static_cast<gint64>(std::trunc(gridStartY / actualGridSize));

  std::vector<Point> points;
  points.reserve(3 + 2 * static_cast<std::size_t>(order->count));
  points.push_back(Point{cx, cy - 20 * frame, 0});
  points.push_back(Point{cx - 17 * frame, cy + 10 * frame, 0});
  points.push_back(Point{cx + 17 * frame, cy + 10 * frame, 0});
  // Copies one turn away for cells within a quarter turn of either map edge,
  // the quarters counted in whole columns.
  double westLimit = actualGridSize * static_cast<double>(globe / 4);
  double eastLimit = actualGridSize * static_cast<double>(3 * globe / 4);
  for (int i = 0; i < order->count; i++) {
    int cell = order->items[i];
    g_return_val_if_fail(cell >= 0 && cell < numCells, nullptr);
    guint16 kind = IsBitOn(firstSet, cell) ? 1 : 2;
    int row, col;
    GetColRowFromCell(cell, row, col);
    points.push_back(Point{col, row, kind});
    if (globe < 1) continue;
    double azimuth = gridStartX + actualGridSize * col;
    if (azimuth <= westLimit)
      points.push_back(Point{col + globe, row, kind});
    else if (azimuth >= eastLimit)
      points.push_back(Point{col - globe, row, kind});
  }

  Tessellation tess(std::move(points));
  tess.Start();
  tess.InsertAll((options & TESS_SCAN) != 0);

  const std::vector<Work>& tris = tess.Triangles();
  std::vector<Triangle*> kept(tris.size(), nullptr);
  GList* head = nullptr;
  GList* tail = nullptr;
  for (std::size_t t = 0; t < tris.size(); t++) {
    const Work& w = tris[t];
    if (!(options & TESS_KEEP_ALL) && IsInvalid(tess, w)) continue;
    Triangle* tri = g_slice_new0(Triangle);
    for (int k = 0; k < 3; k++) {
      const Point& c = tess.At(w.v[k]);
      tri->x[k] = static_cast<int>(c.x);
      tri->y[k] = static_cast<int>(c.y);
      tri->kind[k] = c.kind;
    }
    tri->id = w.id;
    SetCircle(tri);
    GList* element = g_list_alloc();
    element->data = tri;
    element->prev = tail;
    if (tail)
      tail->next = element;
    else
      head = element;
    tail = element;
    tri->link = element;
    kept[t] = tri;
  }
  // Removed triangles leave their neighbours a NULL link.
  for (std::size_t t = 0; t < tris.size(); t++) {
    if (!kept[t]) continue;
    for (int k = 0; k < 3; k++)
      kept[t]->neighbors[k] = tris[t].nb[k] >= 0 ? kept[tris[t].nb[k]] : nullptr;
  }
  return head;
}

GList* MakeVoronoi(const BitField* firstSet, const BitField* secondSet) {
  g_return_val_if_fail(firstSet && secondSet, nullptr);
  // Without cells on both sides no triangle can straddle them; a barrier
  // drawn again and again for such a pair costs nothing.
  if (CountBits(firstSet) == 0 || CountBits(secondSet) == 0) return nullptr;
  IntArray* cells = CollectSetCells(firstSet, secondSet);
  ShuffleIntArray(cells);
  GList* list = TriangulateCells(firstSet, secondSet, cells, 0);
  DestroyIntArray(cells);
  return list;
}
