// Barriers as GIS lines: the Voronoi edges between the circle centres of
// triangles whose corners lie in different sisters, in degrees, cut to the globe.
#include <gtest/gtest.h>

#include <vector>

#include "core/barrier.h"
#include "core/biogeo.h"
#include "grid/grid.h"
#include "output/out.h"

namespace {

// Two triangles across an edge between sisters, with given circle centres (grid units).
struct Pair {
  Triangle a{}, b{};
  GList* list = nullptr;
  Pair(double ax, double ay, double bx, double by, guint16 kindA = 1, guint16 kindB = 2) {
    for (Triangle* t : {&a, &b}) {
      t->kind[0] = kindA;
      t->kind[1] = kindB;
      t->kind[2] = kindA;
      t->radius = 1.0;
    }
    a.centerX = ax;
    a.centerY = ay;
    b.centerX = bx;
    b.centerY = by;
    a.id = 0;
    b.id = 1;
    a.neighbors[2] = &b;  // across the edge of corners 0 and 1
    b.neighbors[2] = &a;
    list = g_list_append(g_list_append(nullptr, &a), &b);
  }
  ~Pair() { g_list_free(list); }
};

TEST(BarrierLines, EdgesBetweenSistersInDegreesCutToTheGlobe) {
  double size = actualGridSize, startX = gridStartX, startY = gridStartY;
  actualGridSize = 1.0;
  gridStartX = 0.0;
  gridStartY = 0.0;
  std::vector<BarrierSegment> lines;
  {
    // Centres at cells (10, 20) and (12, 20): longitudes -169.5 and -167.5, latitude 69.5.
    Pair pair(10, 20, 12, 20);
    GetBarrierLines(pair.list, lines);
    ASSERT_EQ(lines.size(), 1u) << "the shared edge once";
    EXPECT_DOUBLE_EQ(lines[0].lon1, -169.5);
    EXPECT_DOUBLE_EQ(lines[0].lon2, -167.5);
    EXPECT_DOUBLE_EQ(lines[0].lat1, 69.5);
  }
  {
    // A nearly flat triangle's centre thousands of degrees away: cut at the map's east edge.
    Pair pair(10, 20, 4300, 20);
    GetBarrierLines(pair.list, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].lon2, 180.0);
    // And one beyond the pole stops at it.
    Pair polar(10, 20, 10, -400);
    GetBarrierLines(polar.list, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].lat2, 90.0);
  }
  {
    // Corners of one sister, or a frame corner, make no barrier; nor do coinciding centres.
    Pair same(10, 20, 12, 20, 1, 1), frame(10, 20, 12, 20, 1, 0), coincide(10, 20, 10, 20);
    for (Pair* p : {&same, &frame, &coincide}) {
      GetBarrierLines(p->list, lines);
      EXPECT_TRUE(lines.empty());
    }
  }
  actualGridSize = size;
  gridStartX = startX;
  gridStartY = startY;
}

}  // namespace
