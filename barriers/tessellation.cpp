// Delaunay triangles between two cell sets.
#include "barriers/tessellation.h"

void DestroyTriangleList(GList* list) {
  for (GList* l = list; l; l = l->next) g_slice_free(Triangle, static_cast<Triangle*>(l->data));
  g_list_free(list);
}
