// The image window procedure: the popup menu and its commands, keys, the
// wheel, the frame, the close box and the pick state.
#include "iw_util.h"

using iw::Slot;

namespace {

// What the last popup menu held, and the id the hook chooses.
ZpMenuView& g_menu = iw::menu_seen;
// These are references, so the hook and the tests work on the same variables. A choice set here is
// what the next menu returns.
std::atomic<int>& g_menus = iw::menus_seen;
uint32_t& g_choice = iw::menu_choice;
const auto MenuHook = iw::RecordMenu;

// Adds the recording menu hook to the base fixture. The order matters: the base SetUp() clears
// every hook, so the menu hook is installed only after it has run, and the base TearDown() takes
// it out again.
class ImageProc : public ImageWin {
 protected:
  void SetUp() override {
    ImageWin::SetUp();
    g_menus = 0;
    g_choice = 0;
    // The base Reset() does not touch zef_stop, so it is cleared here and again in TearDown(). A
    // stop raised in one test would otherwise still be set in the next.
    zef_stop = 0;
    ZP_TestSetMenuHook(MenuHook);
  }
  void TearDown() override {
    zef_stop = 0;
    ImageWin::TearDown();
  }
  // Right click in the window; true when a menu was tracked.
  bool RightClick(ZpWindow w, uint32_t mods = 0) {
    // The count is compared with its earlier value, so menus opened before in the same test do not
    // matter. WaitHandled() has to come before the second reading, or the click might not have
    // been processed yet.
    int before = g_menus.load();
    ZP_TestClick(w, 2, 20, 20, mods);
    WaitHandled();
    return g_menus.load() != before;
  }
};

using iw::Narrow;

TEST_F(ImageProc, MenuItemsInOrderWithTheZoomChecked) {
  ASSERT_EQ(ZEF_CreateImage(1, "menu", -1, -1, 200, 100, 100), 0);
  ASSERT_TRUE(RightClick(Slot(1).window));
  struct Item { const char* text; uint32_t id; bool checked; };
  // A null text stands for a separator, at positions 3, 6 and 11. The three fixed zooms are at 7,
  // 8 and 9, which the checks by index here and in the next test rely on.
  const Item items[] = {
      {"Cut\tCtrl+X", 1011, false},    {"Copy\tCtrl+C", 1012, false},
      {"Paste\tCtrl+V", 1013, false},  {nullptr, 0, false},
      {"&Load image file", 1004, false}, {"&Save as", 1010, false},
      {nullptr, 0, false},             {"Zoom: 50%", 1007, false},
      {"Zoom:100%\tCtrl+0", 1008, true}, {"Zoom:200%", 1009, false},
      {"&Zoom...", 1046, false},       {nullptr, 0, false},
      {"&Resize...", 1047, false},     {"&Destroy\tCtrl+Q", 1005, false},
  };
  // Must stop the test on failure, because the loop below reads 14 entries.
  ASSERT_EQ(g_menu.top_count, 14);
  EXPECT_EQ(g_menu.owner, Slot(1).window);
  for (int i = 0; i < 14; i++) {
    SCOPED_TRACE(i);
    const ZpMenuItemView& v = g_menu.items[i];
    if (items[i].text == nullptr) {
      EXPECT_TRUE(v.separator);
      continue;
    }
    EXPECT_EQ(Narrow(v.text), items[i].text);
    EXPECT_EQ(v.id, items[i].id);
    EXPECT_EQ((v.flags & ZP_MF_CHECKED) != 0, items[i].checked);
  }
  // At zoom 200 the 200 item is checked.
  ASSERT_EQ(ZEF_SetZoom(1, 200), 0);
  ASSERT_TRUE(RightClick(Slot(1).window));
  EXPECT_TRUE(g_menu.items[9].flags & ZP_MF_CHECKED);
  EXPECT_FALSE(g_menu.items[8].flags & ZP_MF_CHECKED);
}

// The image is 2000 wide and the screen 1280, so a request for 100 % is cut to 1280 * 100 / 2000 =
// 64. ZEF_SetZoom still returns 0. The check mark follows the zoom in the slot, not the one asked
// for, and 64 matches none of the three fixed items.
TEST_F(ImageProc, ZoomReducedBelowTheRequestChecksNoItem) {
  ASSERT_EQ(ZEF_CreateImage(2, "wide", -1, -1, 2000, 1000, 50), 0);
  ASSERT_EQ(ZEF_SetZoom(2, 100), 0);
  EXPECT_EQ(Slot(2).zoom, 64);
  ASSERT_TRUE(RightClick(Slot(2).window));
  for (int i = 7; i <= 9; i++) EXPECT_FALSE(g_menu.items[i].flags & ZP_MF_CHECKED) << i;
}

TEST_F(ImageProc, ChosenItemsRunTheirCommands) {
  ASSERT_EQ(ZEF_CreateImage(3, "cmd", -1, -1, 300, 200, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(4, "other", -1, -1, 64, 64, 100), 0);
  struct Case { uint32_t id; int zoom; };
  // Each zoom differs from the one before it, starting from 100, so a wait can end only when the
  // command has really run.
  const Case cases[] = {{IDM_ZOOM_200, 200}, {IDM_ZOOM_50, 50}, {IDM_ZOOM_100, 100}};
  for (const Case& c : cases) {
    // Set before the click, since the hook returns it while the menu is being tracked.
    g_choice = c.id;
    ASSERT_TRUE(RightClick(Slot(3).window));
    EXPECT_TRUE(PumpUntil([&] { return Slot(3).zoom == c.zoom; })) << c.id;
  }
  g_choice = IDM_DESTROY_IMAGE;
  ASSERT_TRUE(RightClick(Slot(3).window));
  EXPECT_TRUE(PumpUntil([] { return Slot(3).in_use == 0; }));
  EXPECT_EQ(Slot(4).in_use, 1);
}

TEST_F(ImageProc, NoMenuWhileALineInputWaits) {
  ASSERT_EQ(ZEF_CreateImage(5, "busy", -1, -1, 200, 100, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(6, "idle", -1, -1, 200, 100, 100), 0);
  // The zoom prompt of image 5 waits for its line; meanwhile image 6 is clicked.
  std::atomic<bool> clicked{false};
  std::atomic<bool> menu_during_input{false};
  // The prompt keeps the user thread inside PumpUntil() below, so the clicks and the answer have
  // to come from a second thread.
  std::thread clicker([&] {
    int t0 = ZEF_GetMilliseconds();
    // The unsigned difference stays right when the millisecond counter wraps. After 10 seconds the
    // thread goes on anyway, so the join cannot hang on a prompt that never opened.
    while (zef_text.input_owner.load() == 0 && (unsigned)(ZEF_GetMilliseconds() - t0) < 10000u)
      usleep(1000);
    int before = g_menus.load();
    ZP_TestClick(Slot(6).window, 2, 10, 10, 0);
    ZP_TestClick(Slot(5).window, 2, 10, 10, 0);
    ZP_TestSyncWindow(Slot(6).window);  // handled by the user thread, which pumps inside the prompt
    // Read before the answer is typed. Once the line is in, menus are allowed again and the result
    // would mean nothing.
    menu_during_input = g_menus.load() != before;
    clicked = true;
    ZpWindow tw;
    {
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      // Only the handle is copied under the lock; the typing happens after its release.
      tw = ZEF_TextTable[0].window;
    }
    ZP_TestText(tw, u"200");
    ZP_TestKey(tw, ZP_KEY_RETURN, u"\r", 0);
  });
  ZP_PostMessage(Slot(5).window, ZP_MSG_COMMAND, IDM_ZOOM_PROMPT, 0);
  // The limit is longer than the clicker's own 10 seconds. This is an EXPECT because leaving the
  // test early would destroy a thread that is still joinable, which terminates the program.
  EXPECT_TRUE(PumpUntil([&] { return clicked.load() && Slot(5).zoom == 200; }, 15000));
  // The thread writes to locals of this test by reference, so it must end before they are read for
  // good or go out of scope.
  clicker.join();
  EXPECT_FALSE(menu_during_input.load());
  // Once the line is in, menus open again.
  EXPECT_TRUE(RightClick(Slot(6).window));
}

TEST_F(ImageProc, CtrlKeypadZeroSetsZoom100MainZeroDoesNothing) {
  ASSERT_EQ(ZEF_CreateImage(7, "keys", -1, -1, 300, 200, 50), 0);
  ZpWindow w = Slot(7).window;
  ZP_TestKey(w, '0', u"0", ZP_MOD_CONTROL, false);
  // When nothing should happen there is no state to wait for, so the test waits until the key is
  // handled and then looks. Expected changes use PumpUntil() instead.
  WaitHandled();
  EXPECT_EQ(Slot(7).zoom, 50);
  ZP_TestKey(w, ZP_KEY_NUMPAD0, u"0", ZP_MOD_CONTROL, true);
  EXPECT_TRUE(PumpUntil([] { return Slot(7).zoom == 100; }));
  // Without Ctrl the keypad 0 does nothing either.
  ASSERT_EQ(ZEF_SetZoom(7, 50), 0);
  ZP_TestKey(w, ZP_KEY_NUMPAD0, u"0", 0, true);
  WaitHandled();
  EXPECT_EQ(Slot(7).zoom, 50);
}

TEST_F(ImageProc, PlainCReachesTheMainWindowCtrlCDoesNot) {
  ASSERT_EQ(ZEF_CreateImage(8, "fwd", -1, -1, 120, 60, 100), 0);
  ZpWindow w = Slot(8).window;
  ZP_TestKey(w, 'C', u"\x03", ZP_MOD_CONTROL);
  WaitHandled();
  EXPECT_EQ(zef_stop.load(), 0);  // Ctrl+C is the copy command
  ZP_TestKey(w, 'C', u"c", 0);
  EXPECT_TRUE(PumpUntil([] { return zef_stop.load() == 1; }));
  zef_stop = 0;
}

TEST_F(ImageProc, CtrlQAndTheCloseBoxDestroy) {
  ASSERT_EQ(ZEF_CreateImage(9, "q", -1, -1, 120, 60, 100), 0);
  ZP_TestKey(Slot(9).window, 'Q', u"\x11", ZP_MOD_CONTROL);
  EXPECT_TRUE(PumpUntil([] { return Slot(9).in_use == 0; }));
  ASSERT_EQ(ZEF_CreateImage(9, "x", -1, -1, 120, 60, 100), 0);
  // Taken before the close, so that the last check asks about this very window and not about what
  // the slot holds afterwards.
  ZpWindow w = Slot(9).window;
  ZP_TestClickFrame(w, ZP_HT_CLOSE, 1, 0);
  EXPECT_TRUE(PumpUntil([] { return Slot(9).in_use == 0; }));
  EXPECT_FALSE(ZP_IsWindow(w));
}

TEST_F(ImageProc, FrameDragsDoNotResize) {
  ASSERT_EQ(ZEF_CreateImage(10, "frame", 100, 100, 200, 100, 100), 0);
  ZpWindow w = Slot(10).window;
  ZpRect before;
  ASSERT_TRUE(ZP_GetWindowRect(w, &before));
  // Sides and corners are both tried. Only sizes are compared, not the position: the outer size
  // must match the one before, and the client area must stay 200 x 100, the image at 100 %.
  const int parts[] = {ZP_HT_RIGHT, ZP_HT_BOTTOM, ZP_HT_BOTTOMRIGHT, ZP_HT_LEFT, ZP_HT_TOPLEFT};
  for (int part : parts) {
    ZP_TestDragFrame(w, part, 40, 30, 0);
    WaitHandled();
    ZpRect after, client;
    ASSERT_TRUE(ZP_GetWindowRect(w, &after));
    ASSERT_TRUE(ZP_GetClientRect(w, &client));
    EXPECT_EQ(after.right - after.left, before.right - before.left) << part;
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << part;
    EXPECT_EQ(client.right, 200) << part;
    EXPECT_EQ(client.bottom, 100) << part;
  }
}

TEST_F(ImageProc, WheelZoomsOnlyWithCtrl) {
  // 640 wide: 111 % must stay 111 % (710.4 x 100 / 640 is not exact in floating point).
  ASSERT_EQ(ZEF_CreateImage(11, "wheel", -1, -1, 640, 480, 100), 0);
  ZpWindow w = Slot(11).window;
  ZP_TestWheel(w, 10, 10, -120, 0);
  WaitHandled();
  EXPECT_EQ(Slot(11).zoom, 100);
  ZP_TestWheel(w, 10, 10, -120, ZP_MOD_CONTROL);  // towards the user: in
  // Each step starts from the current zoom, so it is awaited before the next turn is sent: 100 to
  // 111, back to 100, then down to 90.
  EXPECT_TRUE(PumpUntil([] { return Slot(11).zoom == 111; }));
  ZP_TestWheel(w, 10, 10, 120, ZP_MOD_CONTROL);  // away: out
  EXPECT_TRUE(PumpUntil([] { return Slot(11).zoom == 100; }));
  ZP_TestWheel(w, 10, 10, 120, ZP_MOD_CONTROL);
  EXPECT_TRUE(PumpUntil([] { return Slot(11).zoom == 90; }));
}

TEST_F(ImageProc, PickStateInImageCoordinates) {
  ASSERT_EQ(ZEF_CreateImage(12, "pick", -1, -1, 200, 100, 200), 0);
  ASSERT_EQ(ZEF_CreateImage(13, "bystander", -1, -1, 200, 100, 100), 0);
  // The coordinates below depend on this zoom. The client area is 400 x 200, and a client position
  // is halved and rounded down: 101, 51 gives 50, 25, and the last client pixel 399, 199 gives
  // 199, 99.
  ASSERT_EQ(Slot(12).zoom, 200);
  ZpWindow w = Slot(12).window;
  // The target is named before the pick is switched on, so an active pick never refers to an old
  // target.
  zef_pick.target = 12;
  zef_pick.active = 1;
  ZP_TestClick(w, 1, 101, 51, 0);
  EXPECT_TRUE(PumpUntil([] { return zef_pick.clicked == 1; }));
  EXPECT_EQ(zef_pick.x, 50);
  EXPECT_EQ(zef_pick.y, 25);
  EXPECT_EQ(zef_pick.shift, 0);
  // Cleared by the test, or the next wait would succeed at once on the first click.
  zef_pick.clicked = 0;
  ZP_TestClick(w, 1, 399, 199, ZP_MOD_SHIFT);
  EXPECT_TRUE(PumpUntil([] { return zef_pick.clicked == 1; }));
  EXPECT_EQ(zef_pick.x, 199);
  EXPECT_EQ(zef_pick.y, 99);
  EXPECT_EQ(zef_pick.shift, 1);
  // A move reports through its own flag and fields. 31, 17 halves to 15, 8.
  ZP_TestMouse(w, ZP_TEST_MOVE, 0, 31, 17, 0);
  EXPECT_TRUE(PumpUntil([] { return zef_pick.moved == 1; }));
  EXPECT_EQ(zef_pick.move_x, 15);
  EXPECT_EQ(zef_pick.move_y, 8);
  // Clicks and keys elsewhere, and keys here, do nothing during the pick.
  zef_pick.clicked = 0;
  ZP_TestClick(Slot(13).window, 1, 10, 10, 0);
  ZP_TestClick(Slot(13).window, 2, 10, 10, 0);
  ZP_TestKey(w, ZP_KEY_TAB, u"\t", 0);
  WaitHandled();
  EXPECT_EQ(zef_pick.clicked, 0);
  EXPECT_EQ(zef_pick.cancel, 0);
  EXPECT_EQ(g_menus.load(), 0);
  // An unchanged stretch mode shows that the Tab key was not acted on.
  EXPECT_EQ(ZEF_GetStretchMode(12), ZEF_COLORONCOLOR);
  // A right click in the target cancels.
  ZP_TestClick(w, 2, 10, 10, 0);
  EXPECT_TRUE(PumpUntil([] { return zef_pick.cancel == 1; }));
  EXPECT_EQ(g_menus.load(), 0);
}

}  // namespace
