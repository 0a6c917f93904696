// Integer arrays, pointer-array copies and the shuffles.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/array.h"

namespace {

// Checks the integer arrays, the copying of pointer arrays and the shuffles. The helpers fill
// arrays with known values and read them back as vectors, so whole contents can be compared at
// once. The shuffle tests seed GLib's generator, work out the expected order by hand, then seed it
// again with the same number before the real call.
IntArray* MakeIntArray(std::vector<int> values) {
  IntArray* array = CreateIntArray(static_cast<int>(values.size()));
  for (int v : values) array->items[array->count++] = v;
  return array;
}

GPtrArray* MakePtrArray(int n) {
  GPtrArray* array = g_ptr_array_new();
  for (int i = 0; i < n; i++) g_ptr_array_add(array, GINT_TO_POINTER(i + 1));
  return array;
}

std::vector<int> Values(GPtrArray* array) {
  std::vector<int> out;
  for (guint i = 0; i < array->len; i++) out.push_back(GPOINTER_TO_INT(g_ptr_array_index(array, i)));
  return out;
}

TEST(IntArray, CreateGivesRoomAndNoEntries) {
  IntArray* array = CreateIntArray(5);
  EXPECT_EQ(array->count, 0);
  EXPECT_EQ(array->size, 5);
  for (int i = 0; i < 5; i++) array->items[i] = i;  // the whole capacity is usable
  DestroyIntArray(array);
}

// The first match wins, so 9 is found at 1 and not at 3. A missing value also returns 0, the same
// as a hit on the first entry, so callers cannot tell the two apart.
TEST(IntArray, SearchIndexValue) {
  IntArray* array = MakeIntArray({4, 9, 7, 9});
  EXPECT_EQ(SearchIndexValue(array, 7), 2);
  EXPECT_EQ(SearchIndexValue(array, 9), 1);
  EXPECT_EQ(SearchIndexValue(array, 4), 0);
  EXPECT_EQ(SearchIndexValue(array, 5), 0);
  array->count = 2;  // entries past count are not searched
  EXPECT_EQ(SearchIndexValue(array, 7), 0);
  DestroyIntArray(array);
}

// Seeded searches must repeat: each step swaps with an index drawn from the
// whole array (not the Fisher-Yates rest), one draw per entry.
TEST(Shuffle, DrawsFromWholeArrayOncePerEntry) {
  const int n = 9;
  g_random_set_seed(99);
  std::vector<int> want(n);
  for (int i = 0; i < n; i++) want[i] = i + 1;
  // Drawing from 0 to n at every step is what sets the order; drawing only from the entries left
  // would give other swaps for the same seed.
  for (int k = 0; k < n; k++) std::swap(want[k], want[g_random_int_range(0, n)]);
  // The next number drawn is kept to show that the shuffles use exactly n draws. One draw more or
  // less would shift all later random choices.
  gint32 after = g_random_int();

  std::vector<int> init(want.size());
  for (int i = 0; i < n; i++) init[i] = i + 1;
  IntArray* ints = MakeIntArray(init);
  g_random_set_seed(99);
  ShuffleIntArray(ints);
  EXPECT_EQ(std::vector<int>(ints->items, ints->items + n), want);
  EXPECT_EQ(g_random_int(), static_cast<guint32>(after));
  DestroyIntArray(ints);

  GPtrArray* ptrs = MakePtrArray(n);
  g_random_set_seed(99);
  ShufflePtrArray(ptrs);
  EXPECT_EQ(Values(ptrs), want);
  EXPECT_EQ(g_random_int(), static_cast<guint32>(after));
  g_ptr_array_free(ptrs, TRUE);
}

// An empty array has no index to draw, so the shuffles must return without touching it.
TEST(Shuffle, EmptyArraysAndSingleSwap) {
  IntArray* ints = CreateIntArray(0);
  ShuffleIntArray(ints);
  DestroyIntArray(ints);
  GPtrArray* empty = g_ptr_array_new();
  ShufflePtrArray(empty);
  ShuffleSinglePtrArray(empty, 0);
  g_ptr_array_free(empty, TRUE);

  GPtrArray* ptrs = MakePtrArray(5);
  g_random_set_seed(3);
  // The same seed is set twice: once to learn which index will be drawn, once for the real call.
  int j = g_random_int_range(0, 5);
  g_random_set_seed(3);
  ShuffleSinglePtrArray(ptrs, 1);
  std::vector<int> want = {1, 2, 3, 4, 5};
  std::swap(want[1], want[j]);
  EXPECT_EQ(Values(ptrs), want);
  ShuffleSinglePtrArray(ptrs, 5);  // out of range: nothing moves
  EXPECT_EQ(Values(ptrs), want);
  g_ptr_array_free(ptrs, TRUE);
}

// The range includes from but not to, and stops at the end of the source: 1 to 10 over four
// entries copies 2, 3 and 4. An empty range or a start past the end copies nothing.
TEST(PtrArray, CopyAppends) {
  GPtrArray* src = MakePtrArray(4);
  struct {
    int from, to;
    std::vector<int> want;
  } cases[] = {
      {0, 2, {9, 1, 2}}, {1, 10, {9, 2, 3, 4}}, {3, 3, {9}}, {5, 8, {9}}, {0, 4, {9, 1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    GPtrArray* dst = g_ptr_array_new();
    // The 9 already in the target shows that entries are added behind it and do not replace it.
    g_ptr_array_add(dst, GINT_TO_POINTER(9));
    CopyPtrArrayPart(dst, src, c.from, c.to);
    EXPECT_EQ(Values(dst), c.want) << c.from << ".." << c.to;
    g_ptr_array_free(dst, TRUE);
  }
  GPtrArray* dst = MakePtrArray(1);
  CopyPtrArray(dst, src);
  EXPECT_EQ(Values(dst), (std::vector<int>{1, 1, 2, 3, 4}));
  g_ptr_array_free(dst, TRUE);
  g_ptr_array_free(src, TRUE);
}

}  // namespace
