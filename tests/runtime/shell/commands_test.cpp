// The main window's commands that create windows through prompts in text
// window 0: the main thread asks, the user thread (played here by the test)
// serves the requests and pumps the text window that the answers are typed into.
#include <functional>
#include <string>

#include "forms/forms.h"
#include "harness.h"
#include "shell/shell.h"
#include "textwin/textwin.h"

namespace {

// Plays the idle loop (pump, serve) until cond() holds.
bool IdleUntil(const std::function<bool()>& cond, int ms = 5000) {
  int t0 = ZEF_GetMilliseconds();
  while (!cond()) {
    if (((unsigned)ZEF_GetMilliseconds() - (unsigned)t0) > (unsigned)ms) return false;
    ZEF_IdlePass();
  }
  return true;
}

ZpWindow TextWindow0() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  return ZEF_TextTable[0].in_use ? ZEF_TextTable[0].window : 0;
}

int CursorLine0() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  return ZEF_TextTable[0].cursor_y;
}

// Waits for the main thread's prompt, types the answer and Enter, and waits
// until the line has been taken: the input ends and the cursor moves to the
// next line (where the next prompt may already wait).
bool Answer(const std::string& line) {
  if (!IdleUntil([] { return zef_text.input_owner.load() != 0 && TextWindow0() != 0; })) return false;
  ZpWindow w = TextWindow0();
  int before = CursorLine0();
  for (char ch : line) {
    char16_t text[2] = {(char16_t)ch, 0};
    int key = (ch >= 'a' && ch <= 'z') ? ch - 32 : ch;
    ZP_TestKey(w, key, text, 0);
  }
  ZP_TestKey(w, ZP_KEY_RETURN, u"\r", 0);
  return IdleUntil([before] { return zef_text.input_owner.load() == 0 || CursorLine0() != before; });
}

int LowestFreeImage() {
  for (int i = 0; i < 256; i++)
    if (!ZEF_ImageTable[i].in_use) return i;
  return -1;
}

// While these run the user thread is idle: zef_running is 0.
class Commands : public testing::Test {
 protected:
  void SetUp() override { zef_running = 0; }
  void TearDown() override {
    zef_running = 1;
    if (zef_forms.button_box_window) ZEF_DestroyButtonBox();
    if (zef_forms.input_box_window) ZEF_DestroyInputBox();
    // Text window 0 too, so each test prompts in a fresh window that never scrolls.
    for (int i = 0; i < 256; i++)
      if (ZEF_TextTable[i].in_use) ZEF_DestroyTextWindow(i);
  }
};

struct ImageCase { const char* name; const char* bits; int expect_bits; };
class ImageWindowCommand : public Commands, public testing::WithParamInterface<ImageCase> {};

TEST_P(ImageWindowCommand, PromptsForTheSizeAndDepth) {
  const ImageCase& c = GetParam();
  int slot = LowestFreeImage();
  ASSERT_GE(slot, 0);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_COMMAND, IDM_IMAGE_WINDOW, 0);
  ASSERT_TRUE(Answer("  37xyz"));  // leading blanks skipped, digits up to the first other character
  ASSERT_TRUE(Answer("+21"));
  ASSERT_TRUE(Answer(c.bits));
  if (c.expect_bits == 0) {
    // Nothing is requested: the mailbox stays empty while the command ends.
    for (int i = 0; i < 50; i++) {
      ZEF_IdlePass();
      EXPECT_EQ(zef_shell.mailbox.code.load(), 0);
    }
    EXPECT_FALSE(ZEF_ImageTable[slot].in_use);
    return;
  }
  ASSERT_TRUE(IdleUntil([slot] { return ZEF_ImageTable[slot].in_use != 0; }));
  const ImageSlot& s = ZEF_ImageTable[slot];
  EXPECT_EQ(s.width, 37);
  EXPECT_EQ(s.height, 21);
  EXPECT_EQ(s.bits, c.expect_bits);
  char title[8];
  snprintf(title, sizeof title, "%03d", slot);
  EXPECT_STREQ(s.title, title);
  ZEF_DestroyImage(slot);
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageWindowCommand,
                         testing::Values(ImageCase{"bits32", "32", 32}, ImageCase{"bits8", "8", 8},
                                         ImageCase{"bits16", "16", 0}, ImageCase{"empty", "", 0}),
                         [](const testing::TestParamInfo<ImageCase>& i) { return std::string(i.param.name); });

TEST_F(Commands, TextWindowOpensTheLowestFreeSlot) {
  ASSERT_TRUE(IdleUntil([] { return true; }));
  int free_slot = -1;
  for (int i = 0; i < 256 && free_slot < 0; i++)
    if (!ZEF_TextTable[i].in_use) free_slot = i;
  ASSERT_GE(free_slot, 0);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_COMMAND, IDM_TEXT_WINDOW, 0);
  EXPECT_TRUE(IdleUntil([free_slot] { return ZEF_TextTable[free_slot].in_use != 0; }));
}

TEST_F(Commands, ButtonBoxTakesColumnsAndRows) {
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_COMMAND, IDM_BUTTON_BOX, 0);
  ASSERT_TRUE(Answer("2"));
  ASSERT_TRUE(Answer("3"));
  EXPECT_TRUE(IdleUntil([] { return zef_forms.button_box_window != 0; }));
}

TEST_F(Commands, InputBoxTakesTheItemCount) {
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_COMMAND, IDM_INPUT_BOX, 0);
  ASSERT_TRUE(Answer("4"));
  EXPECT_TRUE(IdleUntil([] { return zef_forms.input_box_window != 0; }));
}

TEST_F(Commands, AButtonBoxRequestReplacesTheOpenOne) {
  ZEF_OpenButtonBox(0, 0, 1, 1);
  ZpWindow first = zef_forms.button_box_window;
  ASSERT_NE(first, 0u);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_COMMAND, IDM_BUTTON_BOX, 0);
  ASSERT_TRUE(Answer("3"));
  ASSERT_TRUE(Answer("1"));
  EXPECT_TRUE(IdleUntil([first] { return zef_forms.button_box_window != 0 && zef_forms.button_box_window != first; }));
  EXPECT_FALSE(ZP_IsWindow(first));
}

TEST_F(Commands, CtrlWOpensTextWindow0ForTheListing) {
  for (int i = 0; i < 256; i++)
    if (ZEF_TextTable[i].in_use) ZEF_DestroyTextWindow(i);
  ZP_TestSetModifiers(ZP_MOD_CONTROL);
  ZP_TestKey(zef_runtime.main_window, 'W', nullptr, ZP_MOD_CONTROL);
  bool opened = IdleUntil([] { return TextWindow0() != 0; });
  ZP_TestSetModifiers(0);
  EXPECT_TRUE(opened);
}

}  // namespace
