// Counted integer arrays, pointer-array copies and the shuffles of the searches.
// Every shuffle draws from the whole array at each step, from the thread's
// generator (GLib's global one outside the search workers), so a seeded run
// repeats exactly.
#include "core/array.h"

#include "core/worker.h"

IntArray* CreateIntArray(int size) {
  // A size of 0 is accepted. The new array has room for size items but count starts at 0, and the
  // loops below run to count, so spare room is never read.
  g_return_val_if_fail(size >= 0, nullptr);
  IntArray* array = g_slice_new(IntArray);
  array->items = g_new0(int, size);
  array->count = 0;
  array->size = size;
  return array;
}

void DestroyIntArray(IntArray* array) {
  if (!array) return;
  g_free(array->items);
  g_slice_free(IntArray, array);
}

void ShuffleIntArray(IntArray* array) {
  g_return_if_fail(array);
  int* items = array->items;
  for (int k = 0; k < array->count; k++) {
    // One draw is made per step, even when j equals k and the swap changes nothing. An array of 5
    // items therefore takes 5 draws, and an empty one takes none.
    int j = RandomIntRange(0, array->count);
    int t = items[k];
    items[k] = items[j];
    items[j] = t;
  }
}

int SearchIndexValue(IntArray* array, int value) {
  g_return_val_if_fail(array, 0);
  for (int i = 0; i < array->count; i++)
    if (array->items[i] == value) return i;
  return 0;
}

void CopyPtrArray(GPtrArray* dst, GPtrArray* src) {
  g_return_if_fail(dst && src);
  for (guint i = 0; i < src->len; i++) g_ptr_array_add(dst, g_ptr_array_index(src, i));
}

void CopyPtrArrayPart(GPtrArray* dst, GPtrArray* src, int from, int to) {
  g_return_if_fail(dst && src && from >= 0);
  // Clamping to the length lets a caller pass a generous end: with 5 elements, from 3 and to 9
  // append elements 3 and 4. When from is at or past the end, nothing is added.
  int end = MIN(to, static_cast<int>(src->len));
  for (int i = from; i < end; i++) g_ptr_array_add(dst, g_ptr_array_index(src, i));
}

void ShufflePtrArray(GPtrArray* array) { ShufflePtrArrayWith(array, nullptr); }

void ShufflePtrArrayWith(GPtrArray* array, int* parallel) {
  g_return_if_fail(array);
  gint32 len = static_cast<gint32>(array->len);
  for (gint32 k = 0; k < len; k++) {
    gint32 j = RandomIntRange(0, len);
    gpointer t = array->pdata[k];
    array->pdata[k] = array->pdata[j];
    array->pdata[j] = t;
    // The same j serves both arrays, so parallel[k] still describes pdata[k] afterwards, and
    // passing NULL does not change the number of draws.
    if (parallel) {
      int p = parallel[k];
      parallel[k] = parallel[j];
      parallel[j] = p;
    }
  }
}

void ShuffleSinglePtrArray(GPtrArray* array, int index) {
  g_return_if_fail(array);
  gint32 len = static_cast<gint32>(array->len);
  // Returning before the draw leaves the generator where it was. An empty array always ends here.
  if (index < 0 || index >= len) return;
  gint32 j = RandomIntRange(0, len);
  gpointer t = array->pdata[index];
  array->pdata[index] = array->pdata[j];
  array->pdata[j] = t;
}
