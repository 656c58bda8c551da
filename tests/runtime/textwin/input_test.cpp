// ZEF_Input: echo, wrap list and backspace, tab, line limit, key queue,
// replay, paste, cancellation and type-ahead.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "forms/forms.h"
#include "tw_util.h"

using tw::AsyncInput;
using tw::Backing;
using tw::CursorOf;
using tw::CursorReaches;
using tw::Pixels;
using tw::Pos;

namespace {

const char16_t kWide = u'\u3042';  // あ, two cells

// One step of a typed scenario: what is typed and where the cursor must be after it.
struct Step {
  std::u16string text;  // typed as characters; u"\b" is a backspace key
  Pos cursor;
};

struct WrapCase {
  const char* name;
  std::vector<Step> steps;
  std::string line;       // the line returned by Enter (UTF-8)
};

std::u16string Repeat(char16_t u, int n) { return std::u16string(n, u); }

// Window 160 wide: cw 8, lh 16.
const std::u16string k19 = Repeat(u'a', 19);
const std::u16string k18 = Repeat(u'a', 18);
const std::u16string k20 = Repeat(u'a', 20);

const WrapCase kWrap[] = {
    {"twenty_single_then_backspace",
     {{k19, {152, 0}}, {u"b", {0, 16}}, {u"\b", {152, 0}}, {u"c", {0, 16}}},
     std::string(19, 'a') + "c"},
    {"double_width_at_152_moves_down",
     {{k19, {152, 0}}, {u"\u3042", {16, 16}}, {u"\b", {152, 0}}, {u"z", {0, 16}}},
     std::string(19, 'a') + "z"},
    {"double_width_at_144_fits_then_wraps",
     {{k18, {144, 0}}, {u"\u3042", {0, 16}}, {u"\b", {144, 0}}, {u"\b", {136, 0}}},
     std::string(17, 'a')},
    {"backspace_across_two_breaks",
     {{k20, {0, 16}}, {k19, {152, 16}}, {u"\u3042", {16, 32}}, {u"\b", {152, 16}},
      {Repeat(u'\b', 19), {0, 16}}, {u"\b", {152, 0}}, {u"\b", {144, 0}}},
     std::string(18, 'a')},
    {"backspace_at_line_start_does_nothing", {{u"\b", {0, 0}}, {u"x", {8, 0}}}, "x"},
    {"tab_is_a_space", {{u"a\tb", {24, 0}}}, "a b"},
    {"escape_is_a_character", {{u"\x1b", {8, 0}}}, "\x1b"},
};

class Wrap : public TextWin, public ::testing::WithParamInterface<WrapCase> {};

void TypeStep(ZpWindow w, const char16_t* text) {
  for (const char16_t* p = text; *p; p++) {
    if (*p == u'\b') {
      tw::Backspace(w);
    } else if (*p == u'\x1b') {
      ZP_TestKey(w, ZP_KEY_ESCAPE, u"\x1b", 0);
    } else {
      char16_t one[2] = {*p, 0};
      tw::Type(w, one);
    }
  }
}

TEST_P(Wrap, CursorAndWrapList) {
  const WrapCase& c = GetParam();
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 160, 120), 0);
  ZpWindow w = tw::Slot(0).window;
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  for (size_t i = 0; i < c.steps.size(); i++) {
    TypeStep(w, c.steps[i].text.c_str());
    EXPECT_TRUE(CursorReaches(0, c.steps[i].cursor)) << "step " << i;
  }
  tw::Enter(w);
  ASSERT_TRUE(in.Finish());
  EXPECT_EQ(std::string(in.buffer), c.line);
  EXPECT_EQ(zef_text.input_owner.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(TextWin, Wrap, ::testing::ValuesIn(kWrap),
                         [](const auto& c) { return std::string(c.param.name); });

// What the echo leaves in the backing bitmap: a double-width glyph moved to
// the next line, and its removal by the ideographic space.
TEST_F(TextWin, DoubleWidthEchoAndItsErasure) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 160, 120), 0);
  ZpWindow w = tw::Slot(0).window;
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  tw::Type(w, k19.c_str());
  ASSERT_TRUE(CursorReaches(0, {152, 0}));
  const char16_t wide[2] = {kWide, 0};
  tw::Type(w, wide);
  ASSERT_TRUE(CursorReaches(0, {16, 16}));
  Pixels p = Backing(0);
  EXPECT_TRUE(tw::Inked(p, 0, 16, 2));
  EXPECT_TRUE(tw::Inked(p, 144, 0));
  tw::Backspace(w);
  ASSERT_TRUE(CursorReaches(0, {152, 0}));
  p = Backing(0);
  EXPECT_EQ(p.CountOther(0, 16, 160, 16, 0), 0);  // the glyph and the caret are gone
  tw::Enter(w);
  ASSERT_TRUE(in.Finish());
  // Enter erases the caret and moves to the next line.
  EXPECT_EQ(CursorOf(0), (Pos{0, 16}));
  p = Backing(0);
  EXPECT_EQ(p.CountOther(152, 0, 8, 16, 0), 0);
  EXPECT_EQ(std::string(in.buffer), std::string(19, 'a'));
}

// The caret blinks: "_" and a blank alternate at the cursor.
TEST_F(TextWin, CaretBlinks) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 160, 120), 0);
  ZpWindow w = tw::Slot(0).window;
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  tw::Type(w, u"ab");
  ASSERT_TRUE(CursorReaches(0, {16, 0}));
  auto caret_on = [] { return tw::Inked(Backing(0), 16, 0); };
  EXPECT_TRUE(PumpUntil(caret_on));
  EXPECT_TRUE(PumpUntil([&] { return !caret_on(); }));
  EXPECT_TRUE(PumpUntil(caret_on));
  tw::Enter(w);
  ASSERT_TRUE(in.Finish());
  EXPECT_FALSE(caret_on());
}

// Enter on an empty line: empty buffer, next line, only a line end logged.
TEST_F(TextWin, EmptyLineAndTheLogHook) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  char path[] = "/tmp/tw_log_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  FILE* f = fopen(path, "w");
  ASSERT_NE(f, nullptr);
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    ZEF_TextTable[0].log_file = f;
    ZEF_TextTable[0].log_state = 1;
  }
  ZpWindow w = tw::Slot(0).window;
  ZEF_Printf("x=%d\n", 5);
  ZEF_Printf("Cmd>");
  tw::Enter(w);
  char line[256] = "junk";
  ZEF_Input(line);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(CursorOf(0), (Pos{0, 32}));
  tw::Type(w, u"ab\r");
  ZEF_Input(line);
  EXPECT_STREQ(line, "ab");
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    ZEF_TextTable[0].log_state = 2;  // stopped: nothing is written
  }
  ZEF_Printf("hidden\n");
  tw::Type(w, u"cd\r");
  ZEF_Input(line);
  EXPECT_STREQ(line, "cd");
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    ZEF_TextTable[0].log_state = 0;
    ZEF_TextTable[0].log_file = nullptr;
  }
  fclose(f);
  FILE* r = fopen(path, "r");
  char content[256] = {};
  size_t n = fread(content, 1, sizeof content - 1, r);
  fclose(r);
  unlink(path);
  EXPECT_EQ(std::string(content, n), "x=5\r\nCmd>\r\nab\r\n");
}

// The 256th character of a line is dropped; Enter returns 255.
TEST_F(TextWin, LineHoldsAtMost255Characters) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  // 50 characters per line in a 400-wide window: the 50th leaves no cell for
  // the caret and moves to the next line.
  for (int k = 0; k < 5; k++) {
    tw::Type(w, Repeat(u'a', 50).c_str());
    ASSERT_TRUE(CursorReaches(0, {0, 16 * (k + 1)}));
  }
  tw::Type(w, Repeat(u'a', 5).c_str());  // 255
  ASSERT_TRUE(CursorReaches(0, {40, 80}));
  tw::Type(w, u"b\r");
  ASSERT_TRUE(in.Finish());
  EXPECT_EQ(std::string(in.buffer), std::string(255, 'a'));
  EXPECT_EQ(CursorOf(0), (Pos{0, 96}));
  EXPECT_FALSE(tw::Inked(Backing(0), 40, 80));  // the dropped b left no glyph
}

// A line whose narrow form exceeds 255 bytes is cut at a character boundary.
TEST_F(TextWin, LongDoubleWidthLineIsCutAtACharacter) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  tw::Type(w, Repeat(kWide, 90).c_str());
  ASSERT_TRUE(CursorReaches(0, {15 * 16, 48}));  // 25 double-width units per line
  tw::Enter(w);
  ASSERT_TRUE(in.Finish());
  std::string expected;
  for (int i = 0; i < 85; i++) expected += "\xE3\x81\x82";
  EXPECT_EQ(std::string(in.buffer), expected);
}

// The key queue holds 256 units; what does not fit is dropped, and units left
// after Enter are read by the next input.
TEST_F(TextWin, KeyQueueKeepsTypeAheadUpTo256Units) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  // Characters arrive while an input owns the queue but does not read yet.
  zef_text.input_owner = 1;
  std::u16string typed = Repeat(u'x', 10) + u"\r" + Repeat(u'y', 289);
  tw::Type(w, typed.c_str());
  ZEF_DoEvents();
  zef_text.input_owner = 0;
  char line[256];
  ZEF_Input(line);
  EXPECT_STREQ(line, "xxxxxxxxxx");
  EXPECT_EQ(CursorOf(0), (Pos{0, 16}));
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  ASSERT_TRUE(CursorReaches(0, {360, 80}));  // 245 units: four lines of 50 and 45
  tw::Enter(w);
  ASSERT_TRUE(in.Finish());
  EXPECT_EQ(std::string(in.buffer), std::string(245, 'y'));
}

TEST_F(TextWin, CharactersTypedWithoutInputAreNotQueued) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  tw::Type(w, u"lost");
  ZEF_DoEvents();
  tw::Type(w, u"ok\r");
  char line[256];
  ZEF_Input(line);
  EXPECT_STREQ(line, "ok");
}

TEST_F(TextWin, TypeAheadIsReadByTheNextCall) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  tw::Type(w, u"ab\rcd\r");
  char line[256];
  ZEF_Input(line);
  EXPECT_STREQ(line, "ab");
  ZEF_Input(line);
  EXPECT_STREQ(line, "cd");
}

// Up replays the last line once, even when pressed twice before it is served.
TEST_F(TextWin, UpReplaysTheLastLine) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  tw::Type(w, u"abc\r");
  char line[256];
  ZEF_Input(line);
  ASSERT_STREQ(line, "abc");
  // Both presses are on the queue when the input starts: its first pump
  // handles them one after the other, before it serves the replay.  The rest
  // is typed once the replayed line is on screen.
  ZP_TestKey(w, ZP_KEY_UP, nullptr, 0);
  ZP_TestKey(w, ZP_KEY_UP, nullptr, 0);
  std::thread typist([w] {
    for (int i = 0; i < 5000 && !(CursorOf(0) == Pos{24, 16}); i++) ZP_Sleep(1);
    ZP_TestSyncWindow(w);  // both presses handled: a second replay would have started
    ZP_TestText(w, u"d\r");
  });
  ZEF_Input(line);
  typist.join();
  EXPECT_STREQ(line, "abcd");
  EXPECT_EQ(CursorOf(0), (Pos{0, 32}));
  // The replayed line became the last line.
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  ZP_TestKey(w, ZP_KEY_UP, nullptr, 0);
  ASSERT_TRUE(CursorReaches(0, {32, 32}));
  tw::Enter(w);
  ASSERT_TRUE(in.Finish());
  EXPECT_STREQ(in.buffer, "abcd");
}

void PutClipboardText(const char16_t* text) {
  ASSERT_TRUE(ZP_OpenClipboard());
  ZP_EmptyClipboard();
  ZP_SetClipboardData(ZP_CF_UNICODETEXT, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
  ZP_CloseClipboard();
}

// Ctrl+V pastes the first clipboard line only; tabs become spaces.
TEST_F(TextWin, CtrlVPastesTheFirstLine) {
  struct {
    const char16_t* clip;
    int cells;
    const char* line;
  } cases[] = {
      {u"first\tline\r\nsecond line", 10, "first line"},
      {u"one\ntwo", 3, "one"},
      {u"\u65e5\u672c", 4, "\xE6\x97\xA5\xE6\x9C\xAC"},
  };
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  for (auto& c : cases) {
    PutClipboardText(c.clip);
    AsyncInput in;
    in.Start();
    ASSERT_TRUE(in.Running());
    Pos start = CursorOf(0);
    tw::PressCtrl(w, 'V');
    ASSERT_TRUE(CursorReaches(0, {start.x + 8 * c.cells, start.y})) << c.line;
    tw::Enter(w);
    ASSERT_TRUE(in.Finish());
    EXPECT_STREQ(in.buffer, c.line);
    EXPECT_EQ(TextQueueTake(), 0);  // nothing of the second line is queued
  }
}

// Without Ctrl, V is an ordinary character.
TEST_F(TextWin, VWithoutCtrlIsTyped) {
  PutClipboardText(u"clip");
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  ZP_TestKey(w, 'V', u"v", 0);
  tw::Enter(w);
  char line[256];
  ZEF_Input(line);
  EXPECT_STREQ(line, "v");
}

// Exit clears the input owner: the input returns an empty line, makes no line
// break, logs nothing and keeps the last line.
TEST_F(TextWin, ExitCancelsTheInput) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZpWindow w = tw::Slot(0).window;
  tw::Type(w, u"old\r");
  char line[256];
  ZEF_Input(line);
  ASSERT_STREQ(line, "old");
  char path[] = "/tmp/tw_log_XXXXXX";
  int fd = mkstemp(path);
  close(fd);
  FILE* f = fopen(path, "w");
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    ZEF_TextTable[0].log_file = f;
    ZEF_TextTable[0].log_state = 1;
  }
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  tw::Type(w, u"new");
  ASSERT_TRUE(CursorReaches(0, {24, 16}));
  zef_text.input_owner = 0;  // what the Exit command does to a running input
  ASSERT_TRUE(in.Finish());
  EXPECT_STREQ(in.buffer, "");
  EXPECT_EQ(CursorOf(0), (Pos{24, 16}));
  EXPECT_TRUE(tw::Inked(Backing(0), 16, 16));  // the typed text stays on screen
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    ZEF_TextTable[0].log_state = 0;
    ZEF_TextTable[0].log_file = nullptr;
  }
  fclose(f);
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_size, 0);
  unlink(path);
  // The last line is still "old".
  while (TextQueueTake() != 0) {
  }
  in.Start();
  ASSERT_TRUE(in.Running());
  ZP_TestKey(w, ZP_KEY_UP, nullptr, 0);
  ASSERT_TRUE(CursorReaches(0, {48, 16}));
  tw::Enter(w);
  ASSERT_TRUE(in.Finish());
  EXPECT_STREQ(in.buffer, "old");
}

// Closing the window that reads the line cancels the input; closing another
// window does not.
TEST_F(TextWin, ClosingTheWindowCancelsTheInput) {
  ASSERT_EQ(ZEF_OpenTextWindow(1, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w = tw::Slot(0).window;
  ZpWindow other = tw::Slot(1).window;
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  tw::Type(w, u"abc");
  ASSERT_TRUE(CursorReaches(0, {24, 0}));
  ZP_TestClickFrame(other, ZP_HT_CLOSE, 1, 0);
  ASSERT_TRUE(PumpUntil([] { return tw::Slot(1).in_use == 0; }));
  EXPECT_EQ(zef_text.input_owner.load(), 1);
  ZP_TestClickFrame(w, ZP_HT_CLOSE, 1, 0);
  ASSERT_TRUE(in.Finish());
  EXPECT_STREQ(in.buffer, "");
  EXPECT_EQ(tw::Slot(0).in_use, 0);
  EXPECT_EQ(zef_text.input_owner.load(), 0);
}

// Characters typed into any text window go to the running input.
TEST_F(TextWin, AnyTextWindowFeedsTheInput) {
  ASSERT_EQ(ZEF_OpenTextWindow(1, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow other = tw::Slot(1).window;
  tw::Type(other, u"via 1\r");
  char line[256];
  ZEF_Input(line);
  EXPECT_STREQ(line, "via 1");
  EXPECT_EQ(CursorOf(0), (Pos{0, 16}));
  EXPECT_EQ(CursorOf(1), (Pos{0, 0}));
}

}  // namespace

namespace {

// A prompt reached from a window procedure while an input waits (the button
// box's rename on a double click) reads its own line; the waiting input then
// goes on and reads the next line instead of returning an empty one.
TEST_F(TextWin, PromptInsideAnInputLeavesTheOuterInputRunning) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZEF_OpenButtonBox(500, 40, 1, 1);
  ASSERT_NE(zef_forms.button_box_window, 0u);
  ZpWindow w = tw::Slot(0).window;
  ZP_TestMouse(zef_forms.button_box_window, ZP_TEST_DBLCLICK, 1, 2, 2, 0);
  tw::Type(w, u"xy\rcd\r");
  char line[256];
  ZEF_Input(line);
  EXPECT_STREQ(line, "cd");
  char label[256] = "";
  GetWindowTextNarrow(zef_forms.button_box.buttons[0], label, (int)sizeof label);
  EXPECT_STREQ(label, "xy");
  EXPECT_EQ(zef_text.input_owner.load(), 0);
  ZEF_DestroyButtonBox();
}

// Exit during the waiting input, before the prompt inside it starts: the
// prompt's line does not hand the cancelled input back.
std::atomic<bool> exit_simulated{false};
intptr_t ExitProbeProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == ZP_MSG_USER) {
    zef_exit = 1;  // what Exit does to the flags and to a running input
    zef_text.input_owner = 0;
    exit_simulated = true;
    return 0;
  }
  return ZP_DefWindowProc(w, msg, wp, lp);
}

TEST_F(TextWin, PromptInsideAnInputDoesNotRestartACancelledInput) {
  static bool registered = ZP_RegisterClass(u"tw_exit_probe", ExitProbeProc, 0, 0);
  ASSERT_TRUE(registered);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZEF_OpenButtonBox(500, 40, 1, 1);
  ASSERT_NE(zef_forms.button_box_window, 0u);
  ZpWindow probe = ZP_CreateWindow(0, u"tw_exit_probe", u"probe", 0, 0, 0, 50, 50, 0, 0, nullptr);
  ASSERT_NE(probe, 0u);
  ZpWindow w = tw::Slot(0).window;
  ZpWindow button = zef_forms.button_box.buttons[0];
  exit_simulated = false;
  ZP_PostMessage(probe, ZP_MSG_USER, 0, 0);
  ZP_TestMouse(zef_forms.button_box_window, ZP_TEST_DBLCLICK, 1, 2, 2, 0);
  std::thread typist([w, button] {
    for (int i = 0; i < 5000 && !(exit_simulated && zef_text.input_owner.load() != 0); i++) ZP_Sleep(1);
    ZP_TestText(w, u"xy\r");
    char label[256] = "";
    for (int i = 0; i < 5000 && strcmp(label, "xy") != 0; i++) {
      ZP_Sleep(1);
      GetWindowTextNarrow(button, label, (int)sizeof label);
    }
    ZP_TestText(w, u"late\r");  // only an input handed back would read this
  });
  char line[256] = "junk";
  ZEF_Input(line);
  typist.join();
  zef_exit = 0;
  EXPECT_STREQ(line, "");
  EXPECT_EQ(zef_text.input_owner.load(), 0);
  ZEF_DestroyButtonBox();
  ZP_DestroyWindow(probe);
}

}  // namespace
