// Text drawn into images: the built-in font's placement, wrapping, skipped
// bytes and formatting; the TrueType writer's control codes, line feeds,
// multibyte characters and sizes; the font commands with their hooks.
#include "../textwin/tw_util.h"
#include "shell/shell.h"
#include "tools/font8x14.h"
#include "tools_util.h"

using namespace tl;

namespace {

// The pixels glyph ch of the built-in font sets with its cell's bottom row at
// y - 1 and its left column at x, inside a w x h image.
Points GlyphAt(int ch, int x, int y, int w, int h) {
  Points out;
  const unsigned char* g = font8x14 + (ch - ZEF_FONT_FIRST) * ZEF_FONT_ROWS;
  for (int i = 0; i < ZEF_FONT_ROWS; i++)
    for (int j = 0; j < 8; j++)
      if ((g[i] & (0x80 >> j)) && x + j >= 0 && x + j < w && y + i - 14 >= 0 && y + i - 14 < h)
        out.insert({x + j, y + i - 14});
  return out;
}

class BuiltInFont : public Tools {};

TEST_F(BuiltInFont, PlacesWrapsAndSkips) {
  struct Glyph { int ch, x, y; };
  struct Case {
    const char* name;
    const char* text;
    int x, y;                      // the start (x is also zef_text_left)
    std::vector<Glyph> glyphs;     // where each drawn glyph stands
    int end_x, end_y;
  };
  const Case cases[] = {
      {"two letters", "AB", 0, 20, {{'A', 0, 20}, {'B', 8, 20}}, 16, 20},
      {"thirteen wrap after twelve", "ABCDEFGHIJKLM", 0, 20,
       {{'A', 0, 20}, {'B', 8, 20}, {'C', 16, 20}, {'D', 24, 20}, {'E', 32, 20}, {'F', 40, 20}, {'G', 48, 20},
        {'H', 56, 20}, {'I', 64, 20}, {'J', 72, 20}, {'K', 80, 20}, {'L', 88, 20}, {'M', 0, 36}},
       8, 36},
      {"high bytes and controls skipped", "\x80\x01" "A\xFF\x1B\t", 0, 20, {{'A', 0, 20}}, 8, 20},
      {"delete is a blank cell", "\x7F" "A", 0, 20, {{'A', 8, 20}}, 16, 20},
      {"line feed returns to the left", "A\nB", 4, 20, {{'A', 4, 20}, {'B', 4, 36}}, 12, 36},
      {"wrap returns to the start", "ABCDEFGHIJK", 30, 20,
       {{'A', 30, 20}, {'B', 38, 20}, {'C', 46, 20}, {'D', 54, 20}, {'E', 62, 20}, {'F', 70, 20}, {'G', 78, 20},
        {'H', 86, 20}, {'I', 30, 36}, {'J', 38, 36}, {'K', 46, 36}},
       54, 36},
      {"near the right edge drawn clipped, then wrapped", "W", 95, 20, {{'W', 95, 20}}, 95, 36},
      {"left of the image clipped", "W", -5, 20, {{'W', -5, 20}}, 3, 20},
      {"below the image lost", "AB\nC", 0, 60, {{'A', 0, 60}, {'B', 8, 60}}, 8, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ZEF_CreateImage(1, "text", 0, 0, 100, 50, 100), 0);
    zef_tc = 0xFF00FF;
    zef_text_x = zef_text_left = c.x;
    zef_text_y = c.y;
    ZEF_DrawString(c.text);
    Points want;
    for (const Glyph& g : c.glyphs) {
      Points p = GlyphAt(g.ch, g.x, g.y, 100, 50);
      want.insert(p.begin(), p.end());
    }
    EXPECT_EQ(Changed(1), want);
    for (const auto& p : want) EXPECT_EQ(Px32(1, p.first, p.second), 0xFF00FFu);
    EXPECT_EQ(zef_text_x, c.end_x);
    EXPECT_EQ(zef_text_y, c.end_y);
    EXPECT_EQ(zef_text_left, c.x);
    ZEF_ResetImages();
  }
}

TEST_F(BuiltInFont, PrintfDrawsTheFormattedCharacters) {
  ASSERT_EQ(ZEF_CreateImage(1, "printf", 0, 0, 100, 40, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(2, "one by one", 200, 0, 100, 40, 100), 0);
  zef_tc = 0x00FF00;
  zef_text_x = zef_text_left = 3;
  zef_text_y = 30;
  ZEF_DrawChar('4');
  ZEF_DrawChar('2');
  int x = zef_text_x;
  ZEF_PushImage(1);
  zef_text_x = zef_text_left = 3;
  zef_text_y = 30;
  ZEF_DrawPrintf("%d", 42);
  EXPECT_EQ(zef_text_x, x);
  EXPECT_EQ(Snapshot(1), Snapshot(2));
  EXPECT_FALSE(Changed(1).empty());
  // A result longer than the buffer is cut to 4095 characters: 341 lines of
  // 12 and 3 more.
  zef_text_x = zef_text_left = 0;
  zef_text_y = 14;
  ZEF_DrawPrintf("%s", std::string(5000, 'I').c_str());
  EXPECT_EQ(zef_text_x, 3 * 8);
  EXPECT_EQ(zef_text_y, 14 + 341 * 16);
}

TEST_F(BuiltInFont, EightBitImagesTakeTheIndex) {
  ASSERT_EQ(ZEF_CreateImage8(1, "indexed", 0, 0, 40, 20, 100), 0);
  zef_tc = 0x123456;
  zef_text_x = zef_text_left = 0;
  zef_text_y = 16;
  ZEF_DrawChar('H');
  Points want = GlyphAt('H', 0, 16, 40, 20);
  EXPECT_EQ(Changed(1), want);
  for (const auto& p : want) EXPECT_EQ(Px8(1, p.first, p.second), 0x56);
}

TEST_F(BuiltInFont, NoImageDrawsNothingAndStillMoves) {
  ZEF_CurrentImage = 7;  // a free slot
  zef_text_x = zef_text_left = 0;
  zef_text_y = 20;
  ZEF_DrawString("AB");
  // Without an image every character leaves less than 8 pixels: each is a line end.
  EXPECT_EQ(zef_text_x, 0);
  EXPECT_EQ(zef_text_y, 52);
  ZEF_CurrentImage = 0;
}

// ------------------------------------------------------------ TrueType
class TrueType : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    ASSERT_EQ(ZEF_CreateImage(1, "truetype", 0, 0, 240, 80, 100), 0);
    zef_tttc = 0xFFFFFF;
  }
  // Draws text with the line's bottom row at y from x on a black image;
  // returns the pixels.
  std::vector<uint8_t> Draw(const char* text, int x = 10, int y = 40) {
    ZEF_ClearImage(1);
    ZEF_PushImage(1);
    zef_text_x = zef_text_left = x;
    zef_text_y = y;
    ZEF_TrueTypeString(text);
    return Snapshot(1);
  }
  std::vector<uint8_t> DrawCodes(std::vector<int> codes, int x = 10, int y = 40) {
    ZEF_ClearImage(1);
    ZEF_PushImage(1);
    zef_text_x = zef_text_left = x;
    zef_text_y = y;
    for (int c : codes) ZEF_TrueTypeChar(c);
    return Snapshot(1);
  }
  static int Ink() { return (int)Changed(1).size(); }
  // The rows and columns the ink covers: {left, top, right, bottom}, inclusive.
  static std::vector<int> InkBox() {
    Points p = Changed(1);
    if (p.empty()) return {};
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    for (const auto& q : p) {
      l = std::min(l, q.first);
      r = std::max(r, q.first);
      t = std::min(t, q.second);
      b = std::max(b, q.second);
    }
    return {l, t, r, b};
  }
  // The pen advance the font reports for a code point.
  static int Width(uint32_t c) {
    ZpDC dc = Slot(1).memory_dc;
    ZpFont old = ZP_SelectFont(dc, zef_drawing.font);
    int w = -1;
    ZP_GetCharWidth(dc, c, c, &w);
    ZP_SelectFont(dc, old);
    return w;
  }
};

TEST_F(TrueType, ControlCodesSwitchTheStyle) {
  Draw("word");
  int plain = Ink();
  std::vector<int> box = InkBox();
  struct Case {
    const char* name;
    const char* text;
    bool more_ink;
  };
  const Case cases[] = {
      {"bold", "\x03word\x04", true},
      {"underline", "\x05word\x06", true},
      {"italic", "\x01word\x02", false},
  };
  std::vector<uint8_t> reference = Draw("word");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> styled = Draw(c.text);
    EXPECT_NE(styled, reference);
    if (c.more_ink) {
      EXPECT_GT(Ink(), plain * 11 / 10);
    }
    // Switched off at the end: what follows is plain again.
    EXPECT_NE(zef_drawing.font_desc.weight, 700);
    EXPECT_FALSE(zef_drawing.font_desc.italic);
    EXPECT_FALSE(zef_drawing.font_desc.underline);
  }
  // The underline runs along the bottom of the line, below the letters' ink.
  Draw("\x05word\x06");
  std::vector<int> under = InkBox();
  EXPECT_GT(under[3], box[3]);
  EXPECT_LE(under[3], 40);
  // Other control codes draw nothing and do not move.
  Draw("\x07\x08\x0D\x1F");
  EXPECT_EQ(Ink(), 0);
  EXPECT_EQ(zef_text_x, 10);
}

TEST_F(TrueType, LineFeedMovesDownByTheLinePitch) {
  Draw("A\nB", 20, 30);
  EXPECT_EQ(zef_text_y, 46);
  EXPECT_EQ(zef_text_x, 20 + Width('B'));
  // B's ink lies in the 16 rows ending at the new line's bottom row.
  std::vector<int> box = InkBox();
  ASSERT_EQ(box.size(), 4u);
  EXPECT_GE(box[1], 30 - 15);
  EXPECT_LE(box[3], 46);
  EXPECT_GT(box[3], 31);
  ZEF_SetTrueTypeSize(40, 24);
  Draw("A\nB", 20, 30);
  EXPECT_EQ(zef_text_y, 54);
}

TEST_F(TrueType, CharactersOfTheStringAreWholeSequences) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<int> codes;  // the same drawn code by code
  };
  const Case cases[] = {
      {"ascii", "AB", {'A', 'B'}},
      {"incomplete sequence at the end dropped", "AB\xE3\x81", {'A', 'B'}},
      {"incomplete four-byte sequence dropped", "AB\xF0\x9D\x90", {'A', 'B'}},
      {"Japanese", "日本", {0x65E5, 0x672C}},
      {"outside the Basic Multilingual Plane", "\xF0\x9D\x90\x80" "A", {0x1D400, 'A'}},
      {"a byte that begins no sequence stands for itself", "\xE9t\x80", {0xE9, 't', 0x80}},
      {"a lead byte at the end dropped", "t\xE9", {'t'}},
      {"Latin letters", "été", {0xE9, 't', 0xE9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> by_string = Draw(c.text);
    int x = zef_text_x;
    EXPECT_GT(Ink(), 0);
    std::vector<uint8_t> by_code = DrawCodes(c.codes);
    EXPECT_EQ(by_string, by_code);
    EXPECT_EQ(zef_text_x, x);
    int advance = 0;
    for (int code : c.codes) advance += Width((uint32_t)code);
    EXPECT_EQ(x, 10 + advance);
  }
}

TEST_F(TrueType, WidthsFollowTheCellSize) {
  // The default font: single-byte characters 8 wide, full-width ones 16.
  Draw("AB日本語");
  EXPECT_EQ(Width('A'), 8);
  for (uint32_t c : {0x65E5u, 0x672Cu, 0x8A9Eu}) {
    EXPECT_GE(Width(c), 15) << c;
    EXPECT_LE(Width(c), 17) << c;
  }
  EXPECT_EQ(zef_text_x, 10 + 16 + Width(0x65E5) + Width(0x672C) + Width(0x8A9E));
  // A supplementary character is one character with one advance.
  Draw("\xF0\x9D\x90\x80");
  EXPECT_GT(Width(0x1D400), 4);
  EXPECT_EQ(zef_text_x, 10 + Width(0x1D400));

  struct Case {
    const char16_t* face;
    bool full_width;  // the face has full-width characters of its own
  };
  const Case faces[] = {{u"ＭＳ ゴシック", true}, {u"IPAGothic", true}, {u"DejaVu Sans Mono", false}};
  const int sizes[][2] = {{32, 32}, {48, 24}, {20, 40}, {16, 16}};
  for (const Case& f : faces)
    for (const auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << iw::Narrow(f.face) << " " << s[0] << " x " << s[1]);
      ZpFontDesc d = zef_drawing.font_desc;
      memset(d.face, 0, sizeof d.face);
      memcpy(d.face, f.face, sizeof(char16_t) * ZP_WideLength(f.face));
      ASSERT_TRUE(ZEF_RemakeFont(d));
      ASSERT_EQ(ZEF_SetTrueTypeSize(s[0], s[1]), 0);
      EXPECT_EQ(zef_drawing.font_width, s[0] / 2);
      EXPECT_EQ(zef_drawing.font_height, s[1]);
      EXPECT_NEAR(Width('x'), s[0] / 2, 1);
      if (f.full_width) {
        EXPECT_NEAR(Width(0x6F22), s[0], 2);
      }
      // The ink of a full-width character stays in its cell and fills most of its height.
      Draw("漢", 10, 10 + s[1] - 1);
      std::vector<int> box = InkBox();
      ASSERT_EQ(box.size(), 4u);
      EXPECT_GE(box[0], 10 - 1);
      EXPECT_LE(box[2], 10 + s[0]);
      EXPECT_GE(box[1], 10);
      EXPECT_LE(box[3], 10 + s[1] - 1);
      if (f.full_width) {
        EXPECT_GE(box[3] - box[1] + 1, s[1] * 3 / 4);
      }
    }
}

TEST_F(TrueType, ColourAndFreeSlots) {
  zef_tttc = 0x00FF00;
  Draw("H");
  Points p = Changed(1);
  ASSERT_FALSE(p.empty());
  int full = 0;
  for (const auto& q : p) {
    uint32_t v = Px32(1, q.first, q.second);
    EXPECT_EQ(v & 0xFF00FFu, 0u);
    full += v == 0x00FF00u;
  }
  EXPECT_GT(full, 5);
  // No image: nothing drawn, the position stays.
  ZEF_CurrentImage = 9;
  zef_text_x = 3;
  ZEF_TrueTypeString("AB");
  EXPECT_EQ(zef_text_x, 3);
  ZEF_CurrentImage = 1;
}

// ------------------------------------------------------------ the commands
ZpFontDesc g_offered_font;
int g_font_answers = 0;
bool ChooseMono(ZpFontDesc* d) {
  g_offered_font = *d;
  g_font_answers++;
  ZpFontDesc chosen = {};
  const char16_t face[] = u"DejaVu Sans Mono";
  memcpy(chosen.face, face, sizeof face);
  chosen.height = -20;
  chosen.weight = 400;
  chosen.strike_out = true;
  *d = chosen;
  return true;
}
bool CancelFont(ZpFontDesc* d) {
  g_offered_font = *d;
  g_font_answers++;
  return false;
}

class TextCommands : public Menu {
 protected:
  void SetUp() override {
    Menu::SetUp();
    tw::ResetTextWindows();
  }
  void TearDown() override {
    ZP_TestSetFontDialogHook(nullptr);
    tw::ResetTextWindows();
    Menu::TearDown();
  }
};

TEST_F(TextCommands, DrawTextPromptsAndDrawsAtTheClick) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 300, 400, 200), 0);
  ASSERT_EQ(ZEF_CreateImage(1, "canvas", 0, 0, 120, 60, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(2, "reference", 200, 0, 120, 60, 100), 0);
  zef_color = 0x00FF00;
  zef_tc = 0x0000FF;
  {
    iw::Typist typist;
    typist.Start({u"Hi there you"});
    Choose(1, IDM_DRAW_TEXT, {Click(40, 30)});
    EXPECT_EQ(typist.lines_done, 1);
  }
  EXPECT_EQ(ZEF_CurrentImage, 1);
  EXPECT_EQ(zef_tc, 0x00FF00);
  // Ten characters fit from x = 40 in 120 columns, then the line wraps back to 40.
  EXPECT_EQ(zef_text_x, 56);
  EXPECT_EQ(zef_text_y, 46);
  // The same text drawn by the call, wrapping at the right edge back to x = 40.
  ZEF_PushImage(2);
  zef_text_x = zef_text_left = 40;
  zef_text_y = 30;
  ZEF_DrawString("Hi there you");
  EXPECT_EQ(Snapshot(1), Snapshot(2));
  EXPECT_EQ(tw::Diff(tw::Backing(0), tw::Render("Text>Hi there you\n", 400, 200)), 0);
  // The window shows it.
  Points drawn = Changed(1);
  ASSERT_FALSE(drawn.empty());
  auto p = *drawn.begin();
  EXPECT_TRUE(PumpUntil([&] { return iw::GrabClient(Slot(1).window).at(p.first, p.second) == 0x00FF00u; }));
  // The console's colours: the bitmap font follows the drawing colour.
  {
    tw::TypeWhenInputRuns typing(tw::Slot(0).window, u"color\r");
    EXPECT_EQ(RunConsoleCommand(), 0);
  }
  EXPECT_EQ(tw::Diff(tw::Backing(0), tw::Render("Text>Hi there you\nCmd>color\nRed  :  0\nGreen:255\nBlue :  0\n"
                                                "zef_tttc=ffffff\nzef_tc=00ff00\n",
                                                400, 200)),
            0);
  // A cancelled pick prompts for nothing and draws nothing.
  ZEF_ClearImage(1);
  Choose(1, IDM_DRAW_TEXT, {Right()});
  EXPECT_TRUE(Changed(1).empty());
}

TEST_F(TextCommands, TrueTypeDrawSizesTheFontFromTheDraggedCell) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 300, 400, 200), 0);
  ASSERT_EQ(ZEF_CreateImage(1, "canvas", 0, 0, 160, 80, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(2, "current", 200, 0, 40, 40, 100), 0);
  {
    iw::Typist typist;
    typist.Start({u"漢"});
    Choose(1, IDM_TRUETYPE_DRAW, {Click(41, 41), Click(10, 10)});
  }
  EXPECT_EQ(ZEF_CurrentImage, 1);
  EXPECT_EQ(zef_drawing.font_width, 16);
  EXPECT_EQ(zef_drawing.font_height, 32);
  EXPECT_EQ(zef_drawing.font_desc.width, 16);
  EXPECT_EQ(zef_drawing.font_desc.height, 32);
  EXPECT_EQ(zef_text_y, 41);
  EXPECT_EQ(zef_text_left, 10);
  // The full-width character fills the 32 x 32 cell (10, 10)-(41, 41).
  Points ink = Changed(1);
  ASSERT_FALSE(ink.empty());
  int top = 1 << 30, bottom = -1;
  for (const auto& q : ink) {
    EXPECT_GE(q.first, 10);
    EXPECT_LE(q.first, 41);
    EXPECT_GE(q.second, 10);
    EXPECT_LE(q.second, 41);
    top = std::min(top, q.second);
    bottom = std::max(bottom, q.second);
  }
  EXPECT_GE(bottom - top + 1, 24);
  EXPECT_NEAR(zef_text_x, 10 + 32, 2);
  EXPECT_EQ(tw::Diff(tw::Backing(0), tw::Render("Text>漢\n", 400, 200)), 0);

  // Font Change: the dialog is offered the current description; its choice
  // becomes the font, the line pitch stays 32.
  g_font_answers = 0;
  ZP_TestSetFontDialogHook(ChooseMono);
  Choose(1, IDM_FONT_CHANGE);
  EXPECT_EQ(g_font_answers, 1);
  EXPECT_EQ(iw::Narrow(g_offered_font.face), "ＭＳ ゴシック");
  EXPECT_EQ(g_offered_font.height, 32);
  EXPECT_EQ(g_offered_font.width, 16);
  EXPECT_EQ(iw::Narrow(zef_drawing.font_desc.face), "DejaVu Sans Mono");
  EXPECT_TRUE(zef_drawing.font_desc.strike_out);
  EXPECT_EQ(zef_drawing.font_height, 32);
  ZEF_ClearImage(1);
  zef_text_x = zef_text_left = 5;
  zef_text_y = 20;
  ZEF_TrueTypeString("A\nB");
  EXPECT_EQ(zef_text_y, 52);
  // A cancel keeps the description.
  ZpFontDesc before = zef_drawing.font_desc;
  ZP_TestSetFontDialogHook(CancelFont);
  Choose(1, IDM_FONT_CHANGE);
  EXPECT_EQ(g_font_answers, 2);
  EXPECT_EQ(memcmp(&zef_drawing.font_desc, &before, sizeof before), 0);
  ASSERT_NE(zef_drawing.font, nullptr);
  // A cancelled pick sets no size.
  Choose(1, IDM_TRUETYPE_DRAW, {Click(3, 3), Right(), Right()});
  EXPECT_EQ(zef_drawing.font_height, 32);
}

// The real font dialog behind "Font Change", worked from a helper thread.
class FontDialog : public TextCommands {
 protected:
  void SetUp() override {
    TextCommands::SetUp();
    const char* a = getenv("ZEFLIB_AUTOANSWER");
    had_ = a != nullptr;
    saved_ = a ? a : "";
    unsetenv("ZEFLIB_AUTOANSWER");
  }
  void TearDown() override {
    if (had_) setenv("ZEFLIB_AUTOANSWER", saved_.c_str(), 1);
    TextCommands::TearDown();
  }
  bool had_ = false;
  std::string saved_;
};

TEST_F(FontDialog, OpensAtTheFontAndTakesTheChoice) {
  ASSERT_EQ(ZEF_CreateImage(1, "canvas", 0, 0, 64, 64, 100), 0);
  ASSERT_EQ(ZEF_SetTrueTypeSize(64, 32), 0);
  ZpFontDesc d = zef_drawing.font_desc;
  d.underline = true;
  ASSERT_TRUE(ZEF_RemakeFont(d));
  ZpFontDesc shown = {};
  bool answered = false;
  std::thread helper([&] { answered = ZP_TestAnswerFontDialog(true, u"DejaVu Sans Mono", 20, false, true, &shown); });
  ZP_PostMessage(Slot(1).window, ZP_MSG_COMMAND, IDM_FONT_CHANGE, 0);
  WaitHandled();  // the command returns once the dialog has closed
  helper.join();
  ASSERT_TRUE(answered);
  // Opened at the face the description resolves to, its character size and effects.
  EXPECT_EQ(iw::Narrow(shown.face), "IPAGothic");
  EXPECT_TRUE(shown.underline);
  EXPECT_FALSE(shown.strike_out);
  EXPECT_LT(shown.height, -26);
  EXPECT_GE(shown.height, -32);
  // The choice: the face, 20 points in pixels, the effects as ticked.
  const ZpFontDesc& now = zef_drawing.font_desc;
  EXPECT_EQ(iw::Narrow(now.face), "DejaVu Sans Mono");
  EXPECT_TRUE(now.strike_out);
  EXPECT_FALSE(now.underline);
  EXPECT_EQ(now.width, 0);
  EXPECT_LE(now.height, -20);
  EXPECT_GE(now.height, -40);
  EXPECT_EQ(zef_drawing.font_height, 32);
  // Cancelled: the description stays.
  ZpFontDesc before = now;
  std::thread canceller([&] { answered = ZP_TestAnswerFontDialog(false, nullptr, 0, false, false, nullptr); });
  ZP_PostMessage(Slot(1).window, ZP_MSG_COMMAND, IDM_FONT_CHANGE, 0);
  WaitHandled();
  canceller.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(memcmp(&zef_drawing.font_desc, &before, sizeof before), 0);
  // Test processes that nobody clicks: the dialog cancels at once.
  setenv("ZEFLIB_AUTOANSWER", "1", 1);
  ZP_PostMessage(Slot(1).window, ZP_MSG_COMMAND, IDM_FONT_CHANGE, 0);
  WaitHandled();
  EXPECT_EQ(memcmp(&zef_drawing.font_desc, &before, sizeof before), 0);
}

}  // namespace
