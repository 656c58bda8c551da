// The text window procedure: popup menu and its states, shortcuts, keys
// forwarded to the main window, Space and the menu commands.
#include <cstdio>
#include <string>

#include "tw_util.h"

using tw::AsyncInput;
using tw::Backing;
using tw::CursorOf;
using tw::Pixels;
using tw::Pos;

namespace {

// The menu hook records what the popup offered and answers with `choose`.
ZpMenuView last_menu;
int menus_shown = 0;
uint32_t choose = 0;
uint32_t RecordMenu(const ZpMenuView* m) {
  last_menu = *m;
  menus_shown++;
  return choose;
}

struct MenuHook {
  MenuHook() {
    menus_shown = 0;
    choose = 0;
    ZP_TestSetMenuHook(RecordMenu);
  }
  ~MenuHook() { ZP_TestSetMenuHook(nullptr); }
};

std::string Narrow(const char16_t* s) {
  char out[512];
  ZP_WideToNarrow(s, out, sizeof out);
  return out;
}

bool RightClick(ZpWindow w) {
  int before = menus_shown;
  ZP_TestClick(w, 2, 20, 20, 0);
  return PumpUntil([&] { return menus_shown > before; }, 1000);
}

TEST_F(TextWin, PopupMenuItems) {
  MenuHook hook;
  ASSERT_EQ(ZEF_OpenTextWindow(3, -1, -1, 200, 100), 0);
  ZpWindow w = tw::Slot(3).window;
  ASSERT_TRUE(RightClick(w));
  struct {
    uint32_t id;
    bool separator;
    std::string text;
  } expected[] = {
      {1069, false, "&Select\tCtrl+S"},
      {1045, false, "&Window Info.\tCtrl+W"},
      {1029, false, "Command"},
      {0, true, ""},
      {1024, false, "Start Log"},
      {1025, false, "Stop Log"},
      {1030, false, "&Copy ZEFLIB" + std::to_string(zef_runtime.instance) + "3.LOG\tCtrl+C"},
      {0, true, ""},
      {1020, false, "&About ZEFLIB\tCtrl+A"},
      {0, true, ""},
      {1006, false, "&Destroy\tCtrl+Q"},
  };
  ASSERT_EQ(last_menu.top_count, 11);
  for (int i = 0; i < 11; i++) {
    const ZpMenuItemView& it = last_menu.items[i];
    EXPECT_EQ(it.separator, expected[i].separator) << i;
    if (expected[i].separator) continue;
    EXPECT_EQ(it.id, expected[i].id) << i;
    EXPECT_EQ(Narrow(it.text), expected[i].text) << i;
    EXPECT_EQ(it.flags & ZP_MF_GRAYED, 0u) << i;
  }
  EXPECT_EQ(last_menu.owner, w);
}

uint32_t Flags(int position) { return last_menu.items[position].flags; }

TEST_F(TextWin, CheckMarksOfSelectAndLogItems) {
  MenuHook hook;
  ASSERT_EQ(ZEF_OpenTextWindow(2, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w2 = tw::Slot(2).window;
  struct {
    int current, log_state;
    bool select, start, stop;
  } cases[] = {
      {0, 0, false, false, false},
      {2, 0, true, false, false},
      {2, 1, true, true, false},
      {0, 2, false, false, true},
  };
  for (auto& c : cases) {
    {
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      ZEF_CurrentText = c.current;
      ZEF_TextTable[2].log_state = c.log_state;
    }
    ASSERT_TRUE(RightClick(w2));
    EXPECT_EQ((Flags(0) & ZP_MF_CHECKED) != 0, c.select) << c.current << " " << c.log_state;
    EXPECT_EQ((Flags(4) & ZP_MF_CHECKED) != 0, c.start) << c.current << " " << c.log_state;
    EXPECT_EQ((Flags(5) & ZP_MF_CHECKED) != 0, c.stop) << c.current << " " << c.log_state;
  }
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  ZEF_TextTable[2].log_state = 0;
}

// Ctrl+S in window 2 makes it current and checks its Select item.
TEST_F(TextWin, CtrlSSelects) {
  MenuHook hook;
  ASSERT_EQ(ZEF_OpenTextWindow(2, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w2 = tw::Slot(2).window;
  ASSERT_TRUE(RightClick(w2));
  EXPECT_EQ(Flags(0) & ZP_MF_CHECKED, 0u);
  tw::PressCtrl(w2, 'S');
  ASSERT_TRUE(PumpUntil([] { return tw::Current() == 2; }));
  ASSERT_TRUE(RightClick(w2));
  EXPECT_NE(Flags(0) & ZP_MF_CHECKED, 0u);
}

// Ctrl+W and the Window Info. item select the window before the listing.
TEST_F(TextWin, WindowInfoSelectsTheWindow) {
  MenuHook hook;
  ASSERT_EQ(ZEF_OpenTextWindow(2, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w2 = tw::Slot(2).window;
  tw::PressCtrl(w2, 'W');
  EXPECT_TRUE(PumpUntil([] { return tw::Current() == 2; }));
  ASSERT_EQ(ZEF_SelectTextWindow(0), 0);
  choose = 1045;
  ASSERT_TRUE(RightClick(w2));
  EXPECT_TRUE(PumpUntil([] { return tw::Current() == 2; }));
}

// The command chosen from the popup arrives as a command message.
TEST_F(TextWin, MenuChoiceSelectAndDestroy) {
  MenuHook hook;
  ASSERT_EQ(ZEF_OpenTextWindow(2, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w2 = tw::Slot(2).window;
  choose = 1069;
  ASSERT_TRUE(RightClick(w2));
  EXPECT_TRUE(PumpUntil([] { return tw::Current() == 2; }));
  choose = 1006;
  ASSERT_TRUE(RightClick(w2));
  EXPECT_TRUE(PumpUntil([] { return tw::Slot(2).in_use == 0; }));
  EXPECT_EQ(tw::Current(), 0);
  EXPECT_FALSE(ZP_IsWindow(w2));
}

// No popup while a line input runs or while an image tool waits for clicks.
TEST_F(TextWin, MenuRefusedDuringInputAndPick) {
  MenuHook hook;
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(1, -1, -1, 200, 100), 0);
  ZpWindow w0 = tw::Slot(0).window;
  ZpWindow w1 = tw::Slot(1).window;
  {
    AsyncInput in;
    in.Start();
    ASSERT_TRUE(in.Running());
    ZP_TestClick(w0, 2, 20, 20, 0);
    ZP_TestClick(w1, 2, 20, 20, 0);
    tw::Type(w1, u"q");  // a marker behind the clicks
    ASSERT_TRUE(tw::CursorReaches(1, {8, 0}));
    EXPECT_EQ(menus_shown, 0);
    tw::Enter(w1);
    ASSERT_TRUE(in.Finish());
  }
  zef_pick.active = 1;
  ZP_TestClick(w0, 2, 20, 20, 0);
  ZEF_DoEvents();  // the click is on the queue: this dispatches it
  zef_pick.active = 0;
  EXPECT_EQ(menus_shown, 0);
  EXPECT_TRUE(RightClick(w0));
}

// Up and Ctrl+V set the pending action of the running input only while none
// is pending; without an input they set nothing.
TEST_F(TextWin, PendingActionIsSetOnlyOnce) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w = tw::Slot(0).window;
  struct {
    int owner;
    int first_key;
    bool first_ctrl;
    int second_key;
    bool second_ctrl;
    int action;
  } cases[] = {
      {1, ZP_KEY_UP, false, 'V', true, 1},
      {1, 'V', true, ZP_KEY_UP, false, 2},
      {1, 'V', false, ZP_KEY_DOWN, false, 0},
      {0, ZP_KEY_UP, false, ZP_KEY_UP, false, 0},
  };
  for (auto& c : cases) {
    zef_text.input_action = 0;
    zef_text.input_owner = c.owner;  // an input owns the window but its loop does not run
    if (c.first_ctrl) {
      tw::PressCtrl(w, c.first_key);
    } else {
      ZP_TestKey(w, c.first_key, nullptr, 0);
    }
    if (c.second_ctrl) {
      tw::PressCtrl(w, c.second_key);
    } else {
      ZP_TestKey(w, c.second_key, nullptr, 0);
    }
    ZEF_DoEvents();
    EXPECT_EQ(zef_text.input_action.load(), c.action) << c.first_key << " " << c.second_key;
    zef_text.input_owner = 0;
  }
  zef_text.input_action = 0;
}

// Shortcuts are off while a line input runs: Ctrl+S, Ctrl+Q and Ctrl+A do nothing.
TEST_F(TextWin, CtrlShortcutsOffDuringInput) {
  ASSERT_EQ(ZEF_OpenTextWindow(2, -1, -1, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w0 = tw::Slot(0).window;
  ZpWindow w2 = tw::Slot(2).window;
  AsyncInput in;
  in.Start();
  ASSERT_TRUE(in.Running());
  tw::PressCtrl(w2, 'S');
  tw::PressCtrl(w2, 'Q');
  tw::PressCtrl(w2, 'A');
  tw::Type(w0, u"k");  // marker: handled after the shortcuts
  ASSERT_TRUE(tw::CursorReaches(0, {8, 0}));
  ZEF_DoEvents();
  EXPECT_EQ(tw::Current(), 0);
  EXPECT_EQ(tw::Slot(2).in_use, 1);
  EXPECT_EQ(Backing(2).CountOther(0, 0, 200, 100, 0), 0);  // no banner
  tw::Enter(w0);
  ASSERT_TRUE(in.Finish());
  EXPECT_STREQ(in.buffer, "k");
}

TEST_F(TextWin, CtrlQClosesTheWindow) {
  ASSERT_EQ(ZEF_OpenTextWindow(4, -1, -1, 200, 100), 0);
  ZpWindow w = tw::Slot(4).window;
  tw::PressCtrl(w, 'Q');
  EXPECT_TRUE(PumpUntil([] { return tw::Slot(4).in_use == 0; }));
  EXPECT_FALSE(ZP_IsWindow(w));
}

TEST_F(TextWin, CloseBoxClosesTheWindow) {
  ASSERT_EQ(ZEF_OpenTextWindow(4, -1, -1, 200, 100), 0);
  ZpWindow w = tw::Slot(4).window;
  ZP_TestClickFrame(w, ZP_HT_CLOSE, 1, 0);
  EXPECT_TRUE(PumpUntil([] { return tw::Slot(4).in_use == 0; }));
  EXPECT_FALSE(ZP_IsWindow(w));
}

// About prints the banner in light green on dark grey into the window it was
// chosen in, makes it current and restores the previous colours.
TEST_F(TextWin, AboutBannerAndColours) {
  ASSERT_EQ(ZEF_OpenTextWindow(2, -1, -1, 400, 120), 0);
  ZEF_PushColor(0xFF0000, 0x0000FF);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w2 = tw::Slot(2).window;
  tw::PressCtrl(w2, 'A');
  ASSERT_TRUE(PumpUntil([] { return CursorOf(2) == Pos{0, 48}; }));
  EXPECT_EQ(tw::Current(), 2);
  TextSlot s = tw::Slot(2);
  EXPECT_EQ(s.text_colour, 0xFF0000);
  EXPECT_EQ(s.back_colour, 0x0000FF);
  Pixels p = Backing(2);
  EXPECT_GT(p.CountColour(0, 0, 400, 48, 0x505050), 0);
  EXPECT_GT(p.CountColour(0, 0, 400, 48, 0x50FF50), 0);
  EXPECT_EQ(p.CountOther(0, 48, 400, 72, 0), 0);
  // Three lines of text, none of them empty.
  for (int line = 0; line < 3; line++) EXPECT_GT(p.CountColour(0, 16 * line, 400, 16, 0x50FF50), 0);
}

// C typed in a text window reaches the main window, which raises zef_stop;
// S reaches it too (Start is observed with zef_running cleared for a moment).
TEST_F(TextWin, KeysForwardedToTheMainWindow) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 200, 100), 0);
  ZpWindow w = tw::Slot(0).window;
  zef_stop = 0;
  ZP_TestKey(w, 'C', u"c", 0);
  EXPECT_TRUE(PumpUntil([] { return zef_stop.load() == 1; }));
  zef_stop = 0;

  zef_running = 0;
  zef_start = 0;
  ZP_TestKey(w, 'S', u"s", 0);
  bool started = PumpUntil([] { return zef_start.load() == 1; });
  zef_running = 1;
  zef_start = 0;
  EXPECT_TRUE(started);
  // No character went anywhere: nothing was printed.
  EXPECT_EQ(Backing(0).CountOther(0, 0, 200, 100, 0), 0);
}

// Space makes the window current and runs the console in it; the Space itself
// is not part of the command line.
TEST_F(TextWin, SpaceRunsTheConsole) {
  ASSERT_EQ(ZEF_OpenTextWindow(1, -1, -1, 400, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 400, 100), 0);
  ZpWindow w1 = tw::Slot(1).window;
  ZP_TestKey(w1, ZP_KEY_SPACE, u" ", 0);
  tw::TypeWhenInputRuns typing(w1, u"help\r");
  ASSERT_TRUE(PumpUntil([] { return CursorOf(1) == Pos{0, 32}; }));
  EXPECT_EQ(tw::Current(), 1);
  Pixels ref = tw::Render("Cmd>help\nCommand list:exit help start ver color\n", 400, 100);
  EXPECT_EQ(tw::Diff(Backing(1), ref), 0);
  EXPECT_EQ(CursorOf(0), (Pos{0, 0}));
}

// "Command" runs the console in the current window, not in the clicked one.
TEST_F(TextWin, CommandItemUsesTheCurrentWindow) {
  MenuHook hook;
  ASSERT_EQ(ZEF_OpenTextWindow(1, -1, -1, 400, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 400, 100), 0);
  ZpWindow w1 = tw::Slot(1).window;
  choose = 1029;
  ZP_TestClick(w1, 2, 20, 20, 0);
  tw::TypeWhenInputRuns typing(w1, u"nope\r");
  ASSERT_TRUE(PumpUntil([] { return CursorOf(0) == Pos{0, 32}; }));
  EXPECT_EQ(tw::Current(), 0);
  EXPECT_EQ(CursorOf(1), (Pos{0, 0}));
  Pixels ref = tw::Render("Cmd>nope\nInvalid command\n", 400, 100);
  EXPECT_EQ(tw::Diff(Backing(0), ref), 0);
}

}  // namespace
