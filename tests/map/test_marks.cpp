// Which marks a distribution paints, the record under the pointer and the
// lines of a barrier, headless.
#include <gtest/gtest.h>

#include <array>

#include "core/barrier.h"
#include "grid/grid_fixture.h"
#include "map/projection.h"

namespace {

using gridfix::AddInSquare;
using gridfix::EntryOf;

MapFrame StartFrame() { return {800, 500, 0, 0, 2.0, 2.0}; }

// Map pixels as the window places them with the start scales.
void Place(GeoRef* geo) {
  geo->mapX = ToMapPixel(geo->azimuth, 2.0);
  geo->mapY = ToMapPixel(geo->inclination, 2.0);
}

class Marks : public gridfix::GridTest {
 protected:
  // ((a,b),c): a in squares (0,0) and (0,2), b in (0,2) and (0,4), c in (3,0).
  void SetUp() override {
    GridTest::SetUp();
    tree = gridfix::BuildTree("((a,b),c)");
    AddInSquare(tree, "a", 0, 0);
    AddInSquare(tree, "a", 0, 2);
    AddInSquare(tree, "b", 0, 2);
    AddInSquare(tree, "b", 0, 4);
    AddInSquare(tree, "c", 3, 0);
    CreateGrid();
    for (GList* l = geoRefs; l; l = l->next) Place(static_cast<GeoRef*>(l->data));
  }
  GNode* Named(const char* name) { return NodeNamed(tree, name); }
  Tree* tree = nullptr;
};

TEST_F(Marks, RecordsInTheOtherSetAreOverlapAndTheRestOwn) {
  std::vector<RecordMark> marks;
  MarkOptions options{1, FALSE, FALSE};
  GetRecordMarks(Named("a"), EntryOf(Named("b"))->filled, StartFrame(), options, marks);
  ASSERT_EQ(marks.size(), 2u);
  // Square (0,0) is at azimuth 10.5, inclination 20.5: pixel (21, 41); a 3 x 3 marker.
  EXPECT_EQ(marks[0].square.x, 20);
  EXPECT_EQ(marks[0].square.y, 40);
  EXPECT_EQ(marks[0].square.width, 3);
  EXPECT_EQ(marks[0].fill, MARK_OWN);
  EXPECT_EQ(marks[1].fill, MARK_OVERLAP);

  // The inner node's walk reaches both terminals, a first.
  GetRecordMarks(NodeAt(tree, 1), nullptr, StartFrame(), options, marks);
  EXPECT_EQ(marks.size(), 4u);
}

TEST_F(Marks, RecordsOutsideTheDistributionShowOnlyWhenAskedAndRemovedBranchesNever) {
  GNode* a = Named("a");
  Recons* entry = EntryOf(a);
  ResetBitField(entry->filled);
  PutBitOn(entry->filled, static_cast<GeoRef*>(NodeOf(a)->term->firstGeo->data)->cell);
  std::vector<RecordMark> marks;
  GetRecordMarks(a, nullptr, StartFrame(), {1, FALSE, FALSE}, marks);
  EXPECT_EQ(marks.size(), 1u);
  GetRecordMarks(a, nullptr, StartFrame(), {1, FALSE, TRUE}, marks);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[1].fill, MARK_REMOVED);

  // Below the drawn node, a removed branch, an empty one and a partially
  // removed child are left out with their records.
  GNode* inner = NodeAt(tree, 1);
  GNode* root = tree->root;
  auto count = [&](GNode* gnode) {
    GetRecordMarks(gnode, nullptr, StartFrame(), {1, FALSE, TRUE}, marks);
    return marks.size();
  };
  size_t all = count(root);
  EntryOf(inner)->flags |= REC_REMOVED;
  EXPECT_EQ(count(root), all - 4);
  EXPECT_EQ(count(inner), 4u) << "the drawn node itself is never skipped";
  EntryOf(inner)->flags &= ~REC_REMOVED;
  EntryOf(Named("c"))->numFilled = 0;
  EXPECT_EQ(count(root), all - 1);
  EntryOf(Named("c"))->numFilled = 1;
  EntryOf(inner)->partialChild = NodeOf(Named("b"));
  EXPECT_EQ(count(inner), 2u);
}

TEST_F(Marks, RecordsOffTheTargetAreNotPainted) {
  std::vector<RecordMark> marks;
  MapFrame frame = StartFrame();
  frame.width = 29;  // a's records land on x 26 and 30
  frame.xOffset = 5;
  GetRecordMarks(Named("a"), nullptr, frame, {1, FALSE, FALSE}, marks);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].square.x, 25);
}

TEST_F(Marks, ScaledRecordsShrinkWithDepthOrAge) {
  GNode* root = tree->root;
  Node* a = NodeOf(Named("a"));
  Node* c = NodeOf(Named("c"));
  params.costFlags = 0;
  EXPECT_DOUBLE_EQ(MarkHalfSize(NodeOf(root), c, 3, FALSE), 3.0);
  EXPECT_DOUBLE_EQ(MarkHalfSize(NodeOf(root), c, 3, TRUE), 3.0);  // one level: 2r / 2
  EXPECT_DOUBLE_EQ(MarkHalfSize(NodeOf(root), a, 3, TRUE), 2.0);  // two levels: 2r / 3
  EXPECT_DOUBLE_EQ(MarkHalfSize(a, a, 3, TRUE), 6.0);
  params.costFlags = COST_USE_TIME;
  NodeOf(root)->age = 10;
  a->age = 5;
  EXPECT_DOUBLE_EQ(MarkHalfSize(NodeOf(root), a, 3, TRUE), 3.0);  // (10 - 5) * 6 / 10
  a->age = kUnknownAge;
  EXPECT_DOUBLE_EQ(MarkHalfSize(NodeOf(root), a, 3, TRUE), 2.0);
  a->age = 12;
  EXPECT_DOUBLE_EQ(MarkHalfSize(NodeOf(root), a, 3, TRUE), 0.0);
  params.costFlags = 0;

  std::vector<RecordMark> marks;
  GetRecordMarks(root, nullptr, StartFrame(), {3, TRUE, FALSE}, marks);
  ASSERT_EQ(marks.size(), 5u);
  EXPECT_EQ(marks[0].square.width, 5);  // a: half-size 2
  EXPECT_EQ(marks[4].square.width, 7);  // c: half-size 3
}

TEST_F(Marks, CellsViewFillsWholeSquares) {
  std::vector<CellMark> cells;
  GetCellMarks(Named("a"), EntryOf(Named("b"))->filled, StartFrame(), cells);
  ASSERT_EQ(cells.size(), 2u);
  // Square (0,0) spans azimuth 10 to 11 and inclination 20 to 21.
  EXPECT_EQ(cells[0].square.x, 20);
  EXPECT_EQ(cells[0].square.y, 40);
  EXPECT_EQ(cells[0].square.width, 2);
  EXPECT_EQ(cells[0].square.height, 2);
  EXPECT_FALSE(cells[0].overlap);
  EXPECT_TRUE(cells[1].overlap);
  EXPECT_EQ(cells[1].square.x, 24);
  MapFrame frame = StartFrame();
  frame.xOffset = -23;
  GetCellMarks(Named("a"), nullptr, frame, cells);
  EXPECT_EQ(cells.size(), 1u) << "a square left of the target is skipped";
}

TEST_F(Marks, NearestRecordWithinReachActiveTerminalFirst) {
  GeoRef* c = static_cast<GeoRef*>(NodeOf(Named("c"))->term->firstGeo->data);
  struct Case {
    int dx, dy;
    gboolean found;
  } cases[] = {{0, 0, TRUE}, {2, 0, TRUE}, {3, 0, FALSE}, {1, 1, TRUE}, {2, 2, FALSE}};
  for (const Case& k : cases)
    EXPECT_EQ(FindNearestRecord(nullptr, c->mapX + k.dx, c->mapY + k.dy, 1) == c, k.found)
        << k.dx << "," << k.dy;
  // a's second record and b's first share square (0,2): b's wins when b is active.
  GeoRef* bFirst = static_cast<GeoRef*>(NodeOf(Named("b"))->term->firstGeo->data);
  GeoRef* found = FindNearestRecord(nullptr, bFirst->mapX, bFirst->mapY, 1);
  EXPECT_NE(found, bFirst);
  EXPECT_EQ(found->termLink, NodeOf(Named("a"))->term->link);
  EXPECT_EQ(FindNearestRecord(Named("b"), bFirst->mapX, bFirst->mapY, 1), bFirst);
  // The active terminal has nothing there: all records are searched.
  EXPECT_EQ(FindNearestRecord(Named("a"), c->mapX, c->mapY, 1), c);
}

TEST(YLimits, SegmentsAreCutAtThePoles) {
  struct Case {
    int x1, y1, x2, y2;
    gboolean kept;
    int ex1, ey1, ex2, ey2;
  } cases[] = {
      {0, 10, 50, 300, TRUE, 0, 10, 50, 300},         // inside: untouched
      {5, -40, 5, 400, TRUE, 5, 0, 5, 360},           // vertical: both ends to the limits
      {0, 100, 100, -900, TRUE, 0, 100, 10, 0},       // to a frame corner far above
      {0, 100, 100, 1100, TRUE, 0, 100, 26, 360},     // far below
      {-300, -5000, 300, 5000, TRUE, 0, 0, 22, 360},  // through the whole band
      {0, -10, 100, -900, FALSE, 0, 0, 0, 0},         // wholly beyond the north pole
      {0, 400, 100, 400, FALSE, 0, 0, 0, 0},          // horizontal beyond the south pole
  };
  for (const Case& c : cases) {
    int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    ASSERT_EQ(CheckYLimitsLimits(x1, y1, x2, y2, 360), c.kept) << c.x1 << "," << c.y1;
    if (!c.kept) continue;
    EXPECT_EQ(x1, c.ex1);
    EXPECT_EQ(y1, c.ey1);
    EXPECT_EQ(x2, c.ex2);
    EXPECT_EQ(y2, c.ey2);
  }
  EXPECT_EQ(MidPixel(3, 8), 5);
  EXPECT_EQ(MidPixel(8, 3), 5);
  EXPECT_EQ(MidPixel(-3, 4), 0);
}

// Two triangles sharing edge (0,0)-(2,2), side 1 at (0,0) and (2,0), side 2
// at (2,2) and (0,2): the shared edge crosses, so does each outer edge
// (0,0)-(0,2) and (2,0)-(2,2).
class BarrierLines : public ::testing::Test {
 protected:
  void SetUp() override {
    actualGridSize = 1.0;
    gridStartX = gridStartY = 0.0;
    Set(first, 0, {0, 2, 2}, {0, 0, 2}, {1, 1, 2}, 1.0, 1.0);
    Set(second, 1, {0, 2, 0}, {0, 2, 2}, {1, 2, 2}, 1.0, 1.0);
    // first: corners 0,2 = the shared edge, opposite corner 1; second: corners 0,1, opposite 2.
    first.neighbors[1] = &second;
    second.neighbors[2] = &first;
    list = g_list_append(g_list_append(nullptr, &first), &second);
  }
  void TearDown() override {
    g_list_free(list);
    actualGridSize = 2.0;
  }
  static void Set(Triangle& t, int id, std::array<int, 3> x, std::array<int, 3> y,
                  std::array<guint16, 3> kind, double cx, double cy) {
    t = Triangle{};
    t.id = id;
    for (int i = 0; i < 3; i++) {
      t.x[i] = x[i];
      t.y[i] = y[i];
      t.kind[i] = kind[i];
    }
    t.centerX = cx;
    t.centerY = cy;
    t.radius = 1.5;
  }
  std::vector<MapSegment> Lines(guint16 mode) {
    std::vector<MapSegment> out;
    GetBarrierSegments(list, mode, 2.0, 2.0, 360, out);
    return out;
  }
  Triangle first, second;
  GList* list = nullptr;
};

TEST_F(BarrierLines, EachStyleFromOneList) {
  EXPECT_EQ(Lines(1).size(), 6u);  // every edge of both
  std::vector<MapSegment> mid = Lines(2);
  ASSERT_EQ(mid.size(), 2u);
  // first: edges c0-c1 (kinds 1,1) no, c0-c2 yes, c1-c2 yes. Corner pixels
  // (1,1), (5,1), (5,5): A = mid(c1,c2) = (5,3), B = mid(c0,c2) = (3,3).
  EXPECT_EQ(mid[0].x1, 5);
  EXPECT_EQ(mid[0].y1, 3);
  EXPECT_EQ(mid[0].x2, 3);
  EXPECT_EQ(mid[0].y2, 3);
  // Voronoi: the shared edge once, from the lower id's circle centre.
  std::vector<MapSegment> voronoi = Lines(0);
  ASSERT_EQ(voronoi.size(), 1u);
  EXPECT_EQ(voronoi[0].x1, 3);
  // A degenerate neighbour gives no line.
  second.radius = -1.0;
  EXPECT_TRUE(Lines(0).empty());
  EXPECT_TRUE(Lines(1).size() == 6u);
}

TEST_F(BarrierLines, FrameCornersAndSameSideEdgesDoNotCross) {
  first.kind[2] = 0;  // a frame corner
  second.kind[0] = 0;
  second.kind[1] = 0;
  EXPECT_TRUE(Lines(2).empty());
  EXPECT_TRUE(Lines(0).empty());
}

TEST(Legend, ListsTheColoursInUse) {
  std::vector<LegendEntry> entries;
  GetLegendEntries(nullptr, {TRUE, FALSE, TRUE, TRUE}, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, LEGEND_RECORDS);

  Node node{};
  Recons rec{};
  GNode gnode{};
  gnode.data = &node;
  node.rec = &rec;
  GetLegendEntries(&gnode, {FALSE, FALSE, TRUE, TRUE}, entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, LEGEND_NODE);
  EXPECT_EQ(entries[1].kind, LEGEND_REMOVED);
  rec.flags = REC_VICARIANCE;
  GetLegendEntries(&gnode, {FALSE, FALSE, FALSE, TRUE}, entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, LEGEND_LEFT);
  EXPECT_EQ(entries[1].kind, LEGEND_RIGHT);
  EXPECT_EQ(entries[2].kind, LEGEND_OVERLAP);
  EXPECT_EQ(entries[3].kind, LEGEND_BARRIER);
}

}  // namespace
