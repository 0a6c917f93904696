// The shipped world map under everything else (land, borders, coasts) and
// the graticule's labels, painted with cairo so that lines are smooth.
#include <pango/pangocairo.h>

#include <cmath>

#include "core/biogeo.h"
#include "input/basemap.h"
#include "map/figure.h"

namespace {

struct Rgb {
  double r, g, b;
};
constexpr Rgb kCoast{0.44, 0.56, 0.68}, kBorder{0.72, 0.77, 0.84}, kLand{0.95, 0.94, 0.90},
    kLabel{0.35, 0.40, 0.46};

// Azimuth of a longitude that keeps -180 at the west edge when the world starts there.
double Azimuth(double lon) {
  double a = lon - worldStart;
  if (a < 0.0) a += 360.0;
  if (a > 360.0) a -= 360.0;
  return a;
}

// Adds the layer's lines that may cross the frame to the path. A step of more
// than half the globe crosses the map's edge (the shipped lines are cut at
// 180 degrees; the world may start elsewhere): a stroke starts a new piece
// there, a fill goes round by the edge and the nearer pole so that the ring
// still encloses only its land. Points closer than half a pixel to the last
// are skipped: a coarse view of a fine coast would stroke thousands of points
// into one pixel.
void AddLines(cairo_t* cr, const BaseMapLayer& layer, const MapFrame& frame, bool fill) {
  const double west = -frame.xOffset / frame.xScale;
  const double east = (frame.width - frame.xOffset) / frame.xScale;
  const double north = 90.0 + frame.yOffset / frame.yScale;
  const double south = 90.0 - (frame.height - frame.yOffset) / frame.yScale;
  const bool straight = worldStart == -180.0;
  auto X = [&](double azimuth) { return frame.xOffset + azimuth * frame.xScale; };
  auto Y = [&](double lat) { return frame.yOffset + (90.0 - lat) * frame.yScale; };
  for (size_t i = 0; i < layer.NumLines(); i++) {
    const float* b = &layer.bounds[4 * i];
    if (b[2] > north || b[3] < south) continue;
    if (straight && (b[0] + 180.0 > east || b[1] + 180.0 < west)) continue;
    double lastX = 0, lastY = 0, lastA = 0, lastLat = 0;
    bool started = false;
    for (guint32 k = layer.start[i]; k < layer.start[i + 1]; k++) {
      double a = Azimuth(layer.lon[k]), lat = layer.lat[k];
      double x = X(a), y = Y(lat);
      bool last = k + 1 == layer.start[i + 1];
      if (!started) {
        cairo_move_to(cr, x, y);
        started = true;
      } else if (std::fabs(a - lastA) > 180.0) {
        if (fill) {
          double from = X(lastA > 180.0 ? 360.0 : 0.0), to = X(a > 180.0 ? 360.0 : 0.0);
          double pole = Y(lastLat + lat < 0.0 ? -90.0 : 90.0);
          cairo_line_to(cr, from, lastY);
          cairo_line_to(cr, from, pole);
          cairo_line_to(cr, to, pole);
          cairo_line_to(cr, to, y);
          cairo_line_to(cr, x, y);
        } else {
          cairo_move_to(cr, x, y);
        }
      } else if (last || std::fabs(x - lastX) >= 0.5 || std::fabs(y - lastY) >= 0.5) {
        cairo_line_to(cr, x, y);
      } else {
        continue;
      }
      lastX = x;
      lastY = y;
      lastA = a;
      lastLat = lat;
    }
    if (fill && started) cairo_close_path(cr);
  }
}

void SetColour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

}  // namespace

void DrawBaseMap(cairo_t* cr, const MapFrame& frame, const BaseMapOptions& options) {
  if (!options.coastlines && !options.borders) return;
  if (!(frame.xScale > 0.0) || !(frame.yScale > 0.0)) return;
  const BaseMap* map = GetWorldBaseMap(UseFineBaseMap(frame) ? BASEMAP_FINE : BASEMAP_COARSE);
  if (!map) return;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, frame.width, frame.height);
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (options.coastlines && options.landFill) {
    cairo_new_path(cr);
    // Lakes and islands in lakes are rings inside rings.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    AddLines(cr, map->land, frame, true);
    SetColour(cr, kLand);
    cairo_fill(cr);
  }
  if (options.borders) {
    AddLines(cr, map->borders, frame, false);
    SetColour(cr, kBorder);
    cairo_set_line_width(cr, 0.8 * options.lineScale);
    cairo_stroke(cr);
  }
  if (options.coastlines) {
    AddLines(cr, map->land, frame, false);
    SetColour(cr, kCoast);
    cairo_set_line_width(cr, 1.0 * options.lineScale);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void DrawGraticuleLabels(cairo_t* cr, const MapFrame& frame) {
  if (!(frame.xScale > 0.0) || !(frame.yScale > 0.0)) return;
  // The labels go along the edges of the part of the globe the frame shows.
  const double left = MAX(0.0, frame.xOffset), top = MAX(0.0, frame.yOffset);
  const double right = MIN(frame.width, frame.xOffset + 360.0 * frame.xScale);
  const double bottom = MIN(frame.height, frame.yOffset + 180.0 * frame.yScale);
  if (right <= left || bottom <= top) return;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 7");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  cairo_save(cr);
  SetColour(cr, kLabel);
  cairo_set_line_width(cr, 1.0);
  constexpr double tick = 4.0;
  double step = GraticuleStep(frame.xScale, 70.0);
  double firstLon = std::ceil((AzimuthToLongitude((left - frame.xOffset) / frame.xScale) - 1e-9) / step) * step;
  for (int k = 0;; k++) {
    double lon = firstLon + k * step;
    double x = frame.xOffset + LongitudeToAzimuth(lon) * frame.xScale;
    if (lon > 180.0 + 1e-9 || k > 1000) break;
    if (x < left - 0.5 || x > right + 0.5) continue;
    cairo_move_to(cr, std::floor(x) + 0.5, top);
    cairo_line_to(cr, std::floor(x) + 0.5, top + tick);
    cairo_stroke(cr);
    gchar* text = DegreeLabel(std::fabs(lon) < 1e-9 ? 0.0 : lon, FALSE);
    pango_layout_set_text(layout, text, -1);
    g_free(text);
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_move_to(cr, CLAMP(x - w / 2.0, left, right - w), top + tick);
    pango_cairo_show_layout(cr, layout);
  }
  step = GraticuleStep(frame.yScale, 40.0);
  double firstLat = std::floor((90.0 - (top - frame.yOffset) / frame.yScale) / step) * step;
  for (int k = 0; k < 1000; k++) {
    double lat = firstLat - k * step;
    double y = frame.yOffset + (90.0 - lat) * frame.yScale;
    if (y > bottom + 0.5 || lat < -90.0 - 1e-9) break;
    if (y < top + 12) continue;  // clear of the longitudes along the top
    cairo_move_to(cr, left, std::floor(y) + 0.5);
    cairo_line_to(cr, left + tick, std::floor(y) + 0.5);
    cairo_stroke(cr);
    gchar* text = DegreeLabel(std::fabs(lat) < 1e-9 ? 0.0 : lat, TRUE);
    pango_layout_set_text(layout, text, -1);
    g_free(text);
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_move_to(cr, left + tick + 1, CLAMP(y - h / 2.0, top, bottom - h));
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
  g_object_unref(layout);
}
