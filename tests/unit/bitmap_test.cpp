// Bitmaps, colour tables and memory device contexts of the platform layer.
#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/internal.h"
#include "platform/pixels.h"
#include "platform/platform.h"

namespace {

// Exercises bitmap creation, 8-bit colour tables, DC selection and attributes, and the search for
// the nearest table entry. Table-driven tests feed rows of inputs and expected results to one
// body, while single tests walk through a sequence of calls. A colour table is reached through a
// DC, so a bitmap has to be selected before its table can be read or set. Selecting hands back
// what was there before, and the tests put that back before deleting their bitmaps. The
// nearest-entry tests need no DC: they take the plain linear answer as the reference for the
// cached one.
struct SizeCase {
  int width, height, bits;
  bool ok;
  int stride;
};

class BitmapSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSizes, CreatesOrRefusesCleanly) {
  const SizeCase& c = GetParam();
  // Starts as a non-null value that is never dereferenced, so a refusal that forgot to clear the
  // out pointer would fail the null check below.
  void* pixels = reinterpret_cast<void*>(1);
  ZpBitmap b = ZP_CreateDIBSection(c.width, c.height, c.bits, nullptr, &pixels);
  if (!c.ok) {
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(pixels, nullptr);
    return;
  }
  // Asserts rather than expects, because the lines below read through the bitmap.
  ASSERT_NE(b, nullptr);
  ZpBitmapInfo info;
  ASSERT_TRUE(ZP_GetBitmapInfo(b, &info));
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.bits, c.bits);
  // Rows are padded to a multiple of four bytes: 5 pixels of 8 bits take 8 bytes, 3 pixels of 32
  // bits take 12.
  EXPECT_EQ(info.stride, c.stride);
  EXPECT_EQ(info.pixels, pixels);
  const uint8_t* p = static_cast<const uint8_t*>(pixels);
  // Walks stride times height, so the padding at the end of each row must be zero too.
  for (size_t i = 0; i < (size_t)info.stride * info.height; i++) ASSERT_EQ(p[i], 0) << i;
  ZP_DeleteBitmap(b);
}

// The refusals cover zero and negative sizes, unsupported depths and sizes too large for an int.
// 46341 * 46341 is 2147488281, just over 2147483647. INT_MAX x 1 at 8 bits fits before padding,
// but rounding its stride up to a multiple of four gives 2147483648, which does not.
INSTANTIATE_TEST_SUITE_P(
    Table, BitmapSizes,
    ::testing::Values(SizeCase{3, 2, 32, true, 12}, SizeCase{5, 2, 8, true, 8},
                      SizeCase{4, 1, 8, true, 4}, SizeCase{1, 1, 8, true, 4},
                      SizeCase{1, 1, 32, true, 4}, SizeCase{0, 5, 32, false, 0},
                      SizeCase{5, 0, 8, false, 0}, SizeCase{-1, 5, 32, false, 0},
                      SizeCase{5, -7, 32, false, 0}, SizeCase{4, 4, 24, false, 0},
                      SizeCase{4, 4, 0, false, 0},
                      // 40 GB, more than the int offsets of pixel code can address
                      SizeCase{100000, 100000, 32, false, 0},
                      // stride * height just above INT_MAX
                      SizeCase{46341, 46341, 8, false, 0},
                      SizeCase{INT_MAX, 1, 32, false, 0}, SizeCase{INT_MAX, INT_MAX, 8, false, 0},
                      SizeCase{INT_MAX, 1, 8, false, 0}));

TEST(Bitmap, EightBitTableDefaultsToGreyRampAndKeepsGivenColours) {
  ZpDC dc = ZP_CreateCompatibleDC(nullptr);
  ZpBitmap grey = ZP_CreateDIBSection(2, 2, 8, nullptr, nullptr);
  ZpColor given[256];
  // The top byte is set on purpose, so that the read-back below can show it was dropped.
  for (int i = 0; i < 256; i++) given[i] = 0xAB000000u | (ZpColor)(i * 0x010203);
  ZpBitmap own = ZP_CreateDIBSection(2, 2, 8, given, nullptr);
  ASSERT_TRUE(grey && own);

  ZpColor t[256];
  ZpBitmap old = ZP_SelectBitmap(dc, grey);
  ASSERT_EQ(ZP_GetColorTable(dc, 0, 256, t), 256);
  for (int i = 0; i < 256; i++) ASSERT_EQ(t[i], (ZpColor)(i << 16 | i << 8 | i)) << i;
  ZP_SelectBitmap(dc, own);
  ASSERT_EQ(ZP_GetColorTable(dc, 0, 256, t), 256);
  for (int i = 0; i < 256; i++) ASSERT_EQ(t[i], (given[i] & 0xFFFFFFu)) << i;  // no top byte

  // Puts the DC's first bitmap back, so neither test bitmap is deleted while still selected.
  ZP_SelectBitmap(dc, old);
  ZP_DeleteDC(dc);
  ZP_DeleteBitmap(grey);
  ZP_DeleteBitmap(own);
}

struct TableCase {
  int first, count, bits;
  int expect;  // entries set
};

class ColorTableRange : public ::testing::TestWithParam<TableCase> {};

// Sets a range to one colour, then reads the whole table back: entries inside the range must have
// changed and those outside must still hold the default grey ramp.
TEST_P(ColorTableRange, ClampsToTheTable) {
  const TableCase& c = GetParam();
  ZpDC dc = ZP_CreateCompatibleDC(nullptr);
  ZpBitmap b = ZP_CreateDIBSection(3, 3, c.bits, nullptr, nullptr);
  ZpBitmap old = ZP_SelectBitmap(dc, b);
  ZpColor in[256];
  for (int i = 0; i < 256; i++) in[i] = 0x123456;
  // The buffer has 256 entries, so in the case that asks for 300 the clamp also bounds what is
  // read from it.
  EXPECT_EQ(ZP_SetColorTable(dc, c.first, c.count, in), c.expect);
  if (c.bits == 8) {
    ZpColor t[256];
    ASSERT_EQ(ZP_GetColorTable(dc, 0, 256, t), 256);
    for (int i = 0; i < 256; i++) {
      bool set = c.expect > 0 && i >= c.first && i < c.first + c.expect;
      ASSERT_EQ(t[i], set ? 0x123456u : (ZpColor)(i << 16 | i << 8 | i)) << i;
    }
  }
  ZP_SelectBitmap(dc, old);
  ZP_DeleteDC(dc);
  ZP_DeleteBitmap(b);
}

// A range that runs past the end is cut, so 250 with 10 sets the 6 entries 250 to 255. A negative
// start is refused whole instead of being trimmed: -1 with 5 sets nothing. A 32-bit bitmap has no
// table to set, hence 0.
INSTANTIATE_TEST_SUITE_P(Table, ColorTableRange,
                         ::testing::Values(TableCase{0, 16, 8, 16}, TableCase{250, 10, 8, 6},
                                           TableCase{255, 1, 8, 1}, TableCase{256, 1, 8, 0},
                                           TableCase{-1, 5, 8, 0}, TableCase{0, 0, 8, 0},
                                           TableCase{0, -3, 8, 0}, TableCase{0, 300, 8, 256},
                                           TableCase{0, 16, 32, 0}));

TEST(MemoryDC, StartsWithOneByOneBitmapAndHandsBackThePreviousOne) {
  ZpDC dc = ZP_CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  ZpBitmap def = ZP_GetCurrentBitmap(dc);
  ZpBitmapInfo info;
  ASSERT_TRUE(ZP_GetBitmapInfo(def, &info));
  EXPECT_EQ(info.width, 1);
  EXPECT_EQ(info.height, 1);
  EXPECT_EQ(info.bits, 32);

  ZpBitmap a = ZP_CreateDIBSection(4, 4, 32, nullptr, nullptr);
  ZpBitmap b = ZP_CreateDIBSection(2, 2, 8, nullptr, nullptr);
  EXPECT_EQ(ZP_SelectBitmap(dc, a), def);
  EXPECT_EQ(ZP_SelectBitmap(dc, b), a);
  EXPECT_EQ(ZP_SelectBitmap(dc, nullptr), nullptr);  // refused, b stays
  EXPECT_EQ(ZP_GetCurrentBitmap(dc), b);
  // Being handed b here also confirms that the refused null left the selection alone.
  EXPECT_EQ(ZP_SelectBitmap(dc, def), b);

  // Deleting a DC that still holds a user bitmap must not free it.
  ZP_SelectBitmap(dc, a);
  ZP_DeleteDC(dc);
  ASSERT_TRUE(ZP_GetBitmapInfo(a, &info));
  // Index 15 is the last pixel of the 4 x 4 bitmap, so the write reaches the far end of its
  // memory.
  static_cast<uint32_t*>(info.pixels)[15] = 0x00FF00;  // still ours to write
  ZP_DeleteBitmap(a);
  ZP_DeleteBitmap(b);
}

TEST(MemoryDC, CompatibleBitmapFollowsAnEightBitDC) {
  ZpBitmap plain = ZP_CreateCompatibleBitmap(nullptr, 5, 3);
  ZpBitmapInfo info;
  ASSERT_TRUE(ZP_GetBitmapInfo(plain, &info));
  EXPECT_EQ(info.bits, 32);
  EXPECT_EQ(info.stride, 20);

  ZpColor table[256];
  // A falling green ramp, 0x00FF00 at entry 0 down to black at 255, cannot be mistaken for the
  // default grey ramp if the copy of the table were missing.
  for (int i = 0; i < 256; i++) table[i] = (ZpColor)(255 - i) << 8;
  ZpBitmap eight = ZP_CreateDIBSection(5, 3, 8, table, nullptr);
  ZpDC dc = ZP_CreateCompatibleDC(nullptr);
  ZpBitmap old = ZP_SelectBitmap(dc, eight);
  ZpBitmap twin = ZP_CreateCompatibleBitmap(dc, 7, 2);
  ASSERT_TRUE(ZP_GetBitmapInfo(twin, &info));
  EXPECT_EQ(info.bits, 8);
  EXPECT_EQ(info.stride, 8);
  // The twin has to be selected first, since the table is read through the DC.
  ZP_SelectBitmap(dc, twin);
  ZpColor t[256];
  ASSERT_EQ(ZP_GetColorTable(dc, 0, 256, t), 256);
  EXPECT_EQ(std::memcmp(t, table, sizeof t), 0);

  ZP_SelectBitmap(dc, old);
  ZP_DeleteDC(dc);
  for (ZpBitmap b : {plain, eight, twin}) ZP_DeleteBitmap(b);
  EXPECT_EQ(ZP_CreateCompatibleBitmap(nullptr, 0, 3), nullptr);
}

TEST(MemoryDC, AttributesReturnOldValuesAndIgnoreUnknownModes) {
  ZpDC dc = ZP_CreateCompatibleDC(nullptr);
  EXPECT_EQ(ZP_GetStretchMode(dc), ZP_STRETCH_NEAREST);
  EXPECT_EQ(ZP_SetStretchMode(dc, ZP_STRETCH_HALFTONE), ZP_STRETCH_NEAREST);
  // An unknown stretch mode returns the current one and changes nothing, as the next line
  // confirms.
  EXPECT_EQ(ZP_SetStretchMode(dc, 99), ZP_STRETCH_HALFTONE);
  EXPECT_EQ(ZP_GetStretchMode(dc), ZP_STRETCH_HALFTONE);
  EXPECT_EQ(ZP_SetBkMode(dc, ZP_TRANSPARENT), ZP_OPAQUE);
  // An unknown background mode returns 0 instead. The call after it gets ZP_TRANSPARENT back, so
  // the mode survived.
  EXPECT_EQ(ZP_SetBkMode(dc, 7), 0);
  EXPECT_EQ(ZP_SetBkMode(dc, ZP_OPAQUE), ZP_TRANSPARENT);
  EXPECT_EQ(ZP_SetTextColor(dc, 0x123456), 0x000000u);
  EXPECT_EQ(ZP_SetTextColor(dc, 0), 0x123456u);
  EXPECT_EQ(ZP_SetBkColor(dc, 0x00FF00), 0xFFFFFFu);
  // A fresh DC reports the stock black brush; after that a plain colour value serves as the brush
  // and comes back unchanged.
  EXPECT_EQ(ZP_SelectBrush(dc, 0x0000FF), (ZpBrush)ZP_BLACK_BRUSH);
  EXPECT_EQ(ZP_SelectBrush(dc, 0), 0x0000FFu);
  ZP_DeleteDC(dc);
}

// Null stands for the default font in both directions: it is what selecting the first font
// returns, and passing it back brings the default metrics again.
TEST(MemoryDC, SelectingBackANullFontRestoresTheDefaultFont) {
  ZpDC dc = ZP_CreateCompatibleDC(nullptr);
  ZpTextMetrics def, tm;
  ASSERT_TRUE(ZP_GetTextMetrics(dc, &def));  // a fresh DC draws with the console font
  EXPECT_EQ(def.height, 16);
  EXPECT_EQ(def.ave_char_width, 8);

  ZpFontRec big;
  big.tm = {30, 24, 6, 13, 27};
  ZpFont previous = ZP_SelectFont(dc, &big);
  EXPECT_EQ(previous, nullptr);
  ASSERT_TRUE(ZP_GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.height, 30);
  EXPECT_EQ(tm.max_char_width, 27);

  EXPECT_EQ(ZP_SelectFont(dc, previous), &big);  // putting the null back is honoured
  ASSERT_TRUE(ZP_GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.height, def.height);
  EXPECT_EQ(tm.ave_char_width, def.ave_char_width);
  EXPECT_EQ(ZP_SelectFont(dc, &big), nullptr);
  EXPECT_EQ(ZP_SelectFont(nullptr, &big), nullptr);
  // The font record lives on this test's stack, so it is taken out of the DC before the DC goes.
  ZP_SelectFont(dc, nullptr);
  ZP_DeleteDC(dc);
}

struct NearestCase {
  ZpColor colour;
  int expect;
};

class NearestIndex : public ::testing::TestWithParam<NearestCase> {};

// Filler at entry 0 and a second red at entry 9 create ties. Pure red must give 3, not 9, and
// 0x808080 must give 0, the lowest of the many filler entries.
TEST_P(NearestIndex, PicksTheClosestEntryLowestOnTies) {
  ZpColor table[256];
  for (int i = 0; i < 256; i++) table[i] = 0x808080;  // a dull filler everywhere
  table[3] = 0xFF0000;
  table[4] = 0x00FF00;
  table[5] = 0x0000FF;
  table[6] = 0x000000;
  table[7] = 0xFFFFFF;
  table[9] = 0xFF0000;  // duplicate of 3
  EXPECT_EQ(zp_nearest_index(table, GetParam().colour), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(Table, NearestIndex,
                         ::testing::Values(NearestCase{0xFF0000, 3}, NearestCase{0xF01010, 3},
                                           NearestCase{0x10F010, 4}, NearestCase{0x0000C0, 5},
                                           NearestCase{0x101010, 6}, NearestCase{0xF0F0F0, 7},
                                           NearestCase{0x808080, 0}, NearestCase{0x7A8088, 0}));

// The cached, cell-pruned search of the 8-bit conversions must answer exactly
// what the plain search answers, ties included, for tables of every shape.
class NearestCacheTable : public ::testing::TestWithParam<int> {};

TEST_P(NearestCacheTable, AgreesWithThePlainSearch) {
  ZpColor table[256];
  uint32_t seed = 99;
  // The seed is fixed, so the scattered table is the same on each run and a failure can be
  // repeated.
  auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 256; i++) {
    switch (GetParam()) {
      case 0: table[i] = (ZpColor)(i << 16 | i << 8 | i); break;               // grey ramp
      case 1: table[i] = rnd() >> 8; break;                                   // scattered
      // Entry 43 is red 1, green 1, blue 1, so 0x333333; entry 215 is white. Entries 216 to 255
      // repeat the black of entry 0, which must win the tie.
      case 2: table[i] = i < 216 ? (ZpColor)((i / 36) * 51 << 16 | (i / 6 % 6) * 51 << 8 | (i % 6) * 51)
                                 : 0x000000; break;                           // colour cube, black repeated
      case 3: table[i] = (i & 1) ? 0x202020 : 0x404040; break;                // two colours, ties between copies
      case 4: table[i] = i == 200 ? 0xFF00FF : 0x00FF00; break;               // one odd entry late
      default: table[i] = i == 128 ? 0xFF0000 : (ZpColor)(i << 16 | i << 8 | i); break;  // ramp with a hole
    }
  }
  // The cache is held by reference, so the second pass below meets whatever the first one stored.
  ZpNearestCache& cache = zp_nearest_cache(table);
  std::vector<ZpColor> colours;
  for (int r = 0; r < 256; r += 7)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 7) colours.push_back((ZpColor)(r << 16 | g << 8 | b));
  // Pairs such as 15 and 16 or 127 and 128 sit on either side of multiples of 16, which the step
  // of 7 above would partly miss.
  const int edges[] = {0, 15, 16, 31, 32, 127, 128, 239, 240, 255};
  for (int r : edges)
    for (int g : edges)
      for (int b : edges) colours.push_back((ZpColor)(r << 16 | g << 8 | b));
  for (ZpColor c : colours) ASSERT_EQ(cache.lookup(c), zp_nearest_index(table, c)) << std::hex << c;
  // Repeats every lookup, now that each colour has been asked for once, so stored answers are
  // checked as well as computed ones.
  for (ZpColor c : colours) ASSERT_EQ(cache.lookup(c), zp_nearest_index(table, c)) << "cached " << std::hex << c;
}

INSTANTIATE_TEST_SUITE_P(Tables, NearestCacheTable, ::testing::Values(0, 1, 2, 3, 4, 5));

// The two tables differ only in where red sits, so an answer kept from the other table shows as 5
// instead of 9 or the reverse. The third call checks the way back to the first table.
TEST(NearestCache, ForgetsItsAnswersWhenTheTableChanges) {
  ZpColor a[256], b[256];
  for (int i = 0; i < 256; i++) a[i] = b[i] = 0x000000;
  a[5] = 0xFF0000;
  b[9] = 0xFF0000;
  EXPECT_EQ(zp_nearest_cache(a).lookup(0xF00000), 5);
  EXPECT_EQ(zp_nearest_cache(b).lookup(0xF00000), 9);
  EXPECT_EQ(zp_nearest_cache(a).lookup(0xF00000), 5);
}

}  // namespace
