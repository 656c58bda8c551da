// Interlacing for lens sheets on flat-colour views, checked against the rule
// in exact integer arithmetic, and the pitch sheet read back from its pixels:
// the labels by the font's glyphs, the pitch by the lines' positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/lenticular.h"
#include "tools/font8x14.h"

namespace {

uint32_t flat_colour(int v) {
  return (uint32_t)(v * 37 + 11) << 16 | (uint32_t)(v * 91 % 256) << 8 | (uint32_t)(200 - v);
}

// The view of column x for lpi = num / den: phase of (2x + 1) num / (2 den dpi).
int rule_view(int x, int n, long num, long den, long dpi, bool rtl) {
  long q = 2 * den * dpi;
  long v = ((2L * x + 1) * num % q) * n / q;
  return rtl ? n - 1 - (int)v : (int)v;
}

}  // namespace

// Every column carries its view's colour; lens starts stay within a column of
// k * dpi / lpi up to the thousandth lens (no drift); right-left mirrors.
TEST(Lenticular, InterlaceFollowsTheRuleWithoutDrift) {
  struct Case { long num, den; int dpi, n; };
  const Case cases[] = {{603, 10, 600, 10}, {603, 10, 600, 3}, {40, 1, 300, 7}, {75, 1, 600, 8},
                        {1001, 10, 2400, 12}, {20, 1, 720, 2}};
  for (const Case& c : cases) {
    double lpi = (double)c.num / c.den;
    SCOPED_TRACE(testing::Message() << "lpi " << lpi << " dpi " << c.dpi << " views " << c.n);
    const int h = 3, w = (int)std::ceil(1001 * c.dpi / lpi);
    std::vector<std::vector<uint32_t>> views(c.n, std::vector<uint32_t>((size_t)w * h));
    std::vector<const uint32_t*> ptrs;
    for (int v = 0; v < c.n; v++) {
      for (auto& p : views[v]) p = flat_colour(v);
      ptrs.push_back(views[v].data());
    }
    std::vector<uint32_t> ltr((size_t)w * h), rtl((size_t)w * h);
    ZEF_Interlace(ptrs.data(), c.n, w, h, lpi, c.dpi, 0, ltr.data());
    ZEF_Interlace(ptrs.data(), c.n, w, h, lpi, c.dpi, 1, rtl.data());
    std::vector<int> starts;
    int last = c.n;
    for (int x = 0; x < w; x++) {
      for (int y = 0; y < h; y++) {
        ASSERT_EQ(ltr[(size_t)y * w + x], flat_colour(rule_view(x, c.n, c.num, c.den, c.dpi, false))) << x;
        ASSERT_EQ(rtl[(size_t)y * w + x], flat_colour(rule_view(x, c.n, c.num, c.den, c.dpi, true))) << x;
      }
      int v = 0;
      while (v < c.n && flat_colour(v) != ltr[x]) v++;
      if (v < last) starts.push_back(x);   // a lens begins where the views start over
      last = v;
    }
    ASSERT_GE(starts.size(), 1001u);
    for (size_t k = 0; k <= 1000; k++)
      ASSERT_LE(std::fabs(starts[k] - k * c.dpi / lpi), 1.0) << "lens " << k;
    double per_lens = (double)(starts[1000] - starts[0]) / 1000.0;
    EXPECT_NEAR(per_lens, c.dpi / lpi, 0.002);
  }
}

// 21 bands from lpi - 1 to lpi + 1: each label, read back glyph by glyph,
// names the band's pitch, and the lines measured in the band have that pitch.
TEST(Lenticular, PitchSheetBandsMatchTheirLabels) {
  struct Case { double lpi; int dpi; };
  const Case cases[] = {{60.3, 600}, {40, 300}, {75, 720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lpi " << c.lpi << " dpi " << c.dpi);
    int w = 0, h = 0;
    ZEF_PitchTestSize(c.lpi, c.dpi, &w, &h);
    ASSERT_GT(w, 4 * c.dpi);
    std::vector<uint32_t> px((size_t)w * h, 0x123456);
    ZEF_DrawPitchTest(c.lpi, c.dpi, px.data(), w, h);
    auto black = [&](int x, int y) { return px[(size_t)y * w + x] == 0; };
    int prev_bottom = 0;
    for (int i = 0; i < ZEF_PITCH_BANDS; i++) {
      ZefPitchBand b;
      ZEF_PitchTestBand(c.lpi, c.dpi, i, &b);
      SCOPED_TRACE(b.label);
      ASSERT_GE(b.top, prev_bottom + 1);
      ASSERT_LE(b.top + b.height, h);
      ASSERT_LE(b.lines_x + b.lines_width, w);
      prev_bottom = b.top + b.height;
      // The label: each cell matched against the glyphs of the font.
      std::string text;
      for (int cell = 0; cell < 7; cell++) {
        int best = -1;
        for (int g = 0; g < ZEF_FONT_GLYPHS && best < 0; g++) {
          bool same = true;
          for (int gy = 0; gy < ZEF_FONT_ROWS && same; gy++)
            for (int gx = 0; gx < 8 && same; gx++) {
              int x = b.label_x + (cell * 8 + gx) * b.scale + b.scale / 2, y = b.label_y + gy * b.scale + b.scale / 2;
              same = black(x, y) == ((font8x14[g * ZEF_FONT_ROWS + gy] & (0x80 >> gx)) != 0);
            }
          if (same) best = g;
        }
        ASSERT_GE(best, 0) << "cell " << cell;
        text += (char)(ZEF_FONT_FIRST + best);
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      double label = std::atof(text.c_str());
      EXPECT_NEAR(label, c.lpi - 1.0 + i * 0.1, 1e-9) << text;
      // The lines: their left edges along the middle row, fitted by least squares.
      int y = b.top + b.height / 2;
      std::vector<int> edges;
      for (int x = b.lines_x; x < b.lines_x + b.lines_width; x++)
        if (black(x, y) && !black(x - 1, y)) edges.push_back(x);
      ASSERT_GT(edges.size(), 10u);
      double n = (double)edges.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
      for (size_t k = 0; k < edges.size(); k++) {
        sx += (double)k;
        sy += edges[k];
        sxx += (double)k * k;
        sxy += (double)k * edges[k];
      }
      double columns_per_line = (n * sxy - sx * sy) / (n * sxx - sx * sx);
      EXPECT_NEAR(c.dpi / columns_per_line, label, 0.02);  // bands are 0.1 apart
      // Every line has the band's full height.
      for (int e : edges) ASSERT_TRUE(black(e, b.top) && black(e, b.top + b.height - 1)) << e;
    }
    // Outside the bands the sheet is white.
    EXPECT_EQ(px[0], 0xFFFFFFu);
    EXPECT_EQ(px[(size_t)h * w - 1], 0xFFFFFFu);
  }
}
