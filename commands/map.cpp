// The map window's commands without their widgets: typed limits, centre and
// radius, and the records the mouse adds and deletes. The window is map/.
#include "commands/map.h"

#include <cmath>
#include <utility>

#include "grid/grid.h"
#include "input/in.h"
#include "output/out.h"

// worldStart is the longitude where azimuth 0 lies, and sums past 180 wrap back by 360: with
// worldStart -20, azimuth 210 gives 190 and so -170. The small excess in the test keeps a sum of
// exactly 180 as 180 instead of turning it into -180.
static double LongitudeOf(double azimuth) {
  double lon = worldStart + azimuth;
  return lon >= 180.00000001 ? lon - 360.0 : lon;
}

// The way back from a longitude to an azimuth: with worldStart -20, longitude -170 gives 210. The
// comparison is strict, so a longitude equal to worldStart maps to 360 and not to 0.
static double AzimuthOf(double longitude) {
  return longitude > worldStart ? longitude - worldStart : longitude + 360.0 - worldStart;
}

// A typed real, when the text holds one.
static gboolean TypedReal(const gchar* text, double& value) {
  if (!text) return FALSE;
  SetCommandLine(text);
  return GetCmdReal(&value) != 0;
}

// Like TypedReal, but for a whole number. Callers must test the result before they look at value,
// which they may have left unset.
static gboolean TypedNumber(const gchar* text, int& value) {
  if (!text) return FALSE;
  SetCommandLine(text);
  return GetCmdNumber(&value) != 0;
}

// Inclination is counted from the north pole, so the smaller one is the northern limit: minInc 30
// gives north 60.
void GetMapLimitsDegrees(const MapLimits& limits, double& north, double& south, double& east,
                         double& west) {
  north = 90.0 - limits.minInc;
  south = 90.0 - limits.maxInc;
  east = LongitudeOf(limits.maxAzm);
  west = LongitudeOf(limits.minAzm);
}

gboolean TakeMapLimits(const gchar* north, const gchar* south, const gchar* east, const gchar* west,
                       MapLimits& limits) {
  // The texts are applied to a copy, so that each pair is judged as a whole, typed and kept values
  // together, before limits is written.
  MapLimits next = limits;
  double value;
  if (TypedReal(north, value) && value > -90.0 && value < 90.0) next.minInc = 90.0 - value;
  if (TypedReal(south, value) && value > -90.0 && value < 90.0) next.maxInc = 90.0 - value;
  // An empty span would give an infinite scale, so it is refused as a reversed one is.
  if (next.maxInc <= next.minInc) {
    // Both latitudes go back, even when one was good. With inclinations 30 to 100, a typed north
    // of -20 gives minInc 110, past 100, and the pair stays 30 to 100. The longitudes are still
    // judged on their own.
    next.minInc = limits.minInc;
    next.maxInc = limits.maxInc;
  }
  if (TypedReal(west, value) && value > -180.0 && value < 180.0) next.minAzm = AzimuthOf(value);
  if (TypedReal(east, value) && value > -180.0 && value < 180.0) next.maxAzm = AzimuthOf(value);
  // Order is tested on azimuths, not on longitudes, so a span across the 180 meridian is accepted:
  // with worldStart -20, west 170 and east -170 become 190 and 210.
  if (next.maxAzm <= next.minAzm) {
    next.minAzm = limits.minAzm;
    next.maxAzm = limits.maxAzm;
  }
  // An exact comparison: a typed text that merely rounds a limit counts as a change.
  gboolean changed = next.minInc != limits.minInc || next.maxInc != limits.maxInc ||
                     next.minAzm != limits.minAzm || next.maxAzm != limits.maxAzm;
  limits = next;
  return changed;
}

// Both coordinates are checked before either output is written, so a refused entry leaves azimuth
// and inclination as they were.
gboolean TakeCentre(const gchar* latitude, const gchar* longitude, double& azimuth,
                    double& inclination) {
  double lat, lon;
  if (!TypedReal(latitude, lat) || !(lat > -90.0 && lat < 90.0)) return FALSE;
  if (!TypedReal(longitude, lon) || !(lon > -180.0 && lon < 180.0)) return FALSE;
  azimuth = AzimuthOf(lon);
  inclination = 90.0 - lat;
  return TRUE;
}

gboolean TakeRecordRadius(const gchar* text, int& radius) {
  int value;
  if (!TypedNumber(text, value) || value < 0 || value == radius) return FALSE;
  radius = value;
  return TRUE;
}

// Halves round away from zero, so 2.5 opens as 3. A size below 0.5 opens as 0, a radius with which
// DeleteRecordsAround deletes nothing.
int GetDeleteAroundRadius() { return static_cast<int>(std::lround(actualGridSize)); }

// NULL is no terminal, so callers may pass an active node that is not set.
static gboolean IsTerminal(GNode* gnode) { return gnode && !gnode->children; }

// Shift and Ctrl must match exactly for each case. The two browsing clicks are decided before the
// edit test, so they work on any active node and in any mode; adding and deleting need editMode 1
// and a terminal.
MapClick GetMapClick(guint button, gboolean shift, gboolean ctrl, guint16 editMode, GNode* active) {
  if (!active) return MAP_CLICK_NONE;
  if (button == 1 && !shift && !ctrl) return MAP_CLICK_BROWSE;
  if (button == 3 && ctrl && !shift) return MAP_CLICK_BROWSE_EDIT;
  if (editMode != 1 || !IsTerminal(active)) return MAP_CLICK_NONE;
  if (button == 3 && shift && !ctrl) return MAP_CLICK_ADD_RECORD;
  if (button == 1 && shift && ctrl) return MAP_CLICK_DELETE_AROUND;
  return MAP_CLICK_NONE;
}

gboolean CanEditFromMap(const GeoRef* geo, guint16 editMode, GNode* active) {
  if (!geo || editMode != 1 || !IsTerminal(active)) return FALSE;
  const Term* term = static_cast<Node*>(active->data)->term;
  // A record belongs to the terminal whose term link it carries, so records of other terminals
  // stay read-only.
  return term && geo->termLink == term->link;
}

GeoRef* AddRecordAt(GNode* terminal, double longitude, double latitude) {
  g_return_val_if_fail(terminal, nullptr);
  if (!IsTerminal(terminal) || !static_cast<Node*>(terminal->data)->term || GetGridState())
    return nullptr;
  // The slack admits positions that rounding puts just past the edge, and the negated form refuses
  // NaN as well.
  if (!(std::fabs(longitude) < 180.00001) || !(std::fabs(latitude) < 90.00001)) return nullptr;
  return AddGeoRef(longitude, latitude, terminal);
}

int DeleteRecordsAround(GNode* terminal, double azimuth, double inclination,
                        const gchar* radiusText) {
  g_return_val_if_fail(terminal, 0);
  int radius;
  const Term* term = static_cast<Node*>(terminal->data)->term;
  if (!IsTerminal(terminal) || !term || GetGridState() || !TypedNumber(radiusText, radius))
    return 0;
  int deleted = 0;
  // A terminal's records lie together in the list from firstGeo on, so the walk ends at the first
  // one with another termLink.
  GList* l = term->firstGeo;
  while (l) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    if (geo->termLink != term->link) break;
    // Taken before the deletion frees the element.
    l = l->next;
    // The area is a box in degrees, not a circle, and its edge is outside: radius 2 deletes a
    // difference of 1.9 but not one of 2.0.
    if (std::fabs(geo->inclination - inclination) < radius &&
        std::fabs(geo->azimuth - azimuth) < radius) {
      DeleteGeoRef(geo);
      deleted++;
    }
  }
  return deleted;
}

GeoRef* GetBrowserStart(GNode* active) {
  if (IsTerminal(active)) {
    const Term* term = static_cast<Node*>(active->data)->term;
    if (term && term->firstGeo) return static_cast<GeoRef*>(term->firstGeo->data);
  }
  return geoRefs ? static_cast<GeoRef*>(geoRefs->data) : nullptr;
}

// A typed text replaces a field only when it says something new.
static void TakeText(gchar*& field, const gchar* text) {
  // The comparison comes before the free, so passing the field's own text back is harmless.
  if (!text || !*text || g_strcmp0(field, text) == 0) return;
  g_free(field);
  field = g_strdup(text);
}

gboolean TakeRecordEdits(GeoRef* geo, const RecordEdits& edits) {
  g_return_val_if_fail(geo != nullptr && geo->termLink != nullptr, FALSE);
  // Starting from the record's own position lets a single typed coordinate combine with the one
  // that stays.
  double lat = geo->lat, lon = geo->lon, value;
  gboolean moved = FALSE;
  if (TypedReal(edits.latitude, value) && value > -90.0 && value < 90.0) {
    lat = value;
    moved = TRUE;
  }
  if (TypedReal(edits.longitude, value) && value > -180.0 && value < 180.0) {
    lon = value;
    moved = TRUE;
  }
  if (edits.name && *edits.name && g_strcmp0(geo->name, edits.name) != 0)
    geo->name = AddSynonim(static_cast<Term*>(geo->termLink->data), edits.name);
  TakeText(geo->collection, edits.collection);
  TakeText(geo->catalogCode, edits.catalogCode);
  TakeText(geo->url, edits.url);
  TakeText(geo->reference, edits.reference);
  TakeText(geo->identifiedBy, edits.identifiedBy);
  TakeText(geo->collectionDate, edits.collectionDate);
  TakeText(geo->collector, edits.collector);
  // The texts above have been stored by now; FALSE says just that no coordinate was taken.
  if (!moved) return FALSE;
  geo->lat = lat;
  geo->lon = lon;
  // Inclination and azimuth are derived from lat and lon and must change with them, before
  // UpdateLimits reads the record.
  geo->inclination = 90.0 - lat;
  geo->azimuth = AzimuthOf(lon);
  UpdateLimits(geo);
  return TRUE;
}

namespace {

// The first record sets all four limits, so the caller's limits may be unset until then; later
// records can only widen them.
void Widen(MapLimits& limits, const GeoRef* geo, gboolean& any) {
  if (!any) {
    limits = {geo->inclination, geo->inclination, geo->azimuth, geo->azimuth};
    any = TRUE;
    return;
  }
  limits.minInc = MIN(limits.minInc, geo->inclination);
  limits.maxInc = MAX(limits.maxInc, geo->inclination);
  limits.minAzm = MIN(limits.minAzm, geo->azimuth);
  limits.maxAzm = MAX(limits.maxAzm, geo->azimuth);
}

// Widens one axis to its margin and cuts it to [0, world].
void Margin(double& lo, double& hi, double world) {
  // A tenth of the span, or more when the result would be under two degrees: 10 to 30 becomes 8 to
  // 32, and a single point at 10 becomes 9 to 11. The cut comes afterwards, so near an edge less
  // may remain.
  double pad = MAX((hi - lo) / 10.0, (2.0 - (hi - lo)) / 2.0);
  lo = MAX(0.0, lo - pad);
  hi = MIN(world, hi + pad);
}

}  // namespace

gboolean GetRecordsExtent(GNode* node, MapLimits& out) {
  gboolean any = FALSE;
  if (!node) {
    for (GList* l = geoRefs; l; l = l->next) Widen(out, static_cast<GeoRef*>(l->data), any);
  } else {
    // The callback captures nothing, as a C function pointer requires, so the limits and the flag
    // travel through the data pointer.
    std::pair<MapLimits*, gboolean*> state(&out, &any);
    g_node_traverse(
        node, G_IN_ORDER, G_TRAVERSE_LEAVES, -1,
        [](GNode* leaf, gpointer data) -> gboolean {
          auto* state = static_cast<std::pair<MapLimits*, gboolean*>*>(data);
          const Term* term = static_cast<Node*>(leaf->data)->term;
          if (!term) return FALSE;
          for (GList* l = term->firstGeo; l; l = l->next) {
            GeoRef* geo = static_cast<GeoRef*>(l->data);
            if (geo->termLink != term->link) break;
            Widen(*state->first, geo, *state->second);
          }
          return FALSE;
        },
        &state);
  }
  if (!any) return FALSE;
  Margin(out.minInc, out.maxInc, 180.0);
  Margin(out.minAzm, out.maxAzm, 360.0);
  return TRUE;
}

gboolean TakePictureSize(const gchar* width, const gchar* height, gboolean millimetres,
                         double& outWidth, double& outHeight) {
  double w, h;
  if (!TypedReal(width, w) || !TypedReal(height, h)) return FALSE;
  // The upper bound applies to the typed unit, before conversion.
  if (!(w > 0.0 && h > 0.0 && w <= 100000.0 && h <= 100000.0)) return FALSE;
  // A point is 1/72 inch.
  double factor = millimetres ? 72.0 / 25.4 : 1.0;
  // Less than one point is refused after conversion: 0.3 mm is about 0.85 points and fails, 0.4 mm
  // is about 1.13 and passes.
  if (w * factor < 1.0 || h * factor < 1.0) return FALSE;
  outWidth = w * factor;
  outHeight = h * factor;
  return TRUE;
}

gboolean SaveMapKMLCommand(const gchar* path, GNode* node, gboolean wholeTree, guint16 points,
                           guint16 removed) {
  g_return_val_if_fail(path != nullptr && node != nullptr, FALSE);
  // CheckExtention gets a copy and its result is freed below, so path stays the caller's.
  gchar* file = CheckExtention(g_strdup(path), "kml");
  gboolean done = wholeTree ? WriteKMLTree(file, static_cast<Node*>(node->data)->tree, points, removed)
                            : WriteKMLRecons(file, node, points, removed);
  g_free(file);
  return done;
}
