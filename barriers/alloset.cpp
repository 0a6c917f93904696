// Allopatric sets; the consensus that feeds them is in analysis/.
#include "barriers/alloset.h"

#include <initializer_list>

#include "barriers/tessellation.h"

void DestroyAlloSet(AlloSet* set) {
  if (!set) return;
  for (BitField* f : {set->ownLeft, set->ownRight, set->left, set->right})
    if (f) DestroyBitField(f);
  g_list_free(set->partners);
  DestroyTriangleList(set->triangles);
  g_slice_free(AlloSet, set);
}
