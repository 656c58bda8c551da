// Display: the immediate copy at and off 100 %, paint, the stretch mode and
// its caption mark, zoom changes with the window resize, the prompts and the
// colour table.
#include "iw_util.h"

using iw::Px32;
using iw::Px8;
using iw::Slot;

namespace {

// Gives every pixel of the 200 x 100 image its own colour. The low byte is x itself, because the y
// term only touches bits 8 and up; 0x0A0B is odd, so different rows differ in the upper 16 bits.
// Pixel (0, 0) is 0x400000 and not black, so an unfilled corner would be noticed.
uint32_t Pattern(int x, int y) { return (uint32_t)(x * 0x010101 ^ y * 0x0A0B00 ^ 0x400000) & 0xFFFFFF; }

// A 200 x 100 32-bit image with a distinct colour per pixel, at `zoom`.
void MakePatternImage(int index, int zoom) {
  ASSERT_EQ(ZEF_CreateImage(index, "pat", 10, 10, 200, 100, zoom), 0);
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) Px32(index, x, y) = Pattern(x, y);
}

TEST_F(ImageWin, ShowAtZoom100IsAnUnscaledCopy) {
  MakePatternImage(1, 100);
  ASSERT_EQ(ZEF_ShowImage(1), 0);
  // No messages are pumped between the show and the grab, so the copy must be on the screen when
  // ZEF_ShowImage returns.
  iw::Grab g = iw::GrabClient(Slot(1).window);
  ASSERT_EQ(g.width, 200);
  ASSERT_EQ(g.height, 100);
  // Mismatches are counted so that a broken copy gives one failure instead of up to 20000.
  int wrong = 0;
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) wrong += g.at(x, y) != Pattern(x, y);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ZEF_ShowImage(2), 1);
  EXPECT_EQ(ZEF_ShowImage(256), 1);
}

TEST_F(ImageWin, ShowOffZoom100StretchesTheWholeImage) {
  struct Case { int zoom, vw, vh; };
  // 99 and 101 are the nearest zooms on either side of the unscaled copy. The view is size * zoom
  // / 100, for example 200 * 99 / 100 = 198.
  const Case cases[] = {{99, 198, 99}, {101, 202, 101}, {150, 300, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    MakePatternImage(1, 100);
    ASSERT_EQ(ZEF_SetZoom(1, c.zoom), 0);
    ASSERT_EQ(Slot(1).zoom, c.zoom);
    ASSERT_EQ(ZEF_ShowImage(1), 0);
    iw::Grab g = iw::GrabClient(Slot(1).window);
    ASSERT_EQ(g.width, c.vw);
    ASSERT_EQ(g.height, c.vh);
    EXPECT_EQ(g.at(0, 0), Pattern(0, 0));
    // The last view pixel shows the last image pixel: the image is stretched, not cut.
    EXPECT_EQ(g.at(c.vw - 1, c.vh - 1), Pattern(199, 99));
    EXPECT_EQ(iw::Caption(Slot(1).window), "pat(" + std::to_string(c.zoom) + "%)");
    ZEF_DestroyImage(1);
  }
}

TEST_F(ImageWin, PaintShowsPixelsWrittenWithoutShowing) {
  ASSERT_EQ(ZEF_CreateImage8(3, "p8", -1, -1, 120, 40, 100), 0);
  WaitHandled();
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 120; x++) Px8(3, x, y) = 5;
  // Only entry 5, the index written to every pixel, is red. Seeing red therefore needs both the
  // new pixels and the new table on the screen.
  uint32_t red[6] = {0, 0, 0, 0, 0, 0xFF0000};
  ASSERT_EQ(ZEF_SetPalette(red, 6), 0);  // invalidates; the paint shows it
  ZpWindow w = Slot(3).window;
  EXPECT_TRUE(PumpUntil([&] { return iw::GrabClient(w).at(60, 20) == 0xFF0000u; }));
}

TEST_F(ImageWin, TabTwiceTogglesSmoothingAndTheMark) {
  ASSERT_EQ(ZEF_CreateImage(4, "tab", -1, -1, 120, 60, 100), 0);
  ZpWindow w = Slot(4).window;
  const char* expect[] = {"tab(100%)*", "tab(100%)"};
  const int modes[] = {ZEF_HALFTONE, ZEF_COLORONCOLOR};
  for (int i = 0; i < 2; i++) {
    ZP_TestKey(w, ZP_KEY_TAB, u"\t", 0);
    EXPECT_TRUE(PumpUntil([&] { return ZEF_GetStretchMode(4) == modes[i]; }));
    EXPECT_EQ(iw::Caption(w), expect[i]);
    // The mode must also reach the memory DC, not just the value that ZEF_GetStretchMode reports.
    EXPECT_EQ(ZP_GetStretchMode(Slot(4).memory_dc), modes[i]);
  }
  // With Ctrl held Tab toggles as well.
  ZP_TestKey(w, ZP_KEY_TAB, u"\t", ZP_MOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return ZEF_GetStretchMode(4) == ZEF_HALFTONE; }));
  EXPECT_TRUE(PumpUntil([&] { return iw::NativeCaption(w) == "tab(100%)*"; }));
}

TEST_F(ImageWin, OtherStretchModeChangesNothingButStillRefreshes) {
  ASSERT_EQ(ZEF_CreateImage(5, "odd", -1, -1, 120, 60, 100), 0);
  // The foreign caption shows whether the call refreshes: mode 7 is not taken over, yet the proper
  // caption has to come back.
  SetWindowTextNarrow(Slot(5).window, "scribbled");
  EXPECT_EQ(ZEF_SetStretchMode(5, 7), 0);
  EXPECT_EQ(ZEF_GetStretchMode(5), ZEF_COLORONCOLOR);
  EXPECT_EQ(iw::Caption(Slot(5).window), "odd(100%)");
}

TEST_F(ImageWin, ZoomChangeResizesTheWindowInPlace) {
  ASSERT_EQ(ZEF_CreateImage(6, "z", 50, 60, 300, 200, 100), 0);
  ZpWindow w = Slot(6).window;
  ZpRect before;
  ASSERT_TRUE(ZP_GetWindowRect(w, &before));
  ASSERT_EQ(ZEF_SetZoom(6, 50), 0);
  ZpRect after, client;
  ASSERT_TRUE(ZP_GetWindowRect(w, &after));
  ASSERT_TRUE(ZP_GetClientRect(w, &client));
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // The frame keeps its size, so the outer window shrinks by exactly what the client area loses:
  // 300 - 150 = 150 across and 200 - 100 = 100 down.
  EXPECT_EQ(after.right - after.left, before.right - before.left - 150);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top - 100);
  EXPECT_EQ(client.right, 150);
  EXPECT_EQ(client.bottom, 100);
  EXPECT_EQ(Slot(6).view_width, 150);
  EXPECT_EQ(iw::Caption(w), "z(50%)");
  // A request beyond the screen is reduced; the caption shows the zoom in force.
  ASSERT_EQ(ZEF_SetZoom(6, 1000), 0);
  // The width decides here, since the height alone would allow 1004 / 200, which is 502 %.
  EXPECT_EQ(Slot(6).zoom, 426);  // 1280 / 300, truncated
  EXPECT_EQ(iw::Caption(w), "z(426%)");
  EXPECT_EQ(ZEF_SetZoom(300, 100), 1);
}

TEST_F(ImageWin, ZoomStepsByKeysAtTheSmallEnd) {
  // A 3000 x 1000 image on a 1280 x 1004 screen starts at zoom 42.
  ASSERT_EQ(ZEF_CreateImage(7, "big", -1, -1, 3000, 1000, 100), 0);
  EXPECT_EQ(Slot(7).zoom, 42);
  ASSERT_EQ(ZEF_SetZoom(7, 4), 0);
  ASSERT_EQ(Slot(7).zoom, 4);
  ZpWindow w = Slot(7).window;
  ZP_TestKey(w, ZP_KEY_ADD, u"+", ZP_MOD_CONTROL, true);
  // No change can be polled for when the zoom should stay, so the key has to be handled before the
  // check means anything.
  WaitHandled();
  EXPECT_EQ(Slot(7).zoom, 4);  // (10 * 4 + 4) / 9 = 4
  ASSERT_EQ(ZEF_SetZoom(7, 5), 0);
  ZP_TestKey(w, ZP_KEY_SUBTRACT, u"-", ZP_MOD_CONTROL, true);
  WaitHandled();
  EXPECT_EQ(Slot(7).zoom, 5);  // (9 * 5 + 5) / 10 = 5
  // From 5 the step up does move: (10 * 5 + 4) / 9 = 6. The step down then returns to (9 * 6 + 5)
  // / 10 = 5.
  ZP_TestKey(w, ZP_KEY_ADD, u"+", ZP_MOD_CONTROL, true);
  EXPECT_TRUE(PumpUntil([] { return Slot(7).zoom == 6; }));
  ZP_TestKey(w, ZP_KEY_SUBTRACT, u"-", ZP_MOD_CONTROL, true);
  EXPECT_TRUE(PumpUntil([] { return Slot(7).zoom == 5; }));
}

TEST_F(ImageWin, ZoomPromptWithoutDigitsAsksForZoomZero) {
  ASSERT_EQ(ZEF_CreateImage(3, "prompt", -1, -1, 640, 480, 100), 0);
  iw::Typist typist;
  // Typing is started before the command is posted, because handling the command waits for the
  // typed line.
  typist.Start({u"abc"});
  ZP_PostMessage(Slot(3).window, ZP_MSG_COMMAND, IDM_ZOOM_PROMPT, 0);
  EXPECT_TRUE(PumpUntil([&] { return typist.lines_done.load() == 1; }, 10000));
  typist.Join();
  WaitHandled();
  // The requested 0 is raised to 17, and 640 * 17 / 100 gives a view of 108. At 16 the view would
  // be 102, narrower than the 104 pixels that a one-pixel image gets at 10400 %.
  EXPECT_EQ(Slot(3).zoom, 17);
  EXPECT_EQ(Slot(3).view_width, 108);
  EXPECT_EQ(ZEF_CurrentText, 0);
  EXPECT_EQ(ZEF_TextTable[0].in_use, 1);
}

TEST_F(ImageWin, ZoomPromptTakesANumber) {
  ASSERT_EQ(ZEF_CreateImage(3, "prompt", -1, -1, 640, 480, 100), 0);
  iw::Typist typist;
  // Leading blanks and the plus sign are accepted, and reading stops at the first character after
  // the digits.
  typist.Start({u"  +50xyz"});
  ZP_PostMessage(Slot(3).window, ZP_MSG_COMMAND, IDM_ZOOM_PROMPT, 0);
  EXPECT_TRUE(PumpUntil([&] { return typist.lines_done.load() == 1; }, 10000));
  typist.Join();
  WaitHandled();
  EXPECT_EQ(Slot(3).zoom, 50);
}

TEST_F(ImageWin, ResizePromptWithZerosMakesOnePixel) {
  ASSERT_EQ(ZEF_CreateImage(8, "rs", -1, -1, 320, 240, 100), 0);
  // A non-zero pixel beforehand makes the later check for 0 prove that resizing clears the image.
  Px32(8, 0, 0) = 0x123456;
  iw::Typist typist;
  typist.Start({u"0", u"0"});
  ZP_PostMessage(Slot(8).window, ZP_MSG_COMMAND, IDM_RESIZE_PROMPT, 0);
  EXPECT_TRUE(PumpUntil([&] { return typist.lines_done.load() == 2; }, 10000));
  typist.Join();
  // The slot is checked for being in use as well as for its width, so a slot that is not in use
  // does not end the wait.
  EXPECT_TRUE(PumpUntil([] { return Slot(8).in_use && Slot(8).width == 1; }));
  EXPECT_EQ(Slot(8).height, 1);
  EXPECT_EQ(Px32(8, 0, 0), 0u);
  EXPECT_EQ(iw::Caption(Slot(8).window), "rs(10400%)");
}

// Closing the console while a prompt waits cancels its line: the image keeps
// its zoom, size and pixels (an empty answer typed with Enter still counts as 0).
TEST_F(ImageWin, PromptsCancelledByClosingTheConsoleChangeNothing) {
  struct Case { const char* name; int command; };
  const Case cases[] = {{"zoom", IDM_ZOOM_PROMPT}, {"resize", IDM_RESIZE_PROMPT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ZEF_CreateImage(8, "keep", -1, -1, 320, 240, 100), 0);
    ZpWindow w = Slot(8).window;
    Px32(8, 5, 5) = 0x123456;
    std::atomic<bool> closed{false};
    std::thread closer([&] {
      int t0 = ZEF_GetMilliseconds();
      // The close must arrive while a prompt owns the input, otherwise it would cancel nothing.
      // The limit of 10000 ms lets this thread end, and the join below return, even if no prompt
      // appears.
      while (zef_text.input_owner.load() == 0 && (unsigned)(ZEF_GetMilliseconds() - t0) < 10000u)
        usleep(1000);
      ZpWindow tw;
      {
        std::lock_guard<std::recursive_mutex> lock(TextLock());
        tw = ZEF_TextTable[0].window;
      }
      ZP_PostMessage(tw, ZP_MSG_CLOSE, 0, 0);
      closed = true;
    });
    ZP_PostMessage(w, ZP_MSG_COMMAND, (uintptr_t)c.command, 0);
    // A free table entry alone is not enough: in the second case entry 0 is still free from the
    // first, so the wait would end before the prompt had opened its console.
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      return closed.load() && ZEF_TextTable[0].in_use == 0;
    }, 10000));
    closer.join();
    WaitHandled();
    EXPECT_EQ(zef_text.input_owner.load(), 0);
    // The same window, zoom, width and pixel rule out an answer of 0, which would have changed the
    // zoom or left a cleared one-pixel image.
    EXPECT_EQ(Slot(8).window, w);
    EXPECT_EQ(Slot(8).zoom, 100);
    EXPECT_EQ(Slot(8).width, 320);
    EXPECT_EQ(Px32(8, 5, 5), 0x123456u);
    ZEF_DestroyImage(8);
  }
}

TEST_F(ImageWin, PaletteOnlyOnEightBitImagesAndOnlyTheGivenEntries) {
  ASSERT_EQ(ZEF_CreateImage(1, "rgb", -1, -1, 16, 16, 100), 0);
  uint32_t mine[16];
  for (int i = 0; i < 16; i++) mine[i] = 0x00AA0000u + (uint32_t)i;
  // The palette calls take no index and act on the current image, which is the one just created.
  // Result 2 means that it is not an 8-bit image; 1, below, that the current index names no image.
  EXPECT_EQ(ZEF_SetPalette(mine, 16), 2);
  uint32_t table[256];
  EXPECT_EQ(ZEF_GetPalette(table), 2);

  ASSERT_EQ(ZEF_CreateImage8(2, "idx", -1, -1, 16, 16, 100), 0);
  ASSERT_EQ(ZEF_SetPalette(mine, 16), 0);
  ASSERT_EQ(ZEF_GetPalette(table), 0);
  // Entries from 16 on keep the grey ramp, for example 0x101010 at 16, while the first 16 hold the
  // given colours.
  for (int i = 0; i < 256; i++)
    EXPECT_EQ(table[i], i < 16 ? mine[i] : (uint32_t)(i << 16 | i << 8 | i)) << i;
  ZEF_CurrentImage = 256;
  EXPECT_EQ(ZEF_SetPalette(mine, 16), 1);
}

}  // namespace
