// Reader of the shipped base map files (their layout is in data/README.md)
// and the search for NEF's data folder.
#include "input/basemap.h"

#include <cstring>

namespace {

// Finds, decodes and caches the world maps. GetWorldBaseMap gets a path from FindDataFile and
// passes it to ReadBaseMap, which loads the whole file and has ReadLayer unpack each layer through
// a Cursor. A failed read marks the cursor for good, so callers may make several reads and test ok
// once. Damage anywhere rejects the whole map, never leaving a partial one.
constexpr char kMagic[] = "NEFBMAP1";
constexpr guint8 kLayerLand = 1, kLayerBorders = 2;

// A bounds-checked cursor over the file's bytes.
struct Cursor {
  const guint8* p;
  const guint8* end;
  bool ok = true;

  // Compares n with the bytes left instead of computing p + n, which could pass the end of the
  // buffer. On failure out is untouched, hence the zeroed buffers in U32 and F64.
  bool Take(void* out, size_t n) {
    if (!ok || static_cast<size_t>(end - p) < n) return ok = false;
    memcpy(out, p, n);
    p += n;
    return true;
  }
  guint32 U32() {
    guint8 b[4] = {0, 0, 0, 0};
    Take(b, 4);
    // Little-endian whatever the host; the top byte is cast first so that its shift cannot reach
    // an int's sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<guint32>(b[3]) << 24);
  }
  double F64() {
    guint8 b[8] = {0};
    Take(b, 8);
    guint64 bits = 0;
    for (int i = 7; i >= 0; i--) bits = (bits << 8) | b[i];
    double value;
    memcpy(&value, &bits, 8);
    return value;
  }
  // Seven bits per byte, lowest group first, with the high bit meaning more follow: AC 02 is 44 +
  // (2 << 7) = 300. Ten bytes without an end, or the end of the data, is a failure.
  guint64 Varint() {
    guint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p >= end) break;
      guint8 byte = *p++;
      value |= static_cast<guint64>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return value;
    }
    ok = false;
    return 0;
  }
  gint64 Signed() {
    guint64 v = Varint();
    // Signs are interleaved to keep small negatives short: 0, 1, 2, 3 stand for 0, -1, 1, -2.
    return (v & 1) ? -static_cast<gint64>((v + 1) >> 1) : static_cast<gint64>(v >> 1);
  }
};

bool ReadLayer(Cursor& in, BaseMapLayer& layer) {
  guint32 lines = in.U32();
  double sx = in.F64(), sy = in.F64(), tx = in.F64(), ty = in.F64();
  if (!in.ok) return false;
  layer.start.push_back(0);
  for (guint32 i = 0; i < lines && in.ok; i++) {
    guint64 n = in.Varint();
    // Each point takes two bytes at least: a count beyond that is damage.
    if (n > static_cast<guint64>(in.end - in.p) / 2) return false;
    gint64 x = 0, y = 0;
    // Inverted limits, so that points narrow them to the line's extent; a line of no points keeps
    // this empty range.
    float west = 180, east = -180, south = 90, north = -90;
    for (guint64 k = 0; k < n && in.ok; k++) {
      // Points are steps from the one before, summed as integers so that rounding does not build
      // up. With sx 0.01 and tx -180, steps 5 and -2 give x 5 and 3, so -179.95 and -179.97.
      x += in.Signed();
      y += in.Signed();
      float lon = static_cast<float>(x * sx + tx), lat = static_cast<float>(y * sy + ty);
      // Written as a negated test so that NaN is refused too; the 0.001 allows for rounding at the
      // edges.
      if (!(lon >= -180.001f && lon <= 180.001f && lat >= -90.001f && lat <= 90.001f))
        return false;
      layer.lon.push_back(lon);
      layer.lat.push_back(lat);
      west = MIN(west, lon);
      east = MAX(east, lon);
      south = MIN(south, lat);
      north = MAX(north, lat);
    }
    layer.start.push_back(static_cast<guint32>(layer.lon.size()));
    layer.bounds.insert(layer.bounds.end(), {west, east, south, north});
  }
  return in.ok;
}

}  // namespace

BaseMap* ReadBaseMap(const gchar* path, gchar** error) {
  g_return_val_if_fail(path && error, nullptr);
  gchar* text = nullptr;
  gsize length = 0;
  GError* failure = nullptr;
  if (!g_file_get_contents(path, &text, &length, &failure)) {
    *error = g_strdup(failure->message);
    g_error_free(failure);
    return nullptr;
  }
  Cursor in{reinterpret_cast<const guint8*>(text), reinterpret_cast<const guint8*>(text) + length};
  char magic[8];
  BaseMap* map = new BaseMap;
  bool good = in.Take(magic, 8) && memcmp(magic, kMagic, 8) == 0;
  guint32 layers = good ? in.U32() : 0;
  for (guint32 i = 0; good && i < layers; i++) {
    guint8 kind = 0;
    in.Take(&kind, 1);
    // An unknown kind is still decoded, to bring the cursor to the next layer, then dropped.
    BaseMapLayer ignored;
    BaseMapLayer& layer =
        kind == kLayerLand ? map->land : kind == kLayerBorders ? map->borders : ignored;
    // A layer given twice would mix two maps.
    good = layer.start.empty() && ReadLayer(in, layer);
  }
  g_free(text);
  // Bytes left after the last layer count as damage too. The text is freed by now, so the pointers
  // are only compared.
  if (!good || in.p != in.end) {
    *error = g_strdup_printf("%s is not a NEF base map or is damaged", path);
    delete map;
    return nullptr;
  }
  return map;
}

void DestroyBaseMap(BaseMap* map) { delete map; }

static gchar* ProgramFolder() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return nullptr;
  gchar* folder = g_path_get_dirname(exe);
  g_free(exe);
  return folder;
}

gchar* FindDataFile(const gchar* name) {
  g_return_val_if_fail(name, nullptr);
  gchar* programFolder = ProgramFolder();
  gchar* beside =
      programFolder ? g_build_filename(programFolder, "..", "share", "nef", nullptr) : nullptr;
  // In order of preference: the first folder holding the file wins.
  const gchar* folders[] = {g_getenv("NEF_DATA_DIR"), beside, NEF_INSTALL_DATADIR,
                            NEF_SOURCE_DATADIR};
  gchar* found = nullptr;
  for (const gchar* folder : folders) {
    // An empty folder would make the path relative to the current directory.
    if (!folder || !*folder) continue;
    gchar* path = g_build_filename(folder, name, nullptr);
    if (g_file_test(path, G_FILE_TEST_IS_REGULAR)) {
      found = path;
      break;
    }
    g_free(path);
  }
  g_free(beside);
  g_free(programFolder);
  return found;
}

const BaseMap* GetWorldBaseMap(BaseMapScale scale) {
  // Read once: a missing file is not looked for again on every redraw.
  static BaseMap* maps[2];
  // Kept apart from maps, where null alone could not tell a failed read from one not yet made.
  static bool tried[2];
  int i = scale == BASEMAP_FINE ? 1 : 0;
  if (!tried[i]) {
    tried[i] = true;
    gchar* path = FindDataFile(i ? "world-50m.nefmap" : "world-110m.nefmap");
    if (path) {
      gchar* error = nullptr;
      maps[i] = ReadBaseMap(path, &error);
      if (!maps[i]) g_warning("%s", error);
      g_free(error);
    }
    g_free(path);
  }
  return maps[i];
}
