// Block copies, stretched copies, fills, inversion, pixel reads and picture
// drawing of the platform layer, on real bitmaps in memory DCs.
#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/internal.h"
#include "platform/pixels.h"
#include "platform/platform.h"

namespace {

// A bitmap selected into its own DC.  screen: a window screen surface (top
// byte 0xFF), drawn through a DC record that belongs to no window.
struct Surface {
  // The DC is a platform handle for an ordinary surface and a bare record for a screen surface,
  // which decides how the destructor releases it.
  ZpDC dc = nullptr;
  // Old is the bitmap the DC held at first; it stays null for a screen surface, where nothing is
  // selected.
  ZpBitmap bmp = nullptr, old = nullptr;
  bool screen = false;
  // A screen surface is made with 32 bits whatever depth is passed, and ignores the table. With no
  // table given, an 8-bit surface gets the default grey ramp, which several tests rely on.
  Surface(int w, int h, int bits, const ZpColor* table = nullptr, bool scr = false) : screen(scr) {
    if (screen) {
      bmp = zp_bitmap_new(w, h, 32, true);
      dc = new ZpDCRec;
      dc->bitmap = bmp;
    } else {
      bmp = ZP_CreateDIBSection(w, h, bits, table, nullptr);
      dc = ZP_CreateCompatibleDC(nullptr);
      old = ZP_SelectBitmap(dc, bmp);
    }
  }
  ~Surface() {
    if (screen) {
      // A screen surface needs the internal free, because ZP_DeleteBitmap refuses it.
      zp_bitmap_free(bmp);
      delete dc;
    } else {
      // The order matters: the first bitmap goes back into the DC before the DC and then the test
      // bitmap are deleted.
      ZP_SelectBitmap(dc, old);
      ZP_DeleteDC(dc);
      ZP_DeleteBitmap(bmp);
    }
  }
  int w() const { return bmp->width; }
  int h() const { return bmp->height; }
  // Gives a reference straight into the bitmap's memory, so tests can set and read pixels without
  // the drawing calls. It suits 32-bit surfaces, ix suits 8-bit ones, and the coordinates must lie
  // inside the bitmap.
  uint32_t& px(int x, int y) { return zp_row32(bmp, y)[x]; }
  uint8_t& ix(int x, int y) { return zp_row8(bmp, y)[x]; }
  // Distinct words per pixel, with a non-zero top byte as user code may leave.
  void pattern32(uint32_t seed = 0) {
    // The multiplier is odd, so different pixel numbers give different low 24 bits as long as a
    // row has at most 64 pixels. Pixel (0,0) with seed 0 becomes 0xAB010305.
    for (int y = 0; y < h(); y++)
      for (int x = 0; x < w(); x++) px(x, y) = 0xAB000000u | ((seed + (uint32_t)(y * 64 + x + 1)) * 0x010305u & 0xFFFFFFu);
  }
  void pattern8(int seed = 0) {
    // Values stay distinct for up to 16 columns and while they fit a byte: on a 12 x 10 surface
    // the last pixel is 9 * 16 + 11 + 1 = 156.
    for (int y = 0; y < h(); y++)
      for (int x = 0; x < w(); x++) ix(x, y) = (uint8_t)(seed + y * 16 + x + 1);
  }
  // Returns a row by row copy without padding, so pixel (x,y) is at y * w + x. 8-bit indexes are
  // widened, which lets both depths share the same comparisons.
  std::vector<uint32_t> words() {
    std::vector<uint32_t> v;
    for (int y = 0; y < h(); y++)
      for (int x = 0; x < w(); x++) v.push_back(bmp->bits == 32 ? px(x, y) : ix(x, y));
    return v;
  }
};

// Equals entry i of the default 8-bit table for i from 0 to 255; 200 gives 0xC8C8C8.
ZpColor grey(int i) { return (ZpColor)(i << 16 | i << 8 | i); }

// ---------------------------------------------------------------- conversions

TEST(BitBlt, ThirtyTwoToThirtyTwoDropsTheTopByte) {
  Surface src(3, 2, 32), dst(3, 2, 32);
  src.px(0, 0) = 0xFF123456;
  src.px(2, 1) = 0x01ABCDEF;
  ASSERT_TRUE(ZP_BitBlt(dst.dc, 0, 0, 3, 2, src.dc, 0, 0));
  EXPECT_EQ(dst.px(0, 0), 0x123456u);
  EXPECT_EQ(dst.px(2, 1), 0xABCDEFu);
  EXPECT_EQ(dst.px(1, 0), 0u);
}

TEST(BitBlt, EightToThirtyTwoGoesThroughTheSourceTable) {
  ZpColor table[256];
  // The entries carry a top byte of 0xFF that must not reach the destination: index 200 has to
  // arrive as 0x00C8C8.
  for (int i = 0; i < 256; i++) table[i] = 0xFF000000u | (ZpColor)(i * 0x000101);
  table[7] = 0xFF0000;
  Surface src(2, 1, 8, table), dst(2, 1, 32);
  src.ix(0, 0) = 7;
  src.ix(1, 0) = 200;
  ZP_BitBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0);
  EXPECT_EQ(dst.px(0, 0), 0xFF0000u);
  EXPECT_EQ(dst.px(1, 0), (ZpColor)(200 * 0x000101));
}

TEST(BitBlt, ThirtyTwoToEightPicksTheNearestEntry) {
  ZpColor table[256];
  // Grey fills the rest of the table, so a near-grey pixel ties between many entries and must take
  // index 0.
  for (int i = 0; i < 256; i++) table[i] = 0x808080;
  table[10] = 0xFF0000;
  table[20] = 0x00FF00;
  table[30] = 0x000000;
  Surface src(4, 1, 32), dst(4, 1, 8, table);
  src.px(0, 0) = 0xEE1100;
  src.px(1, 0) = 0xFF00EE00;  // top byte ignored
  src.px(2, 0) = 0x050505;
  src.px(3, 0) = 0x7F7F81;
  ZP_BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0);
  EXPECT_EQ(dst.ix(0, 0), 10);
  EXPECT_EQ(dst.ix(1, 0), 20);
  EXPECT_EQ(dst.ix(2, 0), 30);
  EXPECT_EQ(dst.ix(3, 0), 0);
}

TEST(BitBlt, ThirtyTwoToEightOnALargeImageMatchesThePlainSearch) {
  // Many distinct colours: the cached lookup must give what the plain search gives.
  ZpColor table[256];
  // The factors are odd, so each channel passes through all 256 values once, in three different
  // orders, and no two entries are equal.
  for (int i = 0; i < 256; i++) table[i] = (ZpColor)((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256));
  Surface src(256, 64, 32), dst(256, 64, 8, table);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 256; x++) src.px(x, y) = (uint32_t)(x * 0x010000 + y * 0x000400 + ((x ^ y) & 0xFF));
  ZP_BitBlt(dst.dc, 0, 0, 256, 64, src.dc, 0, 0);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 256; x++) ASSERT_EQ(dst.ix(x, y), zp_nearest_index(table, src.px(x, y))) << x << "," << y;
}

TEST(BitBlt, EightToEightCopiesIndexesWhenTablesMatchElseMapsColours) {
  ZpColor table[256];
  for (int i = 0; i < 256; i++) table[i] = grey(i);
  table[9] = grey(3);  // duplicate colour: an index copy keeps 9, a colour mapping would give 3
  // The ramp surface has the default table. It differs from the source's at entry 9, so the copy
  // into it has to go by colour.
  Surface src(2, 1, 8, table), same(2, 1, 8, table), ramp(2, 1, 8);
  src.ix(0, 0) = 9;
  src.ix(1, 0) = 250;
  ZP_BitBlt(same.dc, 0, 0, 2, 1, src.dc, 0, 0);
  EXPECT_EQ(same.ix(0, 0), 9);
  EXPECT_EQ(same.ix(1, 0), 250);
  ZP_BitBlt(ramp.dc, 0, 0, 2, 1, src.dc, 0, 0);
  EXPECT_EQ(ramp.ix(0, 0), 3);
  EXPECT_EQ(ramp.ix(1, 0), 250);
}

// ---------------------------------------------------------------- clipping

struct ClipCase {
  // The destination rectangle, then the source point that lands on its top-left corner.
  int x, y, w, h, sx, sy;
};

class BitBltClip : public ::testing::TestWithParam<ClipCase> {};

// Every destination pixel inside the requested rectangle whose source pixel
// exists takes it; all others keep their values.
TEST_P(BitBltClip, CopiesExactlyThePixelsInsideBothSurfaces) {
  const ClipCase& c = GetParam();
  Surface src(5, 4, 32), dst(8, 6, 32);
  src.pattern32();
  // Marks each destination pixel with one known value, so a write outside the expected area shows
  // up.
  for (int y = 0; y < dst.h(); y++)
    for (int x = 0; x < dst.w(); x++) dst.px(x, y) = 0x00C0FFEE;
  ASSERT_TRUE(ZP_BitBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy));
  for (int y = 0; y < dst.h(); y++)
    for (int x = 0; x < dst.w(); x++) {
      // Worked out in 64 bits, because x - INT_MIN would overflow an int in the extreme cases.
      int64_t i = (int64_t)x - c.x, j = (int64_t)y - c.y;
      int64_t qx = c.sx + i, qy = c.sy + j;
      // Restates the rule pixel by pixel, with no clipping arithmetic that could share a mistake
      // with the code under test. With x = -2 and sx = 0, destination column 0 has i = 2 and
      // expects source column 2.
      bool copied = i >= 0 && j >= 0 && i < c.w && j < c.h && qx >= 0 && qy >= 0 && qx < src.w() && qy < src.h();
      uint32_t expect = copied ? (src.px((int)qx, (int)qy) & 0xFFFFFFu) : 0x00C0FFEEu;
      ASSERT_EQ(dst.px(x, y), expect) << "pixel " << x << "," << y;
    }
}

// When the source starts outside, the copied part shifts: for {1, 1, 5, 4, -2, -1} source pixel
// (0,0) lands on (3,2), not (1,1). In {-3, -3, 20, 20, -1, -1} both sides cut, leaving destination
// columns 0 to 2 and rows 0 to 1. The INT_MIN and INT_MAX cases must clip without overflow and
// still report success.
INSTANTIATE_TEST_SUITE_P(
    Table, BitBltClip,
    ::testing::Values(ClipCase{0, 0, 5, 4, 0, 0},     // whole source
                      ClipCase{-2, 0, 5, 4, 0, 0},    // left edge of the destination
                      ClipCase{0, -3, 5, 4, 0, 0},    // top edge
                      ClipCase{6, 0, 5, 4, 0, 0},     // right edge
                      ClipCase{0, 4, 5, 4, 0, 0},     // bottom edge
                      ClipCase{1, 1, 5, 4, -2, -1},   // source starts outside
                      ClipCase{1, 1, 9, 9, 3, 2},     // source runs out
                      ClipCase{-3, -3, 20, 20, -1, -1},
                      ClipCase{8, 0, 5, 4, 0, 0},     // entirely outside
                      ClipCase{0, 0, 5, 4, 5, 0},     // source entirely outside
                      ClipCase{2, 2, 0, 3, 0, 0},     // empty
                      ClipCase{2, 2, -3, 3, 0, 0},    // negative width copies nothing
                      ClipCase{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
                      ClipCase{INT_MAX, 0, INT_MAX, 4, 0, 0},
                      ClipCase{0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
                      ClipCase{0, 0, INT_MAX, INT_MAX, INT_MAX, INT_MAX}));

// ---------------------------------------------------------------- overlap

struct OverlapCase {
  int x, y, w, h, sx, sy;
};

// Each rectangle pair is combined with both depths, so a case runs once on 32-bit pixels and once
// on 8-bit indexes.
class BitBltOverlap : public ::testing::TestWithParam<std::tuple<OverlapCase, int>> {};

TEST_P(BitBltOverlap, CopiesInsideOneBitmapAsIfThroughACopy) {
  const OverlapCase& c = std::get<0>(GetParam());
  int bits = std::get<1>(GetParam());
  Surface s(12, 10, bits);
  if (bits == 32)
    s.pattern32();
  else
    s.pattern8();
  // The expected result comes from this snapshot, because the call overwrites part of its own
  // source.
  std::vector<uint32_t> before = s.words();
  ASSERT_TRUE(ZP_BitBlt(s.dc, c.x, c.y, c.w, c.h, s.dc, c.sx, c.sy));
  for (int y = 0; y < s.h(); y++)
    for (int x = 0; x < s.w(); x++) {
      int i = x - c.x, j = y - c.y;
      bool copied = i >= 0 && j >= 0 && i < c.w && j < c.h;
      // Pixels outside the destination rectangle keep their old word, including the 0xAB top byte
      // the pattern gave them.
      uint32_t expect = before[(size_t)y * s.w() + x];
      if (copied) {
        // Indexes the snapshot without a bounds check, so a case added to the table must keep its
        // source rectangle inside the 12 x 10 surface.
        expect = before[(size_t)(c.sy + j) * s.w() + (c.sx + i)];
        if (bits == 32) expect &= 0xFFFFFFu;  // written pixels carry no top byte
      }
      ASSERT_EQ(bits == 32 ? s.px(x, y) : s.ix(x, y), expect) << "pixel " << x << "," << y;
    }
}

// The directions matter because each asks for a different safe copying order. Scrolling up by 3
// reads row 3 for row 0, so rows must be taken from the top; moving the band down needs them from
// the bottom. Moving right within the same rows would, if done left to right, overwrite pixels
// that are still to be read.
INSTANTIATE_TEST_SUITE_P(
    Table, BitBltOverlap,
    ::testing::Combine(::testing::Values(OverlapCase{0, 0, 12, 7, 0, 3},   // scroll up by 3 rows
                                         OverlapCase{0, 3, 12, 7, 0, 0},   // band down
                                         OverlapCase{0, 0, 9, 10, 3, 0},   // left
                                         OverlapCase{2, 0, 10, 10, 0, 0},  // right, same rows
                                         OverlapCase{1, 1, 10, 8, 2, 2},   // up and left
                                         OverlapCase{2, 2, 9, 7, 1, 1}),   // down and right
                       ::testing::Values(32, 8)));

// ---------------------------------------------------------------- stretching

// Stretches src into a fresh destination of dw x dh and returns its words.
struct StretchCase {
  const char* name;
  int sw, sh;                          // source bitmap
  int dw, dh;                          // destination bitmap
  // A negative extent mirrors, with the origin naming the first pixel and the extent running left
  // or up from it: x = 2 with w = -3 covers columns 2, 1, 0.
  int x, y, w, h, sx, sy, ssw, ssh;    // call
  std::vector<int> expect;             // source pixel index (y*sw+x) per destination pixel, -1 untouched
};

class NearestStretch : public ::testing::TestWithParam<StretchCase> {};

// Runs each case at both depths. The 8-bit surfaces share the default table, so source indexes
// should arrive unchanged.
TEST_P(NearestStretch, MapsEachDestinationPixelToTheNearestSourcePixel) {
  const StretchCase& c = GetParam();
  for (int bits : {32, 8}) {
    Surface src(c.sw, c.sh, bits), dst(c.dw, c.dh, bits);
    for (int y = 0; y < c.sh; y++)
      for (int x = 0; x < c.sw; x++) {
        // Stores the pixel's index plus one, which keeps 0 free to mean a destination pixel that
        // was never written.
        if (bits == 32)
          src.px(x, y) = (uint32_t)(y * c.sw + x + 1);
        else
          src.ix(x, y) = (uint8_t)(y * c.sw + x + 1);
      }
    ZP_SetStretchMode(dst.dc, ZP_STRETCH_NEAREST);
    ASSERT_TRUE(ZP_StretchBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.ssw, c.ssh));
    std::vector<uint32_t> got = dst.words();
    // Stops on a size mismatch, since the loop below indexes both lists together.
    ASSERT_EQ(got.size(), c.expect.size());
    // An expected -1 becomes 0 here, the value a new bitmap starts with.
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_EQ((int)got[i], c.expect[i] + 1) << c.name << " bits " << bits << " pixel " << i;
  }
}

// The sampled pixel is the one under the centre of the destination pixel. Halving 4 columns puts
// the centres at 1 and 3, and halving 2 rows puts the centre at 1, so the indexes are 4 + 1 = 5
// and 4 + 3 = 7. Seven pixels to one has its centre at 3.5, which gives 3. Clipping must not shift
// the mapping: a 4 x 4 result placed at -2 shows its third column first, which comes from source
// column 1.
INSTANTIATE_TEST_SUITE_P(
    Table, NearestStretch,
    ::testing::Values(
        StretchCase{"double", 3, 2, 6, 4, 0, 0, 6, 4, 0, 0, 3, 2,
                    {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 3, 3, 4, 4, 5, 5}},
        StretchCase{"halve", 4, 2, 2, 1, 0, 0, 2, 1, 0, 0, 4, 2, {5, 7}},
        StretchCase{"mirror x", 3, 2, 3, 2, 2, 0, -3, 2, 0, 0, 3, 2, {2, 1, 0, 5, 4, 3}},
        StretchCase{"mirror y", 3, 2, 3, 2, 0, 1, 3, -2, 0, 0, 3, 2, {3, 4, 5, 0, 1, 2}},
        StretchCase{"mirror both", 3, 2, 3, 2, 2, 1, -3, -2, 0, 0, 3, 2, {5, 4, 3, 2, 1, 0}},
        StretchCase{"mirror source x", 3, 1, 3, 1, 0, 0, 3, 1, 2, 0, -3, 1, {2, 1, 0}},
        StretchCase{"mirror both ends", 3, 1, 3, 1, 2, 0, -3, 1, 2, 0, -3, 1, {0, 1, 2}},
        StretchCase{"mirror and double", 2, 1, 4, 1, 3, 0, -4, 1, 0, 0, 2, 1, {1, 1, 0, 0}},
        StretchCase{"one pixel to many", 1, 1, 5, 3, 0, 0, 5, 3, 0, 0, 1, 1, std::vector<int>(15, 0)},
        StretchCase{"row to one pixel", 7, 1, 1, 1, 0, 0, 1, 1, 0, 0, 7, 1, {3}},
        StretchCase{"column to one pixel", 1, 6, 1, 1, 0, 0, 1, 1, 0, 0, 1, 6, {3}},
        StretchCase{"one pixel wide, taller", 1, 2, 1, 4, 0, 0, 1, 4, 0, 0, 1, 2, {0, 0, 1, 1}},
        StretchCase{"clipped at the top-left", 2, 2, 4, 4, -2, -2, 4, 4, 0, 0, 2, 2,
                    {3, 3, -1, -1, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        StretchCase{"clipped at the bottom-right", 2, 2, 3, 3, 1, 1, 4, 4, 0, 0, 2, 2,
                    {-1, -1, -1, -1, 0, 0, -1, 0, 0}},
        StretchCase{"source partly outside", 2, 1, 4, 1, 0, 0, 4, 1, -1, 0, 2, 1, {-1, -1, 0, 0}},
        StretchCase{"huge extent", 2, 1, 3, 1, 0, 0, INT_MAX, 1, 0, 0, 2, 1, {0, 0, 0}},
        StretchCase{"huge mirrored extent", 2, 1, 3, 1, 2, 0, INT_MIN, 1, 1, 0, 2, 1, {1, 1, 1}}));

// Source and destination are the same bitmap, so a flip has to read pixels before it overwrites
// them. The extents have equal size, so halftone must give exact pixels just like nearest.
TEST(StretchBlt, FlipsInPlaceAndTwiceRestores) {
  for (int bits : {32, 8}) {
    for (int mode : {ZP_STRETCH_NEAREST, ZP_STRETCH_HALFTONE}) {
      // The odd width and height leave a middle column and row that must stay in place.
      Surface s(7, 5, bits);
      if (bits == 32)
        s.pattern32();
      else
        s.pattern8();
      // Written pixels lose their top byte, so the pattern's 0xAB is cleared first; otherwise no
      // comparison with the original could match.
      if (bits == 32)
        for (int y = 0; y < 5; y++)
          for (int x = 0; x < 7; x++) s.px(x, y) &= 0xFFFFFF;
      std::vector<uint32_t> orig = s.words();
      ZP_SetStretchMode(s.dc, mode);
      // horizontal flip: origin at the last column, negative extent
      ASSERT_TRUE(ZP_StretchBlt(s.dc, 6, 0, -7, 5, s.dc, 0, 0, 7, 5));
      std::vector<uint32_t> flipped = s.words();
      // Column 0 takes old column 6, and column 3 takes itself.
      for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) ASSERT_EQ(flipped[y * 7 + x], orig[y * 7 + (6 - x)]) << bits << " " << mode;
      ZP_StretchBlt(s.dc, 6, 0, -7, 5, s.dc, 0, 0, 7, 5);
      EXPECT_EQ(s.words(), orig);
      // vertical flip
      ZP_StretchBlt(s.dc, 0, 4, 7, -5, s.dc, 0, 0, 7, 5);
      flipped = s.words();
      // Rows swap the same way, row 0 with row 4, while the columns stay as they were.
      for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) ASSERT_EQ(flipped[y * 7 + x], orig[(4 - y) * 7 + x]);
      ZP_StretchBlt(s.dc, 0, 4, 7, -5, s.dc, 0, 0, 7, 5);
      EXPECT_EQ(s.words(), orig);
    }
  }
}

// For a width of 1 the last column is also column 0, so the mirrored call has origin 0 and extent
// -1. An off-by-one in the handling of negative extents would move the image out of the bitmap.
TEST(StretchBlt, OnePixelWideImageIsUnchangedByAHorizontalFlip) {
  Surface s(1, 4, 32);
  s.pattern32();
  for (int y = 0; y < 4; y++) s.px(0, y) &= 0xFFFFFF;
  std::vector<uint32_t> orig = s.words();
  ZP_StretchBlt(s.dc, 0, 0, -1, 4, s.dc, 0, 0, 1, 4);
  EXPECT_EQ(s.words(), orig);
}

// Returns the largest absolute difference among the three colour channels and ignores the top
// byte: 0x808080 against 0x7F8082 gives 2.
uint32_t channel_diff(uint32_t a, uint32_t b) {
  uint32_t m = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    // Subtracts as signed ints, since an unsigned difference would wrap when b's channel is the
    // larger.
    int d = (int)((a >> sh) & 0xFF) - (int)((b >> sh) & 0xFF);
    m = std::max<uint32_t>(m, (uint32_t)(d < 0 ? -d : d));
  }
  return m;
}

struct SmoothCase {
  const char* name;
  int sw, sh;
  std::vector<uint32_t> source;
  int dw, dh;
  // The destination rectangle; the source rectangle is the whole source bitmap.
  int x, y, w, h;
  std::vector<uint32_t> expect;  // within 1 per channel
};

class HalftoneStretch : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(HalftoneStretch, AveragesWhenReducingAndInterpolatesWhenEnlarging) {
  const SmoothCase& c = GetParam();
  Surface src(c.sw, c.sh, 32), dst(c.dw, c.dh, 32);
  // The source list runs row by row, so entry i belongs to column i % sw of row i / sw.
  for (int i = 0; i < c.sw * c.sh; i++) src.px(i % c.sw, i / c.sw) = c.source[(size_t)i];
  ZP_SetStretchMode(dst.dc, ZP_STRETCH_HALFTONE);
  ASSERT_TRUE(ZP_StretchBlt(dst.dc, c.x, c.y, c.w, c.h, src.dc, 0, 0, c.sw, c.sh));
  std::vector<uint32_t> got = dst.words();
  ASSERT_EQ(got.size(), c.expect.size());
  for (size_t i = 0; i < got.size(); i++) {
    // Checked apart, because channel_diff does not look at the top byte.
    EXPECT_EQ(got[i] >> 24, 0u) << c.name;
    EXPECT_LE(channel_diff(got[i], c.expect[i]), 1u)
        << c.name << " pixel " << i << " got " << std::hex << got[i] << " want " << c.expect[i];
  }
}

// Reducing weighs source pixels by the area covered. In three to two each result spans 1.5 pixels:
// the first is (0 + 0.5 * 0x60) / 1.5 = 0x20, the second (0.5 * 0x60 + 0xC0) / 1.5 = 0xA0.
// Enlarging interpolates between pixel centres: in two to four the second result lies a quarter of
// the way from black to white, 0.25 * 255, about 0x40, and the outermost ones take the edge pixel.
INSTANTIATE_TEST_SUITE_P(
    Table, HalftoneStretch,
    ::testing::Values(
        SmoothCase{"black and white to one", 2, 1, {0x000000, 0xFFFFFF}, 1, 1, 0, 0, 1, 1, {0x808080}},
        SmoothCase{"four to one", 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 1, 1, 0, 0, 1, 1, {0x808080}},
        SmoothCase{"three to two", 3, 1, {0x000000, 0x606060, 0xC0C0C0}, 2, 1, 0, 0, 2, 1, {0x202020, 0xA0A0A0}},
        SmoothCase{"two to four", 2, 1, {0x000000, 0xFFFFFF}, 4, 1, 0, 0, 4, 1,
                   {0x000000, 0x404040, 0xBFBFBF, 0xFFFFFF}},
        SmoothCase{"two to four mirrored", 2, 1, {0x000000, 0xFFFFFF}, 4, 1, 3, 0, -4, 1,
                   {0xFFFFFF, 0xBFBFBF, 0x404040, 0x000000}},
        SmoothCase{"one to many", 1, 1, {0x123456}, 3, 2, 0, 0, 3, 2, std::vector<uint32_t>(6, 0x123456)},
        SmoothCase{"uniform reduce stays exact", 5, 3, std::vector<uint32_t>(15, 0xFEFDFC), 2, 2, 0, 0, 2, 2,
                   std::vector<uint32_t>(4, 0xFEFDFC)},
        SmoothCase{"uniform enlarge stays exact", 3, 2, std::vector<uint32_t>(6, 0x010203), 7, 5, 0, 0, 7, 5,
                   std::vector<uint32_t>(35, 0x010203)},
        SmoothCase{"column to one", 1, 4, {0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF}, 1, 1, 0, 0, 1, 1, {0x808080}}));

// Smoothing with source extents far beyond the source bitmap averages the
// covered pixels that exist (and does not walk the whole extent).
struct OutsideCase {
  const char* name;
  int sx, sw;  // source origin and extent on a 4 x 1 source
  uint32_t expect;
};

class HalftoneOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(HalftoneOutside, AveragesOnlyTheSourcePixelsThatExist) {
  const OutsideCase& c = GetParam();
  Surface src(4, 1, 32), dst(1, 1, 32);
  // One black and three white pixels average 0.75 * 255, about 0xBF, so a black pixel assumed for
  // each missing one would darken the result visibly.
  const uint32_t row[4] = {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  for (int x = 0; x < 4; x++) src.px(x, 0) = row[x];
  ZP_SetStretchMode(dst.dc, ZP_STRETCH_HALFTONE);
  ASSERT_TRUE(ZP_StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, c.sx, 0, c.sw, 1));
  EXPECT_LE(channel_diff(dst.px(0, 0), c.expect), 1u) << c.name << " got " << std::hex << dst.px(0, 0);
}

// The extent -4 with 8 covers columns -4 to 3, so the four real pixels count and the four missing
// ones have no weight. The extent -2 with 4 reaches columns 0 and 1 only, one black and one white,
// which gives 0x80. The huge extents reach far past both ends of the source and must give the same
// average as the four pixels alone.
INSTANTIATE_TEST_SUITE_P(
    Table, HalftoneOutside,
    ::testing::Values(OutsideCase{"huge extent centred on the source", -1073741823, INT_MAX, 0xBFBFBF},
                      OutsideCase{"huge mirrored extent", 1073741826, -INT_MAX, 0xBFBFBF},
                      OutsideCase{"half the extent left of the source", -4, 8, 0xBFBFBF},
                      OutsideCase{"two of four inside", -2, 4, 0x808080}));

TEST(StretchBlt, HalftoneIntoEightBitPicksTheNearestEntryOfTheAverage) {
  Surface src(2, 1, 32), dst(1, 1, 8);  // grey ramp destination
  src.px(0, 0) = 0x000000;
  src.px(1, 0) = 0xC8C8C8;
  ZP_SetStretchMode(dst.dc, ZP_STRETCH_HALFTONE);
  ZP_StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1);
  // The average of 0x00 and 0xC8 is 100 per channel, which is exactly entry 100 of the ramp.
  EXPECT_EQ(dst.ix(0, 0), 100);
}

// A single source pixel is spread over four, so both modes must produce its table colour with
// nothing mixed in.
TEST(StretchBlt, EightBitSourceToThirtyTwoUsesTheTableInBothModes) {
  ZpColor table[256];
  for (int i = 0; i < 256; i++) table[i] = 0;
  table[1] = 0xFF0000;
  Surface src(1, 1, 8, table), dst(2, 2, 32);
  src.ix(0, 0) = 1;
  for (int mode : {ZP_STRETCH_NEAREST, ZP_STRETCH_HALFTONE}) {
    ZP_SetStretchMode(dst.dc, mode);
    ZP_StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 1, 1);
    for (uint32_t v : dst.words()) EXPECT_EQ(v, 0xFF0000u) << mode;
  }
}

// ---------------------------------------------------------------- fills and inversion

TEST(FillRect, EightBitPicksTheNearestIndexAndClips) {
  ZpColor table[256];
  for (int i = 0; i < 256; i++) table[i] = 0x000000;
  table[10] = 0xFF0000;
  table[11] = 0x0000FF;
  Surface s(4, 3, 8, table);
  // Left, top, right, bottom, with right and bottom exclusive. Clipped to the 4 x 3 surface it
  // leaves columns 0 and 1 of rows 1 and 2.
  ZpRect r = {-5, 1, 2, 99};
  ASSERT_TRUE(ZP_FillRect(s.dc, &r, 0xE01010));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(s.ix(x, y), (y >= 1 && x < 2) ? 10 : 0) << x << "," << y;
  ZpRect inverted = {3, 2, 1, 0};  // empty: nothing drawn
  ASSERT_TRUE(ZP_FillRect(s.dc, &inverted, 0x0000FF));
  // This point lies between the swapped corners, so it would hold 11 if the rectangle had been put
  // in order and filled.
  EXPECT_EQ(s.ix(2, 1), 0);
}

TEST(PatBlt, FillsWithTheSelectedBrushAndNormalisesNegativeExtents) {
  Surface s(5, 4, 32);
  ZP_SelectBrush(s.dc, 0x00FF00);
  // The rectangle runs back from (4,3), which itself stays unpainted: left is 4 - 2 = 2 and top is
  // 3 - 2 = 1.
  ASSERT_TRUE(ZP_PatBlt(s.dc, 4, 3, -2, -2));  // covers (2,1)..(3,2)
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++)
      EXPECT_EQ(s.px(x, y), (x >= 2 && x <= 3 && y >= 1 && y <= 2) ? 0x00FF00u : 0u) << x << "," << y;
  ASSERT_TRUE(ZP_PatBlt(s.dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX));  // clipped away, no overflow
  // Here 2 + INT_MAX does not fit an int, yet the fill must still reach the last row. Pixel (4,3)
  // was outside the first fill, so its colour comes from this call.
  ASSERT_TRUE(ZP_PatBlt(s.dc, 0, 2, INT_MAX, INT_MAX));
  EXPECT_EQ(s.px(4, 3), 0x00FF00u);
}

TEST(InvertRect, ComplementsColourBitsAndTwiceRestores) {
  Surface a(4, 3, 32), b(4, 3, 8);
  a.pattern32();
  // Inversion writes a zero top byte, so the pattern's is cleared to let the words match on the
  // way there and back.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) a.px(x, y) &= 0xFFFFFF;
  b.pattern8();
  std::vector<uint32_t> a0 = a.words(), b0 = b.words();
  ZpRect all = {0, 0, 4, 3};
  ASSERT_TRUE(ZP_InvertRect(a.dc, &all));
  ASSERT_TRUE(ZP_InvertRect(b.dc, &all));
  std::vector<uint32_t> a1 = a.words(), b1 = b.words();
  for (size_t i = 0; i < a0.size(); i++) {
    EXPECT_EQ(a1[i], a0[i] ^ 0xFFFFFFu);
    // An 8-bit pixel has its index complemented, not its colour looked up: index 1 becomes 254.
    EXPECT_EQ(b1[i], (uint8_t)~b0[i]);
  }
  ZP_InvertRect(a.dc, &all);
  ZP_InvertRect(b.dc, &all);
  EXPECT_EQ(a.words(), a0);
  EXPECT_EQ(b.words(), b0);
  // Clipped to the surface, only the corner pixel (3,2) is left. Its word is at 2 * 4 + 3 = 11,
  // and its left neighbour must not change.
  ZpRect part = {3, 2, 10, 10};
  ZP_InvertRect(a.dc, &part);
  EXPECT_EQ(a.px(3, 2), a0[2 * 4 + 3] ^ 0xFFFFFFu);
  EXPECT_EQ(a.px(2, 2), a0[2 * 4 + 2]);
}

// ---------------------------------------------------------------- top byte

// Every writing operation leaves 0 in the top byte of ordinary bitmaps and
// 0xFF in that of screen surfaces, whatever the source pixels carried.
class TopByte : public ::testing::TestWithParam<bool> {};

TEST_P(TopByte, FollowsTheKindOfDestination) {
  bool screen = GetParam();
  uint32_t want = screen ? 0xFF000000u : 0u;
  Surface src(4, 4, 32), src8(4, 4, 8);
  src.pattern32();  // top bytes 0xAB
  src8.pattern8();
  // Runs one drawing call on a fresh surface that it covers completely, then checks each pixel's
  // top byte. The new surface and DC per call keep a stretch mode set by one from affecting the
  // next.
  auto check = [&](const char* what, auto draw) {
    Surface dst(4, 4, 32, nullptr, screen);
    // start from the other kind's top byte so a missing write shows
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) dst.px(x, y) = (screen ? 0u : 0xFF000000u) | 0x555555;
    draw(dst);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) ASSERT_EQ(dst.px(x, y) & 0xFF000000u, want) << what << " " << x << "," << y;
  };
  check("bitblt", [&](Surface& d) { ZP_BitBlt(d.dc, 0, 0, 4, 4, src.dc, 0, 0); });
  check("bitblt 8", [&](Surface& d) { ZP_BitBlt(d.dc, 0, 0, 4, 4, src8.dc, 0, 0); });
  // Copying a surface onto itself at the same place changes no colour, but the top byte still has
  // to be written, so the call may not be skipped as a no-op.
  check("bitblt self", [&](Surface& d) { ZP_BitBlt(d.dc, 0, 0, 4, 4, d.dc, 0, 0); });
  check("stretch", [&](Surface& d) { ZP_StretchBlt(d.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2); });
  check("stretch 8", [&](Surface& d) { ZP_StretchBlt(d.dc, 0, 0, 4, 4, src8.dc, 0, 0, 2, 2); });
  // Origin 3 with extent -4 mirrors all four columns in place.
  check("flip self", [&](Surface& d) { ZP_StretchBlt(d.dc, 3, 0, -4, 4, d.dc, 0, 0, 4, 4); });
  check("halftone", [&](Surface& d) {
    // The mode belongs to the destination's DC, so it has to be set on the surface being drawn to.
    ZP_SetStretchMode(d.dc, ZP_STRETCH_HALFTONE);
    ZP_StretchBlt(d.dc, 0, 0, 4, 4, src.dc, 0, 0, 3, 3);
  });
  check("fill", [&](Surface& d) {
    ZpRect r = {0, 0, 4, 4};
    // The fill colour carries 0xFF in its top byte, which an ordinary bitmap must not take over.
    ZP_FillRect(d.dc, &r, 0xFF123456);
  });
  check("patblt", [&](Surface& d) { ZP_PatBlt(d.dc, 0, 0, 4, 4); });
  check("invert", [&](Surface& d) {
    ZpRect r = {0, 0, 4, 4};
    ZP_InvertRect(d.dc, &r);
  });
  check("picture", [&](Surface& d) {
    ZpPicture p = zp_picture_new(4, 4);
    // Alternates opaque and half transparent pixels, so both plain storing and blending are
    // checked.
    for (int i = 0; i < 16; i++) p->pixels[i] = (i & 1) ? 0xFF00FF00u : 0x80FFFFFFu;
    ZP_DrawPicture(d.dc, p, 0, 0);
    ZP_FreePicture(p);
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, TopByte, ::testing::Values(false, true));

TEST(ScreenSurface, StartsOpaqueBlackAndReadsWithoutTheTopByte) {
  Surface s(3, 2, 32, nullptr, true);
  // A new screen surface already has its top byte set, unlike the all-zero memory of an ordinary
  // bitmap.
  EXPECT_EQ(s.px(2, 1), 0xFF000000u);
  s.px(1, 1) = 0xFF123456;
  EXPECT_EQ(ZP_GetPixel(s.dc, 1, 1), 0x123456u);
  ZP_DeleteBitmap(s.bmp);  // refused: the surface belongs to its window
  // Reading the pixel after the refused delete shows that its memory is still there.
  EXPECT_EQ(s.px(1, 1), 0xFF123456u);
}

// ---------------------------------------------------------------- reads

TEST(GetPixel, ReadsThroughTheTableAndReportsOutsidePoints) {
  ZpColor table[256];
  // The table runs backwards, so an index returned in place of its colour would be noticed: index
  // 5 must read as grey 250.
  for (int i = 0; i < 256; i++) table[i] = grey(255 - i);
  Surface e(3, 2, 8, table), w(3, 2, 32);
  e.ix(2, 1) = 5;
  w.px(0, 1) = 0xAB010203;
  EXPECT_EQ(ZP_GetPixel(e.dc, 2, 1), grey(250));
  EXPECT_EQ(ZP_GetPixel(e.dc, 0, 0), grey(255));
  EXPECT_EQ(ZP_GetPixel(w.dc, 0, 1), 0x010203u);
  // The four near points lie one step past each edge. The result 0xFFFFFFFF cannot be confused
  // with a pixel, even a white one, because real reads have a zero top byte.
  for (ZpPoint p : {ZpPoint{-1, 0}, ZpPoint{0, -1}, ZpPoint{3, 0}, ZpPoint{0, 2}, ZpPoint{INT_MIN, INT_MAX}})
    EXPECT_EQ(ZP_GetPixel(w.dc, p.x, p.y), 0xFFFFFFFFu) << p.x << "," << p.y;
  EXPECT_EQ(ZP_GetPixel(nullptr, 0, 0), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- pictures

TEST(DrawPicture, DrawsUnscaledClippedAndLeavesTheRestAlone) {
  ZpPicture p = zp_picture_new(3, 2);
  ASSERT_NE(p, nullptr);
  // Opaque pixels numbered 1 to 6, each repeated in the colour digits, so pixel 3 is 0x444444.
  for (int i = 0; i < 6; i++) p->pixels[i] = 0xFF000000u | (uint32_t)(i + 1) * 0x111111u;
  Surface s(4, 4, 32);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) s.px(x, y) = 0x0A0B0C;
  ASSERT_TRUE(ZP_DrawPicture(s.dc, p, 2, -1));  // only (2..3, 0) receive picture row 1, columns 0..1
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      // Picture row 1 begins at pixel 3, so (2,0) expects 4 * 0x111111 and (3,0) expects 5 *
      // 0x111111.
      uint32_t want = (y == 0 && x >= 2) ? (uint32_t)(3 + (x - 2) + 1) * 0x111111u : 0x0A0B0Cu;
      EXPECT_EQ(s.px(x, y), want) << x << "," << y;
    }
  // Drawing that falls wholly outside still counts as success; false is kept for bad arguments
  // such as null.
  EXPECT_TRUE(ZP_DrawPicture(s.dc, p, 4, 0));           // entirely outside
  EXPECT_TRUE(ZP_DrawPicture(s.dc, p, INT_MIN, INT_MAX));
  EXPECT_EQ(s.px(3, 3), 0x0A0B0Cu);
  ZpPictureInfo info;
  ASSERT_TRUE(ZP_GetPictureInfo(p, &info));
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  // The info gives the picture's own pixel memory, not a copy, so it must not be used after the
  // picture is freed.
  EXPECT_EQ(info.pixels, p->pixels);
  EXPECT_EQ(info.palette_count, 0);
  ZP_FreePicture(p);
}

// Draws the same three pixels on an 8-bit and a 32-bit surface. The 8-bit one must look up the
// colour beneath, blend with it, and then search the table for the nearest entry to the result.
TEST(DrawPicture, TransparentPixelsKeepTheDestinationAndHalfTransparentOnesBlend) {
  ZpColor table[256];
  for (int i = 0; i < 256; i++) table[i] = 0x777777;
  table[1] = 0x000000;
  table[2] = 0xFF0000;
  // The blend over grey 0x777777 is about 0xBB3B3B: red is 128 + 119 * 127 / 255, the others 119 *
  // 127 / 255. This entry is 59 away in each channel, while pure red and the grey are each 68 away
  // in red and about as far in the others.
  table[3] = 0x800000;
  ZpPicture p = zp_picture_new(3, 1);
  p->pixels[0] = 0xFFF00000u;  // opaque red
  p->pixels[1] = 0x00FFFFFFu;  // fully transparent white
  p->pixels[2] = 0x80FF0000u;  // half transparent red
  Surface e(3, 1, 8, table), w(3, 1, 32);
  ZpRect all = {0, 0, 3, 1};
  ZP_FillRect(w.dc, &all, 0x0000FF);
  ZP_DrawPicture(e.dc, p, 0, 0);
  ZP_DrawPicture(w.dc, p, 0, 0);
  EXPECT_EQ(e.ix(0, 0), 2);
  EXPECT_EQ(e.ix(1, 0), 0);  // index 0 (grey) stays under the transparent pixel
  EXPECT_EQ(e.ix(2, 0), 3);  // red blended over grey is nearest to dark red
  EXPECT_EQ(w.px(0, 0), 0xF00000u);
  EXPECT_EQ(w.px(1, 0), 0x0000FFu);
  // With alpha 128 of 255, red is 255 * 128 / 255 = 0x80 and the blue beneath keeps 255 * 127 /
  // 255 = 0x7F.
  EXPECT_EQ(w.px(2, 0), 0x80007Fu);
  ZP_FreePicture(p);
}

// Each call must report failure instead of reading through the null; the other arguments are valid
// in the drawing calls, so the null alone causes the refusal.
TEST(DrawingCalls, RefuseNullArguments) {
  Surface s(2, 2, 32);
  ZpRect r = {0, 0, 1, 1};
  EXPECT_FALSE(ZP_BitBlt(nullptr, 0, 0, 1, 1, s.dc, 0, 0));
  EXPECT_FALSE(ZP_BitBlt(s.dc, 0, 0, 1, 1, nullptr, 0, 0));
  EXPECT_FALSE(ZP_StretchBlt(s.dc, 0, 0, 1, 1, nullptr, 0, 0, 2, 2));
  EXPECT_FALSE(ZP_FillRect(nullptr, &r, 0));
  EXPECT_FALSE(ZP_FillRect(s.dc, nullptr, 0));
  EXPECT_FALSE(ZP_InvertRect(s.dc, nullptr));
  EXPECT_FALSE(ZP_PatBlt(nullptr, 0, 0, 1, 1));
  EXPECT_FALSE(ZP_DrawPicture(s.dc, nullptr, 0, 0));
  EXPECT_FALSE(ZP_GetBitmapInfo(nullptr, nullptr));
  EXPECT_EQ(zp_picture_new(0, 5), nullptr);
  // 100000 x 100000 pixels of four bytes would need 40 GB, so the size is refused like the zero
  // width above.
  EXPECT_EQ(zp_picture_new(100000, 100000), nullptr);
}

}  // namespace
