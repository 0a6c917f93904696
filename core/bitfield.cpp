// Bit fields: sets of grid cells as flat arrays of 16-bit words. The word loops
// are the hot path of every search, so they allocate nothing; whole 64-bit
// blocks are handled at once and the remaining words one by one.
#include "core/bitfield.h"

#include <cstring>

int maxNumFields;
int maxFieldSize;
int numBits[65536];
gboolean bitCountReady;

namespace {

// Words handled as one 64-bit block.
constexpr int kWordsPerBlock = 4;

inline guint64 LoadBlock(const BitField* p) {
  guint64 v;
  memcpy(&v, p, sizeof v);
  return v;
}

void BuildBitCounts() {
  for (int v = 0; v < 65536; v++) numBits[v] = __builtin_popcount(static_cast<unsigned>(v));
  bitCountReady = TRUE;
}

}  // namespace

void StartBitFields(int numCells) {
  if (numCells == 0) {
    EndBitFields();
    return;
  }
  g_return_if_fail(numCells > 0);
  maxNumFields = numCells / 16 + 1;
  maxFieldSize = 2 * maxNumFields;
  if (!bitCountReady) BuildBitCounts();
}

void EndBitFields() {
  maxNumFields = 0;
  maxFieldSize = 0;
}

BitField* CreateBitField() {
  g_return_val_if_fail(maxFieldSize > 0, nullptr);
  return static_cast<BitField*>(g_slice_alloc0(maxFieldSize));
}

void DestroyBitField(BitField* set) {
  if (set) g_slice_free1(maxFieldSize, set);
}

void ResetBitField(BitField* set) { memset(set, 0, maxFieldSize); }

void PutBitOn(BitField* set, int cell) {
  g_return_if_fail(cell >= 0 && cell / 16 < maxNumFields);
  set[cell / 16] |= static_cast<BitField>(1u << (cell % 16));
}

gboolean IsBitOn(const BitField* set, int cell) {
  g_return_val_if_fail(cell >= 0 && cell / 16 < maxNumFields, FALSE);
  return (set[cell / 16] >> (cell % 16)) & 1u;
}

void CopyBitField(BitField* dst, const BitField* src) { memcpy(dst, src, maxFieldSize); }

int BitFieldAnd(const BitField* setA, const BitField* setB) {
  int i = 0;
  for (; i + kWordsPerBlock <= maxNumFields; i += kWordsPerBlock)
    if (LoadBlock(setA + i) & LoadBlock(setB + i)) return 1;
  for (; i < maxNumFields; i++)
    if (setA[i] & setB[i]) return 1;
  return 0;
}

int BitFieldEqual(const BitField* setA, const BitField* setB) {
  return memcmp(setA, setB, maxFieldSize) == 0 ? 1 : 0;
}

void BitFieldORsum(BitField* dst, const BitField* src) {
  for (int i = 0; i < maxNumFields; i++) dst[i] |= src[i];
}

void BitFieldANDsum(BitField* dst, const BitField* src) {
  for (int i = 0; i < maxNumFields; i++) dst[i] &= src[i];
}

void BitFieldRemove(BitField* dst, const BitField* src) {
  for (int i = 0; i < maxNumFields; i++) dst[i] &= static_cast<BitField>(~src[i]);
}

void BitFieldAddNotRemoved(BitField* dst, const BitField* setA, const BitField* setB) {
  for (int i = 0; i < maxNumFields; i++) dst[i] |= static_cast<BitField>(setA[i] & ~setB[i]);
}

int CountBits(const BitField* set) {
  int n = 0;
  int i = 0;
  for (; i + kWordsPerBlock <= maxNumFields; i += kWordsPerBlock)
    n += __builtin_popcountll(LoadBlock(set + i));
  for (; i < maxNumFields; i++) n += numBits[set[i]];
  return n;
}

int BitFieldCommon(const BitField* setA, const BitField* setB) {
  int n = 0;
  int i = 0;
  for (; i + kWordsPerBlock <= maxNumFields; i += kWordsPerBlock)
    n += __builtin_popcountll(LoadBlock(setA + i) & LoadBlock(setB + i));
  for (; i < maxNumFields; i++) n += numBits[setA[i] & setB[i]];
  return n;
}
