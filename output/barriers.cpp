// Barriers as GIS lines: each vicariance's Voronoi barrier (the edges between
// the circle centres of triangles whose corners lie in different sisters) as
// a multi-line feature in WGS84, in GeoJSON and in KML. kml.cpp holds the
// distributions; the triangles come from barriers/.
#include <algorithm>
#include <cmath>
#include <vector>

#include "barriers/alloset.h"
#include "core/barrier.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "output/out.h"

namespace {

// A grid position (columns, rows; .5 is a cell's centre) in degrees.
void GridToDegrees(double col, double row, double& lon, double& lat) {
  double azimuth = gridStartX + actualGridSize * col + actualGridSize / 2.0;
  double inclination = gridStartY + actualGridSize * row + actualGridSize / 2.0;
  lon = worldStart + azimuth;
  lat = 90.0 - inclination;
}

bool Crosses(const Triangle* t, int i, int j) {
  return t->kind[i] != t->kind[j] && t->kind[i] != 0 && t->kind[j] != 0;
}

// Cuts a segment to the map's globe (azimuth 0 to 360 from worldStart,
// latitude -90 to 90): an edge between triangles with far circle centres
// would otherwise run thousands of degrees off. False when nothing is left.
bool ClipToGlobe(BarrierSegment& s) {
  double x1 = s.lon1 - worldStart, y1 = s.lat1, dx = s.lon2 - s.lon1, dy = s.lat2 - s.lat1;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1, 360.0 - x1, y1 + 90.0, 90.0 - y1};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  BarrierSegment cut{s.lon1 + t0 * dx, s.lat1 + t0 * dy, s.lon1 + t1 * dx, s.lat1 + t1 * dy};
  s = cut;
  return true;
}

// Longitudes in -180..180 for GIS; a segment across 180 degrees keeps its
// second end beside its first (beyond 180) so that it is not drawn round the world.
void Normalise(BarrierSegment& s) {
  while (s.lon1 > 180.0) {
    s.lon1 -= 360.0;
    s.lon2 -= 360.0;
  }
  while (s.lon1 < -180.0) {
    s.lon1 += 360.0;
    s.lon2 += 360.0;
  }
}

struct Barrier {
  long treeIndex;
  const Tree* tree;
  const Node* node;
  std::vector<BarrierSegment> segments;
};

std::vector<Barrier> ChosenBarriers(GNode* gnode) {
  std::vector<Barrier> out;
  long index = 0;
  bool consensus = false;
  for (GList* l = trees; l; l = l->next, index++) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (!tree->consensus) continue;
    consensus = true;
    for (guint i = 0; i < tree->nodes->len; i++) {
      Node* node = static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data);
      if (!node->alloSet || !node->rec) continue;
      Barrier b{index, tree, node, {}};
      GetBarrierLines(GetEntryTriangles(node->rec), b.segments);
      out.push_back(b);
    }
  }
  if (consensus || !gnode) return out;
  Node* node = static_cast<Node*>(gnode->data);
  if (!node->rec || !(node->rec->flags & REC_VICARIANCE)) return out;
  Barrier b{g_list_index(trees, node->tree), node->tree, node, {}};
  GetBarrierLines(GetEntryTriangles(node->rec), b.segments);
  out.push_back(b);
  return out;
}

void AppendJsonString(GString* text, const gchar* value) {
  g_string_append_c(text, '"');
  for (const gchar* p = value; p && *p; p++) {
    if (*p == '"' || *p == '\\')
      g_string_append_printf(text, "\\%c", *p);
    else if (static_cast<guchar>(*p) < 0x20)
      g_string_append_printf(text, "\\u%04x", *p);
    else
      g_string_append_c(text, *p);
  }
  g_string_append_c(text, '"');
}

void AppendPoint(GString* text, const gchar* format, double lon, double lat) {
  AppendReal(text, format, lon);
  g_string_append_c(text, ',');
  AppendReal(text, format, lat);
}

}  // namespace

void GetBarrierLines(GList* triangles, std::vector<BarrierSegment>& out) {
  out.clear();
  struct Side {
    int neighbour, i, j;
  };
  const Side sides[3] = {{2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
  for (GList* l = triangles; l; l = l->next) {
    const Triangle* t = static_cast<Triangle*>(l->data);
    // A degenerate triangle has no circle centre.
    if (t->radius < 0.0) continue;
    for (const Side& side : sides) {
      const Triangle* n = t->neighbors[side.neighbour];
      // The lower id gives the shared edge, so it is given once.
      if (!n || n->radius < 0.0 || !Crosses(t, side.i, side.j) || t->id >= n->id) continue;
      BarrierSegment s;
      GridToDegrees(t->centerX, t->centerY, s.lon1, s.lat1);
      GridToDegrees(n->centerX, n->centerY, s.lon2, s.lat2);
      // Triangle ids and order follow how the tessellation was built; the
      // file must not: each segment runs west to east, and they are sorted.
      if (s.lon2 < s.lon1 || (s.lon2 == s.lon1 && s.lat2 < s.lat1)) s = {s.lon2, s.lat2, s.lon1, s.lat1};
      // Circle centres that coincide give no line.
      if (!ClipToGlobe(s) || (s.lon1 == s.lon2 && s.lat1 == s.lat2)) continue;
      Normalise(s);
      out.push_back(s);
    }
  }
  std::sort(out.begin(), out.end(), [](const BarrierSegment& a, const BarrierSegment& b) {
    if (a.lon1 != b.lon1) return a.lon1 < b.lon1;
    if (a.lat1 != b.lat1) return a.lat1 < b.lat1;
    if (a.lon2 != b.lon2) return a.lon2 < b.lon2;
    return a.lat2 < b.lat2;
  });
}

gboolean WriteBarriersGeoJSON(const gchar* path, GNode* gnode) {
  g_return_val_if_fail(path != nullptr, FALSE);
  std::vector<Barrier> barriers = ChosenBarriers(gnode);
  GString* text = g_string_new("{\"type\": \"FeatureCollection\", \"name\": \"barrier\", \"features\": [");
  bool first = true;
  for (const Barrier& b : barriers) {
    UpdateOnCalculus();
    g_string_append(text, first ? "\n" : ",\n");
    first = false;
    g_string_append_printf(text, "{\"type\": \"Feature\", \"properties\": {\"node\": %d, \"name\": ", b.node->id);
    if (b.node->name)
      AppendJsonString(text, b.node->name);
    else
      g_string_append(text, "null");
    g_string_append_printf(text, ", \"tree\": %ld, \"tree_name\": ", b.treeIndex);
    if (b.tree->name)
      AppendJsonString(text, b.tree->name);
    else
      g_string_append(text, "null");
    g_string_append_printf(text, ", \"segments\": %u}, \"geometry\": {\"type\": \"MultiLineString\", \"coordinates\": [",
                           static_cast<unsigned>(b.segments.size()));
    for (size_t i = 0; i < b.segments.size(); i++) {
      const BarrierSegment& s = b.segments[i];
      g_string_append(text, i ? ", [[" : "[[");
      AppendPoint(text, "%.6f", s.lon1, s.lat1);
      g_string_append(text, "], [");
      AppendPoint(text, "%.6f", s.lon2, s.lat2);
      g_string_append(text, "]]");
    }
    g_string_append(text, "]}}");
  }
  g_string_append(text, "\n]}\n");
  return SaveText(path, text);
}

void AppendKMLBarrier(GString* text, const Node* node, const std::vector<BarrierSegment>& segments) {
  g_string_append(text, "\n\t<Placemark>\n\t\t<name>barrier</name>");
  g_string_append_printf(text, "\n\t\t<ExtendedData>\n\t\t\t<Data name=\"node\"><value>%d</value></Data>", node->id);
  if (node->name) {
    g_string_append(text, "\n\t\t\t<Data name=\"name\"><value>");
    AppendQuoted(text, node->name, QUOTE_XML);
    g_string_append(text, "</value></Data>");
  }
  if (node->tree && node->tree->name) {
    g_string_append(text, "\n\t\t\t<Data name=\"tree\"><value>");
    AppendQuoted(text, node->tree->name, QUOTE_XML);
    g_string_append(text, "</value></Data>");
  }
  g_string_append(text, "\n\t\t</ExtendedData>\n\t\t<styleUrl>#barrierStyle</styleUrl>\n\t\t<MultiGeometry>");
  for (const BarrierSegment& s : segments) {
    g_string_append(text, "\n\t\t\t<LineString><coordinates>");
    AppendPoint(text, "%.6f", s.lon1, s.lat1);
    g_string_append_c(text, ' ');
    AppendPoint(text, "%.6f", s.lon2, s.lat2);
    g_string_append(text, "</coordinates></LineString>");
  }
  g_string_append(text, "\n\t\t</MultiGeometry>\n\t</Placemark>");
}

gboolean WriteBarriersKML(const gchar* path, GNode* gnode) {
  g_return_val_if_fail(path != nullptr, FALSE);
  std::vector<Barrier> barriers = ChosenBarriers(gnode);
  GString* text = g_string_new("<?xml version=\"1.0\"?><kml xmlns=\"http://earth.google.com/kml/2.1\">");
  g_string_append(text, "\n\n<Document>\n\t<name>");
  AppendQuoted(text, path, QUOTE_XML);
  g_string_append(text,
                  "</name>\n\t<Style id=\"barrierStyle\">\n\t\t<LineStyle>\n\t\t\t<color>ff00cc00</color>"
                  "\n\t\t\t<width>3</width>\n\t\t</LineStyle>\n\t</Style>");
  g_string_append(text, "\n<Folder>\n\t<name>barrier</name>");
  for (const Barrier& b : barriers) {
    UpdateOnCalculus();
    AppendKMLBarrier(text, b.node, b.segments);
  }
  g_string_append(text, "\n</Folder>\n</Document>\n</kml>\n");
  return SaveText(path, text);
}
