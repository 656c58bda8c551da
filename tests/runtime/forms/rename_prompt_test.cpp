// The rename prompt of both boxes shows the whole current label, also when
// its narrow form is longer than 255 bytes.
#include <string>

#include "forms_util.h"

namespace {

struct PromptCase {
  const char* name;
  bool input_box;
};

const PromptCase kPrompts[] = {{"button_box", false}, {"input_box", true}};

class RenamePrompt : public Forms, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(RenamePrompt, ShowsTheWholeLabel) {
  const PromptCase& c = GetParam();
  // 200 characters of two bytes each: 400 bytes in the narrow code page.
  std::string label;
  for (int i = 0; i < 200; i++) label += "\xC3\xA9";
  ASSERT_EQ(ZEF_OpenTextWindow(0, 400, 0, -1, -1), 0);
  if (c.input_box) {
    ZEF_OpenInputBox(0, 0, 2);
    ZEF_SetInputBoxTitle(0, label.c_str());
  } else {
    ZEF_OpenButtonBox(0, 0, 2, 2);
    ZEF_SetButtonBoxTitle(0, label.c_str());
  }
  ZpWindow box = c.input_box ? zef_forms.input_box_window : zef_forms.button_box_window;
  char16_t wide[512];
  ZP_GetWindowText(c.input_box ? zef_forms.input_box.labels[0] : zef_forms.button_box.buttons[0], wide, 512);
  ASSERT_EQ(ZP_WideLength(wide), 200);
  ZP_TestSyncGui();
  fm::ConsoleAnswer answer(u"");  // empty: the label stays
  ZP_TestMouse(box, ZP_TEST_DBLCLICK, 1, 1, 10, 0);
  ASSERT_TRUE(PumpUntil([&] { return answer.typed.load(); }));
  ASSERT_TRUE(PumpUntil([] { return zef_text.input_owner.load() == 0; }));
  // The same prompt printed into a console of the same size ends at the same place.
  ASSERT_EQ(ZEF_OpenTextWindow(1, 400, 350, -1, -1), 0);
  ZEF_Printf("%d '%s' ->", 0, label.c_str());
  int x, y;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    x = ZEF_TextTable[1].cursor_x;
    y = ZEF_TextTable[1].cursor_y;
  }
  EXPECT_EQ(answer.prompt_end_x.load(), x);
  EXPECT_EQ(answer.prompt_end_y.load(), y);
}

INSTANTIATE_TEST_SUITE_P(Forms, RenamePrompt, ::testing::ValuesIn(kPrompts),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
