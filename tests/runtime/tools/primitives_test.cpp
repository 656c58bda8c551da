// The drawing primitives on real image windows: the exact pixels of lines,
// boxes, circles and discs, the pen, 8-bit images, inversion and flood fill.
#include <climits>
#include <random>

#include "tools_util.h"

using tl::Changed;
using tl::Points;
using tl::Px32;
using tl::Px8;
using tl::Slot;

namespace {

class Primitives : public Tools {
 protected:
  // A black 32-bit image (16 x 12 unless said otherwise) as the current image.
  void Canvas(int w = 16, int h = 12, int bits = 32) {
    ASSERT_EQ(ZEF_CreateImageEx(100, 1, "canvas", 0, 0, w, h, bits), 0);
    ASSERT_EQ(ZEF_CurrentImage, 1);
  }
};

// The line walk as written, one point at a time and without any clipping:
// the reference for the primitive, which skips the steps outside the image.
Points ReferenceLine(int x0, int y0, int x1, int y1, int w, int h) {
  Points out;
  auto put = [&](int x, int y) {
    if ((unsigned)x < (unsigned)w && (unsigned)y < (unsigned)h) out.insert({x, y});
  };
  if (x0 == x1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++) put(x0, y);
    return out;
  }
  if (y0 == y1) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++) put(x, y0);
    return out;
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  int dx = x1 - x0, dy = std::abs(y1 - y0), sy = y1 > y0 ? 1 : -1, x = x0, y = y0;
  if (dx >= dy) {
    int e = (dx + 1) / 2;
    put(x, y);
    while (x != x1) {
      e -= dy;
      x++;
      if (e <= 0) {
        e += dx;
        y += sy;
      }
      put(x, y);
    }
  } else {
    int e = (dy + 1) / 2;
    put(x, y);
    do {
      e -= dx;
      y += sy;
      if (e <= 0) {
        e += dy;
        x++;
      }
      put(x, y);
    } while (y != y1);
  }
  return out;
}

TEST_F(Primitives, LinesWriteTheirExactPixelsInBothDirections) {
  struct Case { int x0, y0, x1, y1; Points pixels; };
  const Case cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {2, 5, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {3, 3, 3, 3, {{3, 3}}},
      {2, 5, 2, 1, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {5, 4, 1, 4, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
      {-2, 3, 3, -2, {{0, 1}, {1, 0}}},  // only the part inside
  };
  Canvas();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
    ZEF_ClearImage(1);
    ZEF_DrawLine(0xFFFFFF, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Changed(1), c.pixels);
    EXPECT_EQ(zef_drawing.pen_x, c.x1);
    EXPECT_EQ(zef_drawing.pen_y, c.y1);
    // The inverting line visits the same pixels, each once.
    ZEF_XorLine(c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(Changed(1).empty());
  }
}

TEST_F(Primitives, LinesReachingOutsideMatchThePlainWalk) {
  Canvas();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-40, 56);
  for (int i = 0; i < 3000; i++) {
    int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
    ZEF_ClearImage(1);
    ZEF_DrawLine(0xFFFFFF, x0, y0, x1, y1);
    ASSERT_EQ(Changed(1), ReferenceLine(x0, y0, x1, y1, 16, 12))
        << x0 << "," << y0 << " -> " << x1 << "," << y1;
  }
}

TEST_F(Primitives, HugeCoordinatesDrawOnlyWhatIsInside) {
  Canvas();
  // Far beyond the image on both sides, in every direction: quick, and exact.
  ZEF_DrawLine(0xFFFFFF, INT_MIN, 5, INT_MAX, 5);
  Points row;
  for (int x = 0; x < 16; x++) row.insert({x, 5});
  EXPECT_EQ(Changed(1), row);
  ZEF_ClearImage(1);
  ZEF_DrawLine(0xFFFFFF, -1000000000, -1000000000, 1000000000, 1000000000);
  Points diagonal;
  for (int i = 0; i < 12; i++) diagonal.insert({i, i});
  EXPECT_EQ(Changed(1), diagonal);
  ZEF_ClearImage(1);
  ZEF_DrawLine(0xFFFFFF, 3, INT_MAX, 3, INT_MIN);
  EXPECT_EQ(Changed(1).size(), 12u);
  ZEF_ClearImage(1);
  zef_color = 0xFFFFFF;
  ZEF_FillBox(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(Changed(1).size(), 16u * 12u);
  ZEF_XorFillBox(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_TRUE(Changed(1).empty());
}

TEST_F(Primitives, PixelsMoveThePenAndSkipOutsidePoints) {
  Canvas();
  struct Case { int x, y; bool inside; };
  const Case cases[] = {{-1, 5, false}, {16, 0, false}, {0, 12, false}, {INT_MIN, INT_MAX, false},
                        {0, 0, true},   {15, 11, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ZEF_ClearImage(1);
    ZEF_SetPixel(c.x, c.y, 0x123456);
    EXPECT_EQ(zef_drawing.pen_x, c.x);
    EXPECT_EQ(zef_drawing.pen_y, c.y);
    EXPECT_EQ(Changed(1).size(), c.inside ? 1u : 0u);
    EXPECT_EQ(ZEF_GetPixel(c.x, c.y), c.inside ? 0x123456 : 0);
    ZEF_XorPixel(c.x, c.y);
    EXPECT_EQ(ZEF_GetPixel(c.x, c.y), c.inside ? 0xEDCBA9 : 0);
  }
  // No current image: nothing is written and reads give 0.
  ASSERT_EQ(ZEF_DestroyImage(1), 0);
  ZEF_SetPixel(1, 1, 0xFFFFFF);
  ZEF_FillBox(0, 0, 5, 5);
  ZEF_FloodFill(1, 1);
  EXPECT_EQ(ZEF_GetPixel(1, 1), 0);
}

TEST_F(Primitives, InversionKeepsTheTopByteAnd8BitTakesTheLowestByte) {
  Canvas();
  Px32(1, 2, 2) = 0xAB102030;
  ZEF_XorPixel(2, 2);
  EXPECT_EQ(Px32(1, 2, 2), 0xABEFDFCFu);
  ASSERT_EQ(ZEF_CreateImageEx(100, 2, "grey", 0, 0, 8, 6, 8), 0);
  zef_color = 0xFF8888;
  ZEF_FillBox(1, 1, 3, 2);
  EXPECT_EQ(Px8(2, 1, 1), 0x88);
  EXPECT_EQ(Px8(2, 3, 2), 0x88);
  ZEF_SetPixel(5, 5, 0x123456);
  EXPECT_EQ(Px8(2, 5, 5), 0x56);
  EXPECT_EQ(ZEF_GetPixel(5, 5), 0x56);
  ZEF_XorPixel(5, 5);
  EXPECT_EQ(Px8(2, 5, 5), 0xA9);
  // The padding bytes after each row stay untouched.
  EXPECT_EQ(tl::Stride(2), 8u);
  ASSERT_EQ(ZEF_CreateImageEx(100, 3, "odd", 0, 0, 5, 2, 8), 0);
  zef_color = 0x77;
  ZEF_FillBox(-10, -10, 10, 10);
  EXPECT_EQ(ZEF_Image8[3][4], 0x77);
  EXPECT_EQ(ZEF_Image8[3][5], 0);
  EXPECT_EQ(ZEF_Image8[3][7], 0);
}

TEST_F(Primitives, BoxesCoverTheirRectangles) {
  Canvas();
  auto rect = [](int x0, int y0, int x1, int y1, bool outline) {
    Points p;
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++)
        if (!outline || x == x0 || x == x1 || y == y0 || y == y1) p.insert({x, y});
    return p;
  };
  struct Case { int x0, y0, x1, y1; };
  // Corners in every order, one pixel wide or high, width 1 (x1 - x0 = 1).
  const Case cases[] = {{2, 3, 9, 8}, {9, 8, 2, 3}, {9, 3, 2, 8}, {4, 4, 5, 9}, {4, 4, 4, 9}, {3, 6, 10, 6}, {7, 7, 7, 7}};
  zef_color = 0xFFFFFF;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
    int x0 = std::min(c.x0, c.x1), x1 = std::max(c.x0, c.x1), y0 = std::min(c.y0, c.y1), y1 = std::max(c.y0, c.y1);
    ZEF_ClearImage(1);
    ZEF_DrawBox(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Changed(1), rect(x0, y0, x1, y1, true));
    ZEF_ClearImage(1);
    ZEF_FillBox(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Changed(1), rect(x0, y0, x1, y1, false));
    ZEF_ClearImage(1);
    ZEF_XorFillBox(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Changed(1), rect(x0, y0, x1, y1, false));
    EXPECT_EQ(zef_drawing.pen_x, x1);
    EXPECT_EQ(zef_drawing.pen_y, y1);
    ZEF_XorFillBox(c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(Changed(1).empty());
    // The rubber band: the outline once, except that one column's two sides cancel.
    ZEF_XorBox(c.x0, c.y0, c.x1, c.y1);
    Points band = rect(x0, y0, x1, y1, true);
    if (x0 == x1)
      band = y0 == y1 ? Points{{x0, y0}} : Points{{x0, y0}, {x0, y1}};
    EXPECT_EQ(Changed(1), band);
    ZEF_XorBox(c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(Changed(1).empty());
  }
}

TEST_F(Primitives, CirclesAndDiscsHaveTheirPointSets) {
  Canvas(40, 40);
  zef_color = 0xFFFFFF;
  const int c = 20;
  for (int r = 0; r <= 12; r++) {
    SCOPED_TRACE(testing::Message() << "radius " << r);
    ZEF_ClearImage(1);
    ZEF_XorCircle(c, c, r);
    Points ring = Changed(1);
    // Radius 1 inverts the four neighbours, radius 2 twelve points, radius 0 nothing.
    if (r == 0) {
      EXPECT_TRUE(ring.empty());
    }
    if (r == 1) {
      EXPECT_EQ(ring, (Points{{19, 20}, {21, 20}, {20, 19}, {20, 21}}));
    }
    if (r == 2) {
      EXPECT_EQ(ring.size(), 12u);
    }
    for (auto& p : ring) EXPECT_EQ(Px32(1, p.first, p.second), 0xFFFFFFu);  // no point twice
    ZEF_XorCircle(c, c, r);
    EXPECT_TRUE(Changed(1).empty());
    ZEF_DrawCircle(0xFFFFFF, c, c, r);
    Points outline = Changed(1);
    if (r > 0) {
      EXPECT_EQ(outline, ring);
    }
    // The coloured and the inverted disc cover the same pixels, which include the outline.
    ZEF_ClearImage(1);
    ZEF_FillCircle(c, c, r);
    Points disc = Changed(1);
    ZEF_ClearImage(1);
    ZEF_XorFillCircle(c, c, r);
    Points inverted = Changed(1);
    for (auto& p : inverted) EXPECT_EQ(Px32(1, p.first, p.second), 0xFFFFFFu);
    if (r == 0) {
      EXPECT_EQ(disc, (Points{{c, c}}));
      EXPECT_TRUE(inverted.empty());  // the centre row is spanned twice
    } else {
      EXPECT_EQ(inverted, disc);
      for (auto& p : outline) EXPECT_TRUE(disc.count(p)) << p.first << "," << p.second;
      // Rows without gaps, symmetric about the centre.
      for (auto& p : disc) EXPECT_TRUE(disc.count({2 * c - p.first, 2 * c - p.second}));
    }
  }
}

TEST_F(Primitives, FloodFillStopsAtOtherValues) {
  struct Case {
    const char* name;
    void (*outline)();
    int x, y;
    bool (*filled)(int x, int y);  // inside the region of the seed
  };
  const Case cases[] = {
      {"closed box", [] { ZEF_DrawBox(3, 2, 12, 9); }, 5, 5,
       [](int x, int y) { return x > 3 && x < 12 && y > 2 && y < 9; }},
      {"outside the box", [] { ZEF_DrawBox(3, 2, 12, 9); }, 0, 0,
       [](int x, int y) { return x < 3 || x > 12 || y < 2 || y > 9; }},
      {"diagonal line", [] { ZEF_DrawLine(0x00FF00, 0, 10, 10, 0); }, 0, 0,
       [](int x, int y) { return x + y < 10; }},
      {"other side of the diagonal", [] { ZEF_DrawLine(0x00FF00, 0, 10, 10, 0); }, 15, 11,
       [](int x, int y) { return x + y > 10; }},
  };
  Canvas();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEF_ClearImage(1);
    zef_color = 0x00FF00;
    c.outline();
    std::vector<uint8_t> before = tl::Snapshot(1);
    zef_color = 0xFFFFFF;
    ZEF_FloodFill(c.x, c.y);
    for (int y = 0; y < 12; y++)
      for (int x = 0; x < 16; x++) {
        uint32_t was = ((const uint32_t*)before.data())[y * 16 + x];
        EXPECT_EQ(Px32(1, x, y), was == 0 && c.filled(x, y) ? 0xFFFFFFu : was) << x << "," << y;
      }
  }
}

TEST_F(Primitives, FloodFillOfTheFillColourOrOutsideChangesNothing) {
  Canvas();
  ASSERT_EQ(ZEF_CreateImageEx(100, 2, "grey", 0, 0, 16, 12, 8), 0);
  struct Case { int slot; int colour; int x, y; };
  // 8-bit: 0x345612 stores 0x12, the value already there.
  const Case cases[] = {{1, 0x000000, 4, 4}, {2, 0x345612, 4, 4}, {1, 0xFFFFFF, -1, 4}, {1, 0xFFFFFF, 4, 12}};
  memset(ZEF_Image8[2], 0x12, tl::Stride(2) * 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " at " << c.x << "," << c.y);
    ZEF_PushImage(c.slot);
    std::vector<uint8_t> before = tl::Snapshot(c.slot);
    zef_drawing.pen_x = zef_drawing.pen_y = 99;
    zef_color = c.colour;
    ZEF_FloodFill(c.x, c.y);
    EXPECT_EQ(tl::Snapshot(c.slot), before);
    EXPECT_EQ(zef_drawing.pen_x, 99);  // returned at once, no line drawn
  }
  // The comparison is on whole words: a different top byte is another value.
  ZEF_PushImage(1);
  ZEF_ClearImage(1);
  Px32(1, 6, 6) = 0x01000000;
  zef_color = 0xFFFFFF;
  ZEF_FloodFill(0, 0);
  EXPECT_EQ(Px32(1, 6, 6), 0x01000000u);
  EXPECT_EQ(Changed(1, 0xFFFFFF).size(), 1u);
  // On 8 bits the index is filled.
  ZEF_PushImage(2);
  zef_color = 0x0000C8;
  ZEF_FloodFill(3, 3);
  EXPECT_EQ(Changed(2, 0xC8).size(), 0u);
}

TEST_F(Primitives, FloodFillFillsALargeImageAndLosesSeedsBeyondTheStack) {
  Canvas(2000, 2000);
  zef_color = 0x336699;
  ZEF_FloodFill(1000, 1000);
  size_t other = 0;
  for (int y = 0; y < 2000; y++)
    for (int x = 0; x < 2000; x++) other += Px32(1, x, y) != 0x336699u;
  EXPECT_EQ(other, 0u);
  ASSERT_EQ(ZEF_DestroyImage(1), 0);
  // A full row under and over 4500 one-pixel runs each: 4000 seeds fit, the
  // row above takes them all, and the rest of the region stays unfilled.
  // (200 rows high, so that the window fits the screen; rows 3.. are walls.)
  Canvas(9000, 200);
  for (int x = 1; x < 9000; x += 2) Px32(1, x, 0) = Px32(1, x, 2) = 0x808080;
  for (int y = 3; y < 200; y++)
    for (int x = 0; x < 9000; x++) Px32(1, x, y) = 0x808080;
  zef_color = 0xFFFFFF;
  ZEF_FloodFill(4500, 1);
  size_t filled = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 9000; x++) filled += Px32(1, x, y) == 0xFFFFFFu;
  EXPECT_EQ(filled, 9000u + 4000u);
}

}  // namespace
