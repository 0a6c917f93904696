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
void DestroyIntArray(IntArray* array);
void ShuffleIntArray(IntArray* array);
// Index of the first entry equal to value; 0 when none.
int SearchIndexValue(IntArray* array, int value);
void CopyPtrArray(GPtrArray* dst, GPtrArray* src);
void CopyPtrArrayPart(GPtrArray* dst, GPtrArray* src, int from, int to);
void ShufflePtrArray(GPtrArray* array);
void ShuffleSinglePtrArray(GPtrArray* array, int index);
