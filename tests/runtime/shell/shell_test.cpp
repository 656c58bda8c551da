// The runtime shell, headless: the main window, its popup, keys and menu bar,
// the status line, snapping during real frame drags, and the request mailbox
// driven from the main thread.
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "dib_blocks.h"
#include "harness.h"
#include "support.h"
#include "shell/shell.h"
#include "textwin/textwin.h"

namespace {

std::u16string WindowText(ZpWindow w) {
  char16_t buf[256];
  int n = ZP_GetWindowText(w, buf, 256);
  // A zero or negative count becomes an empty string.
  return std::u16string(buf, n > 0 ? n : 0);
}

ZpRect RectOf(ZpWindow w) {
  ZpRect r = {0, 0, 0, 0};
  ZP_GetWindowRect(w, &r);
  return r;
}

bool SameRect(const ZpRect& a, const ZpRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Waits until the main thread has handled the input injected so far: a C key
// queued behind it raises zef_stop when the main thread gets to it.
void MainBarrier() {
  // Cleared first, so a stop flag left by an earlier step cannot end the wait too soon. It is
  // cleared again at the end, so a caller that wants to see a Stop must check it before calling
  // this.
  zef_stop = 0;
  ZP_TestKey(zef_runtime.main_window, 'C', u"c", 0);
  EXPECT_TRUE(PumpUntil([] { return zef_stop.load() == 1; }));
  zef_stop = 0;
}

// Puts the main window back where it was, whatever a test did with it.
class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Taken before the test body runs; derived fixtures that override SetUp have to call this one,
    // or TearDown would move the window to an unset position.
    home_ = RectOf(zef_runtime.main_window);
    zef_stop = 0;
  }
  void TearDown() override {
    MainBarrier();  // the main thread has handled every drag step before the window goes home
    ZP_TestSetModifiers(0);
    // The hook goes only after the barrier, so a popup that was still queued meets the test's
    // hook.
    ZP_TestSetMenuHook(nullptr);
    // Only the position is restored: NOSIZE makes the two zeros for width and height irrelevant.
    ZP_SetWindowPos(zef_runtime.main_window, home_.left, home_.top, 0, 0, ZP_SWP_NOSIZE | ZP_SWP_NOZORDER);
    zef_stop = 0;
  }
  ZpRect home_;
};

// ------------------------------------------------------------ placement and status line
TEST_F(MainWindowTest, SitsAtTheBottomCentreWithA240By32Client) {
  ZpRect r = RectOf(zef_runtime.main_window);
  ZpRect c;
  // An ASSERT, since c has no initial value and the checks below read it.
  ASSERT_TRUE(ZP_GetClientRect(zef_runtime.main_window, &c));
  EXPECT_EQ(c.right - c.left, 240);
  EXPECT_EQ(c.bottom - c.top, 32);  // the menu bar takes its height out of the client area
  int sw = ZP_GetSystemMetrics(ZP_SM_CXFULLSCREEN);
  // The full-screen height leaves out the caption, so the caption height is added back before the
  // bottom edges are compared.
  int sh = ZP_GetSystemMetrics(ZP_SM_CYFULLSCREEN) + ZP_GetSystemMetrics(ZP_SM_CYCAPTION);
  // Centred with integer division: a screen 1024 wide and a window 246 wide would give left = 389.
  EXPECT_EQ(r.left, (sw - (r.right - r.left)) / 2);
  EXPECT_EQ(r.bottom, sh);  // dropped 55 pixels into place, onto the bottom edge
  EXPECT_FALSE(ZP_GetStyle(zef_runtime.main_window) & ZP_WS_SYSMENU);  // no close box
}

TEST_F(MainWindowTest, StatusLineShowsTheColourDepthThenPaddedTexts) {
  ASSERT_NE(zef_runtime.status_window, 0u);
  EXPECT_EQ(ZP_GetParent(zef_runtime.status_window), zef_runtime.main_window);
  EXPECT_EQ(ZP_GetControlId(zef_runtime.status_window), IDC_STATUS);
  char depth[32];
  snprintf(depth, sizeof depth, "%d-bit color", zef_runtime.display_bits);
  // The text is centred by leading blanks, 18 minus half its length rounded down. "32-bit color"
  // has 12 characters and gets 18 - 6 = 12 blanks; "8-bit color" has 11 and gets 18 - 5 = 13.
  std::string expect = std::string(18 - strlen(depth) / 2, ' ') + depth;
  EXPECT_EQ(WindowText(zef_runtime.status_window), std::u16string(expect.begin(), expect.end()));

  // The same rule at its ends: 5 characters give 18 - 2 = 16 blanks, 37 characters give 18 - 18 =
  // 0, and the empty text gives all 18.
  struct { const char* text; int blanks; } cases[] = {
      {"abcde", 16}, {"0123456789012345678901234567890123456", 0}, {"", 18}};
  for (const auto& c : cases) {
    ZEF_SetStatusText(c.text);
    std::string want = std::string(c.blanks, ' ') + c.text;
    std::u16string want16(want.begin(), want.end());
    // The text is polled, because it need not have changed yet when ZEF_SetStatusText returns.
    EXPECT_TRUE(PumpUntil([&] { return WindowText(zef_runtime.status_window) == want16; })) << c.text;
  }
  // Puts the colour depth back, the text this test itself expects to find at its start.
  ZEF_SetStatusText(depth);
}

std::u16string g_box_text, g_box_caption;
// Stands in for the message box, so no one has to close it. It copies both strings, which lets the
// test compare them after ZEF_Pause has returned.
int RecordBox(const char16_t* text, const char16_t* caption, uint32_t) {
  g_box_text = text;
  g_box_caption = caption;
  return 1;
}

TEST(Utilities, PauseShowsItsTextUnderThePauseCaption) {
  ZP_TestSetMessageBoxHook(RecordBox);
  ZEF_Pause("Cannot open log");
  EXPECT_EQ(g_box_text, u"Cannot open log");
  EXPECT_EQ(g_box_caption, u"Pause");
  // 400 characters are more than the buffer takes: 255 remain, and the last unit holds the
  // terminator.
  std::string longer(400, 'p');
  ZEF_Pause(longer.c_str());
  EXPECT_EQ(g_box_text.size(), 255u);  // cut to the 256-unit conversion buffer
  ZP_TestSetMessageBoxHook(nullptr);
}

TEST(Utilities, NarrowWindowTextsRoundTripWithinTheirBuffers) {
  SetWindowTextNarrow(zef_runtime.status_window, "status text");
  char buf[256];
  // Each poll fills buf afresh, so the comparison sees the window's current text and not the first
  // one read.
  EXPECT_TRUE(PumpUntil([&] {
    GetWindowTextNarrow(zef_runtime.status_window, buf, sizeof buf);
    return std::string(buf) == "status text";
  }));
  // The array is two bytes longer than the size passed. "statu" and its terminator fill bytes 0 to
  // 5, and an X still at byte 6 shows that nothing was written past the limit.
  char small[8];
  memset(small, 'X', sizeof small);
  GetWindowTextNarrow(zef_runtime.status_window, small, 6);
  EXPECT_STREQ(small, "statu");  // at most max - 1 characters
  EXPECT_EQ(small[6], 'X');
  char depth[32];
  snprintf(depth, sizeof depth, "%d-bit color", zef_runtime.display_bits);
  ZEF_SetStatusText(depth);
}

// ------------------------------------------------------------ frame drags
TEST_F(MainWindowTest, FrameDragsDoNotResize) {
  // Four edges and two corners. Each pull asks for 60 by 40 pixels, and the rectangle is taken
  // anew for each part, so a failure names the part that caused it.
  const int parts[] = {ZP_HT_RIGHT, ZP_HT_BOTTOM, ZP_HT_LEFT, ZP_HT_TOP, ZP_HT_BOTTOMRIGHT, ZP_HT_TOPLEFT};
  for (int part : parts) {
    ZpRect before = RectOf(zef_runtime.main_window);
    ZP_TestDragFrame(zef_runtime.main_window, part, 60, 40, 0);
    // Without this wait the second rectangle could be read before the drag was handled, and the
    // test would pass without having tested anything.
    MainBarrier();
    ZpRect after = RectOf(zef_runtime.main_window);
    EXPECT_TRUE(SameRect(before, after)) << "part " << part;
  }
}

// left_gap is the screen x at which the drag would leave the window's left edge; expected_left is
// where it must end. With Ctrl, 5 and 7 are pulled to 0 while 8 stays at 8; without Ctrl even 5
// stays.
struct DragCase { const char* name; bool ctrl; int left_gap; int expected_left; };

class MainWindowDrag : public MainWindowTest, public testing::WithParamInterface<DragCase> {};

TEST_P(MainWindowDrag, SnapsToTheLeftScreenEdgeOnlyWithCtrl) {
  const DragCase& c = GetParam();
  ZpRect r = RectOf(zef_runtime.main_window);
  if (c.ctrl) ZP_TestSetModifiers(ZP_MOD_CONTROL);
  // The horizontal step is the wanted x minus the present one: from 400 with a gap of 5 it is
  // -395. Ctrl is given both as the held state above and with the drag itself.
  ZP_TestDragFrame(zef_runtime.main_window, ZP_HT_CAPTION, c.left_gap - r.left, 0,
                   c.ctrl ? (uint32_t)ZP_MOD_CONTROL : 0u);
  MainBarrier();  // the whole drag, release included, has been handled
  ZP_TestSetModifiers(0);
  ZpRect a = RectOf(zef_runtime.main_window);
  EXPECT_EQ(a.left, c.expected_left);
  // Snapping has to shift the whole rectangle: the width stays the same, and with a vertical step
  // of 0 so does the top.
  EXPECT_EQ(a.right - a.left, r.right - r.left);
  EXPECT_EQ(a.top, r.top);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainWindowDrag,
                         testing::Values(DragCase{"ctrl_gap5", true, 5, 0},
                                         DragCase{"ctrl_gap7", true, 7, 0},
                                         DragCase{"ctrl_gap8", true, 8, 8},
                                         DragCase{"no_ctrl_gap5", false, 5, 5}),
                         [](const testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

// A library-like window of the test: it snaps while dragged, as every library window does.
intptr_t SnappingProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == ZP_MSG_MOVING) {
    // For this message lp points to the proposed rectangle. SnapMovingRect changes it in place,
    // and the frame then moves to the changed position.
    SnapMovingRect((ZpRect*)lp, w);
    return 0;
  }
  return ZP_DefWindowProc(w, msg, wp, lp);
}

struct NeighbourCase { const char* name; bool ctrl; };
class SnapToMainWindow : public MainWindowTest, public testing::WithParamInterface<NeighbourCase> {};

TEST_P(SnapToMainWindow, LandsOnTopOfItLeftsAligned) {
  // The static runs the registration once per process, so the second parameter case reuses the
  // class instead of registering its name again.
  static bool registered = ZP_RegisterClass(u"zef_test_snapper", SnappingProc, 0, 0x202020);
  ASSERT_TRUE(registered);
  RebuildSnapRects();
  ZpRect m = RectOf(zef_runtime.main_window);
  ZpWindow w = ZP_CreateWindow(0, u"zef_test_snapper", u"snapper", ZP_WS_VISIBLE | ZP_WS_CAPTION,
                               m.left + 300, m.top - 400, 200, 100, zef_runtime.main_window, 0, nullptr);
  ASSERT_NE(w, 0u);
  ZpRect s = RectOf(w);
  int h = s.bottom - s.top;
  // Proposed: 3 pixels right of the main window's left edge, bottom 5 above its top.
  int dx = (m.left + 3) - s.left, dy = (m.top - 5 - h) - s.top;
  // With the main window at left 400, top 700 and a snapper 100 high, the drag proposes left 403
  // and top 595, which puts its bottom at 695. With Ctrl it must land at left 400, top 600, its
  // bottom touching 700. Without Ctrl it stays at 403 and 595.
  bool ctrl = GetParam().ctrl;
  if (ctrl) ZP_TestSetModifiers(ZP_MOD_CONTROL);
  ZP_TestDragFrame(w, ZP_HT_CAPTION, dx, dy, ctrl ? (uint32_t)ZP_MOD_CONTROL : 0u);
  ZpRect want = ctrl ? ZpRect{m.left, m.top - h, m.left + (s.right - s.left), m.top}
                     : ZpRect{s.left + dx, s.top + dy, s.right + dx, s.bottom + dy};
  // Waits for the complete rectangle while Ctrl is still held. The separate checks below print the
  // coordinates if it never arrives.
  EXPECT_TRUE(PumpUntil([&] { return SameRect(RectOf(w), want); }));
  ZP_TestSetModifiers(0);
  ZpRect got = RectOf(w);
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  ZP_DestroyWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapToMainWindow,
                         testing::Values(NeighbourCase{"ctrl", true}, NeighbourCase{"no_ctrl", false}),
                         [](const testing::TestParamInfo<NeighbourCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ popup menu
std::atomic<int> g_menu_calls{0};
// Not atomic, so the order in RecordMenu matters: the view is copied before g_menu_calls goes up,
// and tests read it only after they have seen the count rise.
ZpMenuView g_menu;
std::atomic<uint32_t> g_menu_answer{0};

uint32_t RecordMenu(const ZpMenuView* v) {
  g_menu = *v;
  g_menu_calls++;
  // The value returned is the menu's answer; the tests that use this hook leave it 0, so no
  // command id is chosen.
  return g_menu_answer.load();
}

// One popup with the state it opens in. Either running or input_owner alone greys the guarded
// items, and guarded_grey is the expected outcome.
struct PopupCase {
  const char* name;
  int running, input_owner;
  bool caption;       // right click on the caption instead of the client area
  bool guarded_grey;
};

class Popup : public MainWindowTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(Popup, ListsTheItemsGreyedAsTheStateSays) {
  const PopupCase& c = GetParam();
  g_menu_calls = 0;
  g_menu_answer = 0;
  ZP_TestSetMenuHook(RecordMenu);
  int was_running = zef_running;
  zef_running = c.running;
  zef_text.input_owner = c.input_owner;
  if (c.caption) ZP_TestClickFrame(zef_runtime.main_window, ZP_HT_CAPTION, 2, 0);
  else ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
  bool shown = PumpUntil([] { return g_menu_calls.load() > 0; });
  // The globals go back before the ASSERT, because a failed ASSERT leaves the test at once and the
  // fixture does not restore these two.
  zef_running = was_running;
  zef_text.input_owner = 0;
  ASSERT_TRUE(shown);
  // A null text stands for a separator, at indexes 1, 5 and 10. Stop and E&xit are not guarded, so
  // they must stay enabled in every state.
  struct Item { const char16_t* text; uint32_t id; bool guarded; };
  const Item items[] = {
      {u"Paste\tCtrl+V", IDM_PASTE, true}, {nullptr, 0, false},
      {u"Start", IDM_START, true},         {u"Stop", IDM_STOP, false},
      {u"E&xit", IDM_EXIT, false},         {nullptr, 0, false},
      {u"Image Window", IDM_IMAGE_WINDOW, true}, {u"Text Window", IDM_TEXT_WINDOW, true},
      {u"Input Box", IDM_INPUT_BOX, true}, {u"Button Box", IDM_BUTTON_BOX, true},
      {nullptr, 0, false},                 {u"&Window Info.\tCtrl+W", IDM_WINDOW_INFO, true},
  };
  // An ASSERT, because the loop below reads twelve entries.
  ASSERT_EQ(g_menu.top_count, 12);
  EXPECT_EQ(g_menu.owner, zef_runtime.main_window);
  for (int i = 0; i < 12; i++) {
    const ZpMenuItemView& v = g_menu.items[i];
    if (items[i].text == nullptr) {
      EXPECT_TRUE(v.separator) << i;
      continue;
    }
    EXPECT_EQ(std::u16string(v.text), std::u16string(items[i].text)) << i;
    EXPECT_EQ(v.id, items[i].id) << i;
    // Compared with the whole mask, so the item counts as grey only if every bit of ZP_MF_GRAYED
    // is set.
    bool grey = (v.flags & ZP_MF_GRAYED) == ZP_MF_GRAYED;
    EXPECT_EQ(grey, items[i].guarded && c.guarded_grey) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Popup,
    testing::Values(PopupCase{"running", 1, 0, false, true}, PopupCase{"idle", 0, 0, false, false},
                    PopupCase{"line_input", 0, 1, false, true},
                    PopupCase{"caption_running", 1, 0, true, true},
                    PopupCase{"caption_idle", 0, 0, true, false}),
    [](const testing::TestParamInfo<PopupCase>& i) { return std::string(i.param.name); });

TEST_F(MainWindowTest, NoPopupWhileAPickToolWaits) {
  g_menu_calls = 0;
  ZP_TestSetMenuHook(RecordMenu);
  zef_pick.active = 1;
  ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
  // A popup that must not appear cannot be waited for. The barrier shows that the click has been
  // handled, and only then is the pick flag lowered.
  MainBarrier();
  zef_pick.active = 0;
  EXPECT_EQ(g_menu_calls.load(), 0);
  // The next right click opens it again.
  ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
  // Exactly 1: the click made during the pick added nothing to the count.
  EXPECT_TRUE(PumpUntil([] { return g_menu_calls.load() == 1; }));
}

// ------------------------------------------------------------ Start and Stop
enum Way { kPopup, kMenuBar, kKey };
struct WayCase { const char* name; Way way; };
// Each test runs once for each way of giving the command; Perform hides the difference.
class StartStop : public MainWindowTest, public testing::WithParamInterface<WayCase> {};

std::atomic<uint32_t> g_answers[2];
// The first popup takes entry 0 and the second entry 1; a later one gets 0. Because the index
// comes from g_menu_calls, each test sets that to 0 before its first command.
uint32_t AnswerInTurn(const ZpMenuView*) {
  int call = g_menu_calls++;
  return call < 2 ? g_answers[call].load() : 0;
}

// Performs command id (Start or Stop) the given way.
void Perform(Way way, uint32_t id, int turn) {
  if (way == kPopup) {
    // Stored before the click, since the main thread reads it as soon as the popup opens.
    g_answers[turn] = id;
    ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
    // The wait ends when the hook is entered, not when the command has been carried out, so
    // callers still poll the flag they expect. A failed ASSERT here leaves only Perform, not the
    // test that called it.
    ASSERT_TRUE(PumpUntil([turn] { return g_menu_calls.load() > turn; }));
  } else if (way == kMenuBar) {
    // Entry 0 of the menu bar is Start and entry 1 is Stop.
    ZP_TestClickMenuBar(zef_runtime.main_window, id == IDM_START ? 0 : 1);
  } else {
    ZP_TestKey(zef_runtime.main_window, id == IDM_START ? 'S' : 'C', nullptr, 0);
  }
}

TEST_P(StartStop, StartRaisesTheStartFlagWhileIdle) {
  g_menu_calls = 0;
  ZP_TestSetMenuHook(AnswerInTurn);
  zef_start = 0;
  zef_running = 0;
  Perform(GetParam().way, IDM_START, 0);
  // The outcome is kept in a variable so that zef_running returns to 1 before the check;
  // MainWindowTest::TearDown does not restore it.
  bool started = PumpUntil([] { return zef_start.load() == 1; });
  zef_running = 1;
  zef_start = 0;
  EXPECT_TRUE(started);
}

// Relies on zef_running being 1 on entry. In the popup case the hook answers Start whatever the
// item's grey flag says, so it is the command itself that must do nothing.
TEST_P(StartStop, ASecondStartChangesNothingAndStopRaisesStop) {
  g_menu_calls = 0;
  ZP_TestSetMenuHook(AnswerInTurn);
  zef_start = 0;
  zef_stop = 0;
  Perform(GetParam().way, IDM_START, 0);
  Perform(GetParam().way, IDM_STOP, 1);  // handled after the Start
  EXPECT_TRUE(PumpUntil([] { return zef_stop.load() == 1; }));
  // Meaningful only after the wait above: the raised stop flag shows that the earlier Start has
  // been handled too.
  EXPECT_EQ(zef_start.load(), 0);
  EXPECT_EQ(zef_running.load(), 1);
  zef_stop = 0;
}

INSTANTIATE_TEST_SUITE_P(Ways, StartStop,
                         testing::Values(WayCase{"popup", kPopup}, WayCase{"menu_bar", kMenuBar},
                                         WayCase{"key", kKey}),
                         [](const testing::TestParamInfo<WayCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ the request mailbox
// The user thread plays its idle loop here: zef_running is 0 while these run,
// and the test serves requests itself with ServeRequest.
std::vector<int> g_served;
// Counts the handlers now running; fetch_add returns the old value, which has to be 0 on entry.
std::atomic<int> g_serving{0};
void Record(RequestMailbox& mb) {
  // Served one at a time: nobody else is inside a handler.
  EXPECT_EQ(g_serving.fetch_add(1), 0);
  g_served.push_back(mb.code.load());
  // The result tells the order of serving: the first request gets 41, the second 42. A caller can
  // thus be shown to have received its own answer and not its neighbour's.
  mb.result = 40 + (int)g_served.size();
  g_serving--;
}

class Mailbox : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The whole handler table is saved, then every kind is pointed at Record, so serving a request
    // notes its code and opens no window.
    memcpy(saved_, zef_request_handlers, sizeof saved_);
    for (RequestHandlerEntry& e : zef_request_handlers) e.serve = Record;
    g_served.clear();
    zef_running = 0;
  }
  void TearDown() override {
    // Undoes SetUp before the base class runs its barrier: the program counts as running again and
    // the real handlers are back in the table.
    zef_running = 1;
    memcpy(zef_request_handlers, saved_, sizeof saved_);
    MainWindowTest::TearDown();
  }
  RequestHandlerEntry saved_[ZEF_REQUEST_KINDS];
};

// One counter goes up on entry to the hook, the other just before it returns. The difference is
// the number of hooks still waiting in a request.
std::atomic<int> g_hook_calls{0}, g_hook_done{0};
std::atomic<int> g_first_result{0};
std::atomic<int> g_show_returned_with_code{0};

// On the main thread: the first popup posts an image creation and waits; a
// second popup, opened while the first waits, posts a text window request.
uint32_t NestedPoster(const ZpMenuView*) {
  // Counted on entry, before the request, so the test can tell that the second popup has opened
  // while neither hook has returned.
  int call = ++g_hook_calls;
  if (call == 1) g_first_result = RequestCreateImage(7, "007", 10, 10, 32);
  else RequestOpenTextWindow(300);
  g_hook_done++;
  return 0;
}

TEST_F(Mailbox, NestedRequestsAreServedOneAfterTheOther) {
  g_hook_calls = g_hook_done = 0;
  ZP_TestSetMenuHook(NestedPoster);
  ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
  // The request stays in the mailbox until the test calls ServeRequest, so its fields can be read
  // at leisure.
  ASSERT_TRUE(PumpUntil([] { return zef_shell.mailbox.code.load() == REQ_CREATE_IMAGE; }));
  EXPECT_EQ(zef_shell.mailbox.index, 7);
  EXPECT_EQ(zef_shell.mailbox.width, 10);
  // The hook passes neither a position nor a zoom; -1 and 100 are what RequestCreateImage fills
  // in.
  EXPECT_EQ(zef_shell.mailbox.x, -1);
  EXPECT_EQ(zef_shell.mailbox.zoom, 100);
  EXPECT_EQ(zef_shell.mailbox.bits, 32);
  EXPECT_EQ(zef_shell.mailbox.done.load(), 0);
  // The second command runs inside the first one's wait and must queue behind it.
  ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
  // The count reaches 2 before the second hook has made its request, so the mailbox is checked
  // only after a further wait. It must still hold the first request, not be overwritten by the
  // second.
  ASSERT_TRUE(PumpUntil([] { return g_hook_calls.load() == 2; }));
  WaitHandled();
  EXPECT_EQ(zef_shell.mailbox.code.load(), REQ_CREATE_IMAGE);
  ServeRequest();
  ASSERT_TRUE(PumpUntil([] { return zef_shell.mailbox.code.load() == REQ_OPEN_TEXT_WINDOW; }));
  EXPECT_EQ(zef_shell.mailbox.index, 300);
  EXPECT_EQ(zef_shell.mailbox.x, -1);
  // The first request has been served, yet its hook cannot return: the second hook runs inside the
  // first one's wait on the same thread and has to finish first.
  EXPECT_EQ(g_hook_done.load(), 0);  // the first waits on top of the second
  ServeRequest();
  ASSERT_TRUE(PumpUntil([] { return g_hook_done.load() == 2; }));
  EXPECT_EQ(g_served, (std::vector<int>{REQ_CREATE_IMAGE, REQ_OPEN_TEXT_WINDOW}));
  // The first caller must get 41, its own result, although the second request was served with 42
  // before the first hook could return.
  EXPECT_EQ(g_first_result.load(), 41);
  EXPECT_EQ(zef_shell.mailbox.code.load(), 0);
  EXPECT_EQ(zef_shell.mailbox.done.load(), 1);
}

uint32_t ShowThenLoad(const ZpMenuView*) {
  RequestShowImage(3);
  // Sampled right after the call returns. A nonzero code means that the show request was still in
  // the mailbox, so the call did not wait for it.
  g_show_returned_with_code = zef_shell.mailbox.code.load();
  g_first_result = RequestLoadImage(4, "/nonexistent/x.png");
  g_hook_done++;
  return 0;
}

TEST_F(Mailbox, ShowReturnsBeforeItIsServedAndTheNextRequestWaits) {
  g_hook_done = 0;
  g_show_returned_with_code = 0;
  ZP_TestSetMenuHook(ShowThenLoad);
  ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
  // Had the show call waited to be served, the hook would never reach its sample, and this wait
  // would run out.
  ASSERT_TRUE(PumpUntil([] { return g_show_returned_with_code.load() != 0; }));
  EXPECT_EQ(g_show_returned_with_code.load(), REQ_SHOW_IMAGE);  // returned, not yet served
  WaitHandled();
  EXPECT_EQ(zef_shell.mailbox.code.load(), REQ_SHOW_IMAGE);  // the load waits for its turn
  ServeRequest();
  ASSERT_TRUE(PumpUntil([] { return zef_shell.mailbox.code.load() == REQ_LOAD_IMAGE; }));
  EXPECT_EQ(zef_shell.mailbox.index, 4);
  EXPECT_STREQ(zef_shell.mailbox.path, "/nonexistent/x.png");
  // A load starts at position 0, 0, unlike the creation request above, whose x is -1.
  EXPECT_EQ(zef_shell.mailbox.x, 0);
  EXPECT_EQ(zef_shell.mailbox.y, 0);
  ServeRequest();
  ASSERT_TRUE(PumpUntil([] { return g_hook_done.load() == 1; }));
  EXPECT_EQ(g_served, (std::vector<int>{REQ_SHOW_IMAGE, REQ_LOAD_IMAGE}));
  // The show request was served first and took 41, so the load gets 40 + 2.
  EXPECT_EQ(g_first_result.load(), 42);
}

uint32_t PostWhileRunning(const ZpMenuView*) {
  // Set inside the hook, so the change falls between the opening of the popup and the request,
  // after the menu has already been shown for an idle program.
  zef_running = 1;  // the user program has started meanwhile: nobody will serve
  g_first_result = RequestCreateImage(5, "005", 10, 10, 32);
  g_hook_done++;
  return 0;
}

TEST_F(Mailbox, RequestsAreRefusedOnceTheProgramRuns) {
  g_hook_done = 0;
  ZP_TestSetMenuHook(PostWhileRunning);
  ZP_TestClick(zef_runtime.main_window, 2, 20, 10, 0);
  // The test never serves anything here, so the hook can finish only if the refused request
  // returns at once.
  ASSERT_TRUE(PumpUntil([] { return g_hook_done.load() == 1; }));
  EXPECT_EQ(g_first_result.load(), REQ_NOT_SERVED);
  EXPECT_EQ(zef_shell.mailbox.code.load(), 0);
  EXPECT_TRUE(g_served.empty());
}

}  // namespace

// ------------------------------------------------------------ files dropped on the main window
namespace {

// Copies byte by byte into UTF-16 units, which is right for ASCII names such as those the tests
// below create.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Writes a w x h PNG whose pixels are all `colour`.
bool WritePicture(const std::string& path, int w, int h, uint32_t colour) {
  // One 32-bit value per pixel, so a row is w * 4 bytes long.
  std::vector<uint32_t> px((size_t)w * h, colour);
  return ZP_SavePicture(path.c_str(), u"image/png", w, h, 32, px.data(), w * 4, nullptr, 0) == ZP_FILE_OK;
}

class Drop : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    dir_ = tmp_.path;
    ZP_DragAcceptFiles(zef_runtime.main_window, true);
  }
  void TearDown() override {
    ZP_DragAcceptFiles(zef_runtime.main_window, false);
    // Slots 0 to 7 cover every slot these tests fill, so each test starts with the low slots free.
    for (int i = 0; i < 8; i++) ZEF_DestroyImage(i);
    // The next test may count on this: NothingOpensWhileTheProgramRuns does not set the flag
    // itself.
    zef_running = 1;
    MainWindowTest::TearDown();
  }
  // Plays the idle loop until cond() holds and the mailbox has stayed empty a while.
  bool ServeUntil(const std::function<bool()>& cond) {
    int t0 = ZEF_GetMilliseconds(), quiet = 0;
    // The subtraction is unsigned, so the elapsed time stays right when the millisecond counter
    // wraps. The limit is ten seconds.
    while (((unsigned)ZEF_GetMilliseconds() - (unsigned)t0) < 10000u) {
      ZEF_IdlePass();
      // Counts idle passes in a row with an empty mailbox. Files dropped together are requested
      // one after another, so the mailbox can be empty between two of them; more than 50 quiet
      // passes are needed before the drop counts as finished.
      quiet = zef_shell.mailbox.code.load() == 0 ? quiet + 1 : 0;
      if (cond() && quiet > 50) return true;
    }
    return false;
  }
  zt::TempDir tmp_{"zef-drop-"};
  std::string dir_;
};

TEST_F(Drop, ImagesLandInTheLowestFreeSlotsTitledWithTheirNames) {
  zef_running = 0;
  // With slot 1 taken, the free slots are 0, 2, 3 and so on. The junk file must not use one up, so
  // a, b and c land in 0, 2 and 3.
  ASSERT_EQ(ZEF_CreateImage(1, "busy", 0, 0, 16, 16, 100), 0);
  ZEF_PopImage();
  std::string a = dir_ + "/a.png", junk = dir_ + "/junk.png", b = dir_ + "/b.png", c = dir_ + "/c.png";
  ASSERT_TRUE(WritePicture(a, 20, 10, 0x112233));
  FILE* f = fopen(junk.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("not a picture", f);
  fclose(f);
  ASSERT_TRUE(WritePicture(b, 30, 15, 0x445566));
  ASSERT_TRUE(WritePicture(c, 8, 12, 0x778899));
  std::u16string wa = Wide(a), wj = Wide(junk), wb = Wide(b), wc = Wide(c);
  const char16_t* paths[] = {wa.c_str(), wj.c_str(), wb.c_str(), wc.c_str()};
  ZP_TestDropFiles(zef_runtime.main_window, paths, 4);
  // Slot 3 is the last one expected. The quiet passes that follow give a surplus image time to
  // appear in slot 4, which is checked at the end.
  ASSERT_TRUE(ServeUntil([] { return ZEF_ImageTable[3].in_use != 0; }));

  struct Want { int slot; const char* title; int w, h; uint32_t colour; };
  const Want wants[] = {{0, "000 a.png", 20, 10, 0x112233}, {2, "002 b.png", 30, 15, 0x445566},
                        {3, "003 c.png", 8, 12, 0x778899}};
  for (const Want& w : wants) {
    const ImageSlot& s = ZEF_ImageTable[w.slot];
    ASSERT_TRUE(s.in_use) << w.slot;
    EXPECT_STREQ(s.title, w.title);
    EXPECT_EQ(s.width, w.w);
    EXPECT_EQ(s.height, w.h);
    EXPECT_EQ(s.bits, 32);
    ASSERT_NE(ZEF_Image32[w.slot], nullptr);
    // The mask drops the top byte; WritePicture was given only the colour, with that byte 0.
    EXPECT_EQ(ZEF_Image32[w.slot][0] & 0xFFFFFF, w.colour) << w.slot;
  }
  EXPECT_STREQ(ZEF_ImageTable[1].title, "busy");
  EXPECT_FALSE(ZEF_ImageTable[4].in_use);
}

TEST_F(Drop, ANameTooLongForItsBufferIsSkippedNotCut) {
  zef_running = 0;
  // deep/a.png is exactly 259 characters: what a 260-unit copy of the longer
  // dropped name deep/a.png-and-more.png would be cut to.
  std::string deep = dir_ + "/" + std::string(259 - dir_.size() - 1 - 6, 'd');
  // For a dir_ of 20 characters the name has 259 - 20 - 1 - 6 = 232 letters, so deep is 253 long.
  // Adding "/a.png" makes 259, and the dropped path, with 19 characters after deep, is 272.
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  std::string decoy = deep + "/a.png", dropped = deep + "/a.png-and-more.png", ok = dir_ + "/ok.png";
  ASSERT_EQ(decoy.size(), 259u);
  // The decoy is a real picture, so a path that was cut would load without an error. The three
  // files differ in size, which lets the width show which one was opened.
  ASSERT_TRUE(WritePicture(decoy, 12, 12, 0x010203));
  ASSERT_TRUE(WritePicture(dropped, 13, 13, 0x0A0B0C));
  ASSERT_TRUE(WritePicture(ok, 14, 9, 0x040506));
  std::u16string wd = Wide(dropped), wo = Wide(ok);
  const char16_t* paths[] = {wd.c_str(), wo.c_str()};
  ZP_TestDropFiles(zef_runtime.main_window, paths, 2);
  ASSERT_TRUE(ServeUntil([] { return ZEF_ImageTable[0].in_use != 0; }));
  // Slot 0 goes to the second file: the skipped name takes no slot.
  EXPECT_STREQ(ZEF_ImageTable[0].title, "000 ok.png");
  EXPECT_EQ(ZEF_ImageTable[0].width, 14);
  EXPECT_FALSE(ZEF_ImageTable[1].in_use);
}

// ------------------------------------------------------------ the main window's Paste
// The clipboard's picture in a new window of its size in the lowest free
// slot, titled with its number, the current image as it was.
TEST_F(Drop, PasteMakesAWindowInTheLowestFreeSlot) {
  zef_running = 0;
  ASSERT_EQ(ZEF_CreateImage(0, "zero", 0, 0, 16, 16, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(1, "one", 0, 0, 16, 16, 100), 0);
  // Image 0 is made the current one here, and the check near the end expects the paste to leave it
  // so.
  ZEF_PushImage(0);
  dib::Dib d;
  d.w = 200, d.h = 100, d.values = dib::Ramp(200 * 100, 0x010307, 0xFFFFFF);
  std::vector<uint8_t> block = dib::Build(d);
  ASSERT_TRUE(ZP_OpenClipboard());
  ZP_EmptyClipboard();
  ASSERT_TRUE(ZP_SetClipboardData(ZP_CF_DIB, block.data(), block.size()));
  // Closed before the key is sent, so that the paste on the main thread can open the clipboard in
  // its turn.
  ZP_CloseClipboard();
  ZP_TestSetModifiers(ZP_MOD_CONTROL);
  // 0x16 is the control character that Ctrl+V produces.
  ZP_TestKey(zef_runtime.main_window, 'V', u"\x16", ZP_MOD_CONTROL);
  ASSERT_TRUE(ServeUntil([] { return ZEF_ImageTable[2].in_use != 0; }));
  ZP_TestSetModifiers(0);
  MainBarrier();  // the command has ended on the main thread
  const ImageSlot& s = ZEF_ImageTable[2];
  EXPECT_STREQ(s.title, "002");
  EXPECT_EQ(s.width, 200);
  EXPECT_EQ(s.height, 100);
  EXPECT_EQ(s.bits, 32);
  // The pixels must come back in the order of d.values. ASSERT stops at the first wrong one
  // instead of reporting up to 20,000.
  for (int i = 0; i < 200 * 100; i++) ASSERT_EQ(ZEF_Image32[2][i], d.values[(size_t)i]) << i;
  EXPECT_EQ(ZEF_CurrentImage, 0);
  EXPECT_FALSE(ZEF_ImageTable[3].in_use);
}

// While the program runs, and with no picture on the clipboard, Paste makes nothing.
TEST_F(Drop, PasteWhileRunningOrWithoutAPictureDoesNothing) {
  dib::Dib d;
  d.w = 20, d.h = 10, d.values = dib::Ramp(200, 0x010307, 0xFFFFFF);
  std::vector<uint8_t> block = dib::Build(d);
  // Each round takes away one condition: the first has a picture but a running program, the second
  // an idle program but only text. Neither refusal can therefore hide a failure of the other.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round == 0 ? "running" : "text only");
    ASSERT_TRUE(ZP_OpenClipboard());
    ZP_EmptyClipboard();
    if (round == 0) ASSERT_TRUE(ZP_SetClipboardData(ZP_CF_DIB, block.data(), block.size()));
    else ASSERT_TRUE(ZP_SetClipboardData(ZP_CF_TEXT, "words", 6));
    ZP_CloseClipboard();
    zef_running = round == 0 ? 1 : 0;
    // The command is posted directly, so what is tested is the command's own check and not a
    // greyed menu item.
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_COMMAND, IDM_PASTE, 0);
    MainBarrier();
    // After the command has ended, the idle passes would serve any request it had left behind. The
    // empty mailbox and the free slot then show that none was made.
    for (int i = 0; i < 20; i++) ZEF_IdlePass();
    EXPECT_EQ(zef_shell.mailbox.code.load(), 0);
    EXPECT_FALSE(ZEF_ImageTable[0].in_use);
  }
}

TEST_F(Drop, NothingOpensWhileTheProgramRuns) {
  std::string a = dir_ + "/a.png";
  ASSERT_TRUE(WritePicture(a, 20, 10, 0x112233));
  std::u16string wa = Wide(a);
  const char16_t* paths[] = {wa.c_str()};
  ZP_TestDropFiles(zef_runtime.main_window, paths, 1);
  // There is no event to wait for when nothing opens; the barrier shows that the drop has been
  // dealt with before the slot is checked.
  MainBarrier();
  EXPECT_EQ(zef_shell.mailbox.code.load(), 0);
  EXPECT_FALSE(ZEF_ImageTable[0].in_use);
}

}  // namespace
