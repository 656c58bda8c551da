// The colour models: worked values of every model, the ties of the hue
// rule, the trip back from HSV, and the ranges over all colours (which pin
// down truncation toward zero).
#include <gtest/gtest.h>

#include "zeflib/zeflib.h"

namespace {

// Feeds 0xRRGGBB pixels through the ZEF colour functions and compares the whole-number results
// with fixed tables. One test covers a few colours in every model, one goes to HSV and back and
// also sends wild HSV arguments, and one walks all 24-bit colours to find each component's
// extremes. The tests share no state, so their order does not matter.
TEST(ColourModels, WorkedValues) {
  struct Case {
    const char* name;
    int pixel;
    // Hue is in degrees, and s is the plain difference between the largest and smallest component,
    // not a ratio: (10, 20, 30) gives v 30, s 30 - 10 = 20 and h 240 + 60 * (10 - 20) / 20 = 210.
    int h, s, v;
    int y, cr, cb, u, vv, i, q;
  };
  const Case cases[] = {
      {"red", 0xFF0000, 0, 255, 255, 76, 128, -42, -36, 157, 152, 53},
      {"green", 0x00FF00, 120, 255, 255, 150, -106, -83, -73, -130, -69, -126},
      {"blue", 0x0000FF, 240, 255, 255, 29, -20, 128, 111, -25, -81, 74},
      {"white", 0xFFFFFF, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0},
      {"black", 0x000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"orange", 0xFF8000, 30, 255, 255, 151, 74, -84, -73, 91, 117, -10},
      {"(10, 20, 30)", 0x0A141E, 210, 20, 30, 18, -5, 7, 6, -6, -8, 1},
      {"top byte ignored", 0x7FFF0000, 0, 255, 255, 76, 128, -42, -36, 157, 152, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No expected value is -1, so an output left unwritten fails.
    int h = -1, s = -1, v = -1;
    ZEF_RgbToHsv(c.pixel, &h, &s, &v);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(ZEF_HueOf(c.pixel), c.h);
    EXPECT_EQ(ZEF_SaturationOf(c.pixel), c.s);
    EXPECT_EQ(ZEF_ValueOf(c.pixel), c.v);
    EXPECT_EQ(ZEF_LuminanceOf(c.pixel), c.y);
    EXPECT_EQ(ZEF_CrOf(c.pixel), c.cr);
    EXPECT_EQ(ZEF_CbOf(c.pixel), c.cb);
    EXPECT_EQ(ZEF_UOf(c.pixel), c.u);
    EXPECT_EQ(ZEF_VOf(c.pixel), c.vv);
    EXPECT_EQ(ZEF_IOf(c.pixel), c.i);
    EXPECT_EQ(ZEF_QOf(c.pixel), c.q);
  }
}

TEST(ColourModels, HueTiesAndTheTripBack) {
  struct Case { int pixel, hue, back; };
  // For magenta the red rule gives 60 * (0 - 255) / 255 = -60, which must wrap to 300. For orange
  // 60 * 128 / 255 = 30.1 is cut to 30.
  const Case cases[] = {
      {0xFFFF00, 60, 0xFFFF00},   // yellow: maximum R and G
      {0xFF00FF, 300, 0xFF00FF},  // magenta
      {0x00FFFF, 180, 0x00FFFF},  // cyan
      {0xFF0000, 0, 0xFF0000},    {0x00FF00, 120, 0x00FF00}, {0x0000FF, 240, 0x0000FF},
      {0xFFFFFF, 0, 0xFFFFFF},    {0x000000, 0, 0x000000},
      {0xFF8000, 30, 0xFF7F00},   // orange loses a step of green
      {0x0A141E, 210, 0x0A141E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pixel);
    int h, s, v;
    ZEF_RgbToHsv(c.pixel, &h, &s, &v);
    EXPECT_EQ(h, c.hue);
    EXPECT_EQ(ZEF_HsvToRgb(h, s, v), c.back);
  }
  // Arguments out of range never spill into the neighbouring components.
  const int odd[][3] = {{-100, 255, 255}, {1000, 255, 255}, {30, 999, 999}, {30, -5, 300}, {2147483647, 255, 255},
                        {-2147483647, 255, 255}};
  for (const auto& a : odd) {
    int p = ZEF_HsvToRgb(a[0], a[1], a[2]);
    EXPECT_EQ(p & ~0xFFFFFF, 0) << a[0] << " " << a[1] << " " << a[2];
  }
}

TEST(ColourModels, RangesOverAllColours) {
  struct Range { int lo = 1 << 30, hi = -(1 << 30); void add(int v) { lo = std::min(lo, v); hi = std::max(hi, v); } };
  Range y, cr, cb, u, v, i, q, h;
  for (int p = 0; p < (1 << 24); p++) {
    y.add(ZEF_LuminanceOf(p));
    cr.add(ZEF_CrOf(p));
    cb.add(ZEF_CbOf(p));
    u.add(ZEF_UOf(p));
    v.add(ZEF_VOf(p));
    i.add(ZEF_IOf(p));
    q.add(ZEF_QOf(p));
    h.add(ZEF_HueOf(p));
  }
  struct Case { const char* name; Range r; int lo, hi; };
  // The signed limits fit adding 0.5 and then truncating toward zero: 111.2 becomes 111 but -111.2
  // becomes -110, where flooring would give -111.
  const Case cases[] = {{"Y", y, 0, 255},      {"Cr", cr, -127, 128}, {"Cb", cb, -127, 128}, {"u", u, -110, 111},
                        {"v", v, -156, 157},   {"I", i, -151, 152},   {"Q", q, -126, 127},   {"H", h, 0, 359}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.lo, c.lo) << c.name;
    EXPECT_EQ(c.r.hi, c.hi) << c.name;
  }
}

}  // namespace
