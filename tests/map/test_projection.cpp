// The map's projection, labels, panning, grid lines and clipping, headless.
#include <gtest/gtest.h>

#include <string>

#include "map/projection.h"
#include "support/tree_builder.h"

namespace {

// The window's start: the whole world on 720 x 360 pixels, no offsets.
MapFrame StartFrame(int width = 800, int height = 500) { return {width, height, 0, 0, 2.0, 2.0}; }

std::string Take(gchar* text) {
  std::string s = text;
  g_free(text);
  return s;
}

TEST(Projection, StartScalesPlaceTheOriginAtTheMapCentre) {
  EXPECT_DOUBLE_EQ(MapScale(720, 0.0, 360.0), 2.0);
  EXPECT_DOUBLE_EQ(MapScale(360, 0.0, 180.0), 2.0);
  ASSERT_DOUBLE_EQ(worldStart, -180.0);
  double azimuth = LongitudeToAzimuth(0.0);
  EXPECT_DOUBLE_EQ(azimuth, 180.0);
  EXPECT_EQ(ToMapPixel(azimuth, 2.0), 360);
  EXPECT_EQ(ToMapPixel(90.0 - 0.0, 2.0), 180);
  // The world's start is its east edge, not its west one.
  EXPECT_DOUBLE_EQ(LongitudeToAzimuth(-180.0), 360.0);
  // Limits north 10, south -10, west -20, east 20 on the start map.
  EXPECT_DOUBLE_EQ(MapScale(720, LongitudeToAzimuth(-20.0), LongitudeToAzimuth(20.0)), 18.0);
  EXPECT_DOUBLE_EQ(MapScale(360, 90.0 - 10.0, 90.0 + 10.0), 18.0);
}

TEST(Projection, PointerLabelsInverseTheProjection) {
  struct Case {
    double x, y;
    int xOffset, yOffset;
    const char* label;
  } cases[] = {
      {0, 0, 0, 0, "lat: 90.0000\tlon: -180.0000"},
      {360, 180, 0, 0, "lat: 0.0000\tlon: 0.0000"},
      {720, 360, 0, 0, "lat: -90.0000\tlon: 180.0000"},
      {361, 90, 0, 0, "lat: 45.0000\tlon: 0.5000"},
      {-1, 10, 0, 0, "mouse off map"},
      {10, 361, 0, 0, "mouse off map"},
      {721, 10, 0, 0, "mouse off map"},
      // Dragged 100 right and 50 down: the map's corner follows.
      {100, 50, 100, 50, "lat: 90.0000\tlon: -180.0000"},
      {99, 50, 100, 50, "mouse off map"},
  };
  for (const Case& c : cases) {
    MapFrame frame = StartFrame();
    frame.xOffset = c.xOffset;
    frame.yOffset = c.yOffset;
    EXPECT_EQ(Take(MouseLabelText(c.x, c.y, frame)), c.label) << c.x << "," << c.y;
  }
  EXPECT_DOUBLE_EQ(AzimuthToLongitude(360.0), 180.0);
  EXPECT_DOUBLE_EQ(AzimuthToLongitude(360.1), -179.9);
}

class NodeLabel : public StoreTest {};

TEST_F(NodeLabel, NamesOrIdsOfNodeAndTree) {
  EXPECT_EQ(Take(NodeLabelText(nullptr)), "no node selected");
  Tree* tree = BuildTree("((a,b),c)", {});
  g_free(tree->name);
  tree->name = g_strdup("Birds");
  GNode* inner = NodeAt(tree, 1);
  NodeOf(inner)->id = 12;
  EXPECT_EQ(Take(NodeLabelText(inner)), "Node: 12, Tree: Birds");
  EXPECT_EQ(Take(NodeLabelText(NodeNamed(tree, "c"))), "Node: c, Tree: Birds");
  g_free(tree->name);
  tree->name = nullptr;
  tree->id = 7;
  EXPECT_EQ(Take(NodeLabelText(NodeNamed(tree, "a"))), "Node: a, Tree: 7");
}

TEST(Panning, KeepsTenPixelsOfTheMapOnTheCanvas) {
  struct Case {
    int offset, delta, expected;
  } cases[] = {
      {0, -50, -50},                      // free move
      {0, -5000, -710},                   // far left: 10 of 720 pixels stay
      {-700, -20, -710}, {0, 5000, 790},  // far right on an 800-pixel canvas
      {780, 10, 790},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PanOffset(c.offset, c.delta, 720, 800), c.expected) << c.offset << " " << c.delta;
  EXPECT_EQ(PanOffset(0, -5000, 360, 500), -350);
}

TEST(Centring, PutsThePointAtTheCanvasCentre) {
  // Latitude 0, longitude 0 on an 800 x 500 canvas with the start scales.
  int xOffset = CentreOffset(800, LongitudeToAzimuth(0.0), 2.0);
  int yOffset = CentreOffset(500, 90.0, 2.0);
  EXPECT_EQ(xOffset + ToMapPixel(180.0, 2.0), 400);
  EXPECT_EQ(yOffset + ToMapPixel(90.0, 2.0), 250);
  EXPECT_EQ(CentreOffset(801, 0.0, 2.0), 400);
}

TEST(GridLines, EveryMultipleOnTheTargetAndNoFurther) {
  GridLines lines;
  GetGridLines(StartFrame(), 10.0, lines);
  ASSERT_TRUE(lines.rowsShown && lines.colsShown);
  EXPECT_EQ(lines.x0, 0);
  EXPECT_EQ(lines.x1, 720);
  EXPECT_EQ(lines.y0, 0);
  EXPECT_EQ(lines.y1, 360);
  ASSERT_EQ(lines.ys.size(), 19u);
  EXPECT_EQ(lines.ys[1], 20);
  EXPECT_EQ(lines.ys.back(), 360);
  ASSERT_EQ(lines.xs.size(), 37u);
  EXPECT_EQ(lines.xs.back(), 720);

  // Dragged up and left on a small target: lines before it skipped, the loop
  // ends at the first line beyond it, spans clipped.
  MapFrame frame{100, 60, -105, -45, 2.0, 2.0};
  GetGridLines(frame, 10.0, lines);
  EXPECT_EQ(lines.x0, 0);
  EXPECT_EQ(lines.x1, 100);
  EXPECT_EQ(lines.ys, (std::vector<int>{15, 35, 55}));
  EXPECT_EQ(lines.xs, (std::vector<int>{15, 35, 55, 75, 95}));

  // The map dragged off the target: neither set meets it.
  frame = {100, 60, 200, 100, 2.0, 2.0};
  GetGridLines(frame, 10.0, lines);
  EXPECT_FALSE(lines.rowsShown);
  EXPECT_FALSE(lines.colsShown);
  EXPECT_TRUE(lines.ys.empty() && lines.xs.empty());

  // No grid size, no lines (and no endless loop).
  GetGridLines(StartFrame(), 0.0, lines);
  EXPECT_TRUE(lines.ys.empty() && lines.xs.empty());
}

TEST(Clipping, RectanglesAndSegmentsStayNearTheTarget) {
  MapFrame frame = StartFrame(100, 50);
  PixelRect rect{-100000, 10, 200000, 5};
  ASSERT_TRUE(ClipRect(rect, frame, 2));
  EXPECT_EQ(rect.x, -2);
  EXPECT_EQ(rect.width, 104);
  rect = {200, 10, 5, 5};
  EXPECT_FALSE(ClipRect(rect, frame, 2));

  MapSegment s{-100000, 25, 100000, 25};
  ASSERT_TRUE(ClipSegment(s, frame, 0));
  EXPECT_EQ(s.x1, 0);
  EXPECT_EQ(s.x2, 100);
  EXPECT_EQ(s.y1, 25);
  s = {10, 10, 20, 20};
  ASSERT_TRUE(ClipSegment(s, frame, 0));
  EXPECT_EQ(s.x2, 20);  // inside: unchanged
  s = {-50, -50, -10, 200};
  EXPECT_FALSE(ClipSegment(s, frame, 0));
}

TEST(ScaleBar, RoundLengthsThatFit) {
  double km;
  int pixels;
  // Two pixels per degree at the equator: about 55.6 km per pixel.
  ASSERT_TRUE(GetScaleBar(2.0, 0.0, 150, km, pixels));
  EXPECT_DOUBLE_EQ(km, 5000.0);
  EXPECT_EQ(pixels, 90);
  // At 60 degrees a degree is half as long: 5000 km would take 180 pixels.
  ASSERT_TRUE(GetScaleBar(2.0, 60.0, 150, km, pixels));
  EXPECT_DOUBLE_EQ(km, 2000.0);
  EXPECT_EQ(pixels, 72);
  // At a pole there is no east-west distance to measure.
  EXPECT_FALSE(GetScaleBar(2.0, 90.0, 150, km, pixels));
}

}  // namespace

namespace {

TEST(Zoom, ViewsStayOnTheGlobeAndNeverShowLessThanItWhole) {
  struct Case {
    const char* what;
    double azimuth, inclination, scale;
    MapView expected;
  } cases[] = {
      // 800 x 400 at 4 px/degree: 200 x 100 degrees around the centre.
      {"inside", 180.0, 90.0, 4.0, {80.0, 280.0, 40.0, 140.0, 800, 400, -320, -160}},
      {"moved off the west edge", 30.0, 90.0, 4.0, {0.0, 200.0, 40.0, 140.0, 800, 400, 0, -160}},
      {"moved off the south pole", 180.0, 175.0, 4.0,
       {80.0, 280.0, 80.0, 180.0, 800, 400, -320, -320}},
      // Below the whole globe's scale (800 / 360): the globe, centred down the canvas.
      {"too far out", 10.0, 10.0, 1.0, {0.0, 360.0, 0.0, 180.0, 800, 400, 0, 0}},
  };
  for (const Case& c : cases) {
    MapView v = ViewAround(c.azimuth, c.inclination, c.scale, 800, 400);
    const MapView& e = c.expected;
    EXPECT_NEAR(v.minAzm, e.minAzm, 1e-9) << c.what;
    EXPECT_NEAR(v.maxAzm, e.maxAzm, 1e-9) << c.what;
    EXPECT_NEAR(v.minInc, e.minInc, 1e-9) << c.what;
    EXPECT_NEAR(v.maxInc, e.maxInc, 1e-9) << c.what;
    EXPECT_EQ(v.mapWidth, e.mapWidth) << c.what;
    EXPECT_EQ(v.mapHeight, e.mapHeight) << c.what;
    EXPECT_EQ(v.xOffset, e.xOffset) << c.what;
    EXPECT_EQ(v.yOffset, e.yOffset) << c.what;
  }
}

TEST(Zoom, ThePointUnderThePointerStaysThere) {
  MapFrame now{800, 400, -320, -160, 4.0, 4.0};
  for (double factor : {1.25, 1.0 / 1.25, 3.0}) {
    for (double x : {0.0, 137.0, 799.0}) {
      double azimuth = (x - now.xOffset) / now.xScale, inclination = (250.0 - now.yOffset) / 4.0;
      MapView v = ZoomView(now, factor, x, 250.0);
      double scale = v.mapWidth / (v.maxAzm - v.minAzm);
      EXPECT_NEAR(scale, 4.0 * factor, 1e-9);
      EXPECT_NEAR(v.xOffset + azimuth * scale, x, 1.0) << factor << " at " << x;
      EXPECT_NEAR(v.yOffset + inclination * scale, 250.0, 1.0) << factor << " at " << x;
    }
  }
}

TEST(BaseMapView, FinerCoastsBelowAFifthOfTheWorldAndRoundGraticuleSteps) {
  EXPECT_FALSE(UseFineBaseMap({800, 400, 0, 0, 800 / 360.0, 800 / 360.0}));
  EXPECT_FALSE(UseFineBaseMap({800, 400, 0, 0, 800 / 80.0, 800 / 80.0}));
  EXPECT_TRUE(UseFineBaseMap({800, 400, 0, 0, 800 / 70.0, 800 / 70.0}));
  struct Step {
    double pixelsPerDegree, step;
  } steps[] = {{2.0, 45.0}, {2.3, 45.0}, {5.0, 15.0}, {100.0, 1.0}, {0.1, 90.0}, {10000.0, 0.01}};
  for (const Step& s : steps) EXPECT_DOUBLE_EQ(GraticuleStep(s.pixelsPerDegree, 70.0), s.step);
  struct Label {
    double degrees;
    gboolean latitude;
    const char* text;
  } labels[] = {{30.0, TRUE, "30\u00b0N"}, {-45.0, TRUE, "45\u00b0S"}, {0.0, TRUE, "0\u00b0"},
                {-120.0, FALSE, "120\u00b0W"}, {180.0, FALSE, "180\u00b0"},
                {2.5, FALSE, "2.5\u00b0E"}, {-0.05, TRUE, "0.05\u00b0S"}};
  for (const Label& l : labels) EXPECT_EQ(Take(DegreeLabel(l.degrees, l.latitude)), l.text);
}

}  // namespace
