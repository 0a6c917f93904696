// Destroying the barrier records; building them is in barriers/.
#include "core/barrier.h"

#include <initializer_list>

void DestroyAlloSet(AlloSet* set) {
  if (!set) return;
  for (BitField* f : {set->ownLeft, set->ownRight, set->left, set->right})
    if (f) DestroyBitField(f);
  g_list_free(set->partners);
  DestroyTriangleList(set->triangles);
  g_slice_free(AlloSet, set);
}

void DestroyTriangleList(GList* list) {
  // The links stay until the loop is over, because it still reads l->next; corners and neighbors
  // own nothing that needs a free of its own.
  for (GList* l = list; l; l = l->next) g_slice_free(Triangle, static_cast<Triangle*>(l->data));
  g_list_free(list);
}
