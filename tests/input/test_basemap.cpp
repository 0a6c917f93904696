// The shipped world base map: the files in data/ read whole, hold the
// coastlines and borders a biologist expects, and damaged files are refused.
#include "input/basemap.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds the path from the source tree fixed at compile time, so these reads do not depend on
// FindDataFile or NEF_DATA_DIR.
std::string DataFile(const char* name) { return std::string(NEF_SOURCE_DIR "/data/") + name; }

// Whether some line of the layer passes within tolerance degrees of a point.
bool PassesNear(const BaseMapLayer& layer, double lon, double lat, double tolerance) {
  // Compares the stored points and not the segments between them: a long straight line whose ends
  // lie far off does not count. The tolerance holds for each axis by itself, so 0.6 means a square
  // 1.2 degrees wide.
  for (size_t i = 0; i < layer.lon.size(); i++)
    if (std::fabs(layer.lon[i] - lon) < tolerance && std::fabs(layer.lat[i] - lat) < tolerance)
      return true;
  return false;
}

TEST(BaseMap, ShippedFilesHoldClosedCoastsAndBordersAtBothScales) {
  size_t points[2] = {0, 0};
  for (const char* name : {"world-110m.nefmap", "world-50m.nefmap"}) {
    gchar* error = nullptr;
    BaseMap* map = ReadBaseMap(DataFile(name).c_str(), &error);
    ASSERT_NE(map, nullptr) << error;
    ASSERT_GT(map->land.NumLines(), 100u) << name;
    ASSERT_GT(map->borders.NumLines(), 300u) << name;
    for (size_t i = 0; i < map->land.NumLines(); i++) {
      // Line i takes the points from start[i] up to, but not including, start[i + 1], so start
      // needs one entry more than there are lines. A closed ring repeats its first point as its
      // last.
      guint32 first = map->land.start[i], last = map->land.start[i + 1] - 1;
      ASSERT_LT(first, last) << name << " ring " << i;
      EXPECT_EQ(map->land.lon[first], map->land.lon[last]) << name << " ring " << i;
      EXPECT_EQ(map->land.lat[first], map->land.lat[last]) << name << " ring " << i;
      // bounds holds four values a line; the first is checked as a lower limit of longitude and
      // the fourth as an upper limit of latitude.
      EXPECT_LE(map->land.bounds[4 * i], map->land.lon[first]);
      EXPECT_GE(map->land.bounds[4 * i + 3], map->land.lat[first]);
    }
    // The Isthmus of Panama's Caribbean coast, Cape Horn, and the 49th parallel border.
    EXPECT_TRUE(PassesNear(map->land, -79.5, 9.3, 0.6)) << name;
    EXPECT_TRUE(PassesNear(map->land, -67.3, -55.9, 0.6)) << name;
    EXPECT_TRUE(PassesNear(map->borders, -110.0, 49.0, 1.0)) << name;
    EXPECT_FALSE(PassesNear(map->borders, -140.0, 0.0, 10.0)) << name << ": the open Pacific";
    // Character 6 is '1' in world-110m and '5' in world-50m, so the coarse scale's count lands in
    // points[0] and the fine one's in points[1].
    points[name[6] == '5'] = map->land.lon.size();
    DestroyBaseMap(map);
  }
  EXPECT_GT(points[1], 5 * points[0]) << "the finer scale has many more points";
}

TEST(BaseMap, DamagedOrForeignFilesAreRefusedWithTheirName) {
  gchar* good = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(DataFile("world-110m.nefmap").c_str(), &good, &length, nullptr));
  std::string whole(good, length);
  g_free(good);
  std::string hugeCount = whole;
  // Overwriting in place keeps the file's length, so the count is the one thing wrong with it.
  hugeCount[8 + 4 + 1 + 4 + 32] = '\xff';  // the first line's count, now far beyond the file
  hugeCount[8 + 4 + 1 + 4 + 33] = '\xff';
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"foreign", "{\"type\":\"Topology\"}"},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"trailing bytes", whole + "x"},
      {"a count beyond the file", hugeCount},
  };
  gchar* dir = g_dir_make_tmp("nef-basemap-XXXXXX", nullptr);
  gchar* path = g_build_filename(dir, "world.nefmap", nullptr);
  for (const Case& c : cases) {
    ASSERT_TRUE(g_file_set_contents(path, c.bytes.data(), c.bytes.size(), nullptr));
    gchar* error = nullptr;
    EXPECT_EQ(ReadBaseMap(path, &error), nullptr) << c.what;
    // A missing message becomes an empty string, which fails the comparison instead of building a
    // std::string from a null pointer.
    EXPECT_EQ(std::string(error ? error : ""),
              std::string(path) + " is not a NEF base map or is damaged")
        << c.what;
    g_free(error);
  }
  g_remove(path);
  gchar* error = nullptr;
  EXPECT_EQ(ReadBaseMap(path, &error), nullptr);
  EXPECT_NE(error, nullptr) << "a missing file says why";
  g_free(error);
  g_free(path);
  g_rmdir(dir);
  g_free(dir);
}

TEST(BaseMap, DataFolderNamedByTheEnvironmentComesFirst) {
  gchar* dir = g_dir_make_tmp("nef-data-XXXXXX", nullptr);
  gchar* own = g_build_filename(dir, "world-110m.nefmap", nullptr);
  ASSERT_TRUE(g_file_set_contents(own, "x", 1, nullptr));
  // The variable holds for the whole process, so it is unset again before the folder goes; later
  // look-ups would otherwise still start there.
  g_setenv("NEF_DATA_DIR", dir, TRUE);
  gchar* found = FindDataFile("world-110m.nefmap");
  EXPECT_STREQ(found, own);
  g_free(found);
  // What that folder lacks is still found in the others.
  found = FindDataFile("world-50m.nefmap");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(g_str_has_suffix(found, "world-50m.nefmap"));
  g_free(found);
  EXPECT_EQ(FindDataFile("no-such-file.nefmap"), nullptr);
  g_unsetenv("NEF_DATA_DIR");
  g_remove(own);
  g_rmdir(dir);
  g_free(own);
  g_free(dir);
}

}  // namespace
