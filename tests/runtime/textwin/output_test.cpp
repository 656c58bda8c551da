// ZEF_Printf: layout in runs, wrapping, line breaks, scrolling, truncation,
// and what reaches the backing bitmap and the screen.
#include <cstdio>
#include <string>

#include "tw_util.h"

using tw::Backing;
using tw::CursorOf;
using tw::Pixels;
using tw::Pos;

namespace {

struct LayoutCase {
  const char* name;
  const char* before;     // printed first (may be empty)
  const char* text;       // the call under test
  Pos cursor;             // output position afterwards
  std::vector<Pos> inked; // cells (top-left) that must show a glyph
  std::vector<Pos> blank; // cells that must stay black
};

const LayoutCase kLayout[] = {
    {"abc_one_run", "", "abc", {24, 0}, {{0, 0}, {8, 0}, {16, 0}}, {{24, 0}}},
    {"d_and_line_feed_continue", "abc", "d\n", {0, 16}, {{24, 0}}, {{32, 0}, {0, 16}}},
    {"fifty_fill_the_line", "",
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", {400, 0}, {{0, 0}, {392, 0}}, {{0, 16}}},
    {"fifty_first_wraps", "",
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB", {8, 16}, {{392, 0}, {0, 16}}, {{8, 16}}},
    {"edge_then_later_call_wraps", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "B", {8, 16},
     {{0, 16}}, {{8, 16}}},
    // 49 cells, then a double-width unit at x 392 that does not fit.
    {"double_width_at_392_wraps", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "\xE3\x81\x82",
     {16, 16}, {{0, 16}, {8, 16}}, {{392, 0}, {16, 16}}},
    {"lone_line_feed", "", "\n", {0, 16}, {}, {{0, 0}, {0, 16}}},
    // The carriage return is a glyph of one cell; only the line feed breaks.
    {"carriage_return_before_line_feed", "", "a\r\nb", {8, 16}, {{0, 0}, {0, 16}}, {{16, 0}, {8, 16}}},
    {"carriage_return_takes_a_cell", "", "a\rb", {24, 0}, {{0, 0}, {16, 0}}, {{24, 0}, {0, 16}}},
    {"tab_is_one_cell", "", "\tb", {16, 0}, {{8, 0}}, {{16, 0}}},
};

class Layout : public TextWin, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, RunsWrapAndCursor) {
  const LayoutCase& c = GetParam();
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  TextSlot s = tw::Slot(0);
  ASSERT_EQ(s.width, 400);
  ASSERT_EQ(s.height, 300);
  ASSERT_EQ(s.char_width, 8);
  ASSERT_EQ(s.line_height, 16);
  if (c.before[0]) ZEF_Printf("%s", c.before);
  ZEF_Printf("%s", c.text);
  EXPECT_EQ(CursorOf(0), c.cursor);
  Pixels p = Backing(0);
  for (const Pos& q : c.inked) EXPECT_TRUE(tw::Inked(p, q.x, q.y)) << "no glyph at " << q;
  for (const Pos& q : c.blank) EXPECT_FALSE(tw::Inked(p, q.x, q.y)) << "ink at " << q;
}

INSTANTIATE_TEST_SUITE_P(TextWin, Layout, ::testing::ValuesIn(kLayout),
                         [](const auto& c) { return std::string(c.param.name); });

// The double-width unit takes two cells and starts the next line at x 0.
TEST_F(TextWin, DoubleWidthGlyphFillsTwoCells) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZEF_Printf("\xE6\x97\xA5x");  // 日x
  EXPECT_EQ(CursorOf(0), (Pos{24, 0}));
  Pixels p = Backing(0);
  EXPECT_TRUE(tw::Inked(p, 0, 0, 2));
  EXPECT_TRUE(tw::Inked(p, 16, 0));
}

// Lines start at 0, 16, ..., 272; a line feed at 272 scrolls by one line and
// the rows 288..299 are black.
TEST_F(TextWin, ScrollAtTheLastLine) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  for (int i = 0; i < 17; i++) ZEF_Printf("L%d\n", i);  // lines 0..16, cursor at 272
  EXPECT_EQ(CursorOf(0), (Pos{0, 272}));
  ZEF_Printf("last");
  Pixels before = Backing(0);
  ZEF_Printf("\n");
  EXPECT_EQ(CursorOf(0), (Pos{0, 272}));
  Pixels after = Backing(0);
  // Everything moved up by exactly one line.
  for (int y = 0; y < 272; y++)
    for (int x = 0; x < 400; x++)
      ASSERT_EQ(after.at(x, y), before.at(x, y + 16)) << "at " << x << "," << y;
  // "last" is now on the line at 256, the new line and the strip below are black.
  EXPECT_TRUE(tw::Inked(after, 0, 256));
  EXPECT_EQ(after.CountOther(0, 272, 400, 28, 0), 0);
  // The first line ("L0") scrolled away: its successor L1 is at the top.
  Pixels ref = tw::Render("L1", 400, 300);
  EXPECT_GT(ref.CountOther(0, 0, 400, 16, 0), 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 24; x++) ASSERT_EQ(after.at(x, y), ref.at(x, y));
  // A full window of further lines keeps the cursor on the last line.
  for (int i = 0; i < 40; i++) ZEF_Printf("more %d\n", i);
  EXPECT_EQ(CursorOf(0), (Pos{0, 272}));
  EXPECT_EQ(Backing(0).CountOther(0, 272, 400, 28, 0), 0);
}

// Drawn cells take the background colour of the window; the rest stays black.
TEST_F(TextWin, CellsAreOpaqueInTheCurrentColours) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZEF_PushColor(0xFFFF00, 0x0000FF);
  ZEF_Printf("ab");
  ZEF_PopColor();
  ZEF_Printf("c");
  Pixels p = Backing(0);
  EXPECT_EQ(p.CountOther(0, 0, 16, 16, 0x0000FF), p.CountColour(0, 0, 16, 16, 0xFFFF00));
  EXPECT_GT(p.CountColour(0, 0, 16, 16, 0x0000FF), 100);
  EXPECT_GT(p.CountColour(0, 0, 16, 16, 0xFFFF00), 10);
  EXPECT_EQ(p.CountColour(16, 0, 8, 16, 0x0000FF), 0);
  EXPECT_GT(p.CountColour(16, 0, 8, 16, 0xFFFFFF), 0);
  EXPECT_EQ(p.CountOther(24, 0, 376, 300, 0), 0);
  EXPECT_EQ(p.CountOther(0, 16, 400, 284, 0), 0);
}

// The carriage return is drawn: its cell takes the background colour.
TEST_F(TextWin, CarriageReturnCellIsDrawn) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZEF_PushColor(0xFFFFFF, 0x0000FF);
  ZEF_Printf("a\r\nb");
  ZEF_PopColor();
  Pixels p = Backing(0);
  EXPECT_EQ(p.CountColour(0, 0, 16, 16, 0x000000), 0);  // a and the carriage return
  EXPECT_EQ(p.CountOther(16, 0, 384, 16, 0), 0);
  EXPECT_EQ(p.CountColour(0, 16, 8, 16, 0x000000), 0);  // b
}

// A message longer than the 4096-byte buffer is cut to 4095 characters.
TEST_F(TextWin, LongMessageIsCutTo4095Characters) {
  // 4095 characters fill 81 lines and 45 cells; the window has 18 lines, so
  // the layout scrolls and ends at x = 45 * 8 on the last line.
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  std::string big(5000, 'z');
  ZEF_Printf("%s", big.c_str());
  EXPECT_EQ(CursorOf(0), (Pos{(4095 % 50) * 8, 272}));

  ZEF_DestroyTextWindow(0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  std::string exact(4095, 'z');
  ZEF_Printf("%s", exact.c_str());
  EXPECT_EQ(CursorOf(0), (Pos{(4095 % 50) * 8, 272}));
}

// A cut that would fall inside a multibyte character drops the whole
// character: no replacement glyph on screen, no broken byte in the log.
TEST_F(TextWin, LongMessageIsCutAtACharacterBoundary) {
  struct {
    int ascii;        // single-byte characters before the double-width one
    int shown_cells;  // cells the layout fills
    size_t logged;    // bytes the log receives
  } cases[] = {
      {4094, 4094, 4094},      // 3-byte character would end at byte 4097: dropped
      {4092, 4092 + 2, 4095},  // ends exactly at byte 4095: kept
  };
  for (auto& c : cases) {
    ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    {
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      ZEF_TextTable[0].log_file = f;
      ZEF_TextTable[0].log_state = 1;
    }
    std::string text(c.ascii, 'a');
    text += "\xE3\x81\x82";  // あ
    ZEF_Printf("%s", text.c_str());
    {
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      ZEF_TextTable[0].log_state = 0;
      ZEF_TextTable[0].log_file = nullptr;
    }
    fflush(f);
    EXPECT_EQ((size_t)ftell(f), c.logged) << c.ascii;
    std::string back(c.logged, 0);
    rewind(f);
    EXPECT_EQ(fread(&back[0], 1, back.size(), f), c.logged);
    fclose(f);
    EXPECT_EQ(back, text.substr(0, c.logged)) << c.ascii;
    EXPECT_EQ(CursorOf(0), (Pos{(c.shown_cells % 50) * 8, 272})) << c.ascii;
    ZEF_DestroyTextWindow(0);
  }
}

// Printing pumps the calling thread's messages only while a window is open.
int probe_messages = 0;
intptr_t ProbeProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == ZP_MSG_USER) {
    probe_messages++;
    return 0;
  }
  return ZP_DefWindowProc(w, msg, wp, lp);
}

TEST_F(TextWin, PrintfPumpsOnlyWithAnOpenWindow) {
  static bool registered = ZP_RegisterClass(u"tw_probe", ProbeProc, 0, 0);
  ASSERT_TRUE(registered);
  ZpWindow probe = ZP_CreateWindow(0, u"tw_probe", u"probe", 0, 0, 0, 50, 50, 0, 0, nullptr);
  ASSERT_NE(probe, 0u);
  ZEF_DoEvents();
  probe_messages = 0;
  ZP_PostMessage(probe, ZP_MSG_USER, 0, 0);
  ZEF_Printf("%s", "");  // no window open: nothing at all
  ZEF_Printf("text");
  EXPECT_EQ(probe_messages, 0);

  ASSERT_EQ(ZEF_OpenTextWindow(4, -1, -1, -1, -1), 0);
  EXPECT_EQ(probe_messages, 0);
  ZEF_Printf("%s", "");  // draws nothing, pumps
  EXPECT_EQ(probe_messages, 1);
  EXPECT_EQ(CursorOf(4), (Pos{0, 0}));
  EXPECT_EQ(Backing(4).CountOther(0, 0, 400, 300, 0), 0);
  ZP_DestroyWindow(probe);
}

// What the backing bitmap holds reaches the screen.
TEST_F(TextWin, ScreenShowsTheBackingBitmap) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 20, 20, -1, -1), 0);
  ZEF_PushColor(0x50FF50, 0x505050);
  ZEF_Printf("Screen \xE7\x94\xBB\xE9\x9D\xA2\n");  // "Screen 画面"
  ZEF_PopColor();
  ZEF_Printf("second line");
  TextSlot s = tw::Slot(0);
  std::vector<uint32_t> screen(400 * 300);
  Pixels p = Backing(0);
  bool same = PumpUntil([&] {
    if (!ZP_TestGrabClient(s.window, screen.data(), 400, 300)) return false;
    for (size_t i = 0; i < screen.size(); i++)
      if ((screen[i] & 0xFFFFFF) != p.px[i]) return false;
    return true;
  });
  EXPECT_TRUE(same);
  EXPECT_GT(p.CountColour(0, 0, 88, 16, 0x505050), 0);
}

}  // namespace

namespace {

// Another thread prints (as the main thread does for its prompts) while the
// window's own thread keeps pumping and painting: nothing is lost or torn.
TEST_F(TextWin, PrintfFromAnotherThread) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (int i = 0; i < 60; i++) ZEF_Printf("line %02d from another thread\n", i);
    done = true;
  });
  bool finished = PumpUntil([&] { return done.load(); }, 20000);
  other.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(CursorOf(0), (Pos{0, 272}));
  // The last 17 lines are on screen in order: the bottom one is "line 59".
  Pixels p = Backing(0);
  Pixels ref = tw::Render("line 59 from another thread", 400, 300);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 400; x++) ASSERT_EQ(p.at(x, 256 + y), ref.at(x, y)) << x << "," << y;
}

}  // namespace
