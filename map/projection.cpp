// Plate carrée projection, labels, panning, grid lines, clipping to the
// target and the scale bar. The marks and barrier lines are in marks.cpp.
#include "map/projection.h"

#include <cmath>
#include <cstring>

#include "grid/grid.h"

// Degrees of longitude per kilometre come from the mean Earth radius.
constexpr double kKmPerDegree = 6371.0088 * G_PI / 180.0;

// Pixels are rounded to the nearest and kept well inside int, so that an
// absurd scale gives a far-away pixel rather than undefined behaviour.
static int RoundPixel(double value) {
  // Written as a negation so that NaN lands here too. The bound of a thousand million leaves room
  // in a 32-bit int to add an offset afterwards.
  if (!(value > -1e9)) return -1000000000;
  if (value > 1e9) return 1000000000;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int>(std::lround(value));
}

// Pixels per degree. The limits must differ, since equal ones give no finite scale.
double MapScale(int pixels, double minDeg, double maxDeg) { return pixels / (maxDeg - minDeg); }

int ToMapPixel(double degrees, double scale) { return RoundPixel(degrees * scale); }

double AzimuthToLongitude(double azimuth) {
  double lon = worldStart + azimuth;
  // The small tolerance keeps 180 itself from turning into -180. With worldStart at -20, azimuth
  // 220 gives 200 and so longitude -160.
  if (lon >= 180.00000001) lon -= 360.0;
  return lon;
}

double LongitudeToAzimuth(double longitude) {
  // The result lies above 0 and up to 360: a longitude equal to worldStart gives 360, the right
  // edge, not 0. With worldStart at -20, longitude -160 gives 220.
  return longitude > worldStart ? longitude - worldStart : longitude + 360.0 - worldStart;
}

gboolean ScreenToGeo(double x, double y, const MapFrame& frame, double& azimuth,
                     double& inclination) {
  // Undoes offset and scale: x 50 with xOffset -100 and xScale 2 is azimuth 75. Both outputs are
  // written even when the result is FALSE.
  azimuth = (x - frame.xOffset) / frame.xScale;
  inclination = (y - frame.yOffset) / frame.yScale;
  return azimuth >= 0.0 && azimuth <= 360.0 && inclination >= 0.0 && inclination <= 180.0;
}

gchar* MouseLabelText(double x, double y, const MapFrame& frame) {
  double azimuth, inclination;
  if (!ScreenToGeo(x, y, frame, azimuth, inclination)) return g_strdup("mouse off map");
  // Built by hand: the label shows a decimal point whatever the locale.
  gchar lat[G_ASCII_DTOSTR_BUF_SIZE], lon[G_ASCII_DTOSTR_BUF_SIZE];
  // Inclination runs down from the north pole, so 0 is latitude 90 and 180 is latitude -90.
  g_ascii_formatd(lat, sizeof lat, "%.4f", 90.0 - inclination);
  g_ascii_formatd(lon, sizeof lon, "%.4f", AzimuthToLongitude(azimuth));
  return g_strdup_printf("lat: %s\tlon: %s", lat, lon);
}

gchar* NodeLabelText(GNode* gnode) {
  if (!gnode) return g_strdup("no node selected");
  const Node* node = static_cast<Node*>(gnode->data);
  GString* text = g_string_new("Node: ");
  // A name is preferred to the number, for the node and its tree alike. The caller frees the text
  // returned.
  if (node->name)
    g_string_append_printf(text, "%s, ", node->name);
  else
    g_string_append_printf(text, "%d, ", node->id);
  if (node->tree && node->tree->name)
    g_string_append_printf(text, "Tree: %s", node->tree->name);
  else if (node->tree)
    g_string_append_printf(text, "Tree: %d", node->tree->id);
  return g_string_free(text, FALSE);
}

int PanOffset(int offset, int delta, int mapSize, int canvasSize) {
  int moved = offset + delta;
  // Upper bound first: on a canvas narrower than 20 pixels the map keeps its left edge in view.
  if (moved > canvasSize - 10) moved = canvasSize - 10;
  // At least 10 pixels of the map stay on the canvas. A 720 pixel map on a 400 pixel canvas can
  // have offsets from -710 to 390.
  if (moved < 10 - mapSize) moved = 10 - mapSize;
  return moved;
}

int CentreOffset(int canvasSize, double degrees, double scale) {
  // Puts the given degree at the middle of the canvas: 90 degrees at scale 4 is map pixel 360, so
  // an 800 pixel canvas needs offset 40.
  return canvasSize / 2 - RoundPixel(degrees * scale);
}

void GetGridLines(const MapFrame& frame, double gridSize, GridLines& out) {
  out.ys.clear();
  out.xs.clear();
  out.rowsShown = out.colsShown = FALSE;
  // A size of zero would never end the loops below; the negated test also refuses NaN.
  if (!(gridSize > 0.0)) return;
  int x0 = frame.xOffset, x1 = frame.xOffset + RoundPixel(frame.xScale * 360.0);
  out.rowsShown = x1 >= 0 && x0 <= frame.width;
  out.x0 = CLAMP(x0, 0, frame.width);
  out.x1 = CLAMP(x1, 0, frame.width);
  if (out.rowsShown) {
    for (int k = 0; k * gridSize <= 180.0; k++) {
      // Multiplying by k avoids the error that repeated adding would build up. At 2 pixels per
      // degree, size 10 and yOffset -50, the lines for k 0 to 2 fall above the target and k 3
      // gives y 10. Positions only grow with k, hence skip first and break later.
      int y = frame.yOffset + RoundPixel(frame.yScale * k * gridSize);
      if (y < 0) continue;
      if (y > frame.height) break;
      out.ys.push_back(y);
    }
  }
  int y0 = frame.yOffset, y1 = frame.yOffset + RoundPixel(frame.yScale * 180.0);
  out.colsShown = y1 >= 0 && y0 <= frame.height;
  out.y0 = CLAMP(y0, 0, frame.height);
  out.y1 = CLAMP(y1, 0, frame.height);
  if (out.colsShown) {
    for (int k = 0; k * gridSize <= 360.0; k++) {
      int x = frame.xOffset + RoundPixel(frame.xScale * k * gridSize);
      if (x < 0) continue;
      if (x > frame.width) break;
      out.xs.push_back(x);
    }
  }
}

void GridToMapPixel(double col, double row, double xScale, double yScale, int& X, int& Y) {
  // Adding half a cell gives the cell's centre. The offsets are left out, unlike in CellSquare:
  // with gridStartX 0, size 10 and scale 2, column 0 gives 10.
  X = RoundPixel(xScale * (gridStartX + actualGridSize * col + actualGridSize / 2.0));
  Y = RoundPixel(yScale * (gridStartY + actualGridSize * row + actualGridSize / 2.0));
}

gboolean CellSquare(int cell, const MapFrame& frame, PixelRect& out) {
  int row, col;
  GetColRowFromCell(cell, row, col);
  int left = frame.xOffset + RoundPixel(frame.xScale * (gridStartX + actualGridSize * col));
  // Each edge is rounded by itself and the width is their difference, so neighbours share an edge
  // without gaps. Cells 1.5 pixels wide have edges 0, 2, 3, 5 and widths 2, 1, 2.
  int right = frame.xOffset + RoundPixel(frame.xScale * (gridStartX + actualGridSize * (col + 1)));
  int top = frame.yOffset + RoundPixel(frame.yScale * (gridStartY + actualGridSize * row));
  int bottom = frame.yOffset + RoundPixel(frame.yScale * (gridStartY + actualGridSize * (row + 1)));
  out = {left, top, right - left, bottom - top};
  return right >= 0 && left <= frame.width && bottom >= 0 && top <= frame.height;
}

gboolean ClipRect(PixelRect& rect, const MapFrame& frame, int margin) {
  int left = MAX(rect.x, -margin), top = MAX(rect.y, -margin);
  int right = MIN(rect.x + rect.width, frame.width + margin);
  int bottom = MIN(rect.y + rect.height, frame.height + margin);
  // Nothing is left inside, and rect keeps its old value. A rectangle that only touches the
  // widened target still passes, with zero width or height.
  if (right < left || bottom < top) return FALSE;
  rect = {left, top, right - left, bottom - top};
  return TRUE;
}

// Liang-Barsky: the part of the segment inside the widened target.
gboolean ClipSegment(MapSegment& s, const MapFrame& frame, int margin) {
  double x1 = s.x1, y1 = s.y1, dx = s.x2 - x1, dy = s.y2 - y1;
  double t0 = 0.0, t1 = 1.0;
  // One entry for each of left, right, top and bottom. The point at t is inside an edge while t *
  // p <= q, so a negative p means the segment enters there and a positive p that it leaves.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 + margin, frame.width + margin - x1, y1 + margin,
                       frame.height + margin - y1};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0.0) {
      // Parallel to this edge: either wholly outside it, or not limited by it.
      if (q[i] < 0.0) return FALSE;
      continue;
    }
    // From (-100, 50) to (300, 50) on a target 200 x 100 without margin, the left edge gives t0 =
    // 100 / 400 = 0.25 and the right edge t1 = 300 / 400 = 0.75, so x runs from 0 to 200.
    double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return FALSE;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return FALSE;
      if (t < t1) t1 = t;
    }
  }
  // A segment wholly inside keeps its exact end points.
  if (t0 > 0.0 || t1 < 1.0) {
    s = {RoundPixel(x1 + t0 * dx), RoundPixel(y1 + t0 * dy), RoundPixel(x1 + t1 * dx),
         RoundPixel(y1 + t1 * dy)};
  }
  return TRUE;
}

gboolean GetScaleBar(double xScale, double latitude, int maxPixels, double& km, int& pixels) {
  double cosine = std::cos(latitude * G_PI / 180.0);
  // Near a pole a degree of longitude has no length worth a bar.
  if (!(cosine > 1e-6) || !(xScale > 0.0) || maxPixels < 1) return FALSE;
  // A degree of longitude shrinks with the cosine of the latitude, so the same bar stands for
  // fewer kilometres away from the equator.
  double pixelsPerKm = xScale / (kKmPerDegree * cosine);
  double longest = maxPixels / pixelsPerKm;
  // The power of ten at or below the longest length allowed, which is then tried times 5, 2 and 1.
  // At scale 2 on the equator, 100 pixels hold about 5560 km: power 1000, a bar of 5000 km, 90
  // pixels.
  double power = std::pow(10.0, std::floor(std::log10(longest)));
  const double steps[] = {5.0, 2.0, 1.0};
  for (double step : steps) {
    if (step * power <= longest) {
      km = step * power;
      pixels = RoundPixel(km * pixelsPerKm);
      return pixels >= 1;
    }
  }
  return FALSE;
}

gboolean UseFineBaseMap(const MapFrame& frame) {
  // The fine map is used when the target spans less than 72 degrees: 800 pixels at scale 10 show
  // 80 and stay coarse, at scale 12 about 67 and turn fine.
  return frame.xScale > 0.0 && frame.width / frame.xScale < 360.0 / 5.0;
}

double GraticuleStep(double pixelsPerDegree, double minPixels) {
  // Must stay in ascending order, as the first step wide enough wins: at 2 pixels per degree and
  // 50 pixels wanted, 15 gives 30 and 30 gives 60, so 30 is taken.
  static const double steps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 45, 90};
  for (double step : steps)
    if (step * pixelsPerDegree >= minPixels) return step;
  return 90.0;
}

gchar* DegreeLabel(double degrees, gboolean isLatitude) {
  // Steps are round, so the label needs only the digits the step has.
  double size = std::fabs(degrees);
  gchar number[G_ASCII_DTOSTR_BUF_SIZE];
  // Two decimals suit the smallest step, 0.01. The point stops the trimming below, so 100.00
  // becomes 100 and not 1, and 0.50 becomes 0.5.
  g_ascii_formatd(number, sizeof number, "%.2f", size);
  // Trailing zeros and a bare point go.
  gchar* end = number + strlen(number) - 1;
  while (end > number && *end == '0') *end-- = '\0';
  if (*end == '.') *end = '\0';
  // The equator, the zero meridian and the 180 degree meridian belong to neither side, so they get
  // no letter.
  if (strcmp(number, "0") == 0 || (!isLatitude && strcmp(number, "180") == 0))
    return g_strdup_printf("%s\u00b0", number);
  const gchar* side = isLatitude ? (degrees > 0 ? "N" : "S") : (degrees > 0 ? "E" : "W");
  return g_strdup_printf("%s\u00b0%s", number, side);
}

double FitScale(double azimuthSpan, double inclinationSpan, int canvasWidth, int canvasHeight) {
  if (!(azimuthSpan > 0.0) || !(inclinationSpan > 0.0) || canvasWidth < 1 || canvasHeight < 1)
    return 1.0;
  // The smaller scale is the one at which both spans fit: 360 x 180 degrees on 800 x 500 pixels
  // gives 2.22 across and 2.78 down, so 2.22.
  return MIN(canvasWidth / azimuthSpan, canvasHeight / inclinationSpan);
}

// One axis of ViewAround: the limits of a span of degrees around centre on
// [0, world], and the canvas offset of map pixel 0.
static void AxisAround(double centre, double scale, int canvas, double world, double& lo,
                       double& hi, int& mapPixels, int& offset) {
  double span = canvas / scale;
  // The whole axis fits, so it is centred and centre is ignored: 800 pixels at scale 2 span 400
  // degrees, the world takes 720 pixels and the offset is 40.
  if (span >= world) {
    lo = 0.0;
    hi = world;
    mapPixels = RoundPixel(world * scale);
    offset = (canvas - mapPixels) / 2;
    return;
  }
  lo = centre - span / 2.0;
  if (lo < 0.0) lo = 0.0;
  // Since span is below world here, this cannot push lo under 0 again. Centre 350 with 800 pixels
  // at scale 4 spans 200 degrees: lo 250 moves back to 160, hi is 360 and the offset -640.
  if (lo + span > world) lo = world - span;
  hi = lo + span;
  mapPixels = canvas;
  offset = -RoundPixel(lo * scale);
}

MapView ViewAround(double azimuth, double inclination, double scale, int canvasWidth,
                   int canvasHeight) {
  canvasWidth = MAX(canvasWidth, 1);
  canvasHeight = MAX(canvasHeight, 1);
  // Zooming out stops where the whole world fits the canvas. Both axes share this one scale, so
  // the picture keeps its proportions.
  scale = MAX(scale, FitScale(360.0, 180.0, canvasWidth, canvasHeight));
  MapView view;
  AxisAround(azimuth, scale, canvasWidth, 360.0, view.minAzm, view.maxAzm, view.mapWidth,
             view.xOffset);
  AxisAround(inclination, scale, canvasHeight, 180.0, view.minInc, view.maxInc, view.mapHeight,
             view.yOffset);
  return view;
}

MapView ZoomView(const MapFrame& now, double factor, double x, double y) {
  // At scale 2 and offset 0, x 200 on an 800 pixel canvas is azimuth 100. Factor 2 gives scale 4
  // and centre 100 + 200 / 4 = 150, so the limits start at 50, the offset is -200 and azimuth 100
  // is again at 200. Near the world's edges, or at the smallest scale, ViewAround's bounds come
  // first and the point may shift.
  double scale = now.xScale * factor;
  double azimuth = (x - now.xOffset) / now.xScale;
  double inclination = (y - now.yOffset) / now.yScale;
  // The centre that keeps (azimuth, inclination) under (x, y) at the new scale.
  return ViewAround(azimuth + (now.width / 2.0 - x) / scale,
                    inclination + (now.height / 2.0 - y) / scale, scale, now.width, now.height);
}
