// A counted integer array and the shuffles used by the searches.
#pragma once

#include <glib.h>

struct IntArray {
  int* items;
  int count;
  int size;
};

// Caller frees with DestroyIntArray.
IntArray* CreateIntArray(int size);
// Frees the block and the record.
void DestroyIntArray(IntArray* array);
// Swaps every entry in turn with one drawn from the whole array.
void ShuffleIntArray(IntArray* array);
// Index of the first entry equal to value; 0 when none.
int SearchIndexValue(IntArray* array, int value);
// Appends every element of src to dst.
void CopyPtrArray(GPtrArray* dst, GPtrArray* src);
// Appends src[from, min(to, len)) to dst.
void CopyPtrArrayPart(GPtrArray* dst, GPtrArray* src, int from, int to);
// As ShuffleIntArray, over pointers.
void ShufflePtrArray(GPtrArray* array);
// The same draws and swaps, made on parallel (array->len items; NULL for
// none) as well.
void ShufflePtrArrayWith(GPtrArray* array, int* parallel);
// Swaps element index with one drawn from the whole array.
void ShuffleSinglePtrArray(GPtrArray* array, int index);
