// Row profiles and the Cr/Cb plane: reading a row, every channel and drawing
// bit of the plot, the paths of a row and of an area, and the six graph
// commands worked with real clicks.
#include "tools_util.h"

using namespace tl;

namespace {

class Profiles : public Menu {};

TEST_F(Profiles, ReadRowFillsWordsOrBytesAndZerosPastTheImage) {
  ASSERT_EQ(ZEF_CreateImage(1, "words", 0, 0, 5, 4, 100), 0);
  ASSERT_EQ(ZEF_CreateImage8(2, "bytes", 100, 0, 5, 4, 100), 0);
  for (int x = 0; x < 5; x++) {
    Px32(1, x, 2) = 0x010203u * (x + 1);
    Px8(2, x, 2) = (uint8_t)(10 + x);
  }
  struct Case {
    int slot, y, n;
    std::vector<uint32_t> want;
  };
  const Case cases[] = {
      {1, 2, 7, {0x010203, 0x020406, 0x030609, 0x04080C, 0x050A0F, 0, 0}},
      {1, 2, 2, {0x010203, 0x020406}},
      {1, 4, 3, {0, 0, 0}},   // below the image
      {1, -1, 3, {0, 0, 0}},  // above it
      {2, 2, 6, {10, 11, 12, 13, 14, 0}},
      {2, 7, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " row " << c.y << " n " << c.n);
    ZEF_PushImage(c.slot);
    uint32_t words[8];
    uint8_t bytes[8];
    memset(words, 0xEE, sizeof words);
    memset(bytes, 0xEE, sizeof bytes);
    ZEF_ReadRow(c.slot == 1 ? (void*)words : (void*)bytes, c.y, c.n);
    for (int i = 0; i < 8; i++) {
      uint32_t got = c.slot == 1 ? words[i] : bytes[i];
      uint32_t want = i < c.n ? c.want[i] : (c.slot == 1 ? 0xEEEEEEEEu : 0xEEu);  // nothing written past n
      EXPECT_EQ(got, want) << i;
    }
  }
  // A free slot writes nothing.
  ZEF_CurrentImage = 9;
  uint32_t untouched[2] = {7, 7};
  ZEF_ReadRow(untouched, 0, 2);
  EXPECT_EQ(untouched[0], 7u);
  ZEF_CurrentImage = 1;
}

// The first pixel with hue 359 among the reds leaning to blue.
int Hue359() {
  for (int b = 1; b < 256; b++)
    if (ZEF_HueOf(0xFF0000 | b) == 359) return 0xFF0000 | b;
  return -1;
}

TEST_F(Profiles, EveryChannelLandsOnItsRow) {
  ASSERT_NE(Hue359(), -1);
  struct Case {
    const char* name;
    uint32_t pixel;
    int channel;
    int row;
  };
  const Case cases[] = {
      {"black red", 0x000000, ZEF_PLOT_R, 127}, {"black green", 0x000000, ZEF_PLOT_G, 127},
      {"black blue", 0x000000, ZEF_PLOT_B, 127}, {"white red", 0xFFFFFF, ZEF_PLOT_R, 0},
      {"white green", 0xFFFFFF, ZEF_PLOT_G, 0},  {"white blue", 0xFFFFFF, ZEF_PLOT_B, 0},
      {"red half", 0x800000, ZEF_PLOT_R, 64},    {"grey hue", 0x808080, ZEF_PLOT_H, 127},
      {"hue 359", (uint32_t)Hue359(), ZEF_PLOT_H, 0}, {"hue 180", 0x00FFFF, ZEF_PLOT_H, 64},
      {"saturation", 0xFF8000, ZEF_PLOT_S, 0},  {"grey saturation", 0x404040, ZEF_PLOT_S, 127},
      {"value", 0x404040, ZEF_PLOT_V, 96},      {"white luminance", 0xFFFFFF, ZEF_PLOT_Y, 0},
      {"red Cr reaches 256", 0xFF0000, ZEF_PLOT_CR, 0}, {"red Cb", 0xFF0000, ZEF_PLOT_CB, 85},
      {"grey Cr", 0x808080, ZEF_PLOT_CR, 64},   {"blue Cb reaches 256", 0x0000FF, ZEF_PLOT_CB, 0},
      // The first channel bit counts.
      {"red before blue", 0xFF0000, ZEF_PLOT_R | ZEF_PLOT_B, 0},
  };
  for (const Case& c : cases)
    for (int drawing : {ZEF_PLOT_DOTS, ZEF_PLOT_LINES}) {
      SCOPED_TRACE(testing::Message() << c.name << (drawing == ZEF_PLOT_DOTS ? " dots" : " lines"));
      ASSERT_EQ(ZEF_CreateImage(1, "plot", 0, 0, 20, 128, 100), 0);
      uint32_t data[1] = {c.pixel};
      ZEF_PlotProfile(data, 7, 1, c.channel | drawing, 0x123456);
      EXPECT_EQ(Changed(1), (Points{{7, c.row}}));
      EXPECT_EQ(Px32(1, 7, c.row), 0x123456u);
      ZEF_ResetImages();
    }
  // Bytes of a row are their own values.
  ASSERT_EQ(ZEF_CreateImage(1, "bytes", 0, 0, 20, 128, 100), 0);
  const uint8_t bytes[3] = {0, 255, 200};
  ZEF_PlotProfile(bytes, 2, 3, ZEF_PLOT_BYTES | ZEF_PLOT_DOTS, 0xFFFFFF);
  EXPECT_EQ(Changed(1), (Points{{2, 127}, {3, 0}, {4, 28}}));
}

TEST_F(Profiles, DrawingBitsDotsOrJoinedSamples) {
  const uint32_t data[3] = {0x000000, 0xFF0000, 0x000000};
  struct Case {
    const char* name;
    int flags;
    size_t pixels;
  };
  const Case cases[] = {
      {"dots", ZEF_PLOT_R | ZEF_PLOT_DOTS, 3},
      {"dots win over lines", ZEF_PLOT_R | ZEF_PLOT_DOTS | ZEF_PLOT_LINES, 3},
      // Two steep segments of 128 rows each, which share the top half of
      // the middle column.
      {"lines", ZEF_PLOT_R | ZEF_PLOT_LINES, 192},
      {"no drawing bit", ZEF_PLOT_R, 0},
      {"no channel bit", ZEF_PLOT_LINES, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ZEF_CreateImage(1, "plot", 0, 0, 20, 128, 100), 0);
    ZEF_PlotProfile(data, 4, 3, c.flags, 0xFFFFFF);
    Points p = Changed(1);
    EXPECT_EQ(p.size(), c.pixels);
    if (c.pixels > 0) {
      EXPECT_TRUE(p.count({4, 127}) && p.count({5, 0}) && p.count({6, 127}));
    }
    ZEF_ResetImages();
  }
  // Columns outside the image are skipped, the rest drawn.
  ASSERT_EQ(ZEF_CreateImage(1, "plot", 0, 0, 20, 128, 100), 0);
  ZEF_PlotProfile(data, -1, 3, ZEF_PLOT_R | ZEF_PLOT_DOTS, 0xFFFFFF);
  EXPECT_EQ(Changed(1), (Points{{0, 0}, {1, 127}}));
}

// The Cr/Cb point of a pixel.
std::pair<int, int> CrCb(uint32_t p) { return {128 + ZEF_CbOf((int)p), 128 - ZEF_CrOf((int)p)}; }
// The point halfway between two points.
std::pair<int, int> Mid(std::pair<int, int> a, std::pair<int, int> b) {
  return {(a.first + b.first) / 2, (a.second + b.second) / 2};
}
// Whether a line of the colour passes a point: within a pixel of it in its row.
bool Passes(int slot, std::pair<int, int> p, uint32_t colour) {
  for (int dx = -1; dx <= 1; dx++)
    if (Px32(slot, p.first + dx, p.second) == colour) return true;
  return false;
}

TEST_F(Profiles, CrCbPathOfARow) {
  struct Case {
    const char* name;
    std::vector<uint32_t> row;
    std::vector<std::pair<int, int>> white;  // the white pixels: the path
  };
  const Case cases[] = {
      {"grey is one point at the centre", {0x808080, 0x808080, 0x808080}, {{128, 128}}},
      {"red", {0xFF0000}, {{86, 0}}},
      {"blue lies outside", {0x0000FF}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ZEF_CreateImage(1, "plane", 0, 0, 256, 256, 100), 0);
    ZEF_PlotCrCbLine(c.row.data(), (int)c.row.size());
    // The grey axes through the centre, with their labels.
    EXPECT_EQ(Px32(1, 0, 128), 0x808080u);
    EXPECT_EQ(Px32(1, 255, 128), 0x808080u);
    EXPECT_EQ(Px32(1, 128, 255), 0x808080u);
    int cr = 0, cb = 0, white = 0;
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 256; x++) {
        uint32_t v = Px32(1, x, y);
        if (v == 0xFF8888u) {
          cr++;
          EXPECT_TRUE(x >= 110 && x < 126 && y >= 2 && y < 16) << x << "," << y;
        }
        if (v == 0x8888FFu) {
          cb++;
          EXPECT_TRUE(x >= 238 && x < 254 && y >= 130 && y < 144) << x << "," << y;
        }
        white += v == 0xFFFFFFu;
      }
    EXPECT_GT(cr, 10);
    EXPECT_GT(cb, 10);
    for (auto& p : c.white) EXPECT_EQ(Px32(1, p.first, p.second), 0xFFFFFFu) << p.first << "," << p.second;
    EXPECT_EQ(white, (int)c.white.size());
    // The labels leave the text position at the last one.
    EXPECT_EQ(zef_tc, 0x8888FF);
    EXPECT_EQ(zef_text_left, 238);
    ZEF_ResetImages();
  }
  // Each segment starts on the point before it: the first, white point is
  // covered by the first, magenta segment, the second by the white one.
  ASSERT_EQ(ZEF_CreateImage(1, "plane", 0, 0, 256, 256, 100), 0);
  const uint32_t row[3] = {0x808080, 0xFF0000, 0x00FF00};
  ZEF_PlotCrCbLine(row, 3);
  auto grey = CrCb(0x808080), red = CrCb(0xFF0000), green = CrCb(0x00FF00);
  EXPECT_EQ(Px32(1, grey.first, grey.second), 0xFF00FFu);
  EXPECT_TRUE(Passes(1, Mid(grey, red), 0xFF00FF));
  EXPECT_EQ(Px32(1, red.first, red.second), 0xFFFFFFu);
  EXPECT_TRUE(Passes(1, Mid(red, green), 0xFFFFFF));
  EXPECT_EQ(Px32(1, green.first, green.second), 0xFFFFFFu);
}

TEST_F(Profiles, CrCbAreaJoinsEachRowButNotTheRows) {
  ASSERT_EQ(ZEF_CreateImage(1, "plane", 0, 0, 256, 256, 100), 0);
  // Row 0 from red to grey, row 1 from yellow to green.
  const uint32_t area[4] = {0xFF0000, 0x808080, 0xFFFF00, 0x00FF00};
  ZEF_PlotCrCbArea(2, area, 2);
  auto red = CrCb(0xFF0000), grey = CrCb(0x808080), yellow = CrCb(0xFFFF00), green = CrCb(0x00FF00);
  for (auto p : {red, grey, yellow, green}) EXPECT_EQ(Px32(1, p.first, p.second), 0xFFFFFFu);
  EXPECT_TRUE(Passes(1, Mid(red, grey), 0xFFFFFF));
  EXPECT_TRUE(Passes(1, Mid(yellow, green), 0xFFFFFF));
  EXPECT_FALSE(Passes(1, Mid(grey, yellow), 0xFFFFFF));
}

// ------------------------------------------------------------ the commands
// A row of one colour across slot `slot` at row y.
void FillRow(int slot, int y, uint32_t v) {
  for (int x = 0; x < Slot(slot).width; x++) Px32(slot, x, y) = v;
}

TEST_F(Profiles, RowGraphsTitlesSizesCurvesAndLabels) {
  struct Curve {
    int row;
    uint32_t colour;  // what the row shows from x = margin on
  };
  struct Label {
    int top;          // the glyph rows: 14 above the baseline
    uint32_t colour;
  };
  struct Case {
    const char* name;
    uint32_t id;
    int bits;
    uint32_t row_value;
    const char* title;
    int margin;
    std::vector<Curve> curves;
    std::vector<Label> labels;
  };
  const Case cases[] = {
      {"RGB of black: the blue curve drawn last on row 127", IDM_LINE_RGB, 32, 0x000000, "RGB(Y=5)", 12,
       {{127, 0x0000FF}}, {{26, 0xFF0000}, {58, 0x00FF00}, {90, 0x0000FF}}},
      {"RGB of white on row 0", IDM_LINE_RGB, 32, 0xFFFFFF, "RGB(Y=5)", 12, {{0, 0x0000FF}}, {}},
      {"RGB of yellow", IDM_LINE_RGB, 32, 0xFFFF00, "RGB(Y=5)", 12, {{0, 0x00FF00}, {127, 0x0000FF}}, {}},
      {"HSV of grey: saturation over hue", IDM_LINE_HSV, 32, 0x808080, "HSV(Y=5)", 12,
       {{127, 0xFF00FF}, {64, 0x00FFFF}}, {{26, 0xFFFF00}, {58, 0xFF00FF}, {90, 0x00FFFF}}},
      {"YCrCb of red", IDM_LINE_YCRCB, 32, 0xFF0000, "YCrCb(Y=5)", 20,
       {{90, 0xFFFFFF}, {0, 0xFF8888}, {85, 0x8888FF}}, {{26, 0xFFFFFF}, {58, 0xFF8888}, {90, 0x8888FF}}},
      {"luminance of an 8-bit row", IDM_LINE_LUMI, 8, 200, "Luminance(Y=5)", 12, {{28, 0xFFFFFF}},
       {{26, 0xFFFFFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 40;
    ASSERT_EQ(ZEF_CreateImageEx(100, 3, "source", 300, 0, w, 30, c.bits), 0);
    if (c.bits == 32)
      FillRow(3, 5, c.row_value);
    else
      for (int x = 0; x < w; x++) Px8(3, x, 5) = (uint8_t)c.row_value;
    Choose(3, c.id, {Move(4, 5), Click(4, 5)});
    ASSERT_TRUE(ZEF_ImageLive(0));
    EXPECT_EQ(ZEF_CurrentImage, 0);
    EXPECT_STREQ(Slot(0).title, c.title);
    EXPECT_EQ(Slot(0).bits, 32);
    EXPECT_EQ(Slot(0).width, w + c.margin);
    EXPECT_EQ(Slot(0).height, 128);
    for (const Curve& k : c.curves)
      for (int x = c.margin; x < w + c.margin; x++)
        ASSERT_EQ(Px32(0, x, k.row), k.colour) << "row " << k.row << " column " << x;
    // Nothing else right of the margin.
    for (const auto& p : Changed(0)) {
      if (p.first < c.margin) continue;
      bool on_curve = false;
      for (const Curve& k : c.curves) on_curve |= p.second == k.row;
      EXPECT_TRUE(on_curve) << p.first << "," << p.second;
    }
    // The labels stand in the margin: ink of their colour in their rows only.
    for (const Label& l : c.labels) {
      int ink = 0;
      for (int y = l.top; y < l.top + 14; y++)
        for (int x = 0; x < c.margin; x++) ink += Px32(0, x, y) == l.colour;
      EXPECT_GT(ink, 5) << "label at row " << l.top;
    }
    // The source is untouched (the row feedback was taken away) and the
    // graph is shown without any further call.
    EXPECT_EQ(c.bits == 32 ? Px32(3, 0, 5) : Px8(3, 0, 5), c.row_value);
    int x = c.margin, y = c.curves[0].row;
    uint32_t want = c.curves.back().row == y ? c.curves.back().colour : c.curves[0].colour;
    int zoom = Slot(0).zoom, zx = (x * zoom + zoom / 2) / 100, zy = (y * zoom + zoom / 2) / 100;
    EXPECT_TRUE(PumpUntil([&] {
      iw::Grab g = iw::GrabClient(Slot(0).window);
      return g.width > zx && g.height > zy && g.at(zx, zy) == want;
    }));
    ZEF_ResetImages();
  }
}

TEST_F(Profiles, NarrowRowsRepeatedPicksAndCancels) {
  // A row 1 pixel wide: a 13 x 128 graph (the window shown larger).
  ASSERT_EQ(ZEF_CreateImage(5, "narrow", 300, 0, 1, 4, 100), 0);
  Px32(5, 0, 3) = 0xFFFFFF;
  Choose(5, IDM_LINE_RGB, {Click(0, 3)});
  ASSERT_TRUE(ZEF_ImageLive(0));
  EXPECT_EQ(Slot(0).width, 13);
  EXPECT_EQ(Slot(0).height, 128);
  EXPECT_EQ(Px32(0, 12, 0), 0x0000FFu);
  ZEF_ResetImages();
  // The same row twice: two graphs of the same title in the two lowest free numbers.
  ASSERT_EQ(ZEF_CreateImage(1, "taken", 0, 300, 16, 16, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(3, "source", 300, 0, 40, 30, 100), 0);
  Choose(3, IDM_LINE_HSV, {Click(9, 7)});
  Choose(3, IDM_LINE_HSV, {Click(9, 7)});
  ASSERT_TRUE(ZEF_ImageLive(0));
  ASSERT_TRUE(ZEF_ImageLive(2));
  EXPECT_STREQ(Slot(0).title, "HSV(Y=7)");
  EXPECT_STREQ(Slot(2).title, "HSV(Y=7)");
  EXPECT_EQ(ZEF_CurrentImage, 2);
  // Drawing next without choosing an image draws into the graph.
  ZEF_SetPixel(1, 1, 0x010101);
  EXPECT_EQ(Px32(2, 1, 1), 0x010101u);
  // A cancelled pick makes no window.
  Choose(3, IDM_LINE_RGB, {Right()});
  Choose(3, IDM_LINE_CRCB, {Right()});
  Choose(3, IDM_AREA_CRCB, {Click(1, 1), Right(), Right()});
  EXPECT_FALSE(ZEF_ImageLive(4));
  for (int i = 4; i < 256; i++) ASSERT_FALSE(ZEF_ImageLive(i)) << i;
}

TEST_F(Profiles, CrCbCommandsDrawThePlane) {
  ASSERT_EQ(ZEF_CreateImage(3, "source", 300, 0, 40, 30, 100), 0);
  Pattern(3);
  FillRow(3, 6, 0x808080);
  Px32(3, 20, 6) = 0xFF0000;
  Choose(3, IDM_LINE_CRCB, {Click(2, 6)});
  ASSERT_TRUE(ZEF_ImageLive(0));
  EXPECT_STREQ(Slot(0).title, "CrCb(Y=6)");
  EXPECT_EQ(Slot(0).width, 256);
  EXPECT_EQ(Slot(0).height, 256);
  // Sample 20 is red: the white segment to it and the magenta one back;
  // the last of the 40 samples, an odd one, is magenta.
  EXPECT_EQ(Px32(0, 86, 0), 0xFF00FFu);
  EXPECT_EQ(Px32(0, 107, 64), 0xFF00FFu);
  EXPECT_EQ(Px32(0, 128, 128), 0xFF00FFu);
  EXPECT_EQ(ZEF_CurrentImage, 0);

  // An area: the same pixels as the plot of the block read by the call.
  Choose(3, IDM_AREA_CRCB, {Click(7, 9), Click(2, 3)});
  ASSERT_TRUE(ZEF_ImageLive(1));
  EXPECT_STREQ(Slot(1).title, "CrCb(2,3)-(7,9)");
  EXPECT_EQ(Slot(1).width, 256);
  EXPECT_EQ(Slot(1).height, 256);
  EXPECT_EQ(ZEF_CurrentImage, 1);
  std::vector<uint32_t> block(6 * 7);
  ZEF_PushImage(3);
  ZEF_ReadImageRect(block.data(), 2, 3, 6, 7);
  ASSERT_EQ(ZEF_CreateImage(2, "reference", 0, 300, 256, 256, 100), 0);
  ZEF_PlotCrCbArea(7, block.data(), 6);
  EXPECT_EQ(Snapshot(1), Snapshot(2));
  EXPECT_GT(Changed(1).size(), 50u);
  // Shown at once.
  auto any = *Changed(1).rbegin();
  uint32_t want = Px32(1, any.first, any.second);
  EXPECT_TRUE(PumpUntil([&] { return iw::GrabClient(Slot(1).window).at(any.first, any.second) == want; }));
}

}  // namespace
