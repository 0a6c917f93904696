// The vector map reader: KML lines and vNDM map files into mapLines, whole
// files or nothing, on our fixtures and on maps other programs wrote.
#include "input/mapdraw.h"

#include <cmath>

#include "parser_fixture.h"

using namespace readertest;

namespace {

class MapReaderTest : public ReaderTest {
 protected:
  void TearDown() override {
    DestroyMapLines();
    ReaderTest::TearDown();
  }
  int ReadMap(const std::string& path) { return ReadMapFile(path.c_str(), &progress); }
  // Each line as its point count.
  static std::vector<int> LineSizes() {
    std::vector<int> sizes;
    for (GList* l = mapLines; l; l = l->next) {
      MapLineSet* set = static_cast<MapLineSet*>(l->data);
      EXPECT_EQ(static_cast<int>(g_list_length(set->points)), set->numPoints);
      sizes.push_back(set->numPoints);
    }
    return sizes;
  }
  static MapPoint* PointAt(int line, int point) {
    MapLineSet* set = static_cast<MapLineSet*>(g_list_nth_data(mapLines, line));
    return static_cast<MapPoint*>(g_list_nth_data(set->points, point));
  }
};

TEST_F(MapReaderTest, KmlLinesAndRingsAreReadPointsOfPlacemarksAreNot) {
  ASSERT_EQ(ReadMap(DataPath("files", "valid-map-lines.kml")), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  // A polygon's ring of five lon,lat,alt tuples, then a line string of three pairs.
  EXPECT_EQ(LineSizes(), (std::vector<int>{5, 3}));
  EXPECT_EQ(GetNumMapLinesRead(), 2);
  EXPECT_EQ(GetNumMapPointsRead(), 8);
  MapPoint* last = PointAt(1, 2);
  EXPECT_DOUBLE_EQ(last->inclination, 90.0 + 22.25);
  EXPECT_DOUBLE_EQ(last->azimuth, 12.0 + 180.0);
  EXPECT_EQ(last->mapX, 192);
  EXPECT_EQ(last->mapY, 112);
}

TEST_F(MapReaderTest, VndmMapFileGivesALinePerBlockAndFilesAddUp) {
  ASSERT_EQ(ReadMap(DataPath("files", "valid-two-lines.map")), 1);
  EXPECT_EQ(LineSizes(), (std::vector<int>{2, 2}));
  EXPECT_DOUBLE_EQ(PointAt(1, 1)->inclination, 60.0);
  // A second file is drawn with the first; nothing removes lines.
  ASSERT_EQ(ReadMap(DataPath("files", "valid-map-lines.kml")), 1);
  EXPECT_EQ(LineSizes(), (std::vector<int>{2, 2, 5, 3}));
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(MapReaderTest, ALatitudeOf95) {
  // In a vNDM block the pair is left out without a word.
  TempFile map("MAP\nline 0 0 10 95 20 20\nLine 1 1\n");
  ASSERT_EQ(ReadMap(map.path), 1);
  EXPECT_EQ(LineSizes(), (std::vector<int>{2, 1}));
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  DestroyMapLines();
  // In a KML list it loses that one line, with a message.
  TempFile kml(
      "<kml><Document>\n<LineString><coordinates>0,0 10,95</coordinates></LineString>\n"
      "<LineString><coordinates>1,1 2,2</coordinates></LineString></Document></kml>\n");
  ASSERT_EQ(ReadMap(kml.path), 1);
  EXPECT_EQ(LineSizes(), (std::vector<int>{2}));
  EXPECT_EQ(Errors(), std::vector<std::string>{Format("\nBad '<coordinates>' token\nFile %s, line %ld\n",
                                                       kml.path.c_str(), 2L)});
}

// Numbers past a double's range: 0e400 is zero, 1e400 no coordinate (it once
// became NaN, which passed the bounds and overflowed the pixel placeholders),
// and a latitude with a hemisphere letter is no number either.
TEST_F(MapReaderTest, KmlCoordinatesThatAreNoFiniteNumbersCostTheirLine) {
  TempFile kml(
      "<kml><Document>\n<LineString><coordinates>0e400,0 1,1</coordinates></LineString>\n"
      "<LineString><coordinates>1e400,0 1,1</coordinates></LineString>\n"
      "<LineString><coordinates>1,1 2,2.5S</coordinates></LineString>\n"
      "<LineString><coordinates>1,1,100 2,2,0</coordinates></LineString></Document></kml>\n");
  ASSERT_EQ(ReadMap(kml.path), 1);
  EXPECT_EQ(LineSizes(), (std::vector<int>{2, 2}));
  const char* kBad = "\nBad '<coordinates>' token\nFile %s, line %ld\n";
  EXPECT_EQ(Errors(), (std::vector<std::string>{Format(kBad, kml.path.c_str(), 3L), Format(kBad, kml.path.c_str(), 4L)}));
}

// A failed read leaves mapLines as it was: the lines before the fault go too.
TEST_F(MapReaderTest, AFailedReadAddsNothing) {
  ASSERT_EQ(ReadMap(DataPath("files", "valid-two-lines.map")), 1);
  struct Case {
    const char* text;
    const char* message;  // %s the file (and %ld the line), or NULL: no message
    long line;
  } cases[] = {
      {"map\nline 1 2\nline 3 x\n", "Expecting number\nFile: %s, line: %ld", 3},
      {"map\nline 1 2\nroad 3 4\n", "Expecting number\nFile: %s, line: %ld", 3},
      {"map\n\nroad 3 4\n", "Unknown expression road\nExpecting 'line' keyword\nFile: %s, line: %ld", 3},
      {"map\nline 1 2 3", "Unexpected End of File\nFile: %s", -1},
      {"<kml><Document><LineString><coordinates>1,1 2,2</coordinates></LineString>\n<LineString>",
       "\nUnexpected file format\nFile %s, line %ld\n", 2},
      {"<kml><Document><LineString>\n<coordinates></coordinates></LineString></Document></kml>",
       "\nBad '<coordinates>' token\nFile %s, line %ld\n", 2},
      {"just words\n", "File %s is neither a KML file nor a vNDM map file", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HeadlessClearErrors();
    TempFile file(c.text);
    EXPECT_EQ(ReadMap(file.path), 0);
    std::vector<std::string> expected;
    if (c.message)
      expected.push_back(c.line < 0 ? Format(c.message, file.path.c_str())
                                    : Format(c.message, file.path.c_str(), c.line));
    EXPECT_EQ(Errors(), expected);
    EXPECT_EQ(LineSizes(), (std::vector<int>{2, 2}));
  }
}

TEST_F(MapReaderTest, MapsWrittenByOtherPrograms) {
  struct Case {
    const char* file;
    int result;
    std::vector<int> lines;
    int messages;
  } cases[] = {
      // A traced river: one line string of nineteen lon,lat,0 tuples.
      {"map_pykml_colorado_river_linestring.kml", 1, {19}, 0},
      // Multi-geometry wrappers: the ring and the line are read, the point is not.
      {"map_gdal_non_conformant_multi.kml", 1, {5, 2}, 0},
      // Fragments whose root is a geometry, not a KML document.
      {"map_fastkml_LinearRingWith1DTuple.kml", 0, {}, 1},
      {"map_fastkml_LinearRingWithInvalidLat.kml", 0, {}, 1},
      {"map_fastkml_Polygon-Absolute.xml", 0, {}, 1},
      {"map_fastkml_Placemark-TruncatedLineString.xml", 0, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DestroyMapLines();
    HeadlessClearErrors();
    std::string path = DataPath("peer", c.file);
    EXPECT_EQ(ReadMap(path), c.result);
    EXPECT_EQ(LineSizes(), c.lines);
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(static_cast<int>(errors.size()), c.messages);
    if (c.messages) {
      EXPECT_EQ(errors[0].rfind("\nUnexpected file format\nFile " + path + ", line ", 0), 0u);
    }
  }
  DestroyMapLines();
  ASSERT_EQ(ReadMap(DataPath("peer", "map_pykml_colorado_river_linestring.kml")), 1);
  EXPECT_DOUBLE_EQ(PointAt(0, 0)->azimuth, -111.8711209488887 + 180.0);
  EXPECT_DOUBLE_EQ(PointAt(0, 18)->inclination, 90.0 - 36.37747795044136);
}

TEST_F(MapReaderTest, ALongitudeAtTheWorldsStartGoesToItsEnd) {
  TempFile map("map line -180 0 180 0\n");
  ASSERT_EQ(ReadMap(map.path), 1);
  EXPECT_DOUBLE_EQ(PointAt(0, 0)->azimuth, 360.0);
  EXPECT_DOUBLE_EQ(PointAt(0, 1)->azimuth, 360.0);
}

}  // namespace
