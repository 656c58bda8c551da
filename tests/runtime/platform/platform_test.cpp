// The platform layer with real native windows (offscreen backend): creation
// messages, queues, cross-thread sends, painting and presenting, frame drags,
// injected input, menus, controls and dialog navigation.
#include <thread>
#include <vector>

#include "harness.h"

namespace {

// Runs real windows against injected input and checks the messages, geometry and pixels that come
// out. RecordProc, the procedure behind most of the windows, appends what it receives to g_seen. A
// typical test makes a window, pumps with ZEF_DoEvents, clears g_seen to drop the creation
// traffic, injects an action, pumps again and then searches the log. The log and switches are
// globals because a window procedure has no access to the fixture, so state left by one test is
// visible to the next unless it is reset.
struct Seen { ZpWindow w; uint32_t msg; uintptr_t wp; intptr_t lp; };
std::vector<Seen> g_seen;
// Replaces the proposed rectangle of a border drag in RecordProc, but only while g_override_sizing
// is true.
ZpRect g_sizing_override = {0, 0, 0, 0};
bool g_override_sizing = false;

// Pairs each key-down code with the Ctrl state read while that message was being handled. SetUp
// does not clear this list, so a test that reads it must clear it first.
std::vector<std::pair<uintptr_t, bool>> g_ctrl_at_key;

// Logs each message before default handling, so the log keeps arrival order even when
// ZP_DefWindowProc causes further messages. Paint entries differ from the rest: wp and lp hold the
// width and height of the update rectangle.
intptr_t RecordProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == ZP_MSG_KEYDOWN) g_ctrl_at_key.push_back({wp, ZP_IsKeyDown(ZP_KEY_CONTROL)});
  // Paint is left out here because it is logged below once its rectangle is known; logging it
  // twice would break the count of one in the coalescing test.
  if (msg != ZP_MSG_PAINT) g_seen.push_back({w, msg, wp, lp});
  // For this message lp points to the rectangle being dragged, so writing through it changes the
  // size that the drag will apply.
  if (msg == ZP_MSG_SIZING && g_override_sizing) *(ZpRect*)lp = g_sizing_override;
  if (msg == ZP_MSG_PAINT) {
    ZpPaint ps;
    ZP_BeginPaint(w, &ps);
    g_seen.push_back({w, msg, (uintptr_t)(ps.rc.right - ps.rc.left), (intptr_t)(ps.rc.bottom - ps.rc.top)});
    ZP_EndPaint(w, &ps);
  }
  return ZP_DefWindowProc(w, msg, wp, lp);
}

const uint32_t kStyle = ZP_WS_VISIBLE | ZP_WS_CAPTION | ZP_WS_SYSMENU | ZP_WS_THICKFRAME;

class PlatformTest : public testing::Test {
 protected:
  // Both classes share RecordProc and differ only in ZP_CS_DBLCLKS, so a difference in
  // double-click messages comes from the class style.
  static void SetUpTestSuite() {
    ZP_RegisterClass(u"pt_rec", RecordProc, 0, 0x000000);
    ZP_RegisterClass(u"pt_dbl", RecordProc, ZP_CS_DBLCLKS, 0x000000);
  }
  void SetUp() override { g_seen.clear(); g_override_sizing = false; ZP_TestSetModifiers(0); }
  // The pump after the destroy calls handles what they left queued, so that it does not run into
  // the next test.
  void TearDown() override {
    for (ZpWindow w : made) ZP_DestroyWindow(w);
    ZEF_DoEvents();
    ZP_TestSetModifiers(0);
  }
  // Takes the outer corner but the client size: the rectangle is grown by the frame and caption
  // before creation. It does not pump, so a test that wants a quiet log must pump and clear g_seen
  // itself.
  ZpWindow Make(int x, int y, int cw, int ch, const char16_t* cls = u"pt_rec") {
    ZpRect r = {0, 0, cw, ch};
    ZP_AdjustWindowRect(&r, kStyle, false);
    ZpWindow w = ZP_CreateWindow(0, cls, u"test", kStyle, x, y, r.right - r.left, r.bottom - r.top,
                                 zef_runtime.main_window, 0, nullptr);
    made.push_back(w);
    return w;
  }
  int Count(uint32_t msg) {
    int n = 0;
    for (auto& s : g_seen) n += s.msg == msg;
    return n;
  }
  std::vector<ZpWindow> made;
};

TEST_F(PlatformTest, CreationSendsCreateSizeMoveWithTheClientGeometry) {
  ZpWindow w = Make(100, 50, 200, 120);
  ASSERT_NE(w, 0u);
  // There was no pump before this check, so the three messages must have been sent during
  // ZP_CreateWindow itself.
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].msg, (uint32_t)ZP_MSG_CREATE);
  EXPECT_EQ(g_seen[1].msg, (uint32_t)ZP_MSG_SIZE);
  EXPECT_EQ(ZP_LoWord(g_seen[1].lp), 200);
  EXPECT_EQ(ZP_HiWord(g_seen[1].lp), 120);
  EXPECT_EQ(g_seen[2].msg, (uint32_t)ZP_MSG_MOVE);
  ZpRect wr, cr;
  ZP_GetWindowRect(w, &wr);
  ZP_GetClientRect(w, &cr);
  EXPECT_EQ(wr.left, 100);  // the position is the outer corner
  EXPECT_EQ(cr.right, 200);
  EXPECT_EQ(cr.bottom, 120);
  // The client origin lies one frame width right of the outer corner, and one frame height plus
  // the caption below it.
  ZpPoint o = {0, 0};
  ZP_ClientToScreen(w, &o);
  EXPECT_EQ(o.x, 100 + ZP_GetSystemMetrics(ZP_SM_CXFRAME));
  EXPECT_EQ(o.y, 50 + ZP_GetSystemMetrics(ZP_SM_CYFRAME) + ZP_GetSystemMetrics(ZP_SM_CYCAPTION));
}

TEST_F(PlatformTest, InvalidationsCoalesceIntoOnePaint) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZEF_DoEvents();
  g_seen.clear();
  ZpRect a = {0, 0, 10, 10}, b = {50, 50, 60, 70};
  ZP_InvalidateRect(w, &a);
  ZP_InvalidateRect(w, &b);
  ZEF_DoEvents();
  ASSERT_EQ(Count(ZP_MSG_PAINT), 1);
  for (auto& s : g_seen)
    if (s.msg == ZP_MSG_PAINT) {
      // The paint covers the bounding box of both rectangles: (0,0)-(10,10) and (50,50)-(60,70)
      // join to (0,0)-(60,70), hence 60 by 70.
      EXPECT_EQ(s.wp, 60u);
      EXPECT_EQ(s.lp, 70);
    }
}

TEST_F(PlatformTest, WindowDcDrawingReachesTheScreen) {
  ZpWindow w = Make(10, 10, 40, 30);
  ZEF_DoEvents();
  ZpDC dc = ZP_GetDC(w);
  ZpRect r = {5, 5, 15, 10};
  ZP_FillRect(dc, &r, 0x12AB34);
  std::vector<uint32_t> px(40 * 30);
  ASSERT_TRUE(ZP_TestGrabClient(w, px.data(), 40, 30));
  // Column 8, row 7 lies inside the filled area, which spans columns 5 to 14 and rows 5 to 9.
  EXPECT_EQ(px[7 * 40 + 8], 0x12AB34u);
  EXPECT_EQ(px[0], 0x000000u);  // class background
}

TEST_F(PlatformTest, PostedMouseMovesCoalesce) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZP_TestMouse(w, ZP_TEST_MOVE, 0, 1, 1, 0);  // the first pointer event may activate the window
  ZEF_DoEvents();
  g_seen.clear();
  for (int i = 0; i < 5; i++) ZP_TestMouse(w, ZP_TEST_MOVE, 0, 10 + i, 20, 0);
  ZEF_DoEvents();
  ASSERT_EQ(Count(ZP_MSG_MOUSEMOVE), 1);
  for (auto& s : g_seen) {
    if (s.msg == ZP_MSG_MOUSEMOVE) {
      // The x positions injected were 10 to 14, and the message that remains must carry the newest
      // one.
      EXPECT_EQ(ZP_LoWord(s.lp), 14);
    }
  }
}

TEST_F(PlatformTest, CaptionDragSendsMovingThenMoves) {
  ZpWindow w = Make(100, 100, 100, 80);
  ZEF_DoEvents();
  g_seen.clear();
  ZpRect before, after;
  ZP_GetWindowRect(w, &before);
  ZP_TestDragFrame(w, ZP_HT_CAPTION, 30, 15, 0);
  ZEF_DoEvents();
  ZP_GetWindowRect(w, &after);
  EXPECT_EQ(after.left, before.left + 30);
  EXPECT_EQ(after.top, before.top + 15);
  EXPECT_GE(Count(ZP_MSG_MOVING), 1);
  EXPECT_GE(Count(ZP_MSG_MOVE), 1);
  // A caption drag changes only the position, so a size message here would mean that the move was
  // treated as a resize.
  EXPECT_EQ(Count(ZP_MSG_SIZE), 0);
}

// One border drag: the part of the frame grabbed, the pointer movement, the edge code expected in
// wp, and the expected growth of the client area. Dragging a left or top edge by a negative amount
// moves it outwards, so -20 on the left gives a growth of +20.
struct EdgeCase { int hit; int dx, dy; int edge; int dw, dh; };

TEST_F(PlatformTest, BorderDragsSendSizingWithTheEdgeAndResize) {
  const EdgeCase cases[] = {
      {ZP_HT_RIGHT, 20, 0, ZP_EDGE_RIGHT, 20, 0},
      {ZP_HT_LEFT, -20, 0, ZP_EDGE_LEFT, 20, 0},
      {ZP_HT_BOTTOM, 0, 10, ZP_EDGE_BOTTOM, 0, 10},
      {ZP_HT_TOPLEFT, -5, -6, ZP_EDGE_TOPLEFT, 5, 6},
      {ZP_HT_BOTTOMRIGHT, 7, 8, ZP_EDGE_BOTTOMRIGHT, 7, 8},
  };
  for (const EdgeCase& c : cases) {
    ZpWindow w = Make(200, 200, 150, 100);
    ZEF_DoEvents();
    // Windows of earlier cases stay open until TearDown, and Count and the edge search do not
    // filter by window, so the log must start empty for each case.
    g_seen.clear();
    ZP_TestDragFrame(w, c.hit, c.dx, c.dy, 0);
    ZEF_DoEvents();
    ZpRect cr;
    ZP_GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, 150 + c.dw) << c.hit;
    EXPECT_EQ(cr.bottom, 100 + c.dh) << c.hit;
    bool saw_edge = false;
    for (auto& s : g_seen) saw_edge |= s.msg == ZP_MSG_SIZING && (int)s.wp == c.edge;
    EXPECT_TRUE(saw_edge) << c.hit;
    EXPECT_GE(Count(ZP_MSG_SIZE), 1) << c.hit;
  }
}

TEST_F(PlatformTest, SizingRectChangedByTheProcedureWins) {
  ZpWindow w = Make(200, 200, 150, 100);
  ZEF_DoEvents();
  ZpRect cur;
  ZP_GetWindowRect(w, &cur);
  // The override is the window's present outer rectangle, so the 40-pixel drag must leave the
  // client width at 150 instead of 190.
  g_sizing_override = cur;
  g_override_sizing = true;
  ZP_TestDragFrame(w, ZP_HT_RIGHT, 40, 0, 0);
  ZEF_DoEvents();
  ZpRect cr;
  ZP_GetClientRect(w, &cr);
  EXPECT_EQ(cr.right, 150);
}

TEST_F(PlatformTest, KeysGiveKeyDownAndCharactersAndTheKeypadHasItsOwnCodes) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZEF_DoEvents();
  g_seen.clear();
  ZP_TestKey(w, 'A', u"a", 0);
  // The last argument marks the key as coming from the keypad. Its key code changes to
  // ZP_KEY_NUMPAD0 + 7, while the character stays '7'.
  ZP_TestKey(w, '7', u"7", 0, true);
  ZP_TestKey(w, '7', u"7", 0, false);
  ZEF_DoEvents();
  std::vector<uintptr_t> keys, chars;
  for (auto& s : g_seen) {
    if (s.msg == ZP_MSG_KEYDOWN) keys.push_back(s.wp);
    if (s.msg == ZP_MSG_CHAR) chars.push_back(s.wp);
  }
  EXPECT_EQ(keys, (std::vector<uintptr_t>{'A', ZP_KEY_NUMPAD0 + 7, '7'}));
  EXPECT_EQ(chars, (std::vector<uintptr_t>{'a', '7', '7'}));
}

TEST_F(PlatformTest, CtrlIsReadAsItWasWhenTheKeyWasQueued) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZEF_DoEvents();
  g_ctrl_at_key.clear();
  // Both keys are queued before the pump, so the modifiers have already changed when the first is
  // handled. ZP_IsKeyDown must therefore answer from the state stored with the message, not from
  // the current one.
  ZP_TestKey(w, 'S', u"\x13", ZP_MOD_CONTROL);
  ZP_TestKey(w, 'A', u"a", 0);  // Ctrl is up again before the program handles Ctrl+S
  ZEF_DoEvents();
  ASSERT_EQ(g_ctrl_at_key.size(), 2u);
  EXPECT_EQ(g_ctrl_at_key[0], (std::pair<uintptr_t, bool>{'S', true}));
  EXPECT_EQ(g_ctrl_at_key[1], (std::pair<uintptr_t, bool>{'A', false}));
}

TEST_F(PlatformTest, CommittedInputMethodTextArrivesAsCharacters) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZEF_DoEvents();
  g_seen.clear();
  ZP_TestText(w, u"日本");
  ZEF_DoEvents();
  std::vector<uintptr_t> chars;
  for (auto& s : g_seen)
    if (s.msg == ZP_MSG_CHAR) chars.push_back(s.wp);
  // One character message arrives for each UTF-16 unit, in text order.
  EXPECT_EQ(chars, (std::vector<uintptr_t>{0x65E5, 0x672C}));
}

TEST_F(PlatformTest, MouseMessagesCarryClientCoordinatesAndDoubleClicksFollowTheClass) {
  ZpWindow plain = Make(10, 10, 100, 100);
  ZpWindow dbl = Make(200, 10, 100, 100, u"pt_dbl");
  ZEF_DoEvents();
  g_seen.clear();
  ZP_TestClick(plain, 2, 30, 40, ZP_MOD_SHIFT);
  // The same injected double click goes to both windows; without the class style it must arrive as
  // a second plain button press.
  ZP_TestMouse(plain, ZP_TEST_DBLCLICK, 1, 5, 6, 0);
  ZP_TestMouse(dbl, ZP_TEST_DBLCLICK, 1, 5, 6, 0);
  ZEF_DoEvents();
  bool right = false, plain_down = false, dbl_seen = false;
  for (auto& s : g_seen) {
    if (s.msg == ZP_MSG_RBUTTONDOWN && s.w == plain) {
      right = ZP_LoWord(s.lp) == 30 && ZP_HiWord(s.lp) == 40 && (s.wp & ZP_MK_SHIFT);
    }
    if (s.msg == ZP_MSG_LBUTTONDOWN && s.w == plain) plain_down = true;
    if (s.msg == ZP_MSG_LBUTTONDBLCLK) dbl_seen = s.w == dbl;
  }
  EXPECT_TRUE(right);
  EXPECT_TRUE(plain_down);
  EXPECT_TRUE(dbl_seen);
}

TEST_F(PlatformTest, RightClickOnTheCaptionIsANonClientMessageAndTheCloseBoxCloses) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZEF_DoEvents();
  g_seen.clear();
  ZP_TestClickFrame(w, ZP_HT_CAPTION, 2, 0);
  ZP_TestClickFrame(w, ZP_HT_CLOSE, 1, 0);
  ZEF_DoEvents();
  EXPECT_EQ(Count(ZP_MSG_NCRBUTTONDOWN), 1);
  EXPECT_EQ(Count(ZP_MSG_CLOSE), 1);
  EXPECT_FALSE(ZP_IsWindow(w));  // default handling of close destroys
}

TEST_F(PlatformTest, WheelDeltaIsSignedInTheHighWord) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZEF_DoEvents();
  g_seen.clear();
  ZP_TestWheel(w, 10, 10, -120, ZP_MOD_CONTROL);
  ZEF_DoEvents();
  ASSERT_EQ(Count(ZP_MSG_MOUSEWHEEL), 1);
  for (auto& s : g_seen)
    if (s.msg == ZP_MSG_MOUSEWHEEL) {
      // The delta shares wp with the key flags in the low word. As 16 bits, -120 is 0xFF88, which
      // would read as 65416 if the high word were taken as unsigned.
      EXPECT_EQ(ZP_HiSigned(s.wp), -120);
      EXPECT_TRUE(s.wp & ZP_MK_CONTROL);
    }
}

uint32_t g_menu_answer = 0;
ZpMenuView g_menu_seen;
// Stands in for the user: it keeps a copy of the view for later checks and returns the id of the
// item to choose.
uint32_t MenuHook(const ZpMenuView* v) {
  g_menu_seen = *v;
  return g_menu_answer;
}

TEST_F(PlatformTest, PopupMenuShowsFlagsAndPostsTheChosenCommand) {
  ZpWindow w = Make(10, 10, 100, 100);
  ZEF_DoEvents();
  g_seen.clear();
  ZpMenu m = ZP_CreatePopupMenu();
  ZP_InsertMenuItem(m, 0, 0, 1001, u"One");
  ZP_InsertMenuItem(m, 1, ZP_MF_SEPARATOR, 0, nullptr);
  ZP_InsertMenuItem(m, 2, ZP_MF_GRAYED | ZP_MF_CHECKED, 1002, u"Two");
  g_menu_answer = 1001;
  ZP_TestSetMenuHook(MenuHook);
  EXPECT_EQ(ZP_TrackPopupMenu(m, 5, 5, w), 1001u);
  // Unhooked at once, so that menus in later tests are not answered by this hook.
  ZP_TestSetMenuHook(nullptr);
  ZP_DestroyMenu(m);
  ASSERT_EQ(g_menu_seen.top_count, 3);
  EXPECT_TRUE(g_menu_seen.items[1].separator);
  EXPECT_EQ(g_menu_seen.items[2].flags & ZP_MF_GRAYED, (uint32_t)ZP_MF_GRAYED);
  // The chosen id is returned directly and also posted as a command, which reaches RecordProc only
  // when the queue is pumped.
  ZEF_DoEvents();
  bool cmd = false;
  for (auto& s : g_seen) cmd |= s.msg == ZP_MSG_COMMAND && s.wp == 1001;
  EXPECT_TRUE(cmd);
}

TEST_F(PlatformTest, ControlsNotifyAndTabMovesTheFocusThroughTheDialogStep) {
  ZpWindow dlg = Make(300, 300, 200, 100);
  uint32_t es = ZP_WS_CHILD | ZP_WS_VISIBLE | ZP_WS_TABSTOP;
  ZpWindow e1 = ZP_CreateWindow(ZP_WS_EX_CLIENTEDGE, ZP_CLASS_EDIT, u"0", es, 10, 10, 80, 24, dlg, 0, nullptr);
  ZpWindow e2 = ZP_CreateWindow(ZP_WS_EX_CLIENTEDGE, ZP_CLASS_EDIT, u"0", es, 10, 40, 80, 24, dlg, 0, nullptr);
  // The button has no ZP_WS_TABSTOP, unlike the two edits, and it alone has an id, 3007, by which
  // its click is recognised below.
  ZpWindow b = ZP_CreateWindow(0, ZP_CLASS_BUTTON, u"go", ZP_WS_CHILD | ZP_WS_VISIBLE, 100, 10, 50, 24, dlg, 3007,
                               nullptr);
  ZP_SetFocus(e1);
  ZEF_DoEvents();
  g_seen.clear();
  ZP_TestKey(e1, '1', u"1", 0);
  ZP_TestKey(e1, '2', u"2", 0);
  ZP_TestSyncGui();
  char16_t t[16];
  ZP_GetWindowText(e1, t, 16);
  // The edit started with "0", and the typed digits must be added after it.
  EXPECT_EQ(std::u16string(t), u"012");
  ZP_TestKey(e1, ZP_KEY_TAB, u"\t", 0);
  ZpMsg m;
  // Each message is offered to the dialog step first and dispatched only if that step declines it.
  // This is how Tab becomes a focus change and Return an ZP_IDOK command.
  while (ZP_PeekMessage(&m, ZP_PM_REMOVE))
    if (!ZP_IsDialogMessage(dlg, &m)) ZP_DispatchMessage(&m);
  EXPECT_EQ(ZP_GetFocus(), e2);
  ZP_TestKey(e2, ZP_KEY_RETURN, u"\r", 0);
  ZP_TestClick(b, 1, 5, 5, 0);
  while (ZP_PeekMessage(&m, ZP_PM_REMOVE))
    if (!ZP_IsDialogMessage(dlg, &m)) ZP_DispatchMessage(&m);
  bool kill = false, set = false, ok = false, click = false;
  for (auto& s : g_seen) {
    if (s.msg != ZP_MSG_COMMAND) continue;
    // The high word of wp is the notification code and the low word the control id. Both edits
    // have id 0, so they are told apart by the handle in lp.
    uint32_t code = (uint32_t)(s.wp >> 16);
    kill |= code == ZP_EN_KILLFOCUS && (ZpWindow)s.lp == e1;
    set |= code == ZP_EN_SETFOCUS && (ZpWindow)s.lp == e2;
    ok |= s.wp == ZP_IDOK;
    click |= (s.wp & 0xFFFF) == 3007 && code == ZP_BN_CLICKED;
  }
  EXPECT_TRUE(kill);
  EXPECT_TRUE(set);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(click);
}

// A second thread with a window of its own: sends both ways must not deadlock.
std::atomic<ZpWindow> g_other{0};
std::atomic<bool> g_other_quit{false};
// Not atomic: it is written before the thread starts, and starting a thread makes earlier writes
// visible to it.
ZpWindow g_back = 0;
// Sends back to the first thread while that thread is still waiting for this call to return.
intptr_t OtherProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == ZP_MSG_USER) return 100 + ZP_SendMessage(g_back, ZP_MSG_USER + 1, wp, 0);
  return ZP_DefWindowProc(w, msg, wp, lp);
}
intptr_t BackProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == ZP_MSG_USER + 1) return (intptr_t)wp * 2;
  return ZP_DefWindowProc(w, msg, wp, lp);
}

TEST_F(PlatformTest, CrossThreadSendsNestBothWays) {
  ZP_RegisterClass(u"pt_other", OtherProc, 0, 0);
  ZP_RegisterClass(u"pt_back", BackProc, 0, 0);
  g_back = ZP_CreateWindow(0, u"pt_back", u"back", 0, 0, 0, 10, 10, 0, 0, nullptr);
  // The window is created inside the thread so that it belongs to it and OtherProc runs there.
  std::thread t([] {
    ZpWindow w = ZP_CreateWindow(0, u"pt_other", u"other", 0, 0, 0, 10, 10, 0, 0, nullptr);
    g_other = w;
    ZpMsg m;
    while (!g_other_quit) {
      while (ZP_PeekMessage(&m, ZP_PM_REMOVE)) ZP_DispatchMessage(&m);
      ZP_Sleep(1);
    }
    ZP_DestroyWindow(w);
  });
  while (!g_other) ZP_Sleep(1);
  // The waiting thread must run BackProc during this call, or both sides would block. The value 21
  // is doubled to 42 there, and OtherProc adds 100, giving 142.
  EXPECT_EQ(ZP_SendMessage(g_other, ZP_MSG_USER, 21, 0), 142);
  // Must be set before the join, since the thread's loop ends only on this flag.
  g_other_quit = true;
  t.join();
  ZP_DestroyWindow(g_back);
}

TEST_F(PlatformTest, ConsoleFontDrawsInCellsOfEightAndSixteen) {
  ZpBitmap b = ZP_CreateDIBSection(64, 16, 32, nullptr, nullptr);
  ZpDC dc = ZP_CreateCompatibleDC(nullptr);
  ZpBitmap old = ZP_SelectBitmap(dc, b);
  ZP_SelectFont(dc, ZP_GetStockFont(ZP_OEM_FIXED_FONT));
  ZP_SetTextColor(dc, 0xFFFFFF);
  ZP_SetBkColor(dc, 0x0000FF);
  ZP_SetBkMode(dc, ZP_OPAQUE);
  ZpTextMetrics tm;
  ZP_GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.ave_char_width, 8);
  EXPECT_EQ(tm.height, 16);
  // The run is three cells wide: 8 pixels for the A and 16 for the ideograph, so it covers columns
  // 0 to 23.
  ZP_TextOut(dc, 0, 0, u"A日", 2);
  ZpBitmapInfo bi;
  ZP_GetBitmapInfo(b, &bi);
  const uint32_t* px = (const uint32_t*)bi.pixels;
  // Counts pixels of the pure text colour in columns x0 up to but not including x1, ignoring the
  // top byte.
  auto ink = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < 16; y++)
      for (int x = x0; x < x1; x++) n += (px[y * 64 + x] & 0xFFFFFF) == 0xFFFFFF;
    return n;
  };
  EXPECT_GT(ink(0, 8), 5);     // the A in cell 0
  EXPECT_GT(ink(8, 24), 10);   // the ideograph in cells 1 and 2
  EXPECT_EQ(px[0 * 64 + 30] & 0xFFFFFF, 0u);  // right of the run: untouched
  EXPECT_EQ(px[15 * 64 + 23] & 0xFFFFFF, 0x0000FFu);  // background of the run
  EXPECT_EQ(px[15 * 64 + 23] >> 24, 0u);  // top byte stays 0 in a program's bitmap
  ZP_SelectBitmap(dc, old);
  ZP_DeleteDC(dc);
  ZP_DeleteBitmap(b);
}

}  // namespace
