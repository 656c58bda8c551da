// The real colour dialog behind "Change", worked from a helper thread as a
// user works it: it opens at the drawing colour with the custom colours of
// the run, a typed colour is taken, a cancel keeps the starting colour, and
// a colour added to the custom colours is there at the next opening.
#include "tools_util.h"

using namespace tl;

namespace {

// Real dialogs: the automatic answer of test processes is switched off.
class ColourDialog : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    const char* a = getenv("ZEFLIB_AUTOANSWER");
    saved_ = a ? a : "";
    had_ = a != nullptr;
    unsetenv("ZEFLIB_AUTOANSWER");
  }
  void TearDown() override {
    if (had_) setenv("ZEFLIB_AUTOANSWER", saved_.c_str(), 1);
    Tools::TearDown();
  }
  std::string saved_;
  bool had_ = false;
  struct Seen {
    bool answered = false;
    ZpColor shown = 0;
    ZpColor custom[16] = {};
  };
  // Chooses "Change" for slot 1 while a helper thread answers the dialog.
  Seen Change(bool accept, ZpColor colour, bool add_custom) {
    Seen seen;
    std::thread helper([&] {
      seen.answered = ZP_TestAnswerColorDialog(accept, colour, add_custom, &seen.shown, seen.custom);
    });
    ZP_PostMessage(Slot(1).window, ZP_MSG_COMMAND, IDM_COLOR_CHANGE, 0);
    WaitHandled();  // the command returns once the dialog has closed
    helper.join();
    return seen;
  }
};

TEST_F(ColourDialog, TypedColourCancelAndCustomColours) {
  ASSERT_EQ(ZEF_CreateImage(1, "canvas", 0, 0, 32, 32, 100), 0);
  zef_color = 0x204080;
  Seen first = Change(true, 0x123456, true);
  ASSERT_TRUE(first.answered);
  EXPECT_EQ(first.shown, 0x204080u);
  for (ZpColor c : first.custom) EXPECT_EQ(c, 0u);  // black at start-up
  EXPECT_EQ(zef_color, 0x123456);
  EXPECT_EQ(zef_tc, 0x123456);
  EXPECT_EQ(zef_tttc, 0x123456);
  EXPECT_EQ(zef_drawing.custom_colours[0], 0x123456u);
  // Cancelled: the starting colour stays (and goes to all three); the added
  // custom colour was offered again.
  zef_tc = zef_tttc = 0;
  Seen second = Change(false, 0xFFFFFF, false);
  ASSERT_TRUE(second.answered);
  EXPECT_EQ(second.shown, 0x123456u);
  EXPECT_EQ(second.custom[0], 0x123456u);
  EXPECT_EQ(zef_color, 0x123456);
  EXPECT_EQ(zef_tc, 0x123456);
  EXPECT_EQ(zef_tttc, 0x123456);
  // Test processes that nobody clicks: the dialog cancels at once.
  setenv("ZEFLIB_AUTOANSWER", "1", 1);
  zef_color = 0x010203;
  ZP_PostMessage(Slot(1).window, ZP_MSG_COMMAND, IDM_COLOR_CHANGE, 0);
  WaitHandled();
  EXPECT_EQ(zef_tc, 0x010203);
}

}  // namespace
