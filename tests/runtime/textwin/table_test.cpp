// The text window table: opening, reopening, selecting, closing, the colour
// stack, the rebuild on resize and the fallback window.
#include <cstring>

#include "tw_util.h"

using tw::Backing;
using tw::CursorOf;
using tw::Pixels;
using tw::Pos;

namespace {

// Pins down what a fresh slot holds: the size, the colours in force, the saved colours, the output
// position and an all-black backing bitmap. Passing -1 for width and height gives the 400 by 300
// default that the later tests build on.
TEST_F(TextWin, OpenCreatesAnEmptyWindowOfTheClientSize) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  TextSlot s = tw::Slot(0);
  EXPECT_EQ(s.in_use, 1);
  EXPECT_EQ(tw::Current(), 0);
  EXPECT_EQ(s.width, 400);
  EXPECT_EQ(s.height, 300);
  EXPECT_EQ(s.text_colour, 0xFFFFFF);
  EXPECT_EQ(s.back_colour, 0);
  EXPECT_EQ(s.log_state, 0);
  EXPECT_EQ(CursorOf(0), (Pos{0, 0}));
  // Opening seeds all eight saved entries with white on black. A pop without a matching push reads
  // these entries, so they must hold valid colours from the start.
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(s.text_colour_stack[i], 0xFFFFFF);
    EXPECT_EQ(s.back_colour_stack[i], 0);
  }
  ZpRect client;
  // The slot's size is the client area without the frame, so it is compared with the client
  // rectangle and not with the window rectangle.
  ASSERT_TRUE(ZP_GetClientRect(s.window, &client));
  EXPECT_EQ(client.right - client.left, 400);
  EXPECT_EQ(client.bottom - client.top, 300);
  EXPECT_EQ(ZP_GetStyle(s.window), 0x10CC0000u);
  EXPECT_EQ(ZP_GetOwner(s.window), zef_runtime.main_window);
  char16_t title[64];
  ZP_GetWindowText(s.window, title, 64);
  EXPECT_TRUE(std::u16string(title) == u"TextWindow 0");
  Pixels p = Backing(0);
  ASSERT_EQ(p.width, 400);
  ASSERT_EQ(p.height, 300);
  EXPECT_EQ(p.CountOther(0, 0, 400, 300, 0), 0);
  EXPECT_EQ(ZEF_FindTextWindow(s.window), 0);
}

// Opening a slot that is already open returns 1 instead of 0 and ignores the new position and
// size; its one visible effect is to make that window current.
TEST_F(TextWin, OpenAgainKeepsEverything) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 30, 40, -1, -1), 0);
  ZEF_Printf("abc");
  // Window 1 takes over as current here; otherwise the reopening of window 0 could not be seen to
  // change the current window.
  ASSERT_EQ(ZEF_OpenTextWindow(1, -1, -1, 200, 100), 0);
  EXPECT_EQ(tw::Current(), 1);
  TextSlot before = tw::Slot(0);
  ZpRect r0;
  ZP_GetWindowRect(before.window, &r0);
  Pixels p0 = Backing(0);

  EXPECT_EQ(ZEF_OpenTextWindow(0, 300, 300, 100, 100), 1);
  EXPECT_EQ(tw::Current(), 0);
  TextSlot after = tw::Slot(0);
  EXPECT_EQ(after.window, before.window);
  EXPECT_EQ(after.width, 400);
  EXPECT_EQ(after.height, 300);
  // Three cells of 8 pixels put the output at x 24, so the text position survived the second open.
  EXPECT_EQ(CursorOf(0), (Pos{24, 0}));
  ZpRect r1;
  ZP_GetWindowRect(after.window, &r1);
  EXPECT_EQ(r1.left, r0.left);
  EXPECT_EQ(r1.top, r0.top);
  EXPECT_EQ(tw::Diff(Backing(0), p0), 0);
  EXPECT_EQ(r0.left, 30);
  EXPECT_EQ(r0.top, 40);
}

TEST_F(TextWin, ClientHeightZeroIsAccepted) {
  EXPECT_EQ(ZEF_OpenTextWindow(3, 100, 50, 200, 0), 0);
  TextSlot s = tw::Slot(3);
  EXPECT_EQ(s.in_use, 1);
  EXPECT_EQ(s.width, 200);
  EXPECT_EQ(s.height, 0);  // taken as it is, not as the default 300
  ZpRect client;
  ASSERT_TRUE(ZP_GetClientRect(s.window, &client));
  EXPECT_EQ(client.bottom - client.top, 0);
  ZpRect outer;
  // The requested position 100, 50 is that of the outer frame, while the requested size is that of
  // the client area.
  ASSERT_TRUE(ZP_GetWindowRect(s.window, &outer));
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  // Output into a window without lines neither crashes nor pumps forever.
  ZEF_Printf("abc\ndef\n");
  EXPECT_EQ(tw::Slot(3).in_use, 1);
}

// Valid indexes are 0 to 255. Destroying gives 1 both for an index past the end and for a valid
// slot that is not open.
TEST_F(TextWin, IndexOutsideTheTableIsRefused) {
  EXPECT_NE(ZEF_OpenTextWindow(256, -1, -1, -1, -1), 0);
  EXPECT_NE(ZEF_OpenTextWindow(-1, -1, -1, -1, -1), 0);
  EXPECT_EQ(ZEF_DestroyTextWindow(256), 1);
  EXPECT_EQ(ZEF_DestroyTextWindow(7), 1);  // not open
  // A lookup of window 0 must give -1, so no closed slot may count as a match for it.
  EXPECT_EQ(ZEF_FindTextWindow(0), -1);
}

// The windows are opened in the order 5, 2, 9, so after 5 closes the lowest index (2) differs from
// the most recently opened one (9).
TEST_F(TextWin, ClosingTheCurrentWindowPicksTheLowestOpenOne) {
  ASSERT_EQ(ZEF_OpenTextWindow(5, -1, -1, 100, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(2, -1, -1, 100, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(9, -1, -1, 100, 100), 0);
  ASSERT_EQ(ZEF_SelectTextWindow(5), 0);
  // The handle is read before closing, because the checks below need it once the slot has been
  // released.
  ZpWindow w5 = tw::Slot(5).window;
  EXPECT_EQ(ZEF_DestroyTextWindow(5), 0);
  EXPECT_EQ(tw::Current(), 2);
  EXPECT_FALSE(ZP_IsWindow(w5));
  EXPECT_EQ(ZEF_FindTextWindow(w5), -1);
  EXPECT_EQ(ZEF_DestroyTextWindow(9), 0);  // not current: stays 2
  EXPECT_EQ(tw::Current(), 2);
  EXPECT_EQ(ZEF_DestroyTextWindow(2), 0);
  // The current index may therefore name a closed slot. Printing, pushing, popping and line input
  // must all cope with that: the calls below return without effect, and the input neither waits
  // for keys nor writes to the buffer.
  EXPECT_EQ(tw::Current(), 2);  // none open: keeps its value
  ZEF_Printf("nothing happens\n");
  ZEF_PushColor(1, 2);
  ZEF_PopColor();
  char line[256] = "untouched";
  ZEF_Input(line);
  EXPECT_STREQ(line, "untouched");
}

TEST_F(TextWin, SelectRefusesBadIndexAndClosedSlot) {
  ASSERT_EQ(ZEF_OpenTextWindow(1, -1, -1, 100, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(3, -1, -1, 100, 100), 0);
  struct {
    // The rows run in order on shared state, so each expected current window depends on the row
    // before. A refused call leaves it alone: 256 and -1 are out of range, 2 is in range but
    // closed, 1 succeeds, and 255 then leaves 1 in place.
    int index, result, current;
  } cases[] = {{256, 1, 3}, {-1, 1, 3}, {2, 1, 3}, {1, 0, 1}, {255, 1, 1}, {3, 0, 3}};
  for (auto& c : cases) {
    EXPECT_EQ(ZEF_SelectTextWindow(c.index), c.result) << c.index;
    EXPECT_EQ(tw::Current(), c.current) << c.index;
  }
}

TEST_F(TextWin, ClosedSlotOpensAgainFresh) {
  ASSERT_EQ(ZEF_OpenTextWindow(6, -1, -1, 200, 100), 0);
  ZEF_PushColor(0xFF0000, 0x00FF00);
  ZEF_Printf("abc");
  ASSERT_EQ(ZEF_DestroyTextWindow(6), 0);
  // The second size differs from the first, so a size, bitmap or cursor left over from the earlier
  // window would show up.
  ASSERT_EQ(ZEF_OpenTextWindow(6, -1, -1, 120, 80), 0);
  TextSlot s = tw::Slot(6);
  EXPECT_EQ(s.width, 120);
  EXPECT_EQ(s.height, 80);
  EXPECT_EQ(CursorOf(6), (Pos{0, 0}));
  EXPECT_EQ(s.text_colour, 0xFFFFFF);
  EXPECT_EQ(s.back_colour, 0);
  EXPECT_EQ(Backing(6).CountOther(0, 0, 120, 80, 0), 0);
}

// Nine pushes and nine pops: the oldest saved colour is lost, entry 7 keeps
// its value when popping.
TEST_F(TextWin, ColourStackNinePushesNinePops) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 100, 100), 0);
  // Each push saves the colours in force and then sets new ones. Push 1 saves white on black and
  // push 9 saves the colours of push 8; with eight entries, the initial white on black drops out.
  for (int k = 1; k <= 9; k++) ZEF_PushColor(0x100000 * k, k);
  EXPECT_EQ(tw::Slot(0).text_colour, 0x900000);
  int expected_text[9], expected_back[9];
  // Pops 1..8 give the colours of pushes 8..1; the ninth repeats push 1.
  for (int i = 0; i < 8; i++) {
    // For i = 0 this is 0x800000 on 8, and for i = 7 it is 0x100000 on 1.
    expected_text[i] = 0x100000 * (8 - i);
    expected_back[i] = 8 - i;
  }
  expected_text[8] = 0x100000;
  expected_back[8] = 1;
  for (int i = 0; i < 9; i++) {
    ZEF_PopColor();
    TextSlot s = tw::Slot(0);
    EXPECT_EQ(s.text_colour, expected_text[i]) << "pop " << i + 1;
    EXPECT_EQ(s.back_colour, expected_back[i]) << "pop " << i + 1;
  }
  // The colours are in force on the device context: a drawn cell shows them.
  ZEF_Printf("W");
  Pixels p = Backing(0);
  EXPECT_GT(p.CountColour(0, 0, 8, 16, 0x000001), 0);
  EXPECT_GT(p.CountColour(0, 0, 8, 16, 0x100000), 0);
}

// The first pop undoes the push; the other two find nothing pushed and read the white on black
// entries set at opening.
TEST_F(TextWin, PopWithoutPushReturnsToWhiteOnBlack) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 100, 100), 0);
  ZEF_PushColor(0x123456, 0x654321);
  for (int i = 0; i < 3; i++) ZEF_PopColor();
  TextSlot s = tw::Slot(0);
  EXPECT_EQ(s.text_colour, 0xFFFFFF);
  EXPECT_EQ(s.back_colour, 0);
}

// A resize empties the window and puts the output at the top-left corner; the
// colours in force stay.
TEST_F(TextWin, ResizeEmptiesAndKeepsColours) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 50, 50, -1, -1), 0);
  ZEF_PushColor(0xFFFF00, 0x0000FF);
  ZEF_Printf("before\nresize");
  TextSlot s = tw::Slot(0);
  ZpRect r;
  ZP_GetWindowRect(s.window, &r);
  // The call takes the outer size, so the growth is added to the window rectangle. The frame stays
  // the same, and the client area goes from 400 by 300 to 480 by 340.
  ZP_SetWindowPos(s.window, 0, 0, r.right - r.left + 80, r.bottom - r.top + 40,
                  ZP_SWP_NOMOVE | ZP_SWP_NOZORDER);
  PumpUntil([] { return tw::Slot(0).width == 480; });
  TextSlot t = tw::Slot(0);
  EXPECT_EQ(t.width, 480);
  EXPECT_EQ(t.height, 340);
  EXPECT_EQ(CursorOf(0), (Pos{0, 0}));
  EXPECT_EQ(t.text_colour, 0xFFFF00);
  EXPECT_EQ(t.back_colour, 0x0000FF);
  Pixels p = Backing(0);
  ASSERT_EQ(p.width, 480);
  ASSERT_EQ(p.height, 340);
  // The rebuilt bitmap is black even though the background colour in force is 0x0000FF; that
  // colour appears only in cells drawn afterwards.
  EXPECT_EQ(p.CountOther(0, 0, 480, 340, 0), 0);
  ZEF_Printf("x");
  p = Backing(0);
  EXPECT_GT(p.CountColour(0, 0, 8, 16, 0x0000FF), 0);
  EXPECT_EQ(p.CountOther(8, 0, 472, 340, 0), 0);
}

// A size message rebuilds the backing only when the size changes.
TEST_F(TextWin, SizeMessageWithTheSameSizeKeepsTheText) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, -1, -1), 0);
  ZEF_Printf("kept");
  ZpWindow w = tw::Slot(0).window;
  // The message carries the size the slot already has, so nothing is rebuilt and the output stays
  // after four cells, at x 32.
  ZP_SendMessage(w, ZP_MSG_SIZE, 0, ZP_MakeLong(400, 300));
  EXPECT_EQ(CursorOf(0), (Pos{32, 0}));
  EXPECT_TRUE(tw::Inked(Backing(0), 0, 0));
  // A change of height alone is enough to trigger the rebuild.
  ZP_SendMessage(w, ZP_MSG_SIZE, 0, ZP_MakeLong(400, 200));
  EXPECT_EQ(CursorOf(0), (Pos{0, 0}));
  EXPECT_EQ(tw::Slot(0).height, 200);
  EXPECT_EQ(Backing(0).CountOther(0, 0, 400, 200, 0), 0);
}

// Dragging the frame edge resizes as the user does it.
TEST_F(TextWin, FrameDragRebuildsTheBacking) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 60, 60, -1, -1), 0);
  ZEF_Printf("some text\nmore");
  ZpWindow w = tw::Slot(0).window;
  // Pulling the right edge 100 pixels to the left takes the width from 400 to 300 and leaves the
  // height alone, so the wait watches the width.
  ZP_TestDragFrame(w, ZP_HT_RIGHT, -100, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return tw::Slot(0).width == 300; }));
  EXPECT_EQ(tw::Slot(0).height, 300);
  EXPECT_EQ(CursorOf(0), (Pos{0, 0}));
  Pixels p = Backing(0);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.CountOther(0, 0, 300, 300, 0), 0);
}

TEST_F(TextWin, EnsureOpensTheFallbackWindowCentred) {
  ZEF_EnsureTextWindow();
  TextSlot s = tw::Slot(0);
  ASSERT_EQ(s.in_use, 1);
  EXPECT_EQ(tw::Current(), 0);
  EXPECT_EQ(s.width, 400);
  EXPECT_EQ(s.height, 300);
  ZpRect r;
  ASSERT_TRUE(ZP_GetWindowRect(s.window, &r));
  // Half the default client size is subtracted from the middle of the screen area. With a width of
  // 1920, for example, the left edge is 960 - 200 = 760.
  EXPECT_EQ(r.left, ZP_GetSystemMetrics(ZP_SM_CXFULLSCREEN) / 2 - 200);
  EXPECT_EQ(r.top, ZP_GetSystemMetrics(ZP_SM_CYFULLSCREEN) / 2 - 150);

  // With a current window open, nothing new is opened.
  ASSERT_EQ(ZEF_OpenTextWindow(4, -1, -1, 100, 100), 0);
  ZEF_EnsureTextWindow();
  EXPECT_EQ(tw::Current(), 4);
  int open = 0;
  // The flag is 1 for an open slot and 0 otherwise, so the sum counts open windows: 0 and 4.
  for (int i = 0; i < 256; i++) open += tw::Slot(i).in_use;
  EXPECT_EQ(open, 2);
}

// The current window closed while another is open: the fallback is window 0.
TEST_F(TextWin, EnsureWithClosedCurrentWindowSelectsWindowZero) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, -1, -1, 100, 100), 0);
  ZEF_Printf("keep");
  ASSERT_EQ(ZEF_OpenTextWindow(7, -1, -1, 100, 100), 0);
  ASSERT_EQ(ZEF_DestroyTextWindow(7), 0);  // current falls back to 0 already
  ASSERT_EQ(ZEF_OpenTextWindow(8, -1, -1, 100, 100), 0);
  {
    // The current index is shared with other threads and is written under the text lock. The inner
    // block releases the lock before the call under test.
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    // Set by hand, because closing a window while others are open moves the current index to an
    // open one.
    ZEF_CurrentText = 9;  // a slot that is not open
  }
  ZEF_EnsureTextWindow();
  EXPECT_EQ(tw::Current(), 0);
  // Four cells of "keep" end at x 32, which shows that window 0 was selected as it stood and not
  // opened afresh.
  EXPECT_EQ(CursorOf(0), (Pos{32, 0}));
}

}  // namespace
