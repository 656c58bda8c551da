// The command console: exact command words, what each prints and posts.
#include <string>

#include "shell/shell.h"
#include "tw_util.h"

using tw::Backing;
using tw::CursorOf;
using tw::Pixels;
using tw::Pos;

namespace {

struct ConsoleCase {
  const char* name;
  const char16_t* typed;
  int result;
  const char* shown;  // what the window must show afterwards
};

const ConsoleCase kConsole[] = {
    {"help", u"help\r", 0, "Cmd>help\nCommand list:exit help start ver color\n"},
    {"exit_other_case", u"Exit\r", 1, "Cmd>Exit\nInvalid command\n"},
    {"exit_trailing_blank", u"exit \r", 1, "Cmd>exit \nInvalid command\n"},
    {"empty_line", u"\r", 1, "Cmd>\nInvalid command\n"},
    {"help_leading_blank", u" help\r", 1, "Cmd> help\nInvalid command\n"},
    {"color_after_start_up", u"color\r", 0,
     "Cmd>color\nRed  :255\nGreen:255\nBlue :255\nzef_tttc=ffffff\nzef_tc=000000\n"},
};

class Console : public TextWin, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(Console, PrintsAndReturns) {
  const ConsoleCase& c = GetParam();
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 400, 200), 0);
  {
    tw::TypeWhenInputRuns typing(tw::Slot(0).window, c.typed);
    EXPECT_EQ(RunConsoleCommand(), c.result);
  }
  Pixels ref = tw::Render(c.shown, 400, 200);
  EXPECT_EQ(tw::Diff(Backing(0), ref), 0);
}

INSTANTIATE_TEST_SUITE_P(TextWin, Console, ::testing::ValuesIn(kConsole),
                         [](const auto& c) { return std::string(c.param.name); });

// The colours printed are the current drawing colours.
TEST_F(TextWin, ConsoleColorShowsTheDrawingColours) {
  int saved[3] = {zef_color, zef_tttc, zef_tc};
  zef_color = 0x0A14FF;
  zef_tttc = 0xABCDEF;
  zef_tc = 0x00FF01;
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 400, 200), 0);
  {
    tw::TypeWhenInputRuns typing(tw::Slot(0).window, u"color\r");
    EXPECT_EQ(RunConsoleCommand(), 0);
  }
  zef_color = saved[0];
  zef_tttc = saved[1];
  zef_tc = saved[2];
  Pixels ref =
      tw::Render("Cmd>color\nRed  : 10\nGreen: 20\nBlue :255\nzef_tttc=abcdef\nzef_tc=00ff01\n", 400, 200);
  EXPECT_EQ(tw::Diff(Backing(0), ref), 0);
}

// "start" while the user program runs prints nothing and changes nothing.
TEST_F(TextWin, ConsoleStartIsRefusedWhileRunning) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 400, 200), 0);
  ASSERT_EQ(zef_running.load(), 1);
  zef_start = 0;
  zef_stop = 0;
  {
    tw::TypeWhenInputRuns typing(tw::Slot(0).window, u"start\r");
    EXPECT_EQ(RunConsoleCommand(), 0);
  }
  // C behind the posted S: once Stop is seen, the S has been handled too.
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, 'C', 0);
  ASSERT_TRUE(PumpUntil([] { return zef_stop.load() == 1; }));
  zef_stop = 0;
  EXPECT_EQ(zef_start.load(), 0);
  EXPECT_EQ(zef_running.load(), 1);
  EXPECT_EQ(CursorOf(0), (Pos{0, 16}));
  Pixels ref = tw::Render("Cmd>start\n", 400, 200);
  EXPECT_EQ(tw::Diff(Backing(0), ref), 0);
}

// "start" posts S to the main window: with no program running it starts one.
TEST_F(TextWin, ConsoleStartPostsS) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 400, 200), 0);
  zef_running = 0;
  zef_start = 0;
  int r;
  {
    tw::TypeWhenInputRuns typing(tw::Slot(0).window, u"start\r");
    r = RunConsoleCommand();
  }
  bool started = PumpUntil([] { return zef_start.load() == 1; });
  zef_running = 1;
  zef_start = 0;
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(started);
}

// "ver" posts the About command to the current window: the banner follows.
TEST_F(TextWin, ConsoleVerPrintsTheBanner) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 400, 200), 0);
  {
    tw::TypeWhenInputRuns typing(tw::Slot(0).window, u"ver\r");
    EXPECT_EQ(RunConsoleCommand(), 0);
  }
  EXPECT_EQ(CursorOf(0), (Pos{0, 16}));  // posted, not yet performed
  ASSERT_TRUE(PumpUntil([] { return CursorOf(0) == Pos{0, 64}; }));
  Pixels p = Backing(0);
  EXPECT_GT(p.CountColour(0, 16, 400, 48, 0x505050), 0);
  EXPECT_GT(p.CountColour(0, 16, 400, 48, 0x50FF50), 0);
  EXPECT_EQ(p.CountColour(0, 0, 400, 16, 0x505050), 0);
}

}  // namespace
