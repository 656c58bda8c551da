// The test patterns on real image windows: their landmarks, 8-bit images
// (only the lowest byte is stored; the grey pattern sets the grey table) and
// images one pixel high.
#include "tools_util.h"

using namespace tl;

namespace {

class Patterns : public Tools {};

TEST_F(Patterns, Landmarks) {
  ASSERT_EQ(ZEF_CreateImage(1, "p", 0, 0, 64, 40, 100), 0);
  struct Spot { int x, y; uint32_t value; };
  struct Case { const char* name; void (*paint)(); std::vector<Spot> spots; };
  const Case cases[] = {
      // R ramps right, G down, B falls along the diagonal.
      {"RGB", ZEF_TestPatternRgb, {{0, 0, 0x0000FF}, {32, 0, 0x7F0000 | (255 - 255 * 32 / 104)}, {0, 20, 0x007F00 | (255 - 255 * 20 / 104)}}},
      // Top half black to white, bottom half white to black.
      {"Grey", ZEF_TestPatternGrey, {{0, 0, 0x000000}, {0, 19, 0x000000}, {0, 20, 0xFFFFFF}, {63, 0, 0xFBFBFB}, {63, 39, 0x040404}}},
      // The top row white, the middle row fully saturated, the bottom darker.
      {"HSV", ZEF_TestPatternHsv, {{0, 0, 0xFFFFFF}, {40, 0, 0xFFFFFF}, {0, 20, 0xFF0000}, {0, 39, 0x0D0000}}},
      // The centre of each luminance circle is black.
      {"YCrCb", ZEF_TestPatternYCrCb, {{32, 20, 0x000000}}},
      {"Yuv", ZEF_TestPatternYuv, {{32, 20, 0x000000}}},
      {"YIQ", ZEF_TestPatternYiq, {{32, 20, 0x000000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEF_ClearImage(1);
    c.paint();
    for (const Spot& s : c.spots) EXPECT_EQ(Px32(1, s.x, s.y), s.value) << s.x << "," << s.y;
  }
  // The three circles: brighter away from the centre, each with its own colours.
  std::vector<uint32_t> corners[3];
  void (*circles[3])() = {ZEF_TestPatternYCrCb, ZEF_TestPatternYuv, ZEF_TestPatternYiq};
  for (int k = 0; k < 3; k++) {
    circles[k]();
    corners[k] = {Px32(1, 0, 0), Px32(1, 63, 0), Px32(1, 0, 39), Px32(1, 63, 39)};
    EXPECT_GT(ZEF_LuminanceOf((int)Px32(1, 0, 0)), ZEF_LuminanceOf((int)Px32(1, 24, 16)));
    // Up is positive in the first colour difference: red-ish at the top for YCrCb.
    if (k == 0) {
      EXPECT_GT(ZEF_CrOf((int)Px32(1, 32, 0)), 0);
    }
  }
  EXPECT_NE(corners[0], corners[1]);
  EXPECT_NE(corners[1], corners[2]);
}

TEST_F(Patterns, EightBitImagesStoreTheLowestByte) {
  ASSERT_EQ(ZEF_CreateImage8(2, "g", 0, 0, 50, 30, 100), 0);
  uint32_t red[256];
  for (int k = 0; k < 256; k++) red[k] = (uint32_t)k << 16;
  ASSERT_EQ(ZEF_SetPalette(red, 256), 0);
  ZEF_TestPatternRgb();
  for (int y = 0; y < 30; y += 7)
    for (int x = 0; x < 50; x += 9) EXPECT_EQ(Px8(2, x, y), 255 - 255 * (x + y) / 80) << x << "," << y;
  uint32_t table[256];
  ASSERT_EQ(ZEF_GetPalette(table), 0);
  EXPECT_EQ(table[10], 10u << 16);  // the RGB pattern leaves the table
  ZEF_TestPatternGrey();
  ASSERT_EQ(ZEF_GetPalette(table), 0);
  for (uint32_t k = 0; k < 256; k++) EXPECT_EQ(table[k], k * 0x010101u);
  EXPECT_EQ(Px8(2, 25, 0), 255 * 25 / 50);
  EXPECT_EQ(Px8(2, 25, 29), 255 - 255 * 25 / 50);
}

TEST_F(Patterns, ImagesOnePixelHigh) {
  ASSERT_EQ(ZEF_CreateImage(3, "row", 0, 0, 20, 1, 100), 0);
  ZEF_TestPatternGrey();
  for (int x = 0; x < 20; x++) EXPECT_EQ(Px32(3, x, 0), (uint32_t)(255 - 255 * x / 20) * 0x010101u) << x;
  // The HSV pattern's single row is the fully saturated middle row.
  ZEF_TestPatternHsv();
  for (int x = 0; x < 20; x++) EXPECT_EQ((int)Px32(3, x, 0), ZEF_HsvToRgb(359 * x / 20, 255, 255)) << x;
  // Without a live current image nothing happens.
  ASSERT_EQ(ZEF_DestroyImage(3), 0);
  ZEF_TestPatternRgb();
  ZEF_TestPatternGrey();
  ZEF_TestPatternHsv();
  ZEF_TestPatternYiq();
}

}  // namespace
