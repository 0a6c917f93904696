// The records barriers are built from: the allopatric set of a consensus
// vicariance and the triangles of a tessellation. The store owns them (a
// node's alloSet, an entry's triangles); barriers/ holds the algorithms that
// fill them (alloset.h, tessellation.h).
#pragma once

#include <glib.h>

#include "core/bitfield.h"

// One per consensus vicariance, held by node.alloSet.
struct AlloSet {
  BitField* ownLeft;   // left sister's filled cells minus the right sister's
  BitField* ownRight;  // right sister's filled cells minus the left sister's
  BitField* left;      // own left widened by the partners, common cells removed
  BitField* right;     // own right likewise
  int numPartners;
  GList* partners;   // Node* of the compatible vicariances; the nodes are borrowed
  GList* triangles;  // Triangle* of left against right, NULL until drawn
};

// One triangle of a tessellation; a triangle list is a GList of them, each
// triangle's link being its own element.
struct Triangle {
  GList* link;
  int x[3];  // grid columns of the corners (may lie outside the grid)
  int y[3];  // grid rows of the corners
  guint16 kind[3];  // 1 first set, 2 second set, 0 frame corner
  double centerX, centerY;  // circumscribed circle, grid units
  double radius;            // -1.0 (centre -1.0, -1.0) for a degenerate triangle
  Triangle* neighbors[3];   // across the edge opposite each corner; NULL at the hull
  int id;                   // creation number within one tessellation
};

// --- barrier.cpp ---
// Frees the bit fields, the partner list (not the nodes), the triangles and
// the record (a g_slice of AlloSet); NULL and a half-built set are fine.
void DestroyAlloSet(AlloSet* set);
// Frees every triangle of the list (g_slice of Triangle) and the list; NULL is fine.
void DestroyTriangleList(GList* list);
