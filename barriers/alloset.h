// Allopatric sets of consensus vicariances and their common barriers.
#pragma once

#include <glib.h>

#include "core/bitfield.h"

struct AlloSet {
  BitField* ownLeft;
  BitField* ownRight;
  BitField* left;
  BitField* right;
  int numPartners;
  GList* partners;  // Node*
  GList* triangles;
};

// Frees the bit fields, the partner list, the triangles and the record; NULL is fine.
void DestroyAlloSet(AlloSet* set);
