// Sets of grid cells: flat arrays of 16-bit words, one size for all of a grid.
// These loops are the hot path of every search: no allocation, no branches per bit.
#pragma once

#include <glib.h>

typedef guint16 BitField;

extern int maxNumFields;  // 16-bit words in one bit field; 0 without a grid
extern int maxFieldSize;  // bytes in one bit field (2 * maxNumFields)
extern int numBits[65536];  // population count of every 16-bit value
extern gboolean bitCountReady;

// Sizes bit fields for numCells cells (0 = EndBitFields); builds numBits once.
void StartBitFields(int numCells);
// No grid: sizes back to 0.
void EndBitFields();
// New all-zero bit field; free with DestroyBitField (same size in force).
BitField* CreateBitField();
// New bit field equal to src.
BitField* DuplicateBitField(const BitField* src);
void DestroyBitField(BitField* set);
// Set operations over maxNumFields words; dst may be either source.
void ResetBitField(BitField* set);
void PutBitOn(BitField* set, int cell);
gboolean IsBitOn(const BitField* set, int cell);
void CopyBitField(BitField* dst, const BitField* src);
// 1 when the sets share a cell.
int BitFieldAnd(const BitField* setA, const BitField* setB);
int BitFieldEqual(const BitField* setA, const BitField* setB);
void BitFieldORsum(BitField* dst, const BitField* src);
void BitFieldANDsum(BitField* dst, const BitField* src);
void BitFieldRemove(BitField* dst, const BitField* src);
void BitFieldAddNotRemoved(BitField* dst, const BitField* setA, const BitField* setB);
int CountBits(const BitField* set);
int BitFieldCommon(const BitField* setA, const BitField* setB);
