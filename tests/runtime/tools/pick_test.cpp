// The pick tools on real windows, worked by the test seam's mouse events from
// a helper thread while the pick waits on the user thread: results, outputs,
// prompts, the rubber band and its removal, cancel, Stop and a closed window.
#include "tools_util.h"

using namespace tl;

namespace {

// Runs the pick tools on real windows while a helper thread supplies the mouse and keyboard input,
// since a pick call blocks its own thread until it ends. A table of scripted cases covers results,
// outputs, feedback pixels and the state left behind; separate tests cover slots that are not open
// and input to other windows. Slot 2 is the target and slot 3 starts out current, so a change of
// the current image is visible. The menu counter, fed by the recording hook, shows whether a click
// opened a menu.
std::atomic<int>& g_menus = iw::menus_seen;

// The last two values run the same tool with different frame sizes.
enum Tool { POINT, ROW, COLUMN, LINE, RECT, CIRCLE, PLACE, PLACE_SMALL };

// Runs a tool on slot `index`; out receives up to four outputs.
int RunTool(Tool tool, int index, int* out) {
  // Tools fill two, three or four outputs; entries a tool does not use keep the caller's value.
  switch (tool) {
    case POINT: return ZEF_PickPoint(index, &out[0], &out[1]);
    case ROW: return ZEF_PickRow(index, &out[0], &out[1]);
    case COLUMN: return ZEF_PickColumn(index, &out[0], &out[1]);
    case LINE: return ZEF_PickLine(index, &out[0], &out[1], &out[2], &out[3]);
    case RECT: return ZEF_PickRect(index, &out[0], &out[1], &out[2], &out[3]);
    case CIRCLE: return ZEF_PickCircle(index, &out[0], &out[1], &out[2]);
    // Centred on (30,30), an 11 by 11 frame spans 25 to 35 and the 5 by 5 frame below spans 28 to
    // 32.
    case PLACE: return ZEF_PickPlace(index, 11, 11, &out[0], &out[1]);
    case PLACE_SMALL: return ZEF_PickPlace(index, 5, 5, &out[0], &out[1]);
  }
  // No pick result is -1, so an unhandled tool cannot pass for a finished or cancelled pick.
  return -1;
}

// In the scripts a first click is paired with the second prompt, and a right click that restarts
// the pick with the first one.
const char* const kFirst = "Click the first point";
const char* const kSecond = "Click the second point";

class Pick : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    // The counter is shared state, so each test starts it at zero.
    g_menus = 0;
    iw::menu_choice = 0;
    ZP_TestSetMenuHook(iw::RecordMenu);
    ASSERT_EQ(ZEF_CreateImage(3, "other", 300, 0, 120, 60, 100), 0);
    ASSERT_EQ(ZEF_CreateImage(2, "target", 0, 0, 160, 120, 100), 0);
    Pattern(2);
    ZEF_PushImage(3);  // the pick makes the target current
  }
};

TEST_F(Pick, ClicksCancelsAndStopGiveTheirResults) {
  // The outputs list may be shorter than four; only the listed values are compared. closes marks a
  // case that destroys the target, after which its pixels cannot be checked.
  struct Case {
    const char* name;
    Tool tool;
    std::vector<Step> steps;
    int result;
    std::vector<int> outputs;
    bool closes = false;
  };
  // Result 0 covers both a finished pick and Stop, 1 a cancel or a closed target. From (50,40) to
  // (53,44) the radius is the root of 9 + 16, so 5; to (51,41) it is 1.41 + 0.5, cut to 1. The
  // rubber circle around (30,30) with the pointer at (33,34) also has radius 5 and so passes
  // (35,30). Only a completed rectangle is sorted: Stop returns 30, 20, 10, 5 as the points came.
  const Case cases[] = {
      {"second corner above and left: sorted", RECT,
       {Click(40, 30, kSecond), Move(10, 5), See(40, 5, true), Click(10, 5)}, 0, {10, 5, 40, 30}},
      {"a line keeps its order", LINE, {Click(40, 30, kSecond), Click(10, 5)}, 0, {40, 30, 10, 5}},
      {"right click after the first click starts again, a second one cancels", RECT,
       {Click(20, 20, kSecond), Right(kFirst), See(20, 20, false), Right()}, 1, {0, 0, 0, 0}},
      {"after a restart the new corners count", RECT,
       {Click(20, 20, kSecond), Right(kFirst), Click(5, 6, kSecond), Click(7, 9)}, 0, {5, 6, 7, 9}},
      {"radius 5", CIRCLE, {Click(50, 40, kSecond), Click(53, 44)}, 0, {50, 40, 5}},
      {"radius 1 (square root of 2 plus a half)", CIRCLE, {Click(50, 40, kSecond), Click(51, 41)}, 0, {50, 40, 1}},
      {"the rubber circle follows the pointer", CIRCLE,
       {Click(30, 30, kSecond), Move(33, 34), See(35, 30, true), See(30, 30, false), Click(30, 31)}, 0, {30, 30, 1}},
      {"clicks in another window do nothing", POINT, {OtherRight(), OtherClick(), Click(7, 8)}, 0, {7, 8}},
      {"a right click cancels a point", POINT, {Right()}, 1, {0, 0}},
      {"Stop removes the rubber band; the corners stay unsorted", RECT,
       {Click(30, 20, kSecond), Move(10, 5), See(10, 5, true), Stop()}, 0, {30, 20, 10, 5}},
      {"Stop before the first click gives zeros", LINE, {Stop()}, 0, {0, 0, 0, 0}},
      {"Stop before any move gives the first point twice", LINE, {Click(12, 13, kSecond), Stop()}, 0,
       {12, 13, 12, 13}},
      {"Stop with the circle's centre only", CIRCLE, {Click(12, 13, kSecond), Stop()}, 0, {12, 13, 0}},
      {"the row under the pointer", ROW, {Move(10, 7), See(0, 7, true), See(159, 7, true), Click(3, 9)}, 0, {3, 9}},
      {"the column under the pointer", COLUMN, {Move(11, 4), See(11, 0, true), See(11, 119, true), Click(2, 3)}, 0,
       {2, 3}},
      {"a frame with diagonals", PLACE,
       {Move(30, 30), See(25, 25, true), See(35, 35, true), See(26, 26, true), See(34, 26, true), See(27, 25, true),
        See(27, 26, false), Click(31, 32)},
       0, {31, 32}},
      {"a small frame without diagonals", PLACE_SMALL,
       {Move(30, 30), See(28, 28, true), See(32, 32, true), See(29, 29, false), Right()}, 1, {0, 0}},
      {"the target closed during the pick", RECT, {Click(5, 5, kSecond), Close()}, 1, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A closing case leaves no target, so the one after it needs a new image with the same
    // pattern.
    if (!ZEF_ImageLive(2)) {
      ASSERT_EQ(ZEF_CreateImage(2, "target", 0, 0, 160, 120, 100), 0);
      Pattern(2);
    }
    // Makes slot 3 current again, or the later check for slot 2 would pass on the previous case's
    // state.
    ZEF_PushImage(3);
    // Leave the pointer's last known position somewhere harmless.
    zef_pick.move_x = zef_pick.move_y = 0;
    std::vector<uint8_t> before = Snapshot(2);
    Driver driver;
    // Has to start before RunTool, which blocks this thread until the script ends the pick.
    driver.Start(2, c.steps, 3);
    // The -1 values show that a cancelled pick really writes its zeros.
    int out[4] = {-1, -1, -1, -1};
    int result = RunTool(c.tool, 2, out);
    driver.Join();
    EXPECT_EQ(driver.failure, "");
    EXPECT_EQ(result, c.result);
    for (size_t i = 0; i < c.outputs.size(); i++) EXPECT_EQ(out[i], c.outputs[i]) << "output " << i;
    // Idle again, the feedback gone, the target current.
    EXPECT_EQ(zef_pick.active, 0);
    EXPECT_EQ(zef_pick.target, -1);
    EXPECT_EQ(Status(), DepthStatus());
    // The right clicks of all cases so far must have gone to the pick, not to a menu.
    EXPECT_EQ(g_menus.load(), 0);
    if (!c.closes) {
      // Bytes equal to the snapshot mean the rubber band was fully undone.
      EXPECT_TRUE(Snapshot(2) == before);
      EXPECT_EQ(ZEF_CurrentImage, 2);
    }
    // The pick leaves the stop flag set, so it is cleared by hand for the next case. This reads
    // the last step, so a case needs at least one, with Stop at the end.
    EXPECT_EQ(zef_stop.load(), c.steps.back().kind == Step::STOP ? 1 : 0);
    zef_stop = 0;
  }
}

TEST_F(Pick, ABadSlotReturns2AndChangesNothing) {
  EXPECT_EQ(zef_pick.target, -1);  // no target while idle
  ZEF_SetStatusText("unchanged");
  zef_stop = 1;
  // A negative slot, a free one, and two past the last slot, 255.
  const int bad[] = {-1, 4, 256, 1000};
  for (int index : bad) {
    SCOPED_TRACE(index);
    int x = 77, y = 77, r = 77, w = 77;
    EXPECT_EQ(ZEF_PickPoint(index, &x, &y), ZEF_PICK_NOT_OPEN);
    EXPECT_EQ(ZEF_PickRow(index, &x, &y), 2);
    EXPECT_EQ(ZEF_PickColumn(index, &x, &y), 2);
    EXPECT_EQ(ZEF_PickLine(index, &x, &y, &r, &w), 2);
    EXPECT_EQ(ZEF_PickRect(index, &x, &y, &r, &w), 2);
    EXPECT_EQ(ZEF_PickCircle(index, &x, &y, &r), 2);
    EXPECT_EQ(ZEF_PickPlace(index, 9, 9, &x, &y), 2);
    // One sum covers all four variables: 4 * 77 = 308 if none was written.
    EXPECT_EQ(x + y + r + w, 4 * 77);
  }
  EXPECT_EQ(Status(), "unchanged");
  EXPECT_EQ(ZEF_CurrentImage, 3);
  EXPECT_EQ(zef_stop.load(), 1);
  EXPECT_EQ(zef_pick.target, -1);
  EXPECT_EQ(zef_pick.active, 0);
}

TEST_F(Pick, OtherWindowsOpenNoMenusAndKeysAreIgnoredWhileAPickWaits) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 400, 300, 200, 100), 0);
  ZpWindow text = ZEF_TextTable[0].window;
  ZpWindow target = Slot(2).window;
  std::atomic<bool> quiet{false};
  std::thread helper([&] {
    // Input sent before the pick is active would meet the idle windows and could open menus.
    if (!WaitFor([] { return zef_pick.active.load() == 1; })) return;
    ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
    ZP_TestClick(text, 2, 20, 20, 0);
    ZP_TestClick(Slot(3).window, 2, 20, 20, ZP_MOD_CONTROL);
    ZP_TestClick(Slot(3).window, 3, 20, 20, 0);
    ZP_TestKey(target, ZP_KEY_TAB, u"\t", 0);
    ZP_TestKey(target, 'R', u"\x12", ZP_MOD_CONTROL);
    ZP_TestSyncWindow(zef_runtime.main_window);
    ZP_TestSyncWindow(text);
    ZP_TestSyncWindow(target);
    // Read before the final left click, while the pick is still waiting.
    quiet = g_menus.load() == 0;
    ZP_TestClick(target, 1, 4, 4, 0);
  });
  int x, y;
  EXPECT_EQ(ZEF_PickPoint(2, &x, &y), 0);
  helper.join();
  EXPECT_TRUE(quiet.load());
  // The Tab key sent to the target has not changed its stretch mode.
  EXPECT_EQ(ZEF_GetStretchMode(2), ZEF_COLORONCOLOR);
  WaitHandled();
  EXPECT_EQ(zef_pick.active, 0);  // Ctrl+R was not queued as a Clipping for later
  // Idle again: the menus open.
  ZP_TestClick(text, 2, 20, 20, 0);
  WaitHandled();
  // The same click that was ignored during the pick now counts, which proves that the hook does
  // see this window's menu.
  EXPECT_EQ(g_menus.load(), 1);
}

}  // namespace
