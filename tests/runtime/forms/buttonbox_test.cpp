// The button box in real windows: layout, limits, presses by click and key,
// resizing, the popup menus, rename and closing.
#include <climits>

#include "forms_util.h"

using fm::ChildRect;
using fm::ClientOf;
using fm::Text;

namespace {

// Reads the handle from the shared form state at every call, so after a reopen it gives the new
// box's button. The index is not checked; callers keep it below the box's count.
ZpWindow Button(int i) { return zef_forms.button_box.buttons[i]; }

// ------------------------------------------------------------ layout
TEST_F(Forms, ButtonBoxPanelLayout) {
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZpWindow box = zef_forms.button_box_window;
  ASSERT_NE(box, 0u);
  EXPECT_EQ(zef_forms.button_box.count, 22);
  // Buttons start at 98 x 26 with margins of 4 around and between them: 2 * 98 + 3 * 4 = 208 wide
  // and 11 * 26 + 12 * 4 = 334 high.
  ZpRect c = ClientOf(box);
  EXPECT_EQ(c.right, 208);
  EXPECT_EQ(c.bottom, 334);
  EXPECT_EQ(ZP_GetStyle(box), 0x10CC0000u);
  EXPECT_EQ(ZP_GetOwner(box), zef_runtime.main_window);
  char16_t caption[64];
  ZP_GetWindowText(box, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"ButtonBox");

  // Buttons are numbered row by row, so button i sits in column i % 2 and row i / 2, at steps of
  // 102 and 30. Button 21 is in column 1, row 10: x = 4 + 102 = 106, y = 4 + 300 = 304.
  struct { int i, x, y; } corners[] = {{0, 4, 4}, {1, 106, 4}, {2, 4, 34}, {21, 106, 304}};
  for (auto& k : corners) {
    ZpRect r = ChildRect(box, Button(k.i));
    EXPECT_EQ(r.left, k.x) << "button " << k.i;
    EXPECT_EQ(r.top, k.y) << "button " << k.i;
    EXPECT_EQ(r.right - r.left, 98) << "button " << k.i;
    EXPECT_EQ(r.bottom - r.top, 26) << "button " << k.i;
  }
  for (int i = 0; i < 22; i++) {
    EXPECT_EQ(ZP_GetControlId(Button(i)), 3000 + i);
    EXPECT_EQ(ZP_GetStyle(Button(i)), 0x50002000u);
    EXPECT_EQ(Text(Button(i)), std::to_string(i));
  }
}

struct GridCase {
  const char* name;
  int columns, rows;
  int count;   // 0 = no box
};

// A box holds at most 256 buttons, in any shape. The bad grids also guard against testing the
// product alone: -2 * -3 is a plausible 6, and 65536 * 65536 does not fit 32 bits, where it would
// wrap to 0.
const GridCase kGrids[] = {
    {"g16x16_opens", 16, 16, 256},  {"g1x256_opens", 1, 256, 256},
    {"g17x16_refused", 17, 16, 0},  {"g0x5_refused", 0, 5, 0},
    {"g5x0_refused", 5, 0, 0},      {"negative_refused", -2, -3, 0},
    {"g257x1_refused", 257, 1, 0},  {"product_overflow_refused", 65536, 65536, 0},
};

class ButtonGrid : public Forms, public ::testing::WithParamInterface<GridCase> {};

TEST_P(ButtonGrid, OpensOnlyValidGrids) {
  const GridCase& c = GetParam();
  ZEF_OpenButtonBox(0, 0, c.columns, c.rows);
  // A refused grid leaves the window handle at 0, and a poll then reports no presses. There are no
  // buttons to look at, so the case ends here.
  if (c.count == 0) {
    EXPECT_EQ(zef_forms.button_box_window, 0u);
    EXPECT_EQ(ZEF_ButtonPressed(0), 0);
    return;
  }
  ASSERT_NE(zef_forms.button_box_window, 0u);
  EXPECT_EQ(zef_forms.button_box.count, c.count);
  EXPECT_NE(Button(c.count - 1), 0u);
  EXPECT_EQ(Text(Button(c.count - 1)), std::to_string(c.count - 1));
}

INSTANTIATE_TEST_SUITE_P(Forms, ButtonGrid, ::testing::ValuesIn(kGrids),
                         [](const auto& c) { return std::string(c.param.name); });

// Only one box can be open at a time. A second open keeps the first box's window, count and size
// instead of replacing it, so a different grid needs a destroy first.
TEST_F(Forms, ButtonBoxSecondOpenChangesNothing) {
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZpWindow box = zef_forms.button_box_window;
  ZEF_OpenButtonBox(50, 50, 3, 3);
  EXPECT_EQ(zef_forms.button_box_window, box);
  EXPECT_EQ(zef_forms.button_box.count, 22);
  EXPECT_EQ(ClientOf(box).right, 208);
}

// ------------------------------------------------------------ presses
TEST_F(Forms, ThreeClicksThenTwoPolls) {
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZP_TestSyncGui();
  for (int n = 0; n < 3; n++) ZP_TestClick(Button(4), 1, 10, 10, 0);
  // Clicks are counted as their events are handled, so the test pumps until the raw counter
  // reaches 3. It reads the array here because a poll through ZEF_ButtonPressed would take the
  // presses away.
  ASSERT_TRUE(PumpUntil([] { return ZEF_ButtonPresses[4] == 3; }));
  // A poll returns the presses gathered since the last one and sets the counter back to 0, which
  // is why the same button gives 3 and then 0.
  EXPECT_EQ(ZEF_ButtonPressed(4), 3);
  EXPECT_EQ(ZEF_ButtonPressed(4), 0);
  EXPECT_EQ(ZEF_ButtonPressed(5), 0);
  // The click handed the focus to the box, so digit keys count from there.
  EXPECT_EQ(ZP_GetFocus(), zef_forms.button_box_window);
}

// Keeps the raw counter and the polled value apart, since they can differ: in a 1 x 1 box the key
// 5 raises counter 5 to 1, yet the poll gives 0 because index 5 is not below the count of 1.
struct KeyCase {
  const char* name;
  int key;
  const char16_t* text;
  bool keypad;
  int columns, rows;
  int counter;   // the press counter that must grow
  int polled;    // what ZEF_ButtonPressed(counter) reports
};

const KeyCase kKeys[] = {
    {"keypad_7", ZP_KEY_NUMPAD0 + 7, u"7", true, 2, 11, 7, 1},
    {"keypad_0", ZP_KEY_NUMPAD0, u"0", true, 2, 11, 0, 1},
    {"main_3", '3', u"3", false, 2, 11, 3, 1},
    {"main_9", '9', u"9", false, 2, 11, 9, 1},
    // A digit beyond the buttons of a small box counts, but polls never report it.
    {"main_5_on_one_button", '5', u"5", false, 1, 1, 5, 0},
};

class DigitKey : public Forms, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DigitKey, CountsAPress) {
  const KeyCase& c = GetParam();
  ZEF_OpenButtonBox(0, 0, c.columns, c.rows);
  ASSERT_NE(zef_forms.button_box_window, 0u);
  ZP_TestSyncGui();
  ZP_TestKey(zef_forms.button_box_window, c.key, c.text, 0, c.keypad);
  ASSERT_TRUE(PumpUntil([&] { return ZEF_ButtonPresses[c.counter] == 1; }));
  EXPECT_EQ(ZEF_ButtonPressed(c.counter), c.polled);
  // The other digit counters must stay at 0, so a key that is counted for a second digit as well
  // fails here.
  for (int i = 0; i < 10; i++)
    if (i != c.counter) {
      EXPECT_EQ(ZEF_ButtonPresses[i], 0) << "counter " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, DigitKey, ::testing::ValuesIn(kKeys),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Forms, PollsAfterClosingReturnZero) {
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZP_TestSyncGui();
  ZP_TestClick(Button(4), 1, 10, 10, 0);
  // The press is left unpolled on purpose: closing the box must hide a press that is still
  // waiting, not just report counters that were 0 anyway.
  ASSERT_TRUE(PumpUntil([] { return ZEF_ButtonPresses[4] == 1; }));
  ZEF_DestroyButtonBox();
  EXPECT_EQ(zef_forms.button_box_window, 0u);
  for (int i = 0; i < 256; i++) EXPECT_EQ(ZEF_ButtonPressed(i), 0) << "button " << i;
  // The indexes just outside 0..255 must give 0 as well.
  EXPECT_EQ(ZEF_ButtonPressed(-1), 0);
  EXPECT_EQ(ZEF_ButtonPressed(256), 0);
}

// ------------------------------------------------------------ resizing
TEST_F(Forms, ResizeSetsButtonSizeForTheNextBox) {
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZEF_ResizeButtonBox(300, 400);
  EXPECT_EQ(ClientOf(zef_forms.button_box_window).right, 300);
  EXPECT_EQ(ClientOf(zef_forms.button_box_window).bottom, 400);
  // The button size follows from the client size less the margins: (300 - 3 * 4) / 2 = 144 and
  // (400 - 12 * 4) / 11 = 32. Button 21 then starts at 4 + 148 = 152 and 4 + 10 * 36 = 364.
  EXPECT_EQ(zef_forms.button_width, 144);
  EXPECT_EQ(zef_forms.button_height, 32);
  ZpRect r = ChildRect(zef_forms.button_box_window, Button(21));
  EXPECT_EQ(r.left, 152);
  EXPECT_EQ(r.top, 364);
  EXPECT_EQ(r.right - r.left, 144);
  EXPECT_EQ(r.bottom - r.top, 32);

  // The button size is kept in zef_forms outside the box and outlives it, so the next 2 x 11 box
  // opens at 2 * 144 + 12 = 300 by 11 * 32 + 48 = 400.
  ZEF_DestroyButtonBox();
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ASSERT_NE(zef_forms.button_box_window, 0u);
  EXPECT_EQ(ClientOf(zef_forms.button_box_window).right, 300);
  EXPECT_EQ(ClientOf(zef_forms.button_box_window).bottom, 400);
  r = ChildRect(zef_forms.button_box_window, Button(0));
  EXPECT_EQ(r.right - r.left, 144);
  EXPECT_EQ(r.bottom - r.top, 32);
}

// A client size the 16-bit size message cannot carry, or that overflows when
// the frame is added, is kept within the largest box: the buttons follow the
// box's real client area.
TEST_F(Forms, ResizeButtonBoxWithHugeSizesStaysConsistent) {
  struct Case { int width, height; };
  const Case cases[] = {{INT_MAX, 100}, {100000, 100}, {300, INT_MAX}};
  ZEF_OpenButtonBox(0, 0, 2, 2);
  ZpWindow box = zef_forms.button_box_window;
  // The same box takes all the sizes in turn, so each case starts from the size the previous one
  // left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ZEF_ResizeButtonBox(c.width, c.height);
    WaitHandled();
    ZpRect client = ClientOf(box);
    EXPECT_GT(client.right, 0);
    EXPECT_GT(client.bottom, 0);
    EXPECT_LE(client.right, 32767);
    EXPECT_LE(client.bottom, 32767);
    // The expected size is worked out from the client area the window really has, not from the
    // size asked for. Two columns or two rows have three margins of 4, hence the 12.
    EXPECT_EQ(zef_forms.button_width, (client.right - 12) / 2);
    EXPECT_EQ(zef_forms.button_height, (client.bottom - 12) / 2);
    ZpRect r = ChildRect(box, Button(3));
    EXPECT_EQ(r.right - r.left, zef_forms.button_width);
  }
}

TEST_F(Forms, DraggingTheFrameResizesTheButtons) {
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZP_TestSyncGui();
  // Dragging the corner by 92 and 66 turns the 208 x 334 client area into 300 x 400, so the
  // buttons must come out as they do after ZEF_ResizeButtonBox(300, 400).
  ZP_TestDragFrame(zef_forms.button_box_window, ZP_HT_BOTTOMRIGHT, 92, 66, 0);
  ASSERT_TRUE(PumpUntil([] { return zef_forms.button_width == 144 && zef_forms.button_height == 32; }))
      << zef_forms.button_width << " x " << zef_forms.button_height;
  ZpRect r = ChildRect(zef_forms.button_box_window, Button(1));
  EXPECT_EQ(r.left, 152);
  EXPECT_EQ(r.right - r.left, 144);
}

TEST_F(Forms, ShrinkingBelowTheMarginsGivesZeroWideButtons) {
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZEF_ResizeButtonBox(10, 40);
  // The margins alone need 12 x 48, more than the 10 x 40 asked for. The negative remainder is
  // held at 0, so the buttons have no size but keep their places: button 21 starts at 4 + 0 + 4 =
  // 8.
  EXPECT_EQ(zef_forms.button_width, 0);
  EXPECT_EQ(zef_forms.button_height, 0);
  ZpRect r = ChildRect(zef_forms.button_box_window, Button(21));
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.left, 8);
  // The next box starts with the margins only and still opens.
  ZEF_DestroyButtonBox();
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ASSERT_NE(zef_forms.button_box_window, 0u);
  EXPECT_EQ(zef_forms.button_box.count, 22);
}

// ------------------------------------------------------------ labels and rename
struct TitleCase {
  const char* name;
  int index;
  const char* text;
  bool applied;
};

const TitleCase kTitles[] = {
    {"last_button", 21, "Last", true},
    {"multi_line", 0, "make\n>", true},
    {"index_22_of_22", 22, "None", false},
    {"negative_index", -1, "None", false},
};

class ButtonTitle : public Forms, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ButtonTitle, SetsOnlyValidIndexes) {
  const TitleCase& c = GetParam();
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZEF_SetButtonBoxTitle(c.index, c.text);
  // All 22 labels are compared, not just the target's, so a title written to the wrong button is
  // caught. Untouched buttons still show their own number.
  for (int i = 0; i < 22; i++) {
    std::string want = (c.applied && i == c.index) ? c.text : std::to_string(i);
    EXPECT_EQ(Text(Button(i)), want) << "button " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ButtonTitle, ::testing::ValuesIn(kTitles),
                         [](const auto& c) { return std::string(c.param.name); });

// Without a box both calls are ignored. The resize does not store a size for a later box either:
// the button size keeps its starting value of 98 x 26.
TEST_F(Forms, TitleWithNoBoxDoesNothing) {
  ZEF_SetButtonBoxTitle(0, "x");
  ZEF_ResizeButtonBox(300, 400);
  EXPECT_EQ(zef_forms.button_width, 98);
  EXPECT_EQ(zef_forms.button_height, 26);
}

// One rename, started at a point of the box that no button covers. The box has to work out which
// button is meant, and an empty answer leaves the old label.
struct RenameCase {
  const char* name;
  bool double_click;    // else right click and "Rename"
  int x, y;             // client point between buttons
  int button;           // the button it picks
  const char16_t* answer;
  const char* label;    // the label afterwards
};

// A margin belongs to the button on its right or below it: x = 103 lies past column 0, which ends
// at 102, and picks column 1. Below the last row there is no further button, so y = 332, under the
// buttons' end at 330, still picks row 10 and with it button 21.
const RenameCase kRenames[] = {
    {"bottom_margin_picks_last_row", false, 150, 332, 21, u"Go", "Go"},
    {"empty_answer_keeps_label", false, 150, 332, 21, u"", "21"},
    {"gap_between_columns", false, 103, 10, 1, u"Right", "Right"},
    {"double_click_in_left_margin", true, 1, 40, 2, u"Two", "Two"},
};

class ButtonRename : public Forms, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(ButtonRename, AsksOnTheConsole) {
  const RenameCase& c = GetParam();
  ASSERT_EQ(ZEF_OpenTextWindow(0, 400, 0, -1, -1), 0);
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZP_TestSyncGui();
  // The menu choice and the console line are both prepared before the mouse event, since handling
  // that event leads straight into the menu and the prompt.
  fm::MenuAnswer menu(IDM_BB_RENAME);
  fm::ConsoleAnswer answer(c.answer);
  if (c.double_click) {
    ZP_TestMouse(zef_forms.button_box_window, ZP_TEST_DBLCLICK, 1, c.x, c.y, 0);
  } else {
    ZP_TestClick(zef_forms.button_box_window, 2, c.x, c.y, 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return answer.typed.load(); }));
  // Typing the line is not the end of the rename. The console's input owner goes back to 0 when
  // the prompt lets go of it, and the labels are read after that.
  ASSERT_TRUE(PumpUntil([] { return zef_text.input_owner.load() == 0; }));
  // A double click goes to the prompt without a menu, so the menu record is checked for the right
  // click alone.
  if (!c.double_click) {
    EXPECT_EQ(fm::g_menu.calls, 1);
    EXPECT_EQ(fm::g_menu.count, 1);
    EXPECT_EQ(fm::g_menu.first_id, (uint32_t)IDM_BB_RENAME);
    EXPECT_EQ(fm::g_menu.first_text, "Rename");
    EXPECT_EQ(fm::g_menu.owner, zef_forms.button_box_window);
  }
  if (!c.double_click) {
    EXPECT_EQ(zef_forms.button_box.rename_target, c.button);
  }
  for (int i = 0; i < 22; i++) {
    std::string want = i == c.button ? c.label : std::to_string(i);
    EXPECT_EQ(Text(Button(i)), want) << "button " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ButtonRename, ::testing::ValuesIn(kRenames),
                         [](const auto& c) { return std::string(c.param.name); });

// ------------------------------------------------------------ closing
enum CloseWay { kTitleMenu, kCtrlQ, kCloseBox, kCall };

struct CloseCase {
  const char* name;
  CloseWay way;
};

const CloseCase kCloses[] = {
    {"title_bar_menu", kTitleMenu},
    {"ctrl_q", kCtrlQ},
    {"close_box", kCloseBox},
    {"destroy_call", kCall},
};

class ButtonClose : public Forms, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ButtonClose, ClosesTheBox) {
  const CloseCase& c = GetParam();
  ZEF_OpenButtonBox(0, 0, 2, 11);
  ZpWindow box = zef_forms.button_box_window;
  ZP_TestSyncGui();
  // The menu answer is set up for every case, but only the right click on the title bar brings up
  // the menu that uses it.
  fm::MenuAnswer menu(IDM_BB_DESTROY);
  switch (c.way) {
    case kTitleMenu:
      ZP_TestClickFrame(box, ZP_HT_CAPTION, 2, 0);
      break;
    case kCtrlQ:
      ZP_TestSetModifiers(ZP_MOD_CONTROL);
      ZP_TestKey(box, 'Q', nullptr, ZP_MOD_CONTROL);
      ZEF_DoEvents();  // the key is handled while Ctrl is held
      // Ctrl is released again at once, or later keys and tests would still see it held.
      ZP_TestSetModifiers(0);
      break;
    case kCloseBox:
      ZP_TestClickFrame(box, ZP_HT_CLOSE, 1, 0);
      break;
    case kCall:
      ZEF_DestroyButtonBox();
      break;
  }
  // Two things are awaited: the shared handle goes to 0, which marks the box as closed for the
  // library, and the window itself disappears. The local copy of the handle makes the second check
  // possible.
  ASSERT_TRUE(PumpUntil([] { return zef_forms.button_box_window == 0; }));
  EXPECT_TRUE(PumpUntil([&] { return !ZP_IsWindow(box); }));
  if (c.way == kTitleMenu) {
    EXPECT_EQ(fm::g_menu.first_id, (uint32_t)IDM_BB_DESTROY);
    EXPECT_EQ(fm::g_menu.first_text, "&Destroy\tCtrl+Q");
  }
  // A new box opens afterwards.
  ZEF_OpenButtonBox(0, 0, 1, 2);
  EXPECT_NE(zef_forms.button_box_window, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, ButtonClose, ::testing::ValuesIn(kCloses),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// X, Esc, S and C typed in the box act as in the main window; C is Stop.
TEST_F(Forms, StopKeyReachesTheMainWindow) {
  ZEF_OpenButtonBox(0, 0, 2, 2);
  ZP_TestSyncGui();
  // The stop flag is shared by the whole program, so it is cleared before the key to make the
  // change visible and again afterwards for the tests that follow.
  zef_stop = 0;
  ZP_TestKey(zef_forms.button_box_window, 'C', u"c", 0);
  EXPECT_TRUE(PumpUntil([] { return zef_stop.load() == 1; }));
  zef_stop = 0;
  // A letter that is passed on must not count as a button press too.
  for (int i = 0; i < 10; i++) EXPECT_EQ(ZEF_ButtonPresses[i], 0);
}

// What the last message box said.
struct MessageRecord {
  std::string text, caption;
  uint32_t flags = 0;
  int calls = 0;
};
MessageRecord g_message;

// Stands in for the message box, so no one has to press a button, and returns 1 as the answer. It
// is a plain function without a context argument, so it leaves its findings in g_message; the
// strings are copied because the buffers end with the call.
int MessageHook(const char16_t* text, const char16_t* caption, uint32_t flags) {
  char t[256], c[256];
  ZP_WideToNarrow(text, t, 256);
  ZP_WideToNarrow(caption, c, 256);
  g_message.text = t;
  g_message.caption = c;
  g_message.flags = flags;
  g_message.calls++;
  return 1;
}

// The wording of the two boxes differs in capitals, error against Error, and is compared exactly.
struct RefusedCase {
  const char* name;
  bool input_box;
  const char* text;
  const char* caption;
};

const RefusedCase kRefused[] = {
    {"button_box", false, "DestroyWindow[BB] error", "ZEFLIB error!"},
    {"input_box", true, "DestroyWindow[IB] Error", "ZEFLIB Error!"},
};

class RefusedDestroy : public Forms, public ::testing::WithParamInterface<RefusedCase> {};

// The platform refuses to destroy a window from a thread that does not own
// it: the box reports it and counts as closed all the same.
TEST_P(RefusedDestroy, ReportsAndCountsAsClosed) {
  const RefusedCase& c = GetParam();
  if (c.input_box) ZEF_OpenInputBox(0, 0, 2);
  else ZEF_OpenButtonBox(0, 0, 2, 2);
  // The handle is saved before the destroy call, which sets the shared one to 0; the checks and
  // the clean-up at the end still need the window.
  ZpWindow box = c.input_box ? zef_forms.input_box_window : zef_forms.button_box_window;
  ASSERT_NE(box, 0u);
  g_message = MessageRecord();
  ZP_TestSetMessageBoxHook(MessageHook);
  std::thread other([&] {
    if (c.input_box) ZEF_DestroyInputBox();
    else ZEF_DestroyButtonBox();
  });
  // The hook runs on the other thread. After the join nothing writes to g_message any more, so it
  // can be read without a lock, and the hook can be removed.
  other.join();
  ZP_TestSetMessageBoxHook(nullptr);
  EXPECT_EQ(g_message.calls, 1);
  EXPECT_EQ(g_message.text, c.text);
  EXPECT_EQ(g_message.caption, c.caption);
  EXPECT_EQ(g_message.flags, (uint32_t)ZP_MB_ICONERROR);
  EXPECT_EQ(zef_forms.input_box_window, 0u);
  EXPECT_EQ(zef_forms.button_box_window, 0u);
  EXPECT_EQ(ZEF_ButtonPressed(0), 0);
  // Closing the input box also clears its value pointers, so a program that still reads them finds
  // null instead of old text.
  EXPECT_EQ(ZEF_InputBoxValue[0], nullptr);
  // The refused window still exists; its owner thread removes it.
  EXPECT_TRUE(ZP_IsWindow(box));
  EXPECT_TRUE(ZP_DestroyWindow(box));
}

INSTANTIATE_TEST_SUITE_P(Forms, RefusedDestroy, ::testing::ValuesIn(kRefused),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

struct ClosedDuringRenameCase {
  const char* name;
  bool input_box;
};

const ClosedDuringRenameCase kClosedDuringRename[] = {{"button_box", false}, {"input_box", true}};

class ClosedDuringRename : public Forms,
                           public ::testing::WithParamInterface<ClosedDuringRenameCase> {};

// The box is closed while its rename prompt waits for the line: the answer
// then changes nothing, and a new box opens with its own labels.
TEST_P(ClosedDuringRename, AnswerIsDropped) {
  const ClosedDuringRenameCase& c = GetParam();
  ASSERT_EQ(ZEF_OpenTextWindow(0, 400, 0, -1, -1), 0);
  if (c.input_box) ZEF_OpenInputBox(0, 0, 3);
  else ZEF_OpenButtonBox(0, 0, 2, 2);
  ZpWindow box = c.input_box ? zef_forms.input_box_window : zef_forms.button_box_window;
  ZP_TestSyncGui();
  fm::MenuAnswer menu(c.input_box ? (uint32_t)IDM_IB_RENAME : (uint32_t)IDM_BB_RENAME);
  // Passing the box to the helper is what gets it closed during the prompt; the test makes no
  // destroy call of its own.
  fm::ConsoleAnswer answer(u"Late", box);
  // The point (2, 10) is in the left margin beside the first row, so the rename aims at item 0,
  // the label that is checked in the new box.
  ZP_TestClick(box, 2, 2, 10, 0);
  ASSERT_TRUE(PumpUntil([&] { return answer.typed.load(); }));
  ASSERT_TRUE(PumpUntil([] { return zef_text.input_owner.load() == 0; }));
  WaitHandled();
  EXPECT_FALSE(ZP_IsWindow(box));
  EXPECT_EQ(zef_forms.input_box_window, 0u);
  EXPECT_EQ(zef_forms.button_box_window, 0u);
  // The new box must start with its default label, "Item 0" or "0". A "Late" here would mean that
  // the dropped answer was kept and applied to the next box.
  if (c.input_box) {
    ZEF_OpenInputBox(0, 0, 3);
    EXPECT_EQ(Text(zef_forms.input_box.labels[0]), "Item 0");
  } else {
    ZEF_OpenButtonBox(0, 0, 2, 2);
    EXPECT_EQ(Text(Button(0)), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ClosedDuringRename, ::testing::ValuesIn(kClosedDuringRename),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
