// Bit fields: sizing, the count table and every set operation against a
// plain reference, at sizes that cover whole 64-bit blocks and loose words.
#include <gtest/gtest.h>

#include <bitset>
#include <vector>

#include "core/bitfield.h"

namespace {

class BitFieldTest : public ::testing::Test {
 protected:
  void TearDown() override { EndBitFields(); }
};

TEST_F(BitFieldTest, SizeIsCellsOver16PlusOne) {
  struct {
    int cells, words;
  } cases[] = {{1, 1}, {15, 1}, {16, 2}, {17, 2}, {63, 4}, {64, 5}, {100, 7}};
  for (auto c : cases) {
    StartBitFields(c.cells);
    EXPECT_EQ(maxNumFields, c.words) << c.cells;
    EXPECT_EQ(maxFieldSize, 2 * c.words) << c.cells;
  }
  StartBitFields(0);
  EXPECT_EQ(maxNumFields, 0);
  EXPECT_EQ(maxFieldSize, 0);
}

TEST_F(BitFieldTest, CountTableIsPopulationCount) {
  StartBitFields(1);
  ASSERT_TRUE(bitCountReady);
  EXPECT_EQ(numBits[0], 0);
  EXPECT_EQ(numBits[0xFFFF], 16);
  for (int v = 1; v < 65536; v++) ASSERT_EQ(numBits[v], numBits[v >> 1] + (v & 1)) << v;
}

TEST_F(BitFieldTest, SingleCellAcrossWordBoundary) {
  StartBitFields(40);
  BitField* set = CreateBitField();
  EXPECT_EQ(CountBits(set), 0);
  PutBitOn(set, 17);
  EXPECT_EQ(CountBits(set), 1);
  EXPECT_TRUE(IsBitOn(set, 17));
  EXPECT_FALSE(IsBitOn(set, 16));
  EXPECT_FALSE(IsBitOn(set, 1));
  PutBitOn(set, 17);
  EXPECT_EQ(CountBits(set), 1);
  ResetBitField(set);
  EXPECT_EQ(CountBits(set), 0);
  DestroyBitField(set);
}

// Every operation against std::bitset on random sets, for sizes with no full
// block, exactly one block, and blocks plus loose words; the last cell of the
// field is always exercised.
TEST_F(BitFieldTest, OperationsMatchReference) {
  using Ref = std::bitset<320>;
  GRand* rand = g_rand_new_with_seed(7);
  for (int cells : {5, 63, 100, 143, 300}) {
    StartBitFields(cells);
    int top = maxNumFields * 16;  // every bit of the field is a valid cell
    for (int round = 0; round < 30; round++) {
      BitField* a = CreateBitField();
      BitField* b = CreateBitField();
      Ref ra, rb;
      // Sparse sets make disjoint pairs common, so BitFieldAnd sees both answers.
      int density = round % 3 == 0 ? 2 : 40;
      for (int c = 0; c < top; c++) {
        if (g_rand_int_range(rand, 0, 100) < density) PutBitOn(a, c), ra.set(c);
        if (g_rand_int_range(rand, 0, 100) < density) PutBitOn(b, c), rb.set(c);
      }
      if (round == 1) PutBitOn(a, top - 1), ra.set(top - 1), PutBitOn(b, top - 1), rb.set(top - 1);
      SCOPED_TRACE(testing::Message() << "cells " << cells << " round " << round);

      EXPECT_EQ(CountBits(a), static_cast<int>(ra.count()));
      EXPECT_EQ(BitFieldCommon(a, b), static_cast<int>((ra & rb).count()));
      EXPECT_EQ(BitFieldCommon(a, a), CountBits(a));
      EXPECT_EQ(BitFieldAnd(a, b), (ra & rb).any() ? 1 : 0);
      EXPECT_EQ(BitFieldEqual(a, b), ra == rb ? 1 : 0);

      BitField* d = CreateBitField();
      auto check = [&](const Ref& want, const char* op) {
        for (int c = 0; c < top; c++) ASSERT_EQ(static_cast<bool>(IsBitOn(d, c)), want[c]) << op << " cell " << c;
        EXPECT_EQ(CountBits(d), static_cast<int>(want.count())) << op;
      };
      CopyBitField(d, a);
      EXPECT_EQ(BitFieldEqual(d, a), 1);
      check(ra, "copy");
      BitFieldORsum(d, b);
      check(ra | rb, "or");
      CopyBitField(d, a);
      BitFieldANDsum(d, b);
      check(ra & rb, "and");
      CopyBitField(d, a);
      BitFieldRemove(d, b);
      check(ra & ~rb, "remove");
      Ref rd;
      ResetBitField(d);
      PutBitOn(d, 3), rd.set(3);
      BitFieldAddNotRemoved(d, a, b);
      check(rd | (ra & ~rb), "add not removed");

      DestroyBitField(a);
      DestroyBitField(b);
      DestroyBitField(d);
    }
  }
  g_rand_free(rand);
}

}  // namespace
