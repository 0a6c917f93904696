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

inline void StoreBlock(BitField* p, guint64 v) { memcpy(p, &v, sizeof v); }

// dst = op(dst, src) over whole blocks, then over the loose words.
template <typename Op>
inline void Combine(BitField* dst, const BitField* src, Op op) {
  int i = 0;
  for (; i + kWordsPerBlock <= maxNumFields; i += kWordsPerBlock)
    StoreBlock(dst + i, op(LoadBlock(dst + i), LoadBlock(src + i)));
  for (; i < maxNumFields; i++) dst[i] = static_cast<BitField>(op(dst[i], src[i]));
}

// Cells of setA, or of setA & setB when setB is given.
__attribute__((always_inline)) inline int CountCells(const BitField* setA, const BitField* setB) {
  int n = 0;
  int i = 0;
  if (setB) {
    for (; i + kWordsPerBlock <= maxNumFields; i += kWordsPerBlock)
      n += __builtin_popcountll(LoadBlock(setA + i) & LoadBlock(setB + i));
    for (; i < maxNumFields; i++) n += numBits[setA[i] & setB[i]];
  } else {
    for (; i + kWordsPerBlock <= maxNumFields; i += kWordsPerBlock)
      n += __builtin_popcountll(LoadBlock(setA + i));
    for (; i < maxNumFields; i++) n += numBits[setA[i]];
  }
  return n;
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
  return static_cast<BitField*>(g_malloc0(maxFieldSize));
}

BitField* DuplicateBitField(const BitField* src) {
  g_return_val_if_fail(maxFieldSize > 0 && src, nullptr);
  return static_cast<BitField*>(g_memdup2(src, maxFieldSize));
}

void DestroyBitField(BitField* set) { g_free(set); }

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
  Combine(dst, src, [](guint64 d, guint64 s) { return d | s; });
}

void BitFieldANDsum(BitField* dst, const BitField* src) {
  Combine(dst, src, [](guint64 d, guint64 s) { return d & s; });
}

void BitFieldRemove(BitField* dst, const BitField* src) {
  Combine(dst, src, [](guint64 d, guint64 s) { return d & ~s; });
}

void BitFieldAddNotRemoved(BitField* dst, const BitField* setA, const BitField* setB) {
  int i = 0;
  for (; i + kWordsPerBlock <= maxNumFields; i += kWordsPerBlock)
    StoreBlock(dst + i, LoadBlock(dst + i) | (LoadBlock(setA + i) & ~LoadBlock(setB + i)));
  for (; i < maxNumFields; i++) dst[i] |= static_cast<BitField>(setA[i] & ~setB[i]);
}

// Counting is most of a search's time: with GCC on x86 the symbol resolves at
// load time to a build using the processor's population-count instruction
// where there is one. Clang 14 cannot link such clones, so it gets one build;
// so does ThreadSanitizer, whose hooks in the resolver run before it starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define NEF_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define NEF_POPCOUNT_CLONES
#endif

NEF_POPCOUNT_CLONES int CountBits(const BitField* set) { return CountCells(set, nullptr); }

NEF_POPCOUNT_CLONES int BitFieldCommon(const BitField* setA, const BitField* setB) {
  return CountCells(setA, setB);
}
