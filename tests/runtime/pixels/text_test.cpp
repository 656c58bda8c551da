// Text composition with TrueType fonts from ZP_CreateFont: the pen advance,
// characters outside the Basic Multilingual Plane, the sizes of a
// description, placement and clipping of the glyphs, the opaque background rectangle, the
// transparent mode, 8-bit bitmaps and window DCs.
#include <algorithm>
#include <vector>

#include "harness.h"

namespace {

const int kW = 160, kH = 48;
const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// A font of 24-pixel lines selected into a memory DC holding a kW x kH bitmap.
class TextTest : public testing::Test {
 protected:
  void SetUp() override {
    ZpFontDesc d{};
    d.height = 24;
    const char16_t face[] = u"IPAGothic";
    std::copy(face, face + sizeof face / sizeof face[0], d.face);
    font = ZP_CreateFont(&d);
    ASSERT_NE(font, nullptr);
    bmp = ZP_CreateDIBSection(kW, kH, 32, nullptr, &bits);
    dc = ZP_CreateCompatibleDC(nullptr);
    old_bmp = ZP_SelectBitmap(dc, bmp);
    old_font = ZP_SelectFont(dc, font);
    ASSERT_TRUE(ZP_GetTextMetrics(dc, &tm));
    ASSERT_GT(tm.height, 10);
  }
  void TearDown() override {
    ZP_SelectFont(dc, old_font);
    ZP_SelectBitmap(dc, old_bmp);
    ZP_DeleteDC(dc);
    ZP_DeleteBitmap(bmp);
    ZP_DeleteFont(font);
  }
  uint32_t* px() { return static_cast<uint32_t*>(bits); }
  void Fill(uint32_t c) { std::fill(px(), px() + kW * kH, c); }
  // Distinct colours, so any pixel a drawing changes shows.
  void Pattern() {
    for (int i = 0; i < kW * kH; i++) px()[i] = (uint32_t)(i * 0x010305u + 0x203040u) & 0x7F7F7Fu;
  }
  // Draws text in the given mode and colours over background bg and returns the pixels.
  std::vector<uint32_t> Draw(const char16_t* text, int x, int y, int mode, uint32_t fg, uint32_t bk,
                             uint32_t bg) {
    Fill(bg);
    ZP_SetBkMode(dc, mode);
    ZP_SetTextColor(dc, fg);
    ZP_SetBkColor(dc, bk);
    EXPECT_TRUE(ZP_TextOut(dc, x, y, text, ZP_WideLength(text)));
    return std::vector<uint32_t>(px(), px() + kW * kH);
  }
  int Advance(char16_t u) {
    int w = -1;
    EXPECT_TRUE(ZP_GetCharWidth(dc, u, u, &w));
    return w;
  }
  int RunWidth(const char16_t* text) {
    int total = 0;
    for (const char16_t* p = text; *p; p++) total += Advance(*p);
    return total;
  }

  ZpFont font = nullptr, old_font = nullptr;
  ZpBitmap bmp = nullptr, old_bmp = nullptr;
  ZpDC dc = nullptr;
  void* bits = nullptr;
  ZpTextMetrics tm{};
};

int Ink(const std::vector<uint32_t>& img) {
  int n = 0;
  for (uint32_t v : img) n += v != 0;
  return n;
}

TEST_F(TextTest, PenAdvancesByTheGlyphAdvance) {
  int space = Advance(u' ');
  ASSERT_GT(space, 0);
  ASSERT_GT(Advance(u'W'), 0);
  // A leading space moves the glyph by exactly the space's advance.
  std::vector<uint32_t> one = Draw(u"W", 20 + space, 8, ZP_TRANSPARENT, kWhite, 0, 0);
  std::vector<uint32_t> two = Draw(u" W", 20, 8, ZP_TRANSPARENT, kWhite, 0, 0);
  EXPECT_GT(Ink(one), 20);
  EXPECT_EQ(one, two);
  // The ink stays on the line and near the run.
  std::vector<uint32_t> run = Draw(u"Ag", 20, 8, ZP_TRANSPARENT, kWhite, 0, 0);
  int right = 20 + RunWidth(u"Ag");
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++)
      if (run[(size_t)y * kW + x]) {
        EXPECT_GE(y, 8) << x << "," << y;
        EXPECT_LT(y, 8 + tm.height) << x << "," << y;
        EXPECT_GE(x, 20 - tm.ave_char_width) << x << "," << y;
        EXPECT_LT(x, right + tm.ave_char_width) << x << "," << y;
      }
}

// The run drawn at (x, y) is the run drawn at (20, 8) moved by the difference,
// also where it is clipped at the bitmap's edges.
struct Offset { int x, y; };
class TextPlacement : public TextTest, public testing::WithParamInterface<Offset> {};

TEST_P(TextPlacement, MovesWithTheOriginAndClips) {
  const Offset o = GetParam();
  std::vector<uint32_t> ref = Draw(u"Ag#", 20, 8, ZP_OPAQUE, kWhite, kBlue, 0);
  std::vector<uint32_t> got = Draw(u"Ag#", o.x, o.y, ZP_OPAQUE, kWhite, kBlue, 0);
  int dx = o.x - 20, dy = o.y - 8;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      int rx = x - dx, ry = y - dy;
      if (rx < 0 || ry < 0 || rx >= kW || ry >= kH) continue;
      ASSERT_EQ(got[(size_t)y * kW + x], ref[(size_t)ry * kW + rx]) << "pixel " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, TextPlacement,
                         testing::Values(Offset{23, 10}, Offset{-9, 8}, Offset{20, -11}, Offset{kW - 20, 8},
                                         Offset{20, kH - 10}, Offset{-15, -15}));

TEST_F(TextTest, ClippedAwayRunsDrawNothing) {
  for (Offset o : {Offset{kW, 0}, Offset{0, kH}, Offset{-2000, 0}, Offset{0, -2000}, Offset{-2147483647, -2147483647},
                   Offset{2147483647, 2147483647}}) {
    std::vector<uint32_t> img = Draw(u"Ag", o.x, o.y, ZP_OPAQUE, kWhite, kBlue, kGreen);
    EXPECT_EQ(std::count(img.begin(), img.end(), kGreen), kW * kH) << o.x << "," << o.y;
  }
}

TEST_F(TextTest, OpaqueModeFillsTheRunRectangleBeforeTheGlyphs) {
  // Spaces: exactly the run rectangle takes the background colour.
  int x = 30, y = 6, w = RunWidth(u"  ");
  std::vector<uint32_t> img = Draw(u"  ", x, y, ZP_OPAQUE, kRed, kBlue, kGreen);
  for (int yy = 0; yy < kH; yy++)
    for (int xx = 0; xx < kW; xx++) {
      bool inside = xx >= x && xx < x + w && yy >= y && yy < y + tm.height;
      ASSERT_EQ(img[(size_t)yy * kW + xx], inside ? kBlue : kGreen) << xx << "," << yy;
    }
  // Glyphs: inside the rectangle every pixel lies between text and background
  // colour; the background colour appears nowhere else.
  w = RunWidth(u"Hi");
  img = Draw(u"Hi", x, y, ZP_OPAQUE, kRed, kBlue, kGreen);
  int full = 0;
  for (int yy = 0; yy < kH; yy++)
    for (int xx = 0; xx < kW; xx++) {
      uint32_t v = img[(size_t)yy * kW + xx];
      int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      ASSERT_EQ(v >> 24, 0u);
      if (xx >= x && xx < x + w && yy >= y && yy < y + tm.height) {
        ASSERT_EQ(g, 0) << xx << "," << yy;
        ASSERT_LE(std::abs(r + b - 255), 1) << xx << "," << yy;
        full += v == kRed;
      } else {
        ASSERT_EQ(b, 0) << xx << "," << yy;
      }
    }
  EXPECT_GT(full, 10);  // the stems of the H are fully covered
}

TEST_F(TextTest, TransparentModeChangesOnlyThePixelsTheGlyphsCover) {
  // Coverage of each pixel, read from white text on black.
  std::vector<uint32_t> cover = Draw(u"Hi!", 30, 6, ZP_OPAQUE, kWhite, 0, 0);
  Pattern();
  std::vector<uint32_t> bg(px(), px() + kW * kH);
  ZP_SetBkMode(dc, ZP_TRANSPARENT);
  ZP_SetTextColor(dc, kRed);
  ZP_SetBkColor(dc, kBlue);
  ASSERT_TRUE(ZP_TextOut(dc, 30, 6, u"Hi!", 3));
  int changed = 0;
  for (int i = 0; i < kW * kH; i++) {
    if (cover[(size_t)i] == 0) {
      ASSERT_EQ(px()[i], bg[(size_t)i]) << "pixel " << i % kW << "," << i / kW;
    }
    if (cover[(size_t)i] == kWhite) {
      ASSERT_EQ(px()[i], kRed) << "pixel " << i % kW << "," << i / kW;
    }
    changed += px()[i] != bg[(size_t)i];
  }
  EXPECT_GT(changed, 20);
  // Spaces change nothing at all.
  Pattern();
  ASSERT_TRUE(ZP_TextOut(dc, 30, 6, u"   ", 3));
  EXPECT_TRUE(std::equal(bg.begin(), bg.end(), px()));
}

TEST_F(TextTest, EightBitBitmapsGetTheNearestEntries) {
  void* p8 = nullptr;
  ZpBitmap b8 = ZP_CreateDIBSection(kW, kH, 8, nullptr, &p8);  // grey ramp
  ZpBitmap prev = ZP_SelectBitmap(dc, b8);
  ZP_SetBkMode(dc, ZP_OPAQUE);
  ZP_SetTextColor(dc, 0xFAFAFA);
  ZP_SetBkColor(dc, 0x414141);
  int x = 10, y = 4, w = RunWidth(u"Hi");
  ASSERT_TRUE(ZP_TextOut(dc, x, y, u"Hi", 2));
  const uint8_t* idx = static_cast<const uint8_t*>(p8);
  int stride = (kW + 3) & ~3, full = 0;
  for (int yy = 0; yy < kH; yy++)
    for (int xx = 0; xx < kW; xx++) {
      uint8_t v = idx[yy * stride + xx];
      if (xx >= x && xx < x + w && yy >= y && yy < y + tm.height) {
        ASSERT_GE(v, 0x41) << xx << "," << yy;
        ASSERT_LE(v, 0xFA) << xx << "," << yy;
        full += v == 0xFA;
      } else {
        ASSERT_EQ(v, 0) << xx << "," << yy;
      }
    }
  EXPECT_GT(full, 10);
  EXPECT_EQ(idx[(y + tm.height - 1) * stride + x + w - 1], 0x41);
  ZP_SelectBitmap(dc, prev);
  ZP_DeleteBitmap(b8);
}

TEST_F(TextTest, WidthsOfARangeMatchTheSingleUnitWidths) {
  // 300 units: more than one batch of glyphs.
  const unsigned first = 0x20, last = 0x20 + 299;
  std::vector<int> widths(300);
  std::vector<ZpABC> abc(300);
  ASSERT_TRUE(ZP_GetCharWidth(dc, first, last, widths.data()));
  ASSERT_TRUE(ZP_GetCharABCWidths(dc, first, last, abc.data()));
  for (unsigned u = first; u <= last; u += 7) {
    EXPECT_EQ(widths[u - first], Advance((char16_t)u)) << u;
    ZpABC one;
    ASSERT_TRUE(ZP_GetCharABCWidths(dc, u, u, &one));
    EXPECT_EQ(abc[u - first].a, one.a) << u;
    EXPECT_EQ(abc[u - first].b, one.b) << u;
  }
  EXPECT_EQ(abc['W' - first].a + (int)abc['W' - first].b + abc['W' - first].c, widths['W' - first]);
  EXPECT_FALSE(ZP_GetCharWidth(dc, 10, 9, widths.data()));
  EXPECT_FALSE(ZP_GetCharWidth(dc, 0x10FFFF, 0x110000, widths.data()));  // past the last code point
}

TEST_F(TextTest, SurrogatePairsAreOneCharacter) {
  // U+1D400 (mathematical bold A): one glyph, one advance, as the code point's width says.
  int wide = -1;
  ASSERT_TRUE(ZP_GetCharWidth(dc, 0x1D400, 0x1D400, &wide));
  ZpABC abc;
  ASSERT_TRUE(ZP_GetCharABCWidths(dc, 0x1D400, 0x1D400, &abc));
  EXPECT_EQ(abc.a + (int)abc.b + abc.c, wide);
  EXPECT_GT(wide, 4);
  std::vector<uint32_t> pair = Draw(u"\U0001D400W", 10, 8, ZP_OPAQUE, kWhite, kBlue, 0);
  EXPECT_GT(Ink(pair), 20);
  // The W after it stands one advance further, with the background run
  // exactly as wide as both characters.
  std::vector<uint32_t> w = Draw(u"W", 10 + wide, 8, ZP_OPAQUE, kWhite, kBlue, 0);
  int run = wide + Advance(u'W');
  for (int x = 0; x < kW; x++) {
    bool inside = x >= 10 && x < 10 + run;
    ASSERT_EQ(pair[(size_t)(8 + tm.height - 1) * kW + x] == kBlue, inside) << x;
  }
  for (int y = 0; y < kH; y++)
    for (int x = 10 + wide; x < kW; x++)
      if (w[(size_t)y * kW + x] == kWhite) {
        ASSERT_EQ(pair[(size_t)y * kW + x], kWhite) << x << "," << y;
      }
  // A lone half is a blank character of its own.
  std::vector<uint32_t> lone = Draw(u"\xD835", 10, 8, ZP_TRANSPARENT, kWhite, 0, 0);
  EXPECT_EQ(Ink(lone), 0);
}

TEST_F(TextTest, SizesOfADescription) {
  struct Case {
    int height, width;
  };
  const Case cases[] = {{-30, 0}, {-12, 0}, {30, 0}, {30, 20}, {30, 6}, {12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " x " << c.width);
    ZpFontDesc d{};
    d.height = c.height;
    d.width = c.width;
    const char16_t face[] = u"IPAGothic";
    std::copy(face, face + sizeof face / sizeof face[0], d.face);
    ZpFont f = ZP_CreateFont(&d);
    ASSERT_NE(f, nullptr);
    ZP_SelectFont(dc, f);
    ZpTextMetrics m;
    ASSERT_TRUE(ZP_GetTextMetrics(dc, &m));
    // A positive height is the whole line, a negative one the character
    // (the face's line is a little taller).
    if (c.height > 0) {
      EXPECT_LE(m.height, c.height);
      EXPECT_GE(m.height, c.height - 2);
    } else {
      EXPECT_GT(m.height, -c.height);
      EXPECT_LE(m.height, -c.height * 5 / 4);
    }
    // A width is the ASCII characters' advance; the full-width ones are twice it.
    int a = Advance(u'a'), kanji = Advance(u'\u6F22');
    if (c.width > 0) {
      EXPECT_NEAR(a, c.width, 1);
      EXPECT_NEAR(kanji, 2 * c.width, 2);
    } else {
      EXPECT_NEAR(kanji, 2 * a, 1);
    }
    ZP_SelectFont(dc, font);
    ZP_DeleteFont(f);
  }
}

intptr_t PlainProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return ZP_DefWindowProc(w, msg, wp, lp);
}

TEST_F(TextTest, WindowDcTextReachesTheScreenWithAnOpaqueTopByte) {
  ZP_RegisterClass(u"px_text", PlainProc, 0, 0x000000);
  const uint32_t style = ZP_WS_VISIBLE | ZP_WS_CAPTION;
  ZpRect r = {0, 0, kW, kH};
  ZP_AdjustWindowRect(&r, style, false);
  ZpWindow w = ZP_CreateWindow(0, u"px_text", u"text", style, 20, 20, r.right - r.left, r.bottom - r.top,
                               zef_runtime.main_window, 0, nullptr);
  ASSERT_NE(w, 0u);
  ZEF_DoEvents();
  ZpDC wdc = ZP_GetDC(w);
  ASSERT_NE(wdc, nullptr);
  ZP_SelectFont(wdc, font);
  ZP_SetBkMode(wdc, ZP_OPAQUE);
  ZP_SetTextColor(wdc, kWhite);
  ZP_SetBkColor(wdc, kBlue);
  int x = 12, y = 10, width = RunWidth(u"Hi");
  ASSERT_TRUE(ZP_TextOut(wdc, x, y, u"Hi", 2));
  std::vector<uint32_t> shown((size_t)kW * kH);
  ASSERT_TRUE(ZP_TestGrabClient(w, shown.data(), kW, kH));
  EXPECT_EQ(shown[(size_t)y * kW + x], kBlue);
  EXPECT_EQ(shown[(size_t)(y + tm.height - 1) * kW + x + width - 1], kBlue);
  EXPECT_EQ(shown[(size_t)(y + tm.height) * kW + x], 0u);
  int white = 0;
  for (uint32_t v : shown) white += v == kWhite;
  EXPECT_GT(white, 10);
  ZpBitmapInfo info;
  ASSERT_TRUE(ZP_GetBitmapInfo(ZP_GetCurrentBitmap(wdc), &info));
  const uint32_t* surface = static_cast<const uint32_t*>(info.pixels);
  EXPECT_EQ(surface[(size_t)y * (info.stride / 4) + x], 0xFF000000u | kBlue);
  ZP_SelectFont(wdc, nullptr);
  ZP_ReleaseDC(w, wdc);
  ZP_DestroyWindow(w);
  ZEF_DoEvents();
}

}  // namespace
