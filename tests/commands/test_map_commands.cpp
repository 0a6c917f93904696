// The map window's commands without their widgets.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstring>

#include "commands/map.h"
#include "grid/grid_fixture.h"

namespace {

// Limits are kept as inclination, 90 - latitude, counted from the north pole, and azimuth,
// longitude + 180. The world is thus 0 to 180 by 0 to 360, in the order minInc, maxInc, minAzm,
// maxAzm.
constexpr MapLimits kWorld{0.0, 180.0, 0.0, 360.0};

// North gives the smaller inclination, so "10" and "-10" turn into 80 and 100, while "20" and
// "-20" become the azimuths 200 and 160. A single bad entry leaves its old bound and the other one
// still counts: a west of 190 leaves 0, so 0 to 200 is stored.
TEST(MapLimitsCommand, TypedLimitsAreTakenInPairs) {
  struct Case {
    const char *north, *south, *east, *west;
    gboolean changed;
    MapLimits expected;
  } cases[] = {
      {"10", "-10", "20", "-20", TRUE, {80.0, 100.0, 160.0, 200.0}},
      {"10.5", "-10", "", "", TRUE, {79.5, 100.0, 0.0, 360.0}},
      // North below south: the pair is refused; the longitudes still count.
      {"-10", "10", "20", "-20", TRUE, {0.0, 180.0, 160.0, 200.0}},
      // A west of 190 keeps the old west.
      {"", "", "20", "190", TRUE, {0.0, 180.0, 0.0, 200.0}},
      // An empty span would give an infinite scale.
      {"5", "5", "7", "7", FALSE, kWorld},
      {"90", "-90", "180", "-180", FALSE, kWorld},  // the bounds themselves are out
      {"", "north", "x", nullptr, FALSE, kWorld},
  };
  for (const Case& c : cases) {
    MapLimits limits = kWorld;
    EXPECT_EQ(TakeMapLimits(c.north, c.south, c.east, c.west, limits), c.changed) << c.north;
    EXPECT_DOUBLE_EQ(limits.minInc, c.expected.minInc) << c.north;
    EXPECT_DOUBLE_EQ(limits.maxInc, c.expected.maxInc) << c.north;
    EXPECT_DOUBLE_EQ(limits.minAzm, c.expected.minAzm) << c.north;
    EXPECT_DOUBLE_EQ(limits.maxAzm, c.expected.maxAzm) << c.north;
  }
  // 720 x 360 pixels over the limits 10/-10/-20/20: 18 pixels per degree.
  MapLimits limits = kWorld;
  TakeMapLimits("10", "-10", "20", "-20", limits);
  EXPECT_DOUBLE_EQ(720 / (limits.maxAzm - limits.minAzm), 18.0);
  EXPECT_DOUBLE_EQ(360 / (limits.maxInc - limits.minInc), 18.0);
}

TEST(MapLimitsCommand, OpeningValuesAreDegrees) {
  double north, south, east, west;
  // The way back: north is 90 - minInc and east is maxAzm - 180, so a maxAzm of 200 opens as 20.
  GetMapLimitsDegrees(kWorld, north, south, east, west);
  EXPECT_DOUBLE_EQ(north, 90.0);
  EXPECT_DOUBLE_EQ(south, -90.0);
  EXPECT_DOUBLE_EQ(east, 180.0);
  EXPECT_DOUBLE_EQ(west, -180.0);
  GetMapLimitsDegrees({80.0, 100.0, 160.0, 200.0}, north, south, east, west);
  EXPECT_DOUBLE_EQ(east, 20.0);
  EXPECT_DOUBLE_EQ(west, -20.0);
}

// Latitude -45.5 becomes inclination 90 + 45.5 = 135.5, and longitude -179.5 becomes azimuth 0.5.
// Unlike the limits, one bad coordinate refuses the whole centre, since half a centre cannot be
// used.
TEST(MapCentreCommand, BothCoordinatesStrictlyInside) {
  struct Case {
    const char *lat, *lon;
    gboolean taken;
    double azimuth, inclination;
  } cases[] = {
      {"0", "0", TRUE, 180.0, 90.0}, {"-45.5", "-179.5", TRUE, 0.5, 135.5},
      {"90", "0", FALSE, 0, 0},      {"0", "180", FALSE, 0, 0},
      {"0", "", FALSE, 0, 0},        {"a", "0", FALSE, 0, 0},
  };
  for (const Case& c : cases) {
    double azimuth = -1, inclination = -1;
    ASSERT_EQ(TakeCentre(c.lat, c.lon, azimuth, inclination), c.taken) << c.lat << " " << c.lon;
    if (!c.taken) continue;
    EXPECT_DOUBLE_EQ(azimuth, c.azimuth);
    EXPECT_DOUBLE_EQ(inclination, c.inclination);
  }
}

// The result means a change, not a valid entry: "1" gives FALSE because the radius is 1 already.
// Zero is accepted as a radius.
TEST(MapRadiusCommand, ANewWholeNumberOfAtLeastZero) {
  struct Case {
    const char* text;
    gboolean taken;
    int radius;
  } cases[] = {{"3", TRUE, 3}, {"0", TRUE, 0}, {"1", FALSE, 1}, {"-2", FALSE, 1}, {"x", FALSE, 1}};
  for (const Case& c : cases) {
    int radius = 1;
    EXPECT_EQ(TakeRecordRadius(c.text, radius), c.taken) << c.text;
    EXPECT_EQ(radius, c.radius) << c.text;
  }
}

class MapEdits : public gridfix::GridTest {
 protected:
  // The base set-up runs first, so the tree is built on the state it prepares. Index 1 of this
  // tree is the inner node above a and b, which the tests below use as their non-terminal.
  void SetUp() override {
    GridTest::SetUp();
    tree = gridfix::BuildTree("((a,b),c)");
  }
  GNode* Named(const char* name) { return NodeNamed(tree, name); }
  Tree* tree = nullptr;
};

// Browsing needs just an active node, be it a terminal or an inner one. Adding (shift and button
// 3) and deleting (shift, ctrl and button 1) also need edit mode, and adding is refused on an
// inner node. Ctrl with button 3 gives browse-and-edit even with edit mode off. The mixed
// combinations, such as shift alone with button 1, do nothing.
TEST_F(MapEdits, ClicksByButtonModifiersEditModeAndActiveNode) {
  GNode* a = Named("a");
  GNode* inner = NodeAt(tree, 1);
  struct Case {
    guint button;
    gboolean shift, ctrl;
    guint16 edit;
    GNode* active;
    MapClick click;
  } cases[] = {
      {1, FALSE, FALSE, 0, a, MAP_CLICK_BROWSE},
      {1, FALSE, FALSE, 1, inner, MAP_CLICK_BROWSE},
      {1, FALSE, FALSE, 0, nullptr, MAP_CLICK_NONE},
      {3, FALSE, TRUE, 0, inner, MAP_CLICK_BROWSE_EDIT},
      {3, TRUE, FALSE, 1, a, MAP_CLICK_ADD_RECORD},
      {3, TRUE, FALSE, 0, a, MAP_CLICK_NONE},
      {3, TRUE, FALSE, 1, inner, MAP_CLICK_NONE},
      {1, TRUE, TRUE, 1, a, MAP_CLICK_DELETE_AROUND},
      {1, TRUE, TRUE, 0, a, MAP_CLICK_NONE},
      {1, TRUE, FALSE, 1, a, MAP_CLICK_NONE},
      {3, TRUE, TRUE, 1, a, MAP_CLICK_NONE},
      {2, FALSE, FALSE, 1, a, MAP_CLICK_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMapClick(c.button, c.shift, c.ctrl, c.edit, c.active), c.click)
        << c.button << " " << c.shift << c.ctrl << c.edit;
}

TEST_F(MapEdits, OnlyTheActiveTerminalsRecordsAreEditable) {
  // Both records lie at the same point, so the answers for them can differ only through their
  // owner.
  GeoRef* own = gridfix::AddRecord(tree, "a", 10.0, 10.0);
  GeoRef* other = gridfix::AddRecord(tree, "b", 10.0, 10.0);
  EXPECT_TRUE(CanEditFromMap(own, 1, Named("a")));
  EXPECT_FALSE(CanEditFromMap(other, 1, Named("a")));
  EXPECT_FALSE(CanEditFromMap(own, 0, Named("a")));
  EXPECT_FALSE(CanEditFromMap(own, 1, NodeAt(tree, 1)));
  EXPECT_FALSE(CanEditFromMap(nullptr, 1, Named("a")));
}

TEST_F(MapEdits, AddedRecordsMustLieOnTheGlobe) {
  GNode* a = Named("a");
  // Longitude -180 and the pole itself still count as on the globe. The azimuth expected is 360,
  // not the 0 that longitude + 180 would give. The terminal's counter and the global one must both
  // go up.
  GeoRef* geo = AddRecordAt(a, -180.0, 90.0);
  ASSERT_NE(geo, nullptr);
  EXPECT_EQ(NodeOf(a)->term->numGeo, 1);
  EXPECT_EQ(numGeoRefs, 1);
  EXPECT_DOUBLE_EQ(geo->azimuth, 360.0);
  EXPECT_EQ(AddRecordAt(a, 180.00002, 0.0), nullptr);
  EXPECT_EQ(AddRecordAt(a, 0.0, -90.00002), nullptr);
  EXPECT_EQ(AddRecordAt(NodeAt(tree, 1), 0.0, 0.0), nullptr);
  // With a grid the terminals' cells would no longer match their records.
  CreateGrid();
  EXPECT_EQ(AddRecordAt(a, 0.0, 0.0), nullptr);
  EXPECT_EQ(numGeoRefs, 1);
}

TEST_F(MapEdits, DeleteAroundIsStrictAndTouchesOnlyTheActiveTerminal) {
  GNode* a = Named("a");
  gridfix::AddRecord(tree, "b", 0.0, 0.0);
  gridfix::AddRecord(tree, "a", 0.0, 0.0);
  // This record shows the shape of the area. In a straight line it is about 2.12 degrees away, yet
  // radius 2 deletes it, so each coordinate is compared by itself: 1.5 is below 2 both ways.
  gridfix::AddRecord(tree, "a", 1.5, -1.5);
  gridfix::AddRecord(tree, "a", 2.0, 0.0);  // exactly 2 degrees away
  gridfix::AddRecord(tree, "a", 30.0, 0.0);
  gridfix::AddRecord(tree, "c", 0.5, 0.0);
  double azimuth = 180.0, inclination = 90.0;  // longitude 0, latitude 0
  EXPECT_EQ(DeleteRecordsAround(a, azimuth, inclination, "0"), 0);
  EXPECT_EQ(DeleteRecordsAround(a, azimuth, inclination, "none"), 0);
  // Removes the records at 0 and at 1.5; the one at exactly 2 stays, as does the one at 30. Four
  // of the six records are left in the store, b's and c's among them although they lie inside the
  // area.
  EXPECT_EQ(DeleteRecordsAround(a, azimuth, inclination, "2"), 2);
  EXPECT_EQ(NodeOf(a)->term->numGeo, 2);
  EXPECT_EQ(numGeoRefs, 4);
  EXPECT_EQ(DeleteRecordsAround(a, azimuth, inclination, "40"), 2);
  EXPECT_EQ(NodeOf(a)->term->firstGeo, nullptr);
  EXPECT_EQ(NodeOf(a)->numTermsWithGeo, 0);
  EXPECT_EQ(numGeoRefs, 2);
  EXPECT_EQ(GetDeleteAroundRadius(), 1);
}

// The fallback is the first record of the store, whichever terminal owns it: c has none, so a's is
// returned. An empty store gives null, which callers have to expect.
TEST_F(MapEdits, TheBrowserOpensOnTheActiveTerminalsFirstRecordElseTheFirstOne) {
  EXPECT_EQ(GetBrowserStart(Named("a")), nullptr) << "no records";
  GeoRef* first = gridfix::AddRecord(tree, "a", 1.0, 1.0);
  GeoRef* own = gridfix::AddRecord(tree, "b", 2.0, 2.0);
  gridfix::AddRecord(tree, "b", 3.0, 3.0);
  EXPECT_EQ(GetBrowserStart(Named("b")), own);
  EXPECT_EQ(GetBrowserStart(Named("c")), first) << "a terminal without records";
  EXPECT_EQ(GetBrowserStart(NodeAt(tree, 1)), first) << "an inner node";
  EXPECT_EQ(GetBrowserStart(nullptr), first);
}

TEST_F(MapEdits, BrowserEditsTakeEachValidCoordinateByItselfAndNeverClearAText) {
  struct Case {
    const char *lat, *lon;
    gboolean moved;
    double wantLat, wantLon;
  } cases[] = {
      {"30", "10", TRUE, 30.0, 10.0},
      {"", "10", TRUE, 5.0, 10.0},  // a cleared latitude keeps the old one
      {"30", "east", TRUE, 30.0, -5.0},
      {"90", "180", FALSE, 5.0, -5.0},  // the bounds are out
      {"-90", "-180", FALSE, 5.0, -5.0},
      {"89.99", "-179.99", TRUE, 89.99, -179.99},
      {"91", "12,5", TRUE, 5.0, 12.0},  // a decimal comma ends the number
  };
  worldStart = -180.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat) + " " + c.lon);
    GeoRef* geo = gridfix::AddRecord(tree, "a", -5.0, 5.0);
    geo->collection = g_strdup("old collection");
    // The eight empty texts must leave their fields alone, so "old collection" survives in each
    // row.
    RecordEdits edits{"", c.lat, c.lon, "", "", "", "", "", "", ""};
    // The result says whether the record moved, so one good coordinate is enough for TRUE. In the
    // last row "91" is refused and "12,5" is read up to the comma, giving longitude 12 with the
    // old latitude 5.
    EXPECT_EQ(TakeRecordEdits(geo, edits), c.moved);
    EXPECT_DOUBLE_EQ(geo->lat, c.wantLat);
    EXPECT_DOUBLE_EQ(geo->lon, c.wantLon);
    EXPECT_DOUBLE_EQ(geo->inclination, 90.0 - c.wantLat);
    EXPECT_DOUBLE_EQ(geo->azimuth, c.wantLon + 180.0);
    EXPECT_STREQ(geo->collection, "old collection");
    DeleteGeoRef(geo);
  }

  // A moved record widens the limits; the texts go each to its own field.
  GeoRef* geo = gridfix::AddRecord(tree, "a", 0.0, 0.0);
  const gchar* oldName = AddSynonim(NodeOf(Named("a"))->term, "a-old");
  // The name points at the term's stored synonym and is not a copy owned by the record. That is
  // why the new name is looked up below with g_list_find, which compares addresses, and "a-old" by
  // its text.
  geo->name = const_cast<gchar*>(oldName);
  RecordEdits edits{"a-new", "-60", "150", "MCZ", "R-12", "http://x", "Ref 1", "J. Doe", "1999-01-02", "Smith"};
  EXPECT_TRUE(TakeRecordEdits(geo, edits));
  EXPECT_DOUBLE_EQ(geo->azimuth, 330.0);
  EXPECT_DOUBLE_EQ(geo->inclination, 150.0);
  EXPECT_GE(maxAzimuth, 330.0);
  EXPECT_GE(maxInclination, 150.0);
  EXPECT_STREQ(geo->name, "a-new");
  const Term* term = NodeOf(Named("a"))->term;
  EXPECT_NE(g_list_find_custom(term->synonyms, "a-old", reinterpret_cast<GCompareFunc>(g_strcmp0)), nullptr)
      << "the old name stays a synonym";
  EXPECT_NE(g_list_find(term->synonyms, geo->name), nullptr) << "the name is the stored synonym";
  EXPECT_STREQ(geo->collection, "MCZ");
  EXPECT_STREQ(geo->catalogCode, "R-12");
  EXPECT_STREQ(geo->url, "http://x");
  EXPECT_STREQ(geo->reference, "Ref 1");
  EXPECT_STREQ(geo->identifiedBy, "J. Doe");
  EXPECT_STREQ(geo->collectionDate, "1999-01-02");
  EXPECT_STREQ(geo->collector, "Smith");
}

}  // namespace

namespace {

// The azimuths of a run from 100 to 120, a span of 20, so the margin is 2. The record of c sits at
// inclination 0.5 and azimuth 1: one degree each side gives -0.5 to 1.5, cut to 0 to 1.5, and 0 to
// 2.
TEST_F(MapEdits, RecordsExtentIsTheNodesRecordsWithAMarginOnTheGlobe) {
  AddGeoRef(-80.0, 10.0, Named("a"));
  AddGeoRef(-60.0, -10.0, Named("a"));
  AddGeoRef(-179.0, 89.5, Named("c"));
  MapLimits limits;
  // a alone: 20 degrees each way, a tenth more on each side.
  ASSERT_TRUE(GetRecordsExtent(Named("a"), limits));
  EXPECT_NEAR(limits.minAzm, 100.0 - 2.0, 1e-9);
  EXPECT_NEAR(limits.maxAzm, 120.0 + 2.0, 1e-9);
  EXPECT_NEAR(limits.minInc, 80.0 - 2.0, 1e-9);
  EXPECT_NEAR(limits.maxInc, 100.0 + 2.0, 1e-9);
  // The inner node holds a's records; b has none.
  MapLimits inner;
  ASSERT_TRUE(GetRecordsExtent(NodeAt(tree, 1), inner));
  EXPECT_DOUBLE_EQ(inner.minAzm, limits.minAzm);
  EXPECT_FALSE(GetRecordsExtent(Named("b"), limits));
  // A single record near the pole and the map's edge: at least two degrees, cut to the globe.
  ASSERT_TRUE(GetRecordsExtent(Named("c"), limits));
  EXPECT_DOUBLE_EQ(limits.minInc, 0.0);
  EXPECT_NEAR(limits.maxInc, 1.5, 1e-9);
  EXPECT_NEAR(limits.maxAzm - limits.minAzm, 2.0, 1e-9);
  // Every record.
  ASSERT_TRUE(GetRecordsExtent(nullptr, limits));
  EXPECT_LT(limits.minAzm, 1.0);
  EXPECT_GT(limits.maxAzm, 120.0);
}

}  // namespace

namespace {

TEST(MapPictureSize, PositiveNumbersAndMillimetresAsPoints) {
  struct Case {
    const char *width, *height;
    gboolean millimetres, taken;
    double w, h;
  } cases[] = {
      {"4000", "2000", FALSE, TRUE, 4000, 2000},
      {"25.4", "50.8", TRUE, TRUE, 72, 144},
      {"0", "100", FALSE, FALSE, 0, 0},
      {"-5", "100", FALSE, FALSE, 0, 0},
      {"wide", "100", FALSE, FALSE, 0, 0},
      {"", "100", FALSE, FALSE, 0, 0},
      {"200000", "100", FALSE, FALSE, 0, 0},
      {"0.1", "100", TRUE, FALSE, 0, 0},  // under one point
  };
  for (const Case& c : cases) {
    double w = 0, h = 0;
    EXPECT_EQ(TakePictureSize(c.width, c.height, c.millimetres, w, h), c.taken) << c.width;
    if (!c.taken) continue;
    EXPECT_NEAR(w, c.w, 1e-9) << c.width;
    EXPECT_NEAR(h, c.h, 1e-9) << c.width;
  }
}

}  // namespace

namespace {

TEST_F(MapEdits, TheMapsKmlSaveWritesTheNodeOrTheTreeWithTheKmlExtension) {
  gridfix::AddRecord(tree, "a", 10.5, 10.5);
  gridfix::AddRecord(tree, "b", 20.5, 10.5);
  gridfix::AddRecord(tree, "c", 30.5, 30.5);
  CreateGrid();
  ASSERT_TRUE(GetGridState());
  gchar* folder = g_dir_make_tmp("nef-mapkml-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  struct Case {
    const char *name, *written;
    gboolean wholeTree;
    guint16 points;
  } cases[] = {{"node", "node.kml", FALSE, 1}, {"tree", "tree.kml", TRUE, 0}, {"kept.kml", "kept.kml", FALSE, 0}};
  // The extension is added to "node" and "tree" but not doubled on "kept.kml". The file is read
  // back under the expected name, so a wrong extension fails there.
  for (const Case& c : cases) {
    gchar* path = g_build_filename(folder, c.name, nullptr);
    gchar* written = g_build_filename(folder, c.written, nullptr);
    EXPECT_TRUE(SaveMapKMLCommand(path, tree->root, c.wholeTree, c.points, 0)) << c.name;
    gchar* text = nullptr;
    ASSERT_TRUE(g_file_get_contents(written, &text, nullptr, nullptr)) << c.written;
    EXPECT_NE(strstr(text, "<kml"), nullptr) << c.written;
    g_free(text);
    // Each file is removed because g_rmdir deletes only an empty folder.
    g_remove(written);
    g_free(written);
    g_free(path);
  }
  g_rmdir(folder);
  g_free(folder);
}

}  // namespace
