// The image table: creation results, the fit rule on real windows, buffers,
// destruction, re-creation, the current-image history, the rectangle read and
// the strip write.
#include "iw_util.h"

using iw::Px32;
using iw::Px8;
using iw::Slot;

namespace {

// A fixed screen of 1280 x 1024, so the screen limits are 104 x 8 .. 1280 x 1004.
struct FixScreen {
  // Runs during static initialization, before main() and so before any test. The last argument
  // replaces a value already in the environment.
  FixScreen() { setenv("ZEFLIB_SCREEN", "1280x1024", 1); }
} fix_screen;

TEST_F(ImageWin, CreationResultCodes) {
  ASSERT_EQ(ZEF_CreateImage(3, "first", 10, 10, 200, 100, 100), 0);
  ZpWindow first = Slot(3).window;
  struct Case { const char* name; int index, width, height, bits, result; };
  // The 10 x 2000 case has no valid zoom: a width of 104 needs at least 1040 %, while a height of
  // 1004 allows only about 50 %. The huge images do pass the fit, as 1 % of 100000 is 1000 each
  // way, so it is their buffer of ten thousand million pixels that is refused.
  const Case cases[] = {
      {"index 256", 256, 64, 32, 32, 4},
      {"negative index", -1, 64, 32, 32, 4},
      {"slot in use", 3, 10, 10, 32, 1},
      {"bits 24", 4, 64, 32, 24, 3},
      {"too narrow and tall", 5, 10, 2000, 32, 2},
      {"huge buffer", 6, 100000, 100000, 32, 3},
      {"huge 8-bit buffer", 7, 100000, 100000, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZEF_CreateImageEx(1, c.index, "x", -1, -1, c.width, c.height, c.bits), c.result);
    // Slot() does not check its index, so -1 and 256 must not be looked up. Slot 3 is left out
    // because it is in use.
    if (c.index >= 0 && c.index < 256 && c.index != 3) {
      EXPECT_EQ(Slot(c.index).in_use, 0);
    }
  }
  // The live slot was left as it was.
  EXPECT_EQ(Slot(3).window, first);
  EXPECT_EQ(Slot(3).width, 200);
  EXPECT_EQ(iw::Caption(first), "first(100%)");
  // A refused creation does not change the current image either.
  EXPECT_EQ(ZEF_CurrentImage, 3);
}

TEST_F(ImageWin, SizesBelowOneBecomeOne) {
  ASSERT_EQ(ZEF_CreateImage(0, "w0", -1, -1, 0, -5, 100), 0);
  EXPECT_EQ(Slot(0).width, 1);
  EXPECT_EQ(Slot(0).height, 1);
  EXPECT_EQ(Slot(0).zoom, 10400);  // raised to the minimum window width
  // One pixel at 10400 % is 104 wide, the least the screen limits allow.
  EXPECT_EQ(Slot(0).view_width, 104);
}

TEST_F(ImageWin, CreationFitsTheScreenAndSizesTheClientArea) {
  struct Case { int width, height, zoom, bits; int fitted, vw, vh; const char* caption; };
  // The fitted zooms follow from the limits. 2000 wide is cut to 64 %, giving 1280 x 640. 10 wide
  // is raised to 1040 %, giving 104. For 640 x 480 at 0 the minimum is 104 * 100 / 640 = 16.25,
  // rounded up to 17 because 16 % would give only 102; the view sizes 108.8 and 81.6 are then cut
  // to 108 and 81.
  const Case cases[] = {
      {640, 480, 100, 32, 100, 640, 480, "Camera(100%)"},
      {2000, 1000, 100, 32, 64, 1280, 640, "Camera(64%)"},
      {10, 10, 100, 8, 1040, 104, 104, "Camera(1040%)[8bit]"},
      {640, 480, 0, 32, 17, 108, 81, "Camera(17%)"},
      {640, 480, 50, 8, 50, 320, 240, "Camera(50%)[8bit]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ASSERT_EQ(ZEF_CreateImageEx(c.zoom, 9, "Camera", -1, -1, c.width, c.height, c.bits), 0);
    const ImageSlot& s = Slot(9);
    EXPECT_EQ(s.zoom, c.fitted);
    EXPECT_EQ(s.view_width, c.vw);
    EXPECT_EQ(s.view_height, c.vh);
    EXPECT_EQ(s.fit_to_screen, 1);
    EXPECT_EQ(s.bits, c.bits);
    ZpRect r;
    ASSERT_TRUE(ZP_GetClientRect(s.window, &r));
    EXPECT_EQ(r.right, c.vw);
    EXPECT_EQ(r.bottom, c.vh);
    EXPECT_EQ(iw::Caption(s.window), c.caption);
    EXPECT_EQ(ZP_GetOwner(s.window), zef_runtime.main_window);
    EXPECT_EQ(ZP_GetStyle(s.window) & 0xFFFF0000u, 0x10CC0000u);
    EXPECT_EQ(ZEF_GetStretchMode(9), ZEF_COLORONCOLOR);
    // The next case uses slot 9 again, and creating into a used slot returns 1.
    EXPECT_EQ(ZEF_DestroyImage(9), 0);
  }
}

TEST_F(ImageWin, WideFormsKeepTheirFlagAndLimits) {
  ASSERT_EQ(ZEF_CreateImageFL(1, "fl", -1, -1, 10, 10, 100), 0);
  EXPECT_EQ(Slot(1).fit_to_screen, 0);
  EXPECT_EQ(Slot(1).zoom, 100);  // no raise to the screen minimum
  ASSERT_EQ(ZEF_CreateImage8FL(2, "fl8", -1, -1, 2000, 1000, 100), 0);
  EXPECT_EQ(Slot(2).fit_to_screen, 0);
  EXPECT_EQ(Slot(2).zoom, 100);  // up to twice the screen
  EXPECT_EQ(Slot(2).bits, 8);
  // Zoom changes go on using the wide limits.
  EXPECT_EQ(ZEF_SetZoom(2, 200), 0);
  // The wide limit is twice the screen width: 2560 * 100 / 2000 = 128. The request for 200 is
  // reduced, yet the call reports success.
  EXPECT_EQ(Slot(2).zoom, 128);
  // And so does the re-created window.
  EXPECT_EQ(ZEF_ResizeImage(1, 5, 5), 0);
  EXPECT_EQ(Slot(1).fit_to_screen, 0);
  EXPECT_EQ(Slot(1).zoom, 100);
}

TEST_F(ImageWin, BufferLayoutAndGreyRamp) {
  ASSERT_EQ(ZEF_CreateImage8(4, "g", -1, -1, 5, 3, 100), 0);
  // Both pointer tables give the same address for a slot; the slot's bit depth decides which one
  // to read through.
  EXPECT_EQ((void*)ZEF_Image8[4], (void*)ZEF_Image32[4]);
  ZpBitmapInfo info;
  ASSERT_TRUE(ZP_GetBitmapInfo(Slot(4).bitmap, &info));
  // 8-bit rows are padded to a multiple of 4 bytes, so 5 pixels take 8. A 32-bit row of 5 pixels
  // is 20 bytes and needs no padding.
  EXPECT_EQ(info.stride, 8);
  EXPECT_EQ(info.pixels, (void*)ZEF_Image8[4]);
  for (int i = 0; i < 8 * 3; i++) EXPECT_EQ(ZEF_Image8[4][i], 0);
  uint32_t table[256];
  // The palette calls take no index and act on the current image, here the one just created. Entry
  // 128 of the grey ramp is 0x808080.
  ASSERT_EQ(ZEF_GetPalette(table), 0);
  for (int i = 0; i < 256; i++) ASSERT_EQ(table[i], (uint32_t)(i << 16 | i << 8 | i));

  ASSERT_EQ(ZEF_CreateImage(5, "c", -1, -1, 5, 3, 100), 0);
  ASSERT_TRUE(ZP_GetBitmapInfo(Slot(5).bitmap, &info));
  EXPECT_EQ(info.stride, 20);
  for (int i = 0; i < 15; i++) EXPECT_EQ(ZEF_Image32[5][i], 0u);
  // The 32-bit image is now current and has no palette, which gives 2. A free current slot gives 1
  // instead, as the destruction test shows.
  EXPECT_EQ(ZEF_GetPalette(table), 2);
}

TEST_F(ImageWin, DestructionFreesTheSlotAndLeavesTheCurrentIndex) {
  ASSERT_EQ(ZEF_CreateImage(7, "gone", -1, -1, 32, 32, 100), 0);
  ZpWindow w = Slot(7).window;
  EXPECT_EQ(ZEF_DestroyImage(7), 0);
  EXPECT_EQ(Slot(7).in_use, 0);
  EXPECT_FALSE(ZP_IsWindow(w));
  EXPECT_EQ(ZEF_DestroyImage(7), 1);
  EXPECT_EQ(ZEF_DestroyImage(256), 1);
  EXPECT_EQ(ZEF_CurrentImage, 7);
  uint32_t buf[4] = {1, 2, 3, 4};
  // Image 7 is still the current index but its slot is free, so the read leaves the buffer as it
  // was instead of filling it with zeros.
  ZEF_ReadImageRect(buf, 0, 0, 2, 2);
  EXPECT_EQ(buf[0], 1u);
  EXPECT_EQ(buf[3], 4u);
  EXPECT_EQ(ZEF_ShowImage(7), 1);
  EXPECT_EQ(ZEF_SetZoom(7, 50), 1);
  EXPECT_EQ(ZEF_SetStretchMode(7, ZEF_HALFTONE), 1);
  // This getter returns the mode itself, so a free slot yields 0 here and not the error code 1.
  EXPECT_EQ(ZEF_GetStretchMode(7), 0);
  uint32_t pal[256];
  EXPECT_EQ(ZEF_SetPalette(pal, 1), 1);
  EXPECT_EQ(ZEF_GetPalette(pal), 1);
  // The slot can be made again, with another depth.
  EXPECT_EQ(ZEF_CreateImage8(7, "again", -1, -1, 16, 16, 100), 0);
}

TEST_F(ImageWin, HistoryKeepsEightEntries) {
  for (int i = 0; i <= 9; i++) ASSERT_EQ(ZEF_CreateImage(i, "h", -1, -1, 8, 8, 100), 0);
  // Creation pushed 0..9; start again from image 0 as the current one.
  ZEF_CurrentImage = 0;
  for (int& h : zef_images.history) h = 0;
  // Each push stores the previous current image at the front. Nine pushes store 0 to 8, but only
  // eight entries fit, which leaves 8 down to 1.
  for (int i = 1; i <= 9; i++) ASSERT_EQ(ZEF_PushImage(i), 0);
  EXPECT_EQ(ZEF_CurrentImage, 9);
  for (int expect = 8; expect >= 1; expect--) {
    ASSERT_EQ(ZEF_PopImage(), 0);
    EXPECT_EQ(ZEF_CurrentImage, expect);
  }
  // A pop moves the entries forward and the last one keeps its value, so after eight pops the
  // whole history holds 1, and further pops go on returning 1.
  ASSERT_EQ(ZEF_PopImage(), 0);
  EXPECT_EQ(ZEF_CurrentImage, 1);  // image 0 fell off the end
  for (int h : zef_images.history) EXPECT_EQ(h, 1);
  // Pushing a free or invalid slot changes nothing.
  EXPECT_EQ(ZEF_PushImage(256), 1);
  EXPECT_EQ(ZEF_PushImage(200), 1);
  EXPECT_EQ(ZEF_CurrentImage, 1);
  // A pop whose entry names a freed slot fails and changes nothing.
  ASSERT_EQ(ZEF_PushImage(5), 0);
  ASSERT_EQ(ZEF_PushImage(6), 0);
  ZEF_DestroyImage(5);
  EXPECT_EQ(ZEF_PopImage(), 1);
  EXPECT_EQ(ZEF_CurrentImage, 6);
  // The entry for the freed image stays at the front; the failed pop does not discard it.
  EXPECT_EQ(zef_images.history[0], 5);
}

TEST_F(ImageWin, ReadImageRectZeroOutside) {
  ASSERT_EQ(ZEF_CreateImage(1, "r32", -1, -1, 4, 3, 100), 0);
  // Column and row are both coded in the value, so a pixel read from the wrong place shows: x 2, y
  // 1 holds 0x030207.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) Px32(1, x, y) = 0x010000u * (x + 1) + 0x000100u * (y + 1) + 7;
  uint32_t buf[3 * 5];
  // Filled with a value no expected result has, so a cell the read skipped cannot pass for a zero.
  memset(buf, 0xAB, sizeof buf);
  // Covers columns -1 to 1 and rows 1 to 5. The image has rows 0 to 2, so only rows 1 and 2 with
  // columns 0 and 1 carry pixels, and the rest must be zero.
  ZEF_ReadImageRect(buf, -1, 1, 3, 5);  // one column left of, and rows below, the image
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 3; i++) {
      int x = -1 + i, y = 1 + j;
      uint32_t expect = (x >= 0 && x < 4 && y < 3) ? Px32(1, x, y) : 0u;
      EXPECT_EQ(buf[j * 3 + i], expect) << i << "," << j;
    }

  ASSERT_EQ(ZEF_CreateImage8(2, "r8", -1, -1, 3, 2, 100), 0);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) Px8(2, x, y) = (uint8_t)(10 * y + x + 1);
  Px8(2, 3, 0) = 99;  // padding byte of row 0: belongs to no pixel
  uint8_t b8[5 * 2];
  memset(b8, 0xAB, sizeof b8);
  // Columns -1 to 3 are read. Column 3 falls on the padding byte set to 99 and must still come out
  // as 0. The output rows are packed, 5 bytes each.
  ZEF_ReadImageRect(b8, -1, 0, 5, 2);
  const uint8_t expect8[] = {0, 1, 2, 3, 0, 0, 11, 12, 13, 0};
  for (int i = 0; i < 10; i++) EXPECT_EQ(b8[i], expect8[i]) << i;
}

TEST_F(ImageWin, ResizeKeepsTitlePositionTableModeAndMark) {
  // At 200 % both the old width of 64 and the new one of 60 stay above the 104 minimum, as 128 and
  // 120, so the fit rule has no reason to change the zoom.
  ASSERT_EQ(ZEF_CreateImage8(12, "Keep", 120, 140, 64, 48, 200), 0);
  ZpWindow old = Slot(12).window;
  ZpRect before;
  ASSERT_TRUE(ZP_GetWindowRect(old, &before));
  uint32_t table[256];
  // No entry equals the grey ramp of a new 8-bit image, so the later comparison proves that the
  // table was carried over.
  for (int i = 0; i < 256; i++) table[i] = 0x00FF0000u | (uint32_t)i;
  ASSERT_EQ(ZEF_SetPalette(table, 256), 0);
  ASSERT_EQ(ZEF_SetStretchMode(12, ZEF_HALFTONE), 0);
  EXPECT_EQ(iw::Caption(old), "Keep(200%)[8bit]*");
  // Leaves a mark in the old buffer, so that the zero check below can tell a fresh buffer from a
  // kept one.
  Px8(12, 5, 5) = 77;
  // Makes image 13 current, so the check below shows that resizing makes image 12 current again.
  ASSERT_EQ(ZEF_CreateImage(13, "other", -1, -1, 8, 8, 100), 0);

  ASSERT_EQ(ZEF_ResizeImage(12, 60, 40), 0);
  const ImageSlot& s = Slot(12);
  // Resizing destroys the window and makes a new one, so a handle held from before is no longer
  // valid.
  EXPECT_NE(s.window, old);
  EXPECT_FALSE(ZP_IsWindow(old));
  EXPECT_EQ(s.width, 60);
  EXPECT_EQ(s.height, 40);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(s.zoom, 200);
  EXPECT_EQ(ZEF_CurrentImage, 12);
  EXPECT_EQ(iw::Caption(s.window), "Keep(200%)[8bit]*");
  EXPECT_EQ(ZEF_GetStretchMode(12), ZEF_HALFTONE);
  ZpRect after;
  ASSERT_TRUE(ZP_GetWindowRect(s.window, &after));
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  uint32_t got[256];
  ASSERT_EQ(ZEF_GetPalette(got), 0);
  for (int i = 0; i < 256; i++) ASSERT_EQ(got[i], table[i]) << i;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 60; x++) ASSERT_EQ(Px8(12, x, y), 0);

  EXPECT_EQ(ZEF_ResizeImage(200, 4, 4), 1);
  EXPECT_EQ(ZEF_ResizeImage(256, 4, 4), 1);
  // A new size that cannot fit frees the slot and returns the creation result.
  EXPECT_EQ(ZEF_ResizeImage(12, 10, 2000), 2);
  EXPECT_EQ(Slot(12).in_use, 0);
}

TEST_F(ImageWin, StripWriteClipsToTheImage) {
  // Source: a 4 x 3 block with distinct values.
  uint32_t src[12];
  uint8_t src8[12];
  for (int i = 0; i < 12; i++) {
    // Source values never equal the background: 32-bit images start at 0 and 8-bit ones are filled
    // with 0xEE.
    src[i] = 0x100u + (uint32_t)i;
    src8[i] = (uint8_t)(i + 1);
  }
  struct Case { const char* name; int bits, x, height; };
  const Case cases[] = {
      {"inside", 32, 1, 3},       {"right edge cut", 32, 8, 3}, {"left edge cut", 32, -2, 3},
      {"beyond the width", 32, 10, 3}, {"taller than the image", 32, 0, 3},
      {"8-bit right edge", 8, 8, 3},   {"8-bit left edge", 8, -3, 3},
      {"8-bit inside", 8, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 10 x 2 image: a 3-row block is taller than it; 8-bit rows are 12 apart.
    ASSERT_EQ(ZEF_CreateImageEx(100, 20, "strip", -1, -1, 10, 2, c.bits), 0);
    // The fill covers the two padding bytes of each row as well, so that a write into them can be
    // seen.
    if (c.bits == 8) memset(ZEF_Image8[20], 0xEE, 12 * 2);
    // The strip goes to the current image, which the creation has just set. The 4 is both the
    // block's width and the distance between source rows.
    ZEF_WriteImageStrip(c.bits == 32 ? (const void*)src : (const void*)src8, c.x, 4, c.height);
    for (int y = 0; y < 2; y++) {
      for (int x = 0; x < 10; x++) {
        // The source column that lands on x. With the block at 8, columns 0 and 1 are visible;
        // with it at -2, x 0 takes column 2.
        int j = x - c.x;
        bool written = j >= 0 && j < 4 && y < c.height;
        if (c.bits == 32)
          EXPECT_EQ(Px32(20, x, y), written ? src[y * 4 + j] : 0u) << x << "," << y;
        else
          EXPECT_EQ(Px8(20, x, y), written ? src8[y * 4 + j] : 0xEE) << x << "," << y;
      }
      if (c.bits == 8) {  // the padding bytes are never written
        // With the block at 8, source columns 2 and 3 would land on exactly these bytes if
        // clipping used the row length of 12 instead of the width of 10.
        EXPECT_EQ(Px8(20, 10, y), 0xEE);
        EXPECT_EQ(Px8(20, 11, y), 0xEE);
      }
    }
    ZEF_DestroyImage(20);
  }
  // A free current slot: nothing happens (and nothing crashes).
  ZEF_CurrentImage = 20;
  ZEF_WriteImageStrip(src, 0, 4, 3);
  // Beyond the table, so the index has to be checked before the slot is looked at.
  ZEF_CurrentImage = 300;
  ZEF_WriteImageStrip(src, 0, 4, 3);
}

}  // namespace
