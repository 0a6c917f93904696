// Triangles between two cell sets, for drawing barriers.
#pragma once

#include <glib.h>

struct Triangle {
  GList* link;
  int x[3];
  int y[3];
  guint16 kind[3];  // 1 first set, 2 second set, 0 frame corner
  double centerX, centerY;
  double radius;  // -1.0 for a degenerate triangle
  Triangle* neighbors[3];
  int id;
};

// Frees every triangle of the list and the list; NULL is fine.
void DestroyTriangleList(GList* list);
