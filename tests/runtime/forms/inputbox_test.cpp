// The input box in real windows: rows and layout, committing typed values,
// frame drags, rename, the replacing request and closing.
#include <climits>

#include "forms_util.h"
#include "shell/shell.h"

using fm::ChildRect;
using fm::ClientOf;
using fm::Text;

namespace {

ZpWindow Field(int i) { return zef_forms.input_box.fields[i]; }
ZpWindow Label(int i) { return zef_forms.input_box.labels[i]; }

std::string Value(int i) { return ZEF_InputBoxValue[i] ? ZEF_InputBoxValue[i] : "<null>"; }

// Waits until the box's native window exists and the first field has the focus.
void Settle() {
  ZP_TestSyncGui();
  WaitHandled();
}

// ------------------------------------------------------------ rows and layout
struct ItemsCase {
  const char* name;
  int items;
  int rows;
};

const ItemsCase kItems[] = {
    {"zero_gives_one", 0, 1},  {"minus_five_gives_one", -5, 1}, {"three", 3, 3},
    {"thirty", 30, 30},        {"thirty_one_gives_thirty", 31, 30},
};

class InputItems : public Forms, public ::testing::WithParamInterface<ItemsCase> {};

TEST_P(InputItems, RowsValuesAndHeight) {
  const ItemsCase& c = GetParam();
  ZEF_OpenInputBox(0, 0, c.items);
  ZpWindow box = zef_forms.input_box_window;
  ASSERT_NE(box, 0u);
  EXPECT_EQ(zef_forms.input_box.count, c.rows);
  EXPECT_EQ(ClientOf(box).bottom, 28 * c.rows + 2);
  for (int i = 0; i < 30; i++) {
    if (i < c.rows) {
      EXPECT_EQ(Value(i), "0") << "row " << i;
      EXPECT_EQ(Text(Label(i)), "Item " + std::to_string(i));
      EXPECT_EQ(Text(Field(i)), "0");
    } else {
      EXPECT_EQ(ZEF_InputBoxValue[i], nullptr) << "row " << i;
      EXPECT_EQ(Field(i), 0u);
    }
  }
  ZEF_DestroyInputBox();
  for (int i = 0; i < 30; i++) EXPECT_EQ(ZEF_InputBoxValue[i], nullptr) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Forms, InputItems, ::testing::ValuesIn(kItems),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Forms, InputBoxThreeRowLayout) {
  ZEF_OpenInputBox(0, 0, 3);
  ZpWindow box = zef_forms.input_box_window;
  ASSERT_NE(box, 0u);
  EXPECT_EQ(ClientOf(box).right, 162);
  EXPECT_EQ(ClientOf(box).bottom, 86);
  EXPECT_EQ(ZP_GetStyle(box), 0x10CC0000u);
  EXPECT_EQ(ZP_GetOwner(box), zef_runtime.main_window);
  ZpRect f = ChildRect(box, Field(2));
  EXPECT_EQ(f.left, 88);
  EXPECT_EQ(f.top, 60);
  EXPECT_EQ(f.right - f.left, 70);
  EXPECT_EQ(f.bottom - f.top, 24);
  ZpRect l = ChildRect(box, Label(2));
  EXPECT_EQ(l.left, 4);
  EXPECT_EQ(l.top, 63);
  EXPECT_EQ(l.right - l.left, 80);
  EXPECT_EQ(ZP_GetStyle(Label(0)), 0x5000000Bu);
  EXPECT_EQ(ZP_GetStyle(Field(0)), 0x50030080u);
  Settle();
  EXPECT_EQ(ZP_GetFocus(), Field(0));
}

TEST_F(Forms, InputBoxSecondOpenChangesNothing) {
  ZEF_OpenInputBox(0, 0, 3);
  ZpWindow box = zef_forms.input_box_window;
  ZEF_OpenInputBox(10, 10, 7);
  EXPECT_EQ(zef_forms.input_box_window, box);
  EXPECT_EQ(zef_forms.input_box.count, 3);
  EXPECT_EQ(ZEF_InputBoxValue[3], nullptr);
}

// ------------------------------------------------------------ committing
struct CommitCase {
  const char* name;
  int key;            // the key that commits
  int focus_after;    // field that has the focus afterwards
};

const CommitCase kCommits[] = {
    {"tab", ZP_KEY_TAB, 2},
    {"enter", ZP_KEY_RETURN, 1},
};

class InputCommit : public Forms, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(InputCommit, TypedTextCommitsOnlyOnTheKey) {
  const CommitCase& c = GetParam();
  ZEF_OpenInputBox(0, 0, 3);
  ASSERT_NE(zef_forms.input_box_window, 0u);
  Settle();
  ASSERT_EQ(ZP_GetFocus(), Field(0));
  // Tab reaches the box's dialog step in the pump and moves to field 1.
  ZP_TestKey(Field(0), ZP_KEY_TAB, u"\t", 0);
  ASSERT_TRUE(PumpUntil([] { return ZP_GetFocus() == Field(1); }));
  ZP_TestKey(Field(1), ZP_KEY_END, nullptr, 0);
  ZP_TestKey(Field(1), ZP_KEY_BACK, u"\b", 0);  // removes the "0"
  ZP_TestKey(Field(1), '1', u"1", 0);
  ZP_TestKey(Field(1), '2', u"2", 0);
  WaitHandled();
  EXPECT_EQ(Text(Field(1)), "12");
  EXPECT_EQ(Value(1), "0");  // typing alone commits nothing
  ZP_TestKey(Field(1), c.key, c.key == ZP_KEY_TAB ? u"\t" : u"\r", 0);
  ASSERT_TRUE(PumpUntil([] { return Value(1) == "12"; })) << Value(1);
  EXPECT_TRUE(PumpUntil([&] { return ZP_GetFocus() == Field(c.focus_after); }));
  EXPECT_EQ(Value(0), "0");
  EXPECT_EQ(Value(2), "0");
  EXPECT_NE(zef_forms.input_box_window, 0u);  // Enter does not close the box
}

INSTANTIATE_TEST_SUITE_P(Forms, InputCommit, ::testing::ValuesIn(kCommits),
                         [](const auto& c) { return std::string(c.param.name); });

// Shift+Tab back to the first field commits the field that is left; Tab
// from the last field wraps to the first.
TEST_F(Forms, LeavingAFieldCommitsIt) {
  ZEF_OpenInputBox(0, 0, 2);
  Settle();
  ZP_TestKey(Field(0), ZP_KEY_TAB, u"\t", 0);
  ASSERT_TRUE(PumpUntil([] { return ZP_GetFocus() == Field(1); }));
  ZP_TestKey(Field(1), ZP_KEY_END, nullptr, 0);
  ZP_TestKey(Field(1), '5', u"5", 0);
  WaitHandled();
  EXPECT_EQ(Value(1), "0");
  ZP_TestKey(Field(1), ZP_KEY_TAB, nullptr, ZP_MOD_SHIFT);
  ASSERT_TRUE(PumpUntil([] { return Value(1) == "05"; })) << Value(1);
  ZP_TestSetModifiers(0);
  EXPECT_TRUE(PumpUntil([] { return ZP_GetFocus() == Field(0); }));
  ZP_TestKey(Field(0), ZP_KEY_END, nullptr, 0);
  ZP_TestKey(Field(0), '9', u"9", 0);
  ZP_TestKey(Field(0), ZP_KEY_TAB, u"\t", 0);
  ZP_TestKey(Field(1), ZP_KEY_TAB, u"\t", 0);
  ASSERT_TRUE(PumpUntil([] { return Value(0) == "09"; })) << Value(0);
  EXPECT_TRUE(PumpUntil([] { return ZP_GetFocus() == Field(0); }));
}

// A text whose narrow form is longer than a value buffer is cut at a
// character boundary inside the 256 bytes.
TEST_F(Forms, LongWideTextIsCutAtACharacter) {
  ZEF_OpenInputBox(0, 0, 1);
  Settle();
  std::u16string wide(200, u'\u3042');  // 3 bytes each in UTF-8
  ZP_SetWindowText(Field(0), wide.c_str());
  ZP_TestKey(Field(0), ZP_KEY_RETURN, u"\r", 0);
  ASSERT_TRUE(PumpUntil([] { return Value(0) != "0"; }));
  std::string want;
  for (int i = 0; i < 85; i++) want += "\xE3\x81\x82";
  EXPECT_EQ(Value(0), want);  // 85 whole characters, 255 bytes
}

// ------------------------------------------------------------ frame drags
struct DragCase {
  const char* name;
  int part;
  int dx, dy;
  int label_width, field_width;
};

const DragCase kDrags[] = {
    {"left_edge_out_widens_labels", ZP_HT_LEFT, -20, 0, 100, 70},
    {"right_edge_out_widens_fields", ZP_HT_RIGHT, 20, 0, 80, 90},
    {"right_edge_in_narrows_fields", ZP_HT_RIGHT, -30, 0, 80, 40},
    {"bottom_left_corner_widens_labels", ZP_HT_BOTTOMLEFT, -10, 40, 90, 70},
    {"bottom_edge_changes_nothing", ZP_HT_BOTTOM, 0, 40, 80, 70},
};

class InputDrag : public Forms, public ::testing::WithParamInterface<DragCase> {};

TEST_P(InputDrag, EdgesPickWhatWidens) {
  const DragCase& c = GetParam();
  ZEF_OpenInputBox(200, 200, 3);
  ZpWindow box = zef_forms.input_box_window;
  Settle();
  ZpRect before;
  ZP_GetWindowRect(box, &before);
  ZP_TestDragFrame(box, c.part, c.dx, c.dy, 0);
  ASSERT_TRUE(PumpUntil([&] {
    return zef_forms.label_width == c.label_width && zef_forms.field_width == c.field_width &&
           ChildRect(box, Field(2)).left == c.label_width + 8;
  })) << zef_forms.label_width << " / " << zef_forms.field_width;
  WaitHandled();
  ZpRect after;
  ZP_GetWindowRect(box, &after);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(ClientOf(box).bottom, 86);
  EXPECT_EQ(ClientOf(box).right, c.label_width + c.field_width + 12);
  for (int i = 0; i < 3; i++) {
    ZpRect l = ChildRect(box, Label(i)), f = ChildRect(box, Field(i));
    EXPECT_EQ(l.right - l.left, c.label_width) << "row " << i;
    EXPECT_EQ(l.left, 4);
    EXPECT_EQ(f.left, c.label_width + 8) << "row " << i;
    EXPECT_EQ(f.top, 28 * i + 4);
    EXPECT_EQ(f.right - f.left, c.field_width) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, InputDrag, ::testing::ValuesIn(kDrags),
                         [](const auto& c) { return std::string(c.param.name); });

// With wide labels the box can be dragged narrower than label width + 12:
// the fields keep 1 pixel.
TEST_F(Forms, FieldsShrinkToOnePixel) {
  ZEF_OpenInputBox(200, 200, 2);
  ZEF_ResizeInputBox(150, 70);
  ZpWindow box = zef_forms.input_box_window;
  EXPECT_EQ(ClientOf(box).right, 232);
  Settle();
  ZP_TestDragFrame(box, ZP_HT_RIGHT, -200, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return zef_forms.field_width == 1; })) << zef_forms.field_width;
  EXPECT_LE(ClientOf(box).right - 12, 150);
  EXPECT_EQ(zef_forms.label_width, 150);
  WaitHandled();
  EXPECT_EQ(ChildRect(box, Field(1)).right - ChildRect(box, Field(1)).left, 1);
}

TEST_F(Forms, ResizeInputBoxSetsBothWidths) {
  ZEF_OpenInputBox(0, 0, 3);
  ZEF_ResizeInputBox(100, 50);
  ZpWindow box = zef_forms.input_box_window;
  EXPECT_EQ(ClientOf(box).right, 162);  // the same client width: no size message
  EXPECT_EQ(zef_forms.label_width, 100);
  EXPECT_EQ(zef_forms.field_width, 50);
  ZpRect f = ChildRect(box, Field(1));
  EXPECT_EQ(f.left, 108);
  EXPECT_EQ(f.right - f.left, 50);
  EXPECT_EQ(ChildRect(box, Label(1)).right - ChildRect(box, Label(1)).left, 100);
  // The next box opens with them.
  ZEF_DestroyInputBox();
  ZEF_OpenInputBox(0, 0, 1);
  EXPECT_EQ(ChildRect(zef_forms.input_box_window, Field(0)).left, 108);
}

// Widths the 16-bit size message cannot carry, or whose sum overflows, are
// kept within the largest box: the box, the stored widths and the layout
// still agree.
TEST_F(Forms, ResizeInputBoxWithHugeWidthsStaysConsistent) {
  struct Case { int label_width, field_width; };
  const Case cases[] = {{INT_MAX, INT_MAX}, {100000, 100000}, {30000, 30000}, {INT_MIN, INT_MAX}};
  ZEF_OpenInputBox(0, 0, 2);
  ZpWindow box = zef_forms.input_box_window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label_width);
    ZEF_ResizeInputBox(c.label_width, c.field_width);
    WaitHandled();
    int lw = zef_forms.label_width, fw = zef_forms.field_width;
    EXPECT_GE(lw, 1);
    EXPECT_GE(fw, 1);
    EXPECT_LE((int64_t)lw + 12 + fw, 32767);
    EXPECT_EQ(ClientOf(box).right, lw + fw + 12);
    ZpRect f = ChildRect(box, Field(1));
    EXPECT_EQ(f.left, lw + 8);
    EXPECT_EQ(f.right - f.left, fw);
  }
  ZEF_ResizeInputBox(100, 50);
  EXPECT_EQ(ClientOf(box).right, 162);
  EXPECT_EQ(zef_forms.label_width, 100);
  EXPECT_EQ(zef_forms.field_width, 50);
}

// ------------------------------------------------------------ labels and rename
struct InputTitleCase {
  const char* name;
  int index;
  bool applied;
};

const InputTitleCase kInputTitles[] = {
    {"row_0", 0, true}, {"last_row", 2, true}, {"row_3_of_3", 3, false}, {"negative", -1, false},
};

class InputTitle : public Forms, public ::testing::WithParamInterface<InputTitleCase> {};

TEST_P(InputTitle, SetsOnlyValidRows) {
  const InputTitleCase& c = GetParam();
  ZEF_OpenInputBox(0, 0, 3);
  ZEF_SetInputBoxTitle(c.index, "Gain");
  for (int i = 0; i < 3; i++) {
    std::string want = (c.applied && i == c.index) ? "Gain" : "Item " + std::to_string(i);
    EXPECT_EQ(Text(Label(i)), want) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, InputTitle, ::testing::ValuesIn(kInputTitles),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(Forms, InputCallsWithNoBoxDoNothing) {
  ZEF_SetInputBoxTitle(0, "x");
  ZEF_ResizeInputBox(300, 300);
  EXPECT_EQ(zef_forms.label_width, 80);
  EXPECT_EQ(zef_forms.field_width, 70);
  ZEF_DestroyInputBox();
  EXPECT_EQ(zef_forms.input_box_window, 0u);
}

struct InputRenameCase {
  const char* name;
  bool double_click;
  int y;
  const char16_t* answer;
  int row;             // the row renamed, -1 none
  const char* label;
};

const InputRenameCase kInputRenames[] = {
    {"row_0_to_speed", false, 10, u"Speed", 0, "Speed"},
    {"empty_answer_keeps_label", false, 10, u"", 0, "Item 0"},
    {"double_click_row_2", true, 60, u"Gain", 2, "Gain"},
};

class InputRename : public Forms, public ::testing::WithParamInterface<InputRenameCase> {};

TEST_P(InputRename, AsksOnTheConsole) {
  const InputRenameCase& c = GetParam();
  ASSERT_EQ(ZEF_OpenTextWindow(0, 400, 0, -1, -1), 0);
  ZEF_OpenInputBox(0, 0, 3);
  Settle();
  fm::MenuAnswer menu(IDM_IB_RENAME);
  fm::ConsoleAnswer answer(c.answer);
  if (c.double_click) {
    ZP_TestMouse(zef_forms.input_box_window, ZP_TEST_DBLCLICK, 1, 2, c.y, 0);
  } else {
    ZP_TestClick(zef_forms.input_box_window, 2, 2, c.y, 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return answer.typed.load(); }));
  ASSERT_TRUE(PumpUntil([] { return zef_text.input_owner.load() == 0; }));
  if (!c.double_click) {
    EXPECT_EQ(fm::g_menu.calls, 1);
    EXPECT_EQ(fm::g_menu.first_id, (uint32_t)IDM_IB_RENAME);
    EXPECT_EQ(fm::g_menu.first_text, "Rename");
  }
  for (int i = 0; i < 3; i++) {
    std::string want = i == c.row ? c.label : "Item " + std::to_string(i);
    EXPECT_EQ(Text(Label(i)), want) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, InputRename, ::testing::ValuesIn(kInputRenames),
                         [](const auto& c) { return std::string(c.param.name); });

// The margin below the last row belongs to no row: no menu, no prompt.
TEST_F(Forms, RightClickBelowTheLastRowDoesNothing) {
  ZEF_OpenInputBox(0, 0, 3);
  Settle();
  fm::MenuAnswer menu(IDM_IB_RENAME);
  ZP_TestClick(zef_forms.input_box_window, 2, 2, 85, 0);
  ZP_TestMouse(zef_forms.input_box_window, ZP_TEST_DBLCLICK, 1, 2, 85, 0);
  WaitHandled();
  EXPECT_EQ(fm::g_menu.calls, 0);
  EXPECT_EQ(zef_text.input_owner.load(), 0);
}

// ------------------------------------------------------------ replacing and closing
// Served as the idle loop serves request 9006 (the tests run inside ZEF_Main,
// where the idle loop no longer serves the mailbox).
void ServeOpenInputBoxRequest(int items) {
  RequestMailbox mb;
  mb.index = items;
  mb.x = 0;
  mb.y = 0;
  for (const RequestHandlerEntry& e : zef_request_handlers)
    if (e.code == REQ_OPEN_INPUT_BOX) e.serve(mb);
}

TEST_F(Forms, RequestReplacesTheBoxAndResetsValues) {
  ZEF_OpenInputBox(300, 300, 3);
  Settle();
  ZpWindow old = zef_forms.input_box_window;
  ZP_TestKey(Field(0), ZP_KEY_END, nullptr, 0);
  ZP_TestKey(Field(0), '7', u"7", 0);
  ZP_TestKey(Field(0), ZP_KEY_RETURN, u"\r", 0);
  ASSERT_TRUE(PumpUntil([] { return Value(0) == "07"; })) << Value(0);

  ServeOpenInputBoxRequest(5);
  ASSERT_NE(zef_forms.input_box_window, 0u);
  EXPECT_NE(zef_forms.input_box_window, old);
  EXPECT_FALSE(ZP_IsWindow(old));
  EXPECT_EQ(zef_forms.input_box.count, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(Value(i), "0") << "row " << i;
  ZpRect r;
  ZP_GetWindowRect(zef_forms.input_box_window, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // The new box's fields take focus and commits as the first did.
  Settle();
  EXPECT_EQ(ZP_GetFocus(), Field(0));
}

enum InputCloseWay { kIbTitleMenu, kIbCloseBox, kIbCall };

struct InputCloseCase {
  const char* name;
  InputCloseWay way;
};

const InputCloseCase kInputCloses[] = {
    {"title_bar_menu", kIbTitleMenu}, {"close_box", kIbCloseBox}, {"destroy_call", kIbCall}};

class InputClose : public Forms, public ::testing::WithParamInterface<InputCloseCase> {};

TEST_P(InputClose, ClosesAndFreesTheValues) {
  const InputCloseCase& c = GetParam();
  ZEF_OpenInputBox(0, 0, 4);
  ZpWindow box = zef_forms.input_box_window;
  Settle();
  fm::MenuAnswer menu(IDM_IB_DESTROY);
  switch (c.way) {
    case kIbTitleMenu: ZP_TestClickFrame(box, ZP_HT_CAPTION, 2, 0); break;
    case kIbCloseBox: ZP_TestClickFrame(box, ZP_HT_CLOSE, 1, 0); break;
    case kIbCall: ZEF_DestroyInputBox(); break;
  }
  ASSERT_TRUE(PumpUntil([] { return zef_forms.input_box_window == 0; }));
  EXPECT_FALSE(ZP_IsWindow(box));
  for (int i = 0; i < 30; i++) EXPECT_EQ(ZEF_InputBoxValue[i], nullptr) << "row " << i;
  if (c.way == kIbTitleMenu) {
    EXPECT_EQ(fm::g_menu.first_text, "Destroy");
  }
  // A fresh box gets the focus in its own first field.
  ZEF_OpenInputBox(0, 0, 2);
  Settle();
  EXPECT_EQ(ZP_GetFocus(), Field(0));
}

INSTANTIATE_TEST_SUITE_P(Forms, InputClose, ::testing::ValuesIn(kInputCloses),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// Activation hands the focus back to the focus field when no field of the
// box has it.  (That a field clicked into keeps the focus is seen only with
// real clicks: the offscreen backend gives no click focus.)

// Lets the native focus echoes of earlier focus changes arrive and be handled.
void SettleFocus() {
  ZP_TestSyncGui();
  ZEF_DoEvents();
}

TEST_F(Forms, ActivationReturnsToTheFocusField) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 400, 0, -1, -1), 0);
  ZpWindow console = ZEF_TextTable[0].window;
  ZEF_OpenInputBox(0, 0, 3);
  Settle();
  ZP_TestKey(Field(0), ZP_KEY_TAB, u"\t", 0);
  ASSERT_TRUE(PumpUntil([] { return ZP_GetFocus() == Field(1); }));
  SettleFocus();
  // The user goes to the console and comes back.
  ZP_SetFocus(console);
  SettleFocus();
  ASSERT_EQ(ZP_GetFocus(), console);
  ZP_PostMessage(zef_forms.input_box_window, ZP_MSG_ACTIVATE, 1, 0);
  EXPECT_TRUE(PumpUntil([] { return ZP_GetFocus() == Field(1); }));
  SettleFocus();
  EXPECT_EQ(ZP_GetFocus(), Field(1));
  EXPECT_EQ(zef_forms.input_box.focus_field, Field(1));
  // Deactivation leaves the focus where the user went.
  ZP_SetFocus(console);
  SettleFocus();
  ZP_PostMessage(zef_forms.input_box_window, ZP_MSG_ACTIVATE, 0, 0);
  SettleFocus();
  SettleFocus();
  EXPECT_EQ(ZP_GetFocus(), console);
}

}  // namespace
