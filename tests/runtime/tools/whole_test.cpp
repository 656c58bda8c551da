// Whole-image operations through the image window's commands: quarter turns,
// the four scalings in both stretch modes, mirrors, inversion, clipping and
// clearing.
#include "tools_util.h"

using namespace tl;

namespace {

// Checks whole-image commands by filling a small slot with known values, posting the command to
// its window and reading size, pixels and colour table back from the slot. The turns, scalings,
// mirrors and inversion go through Command, which returns only after pumping, so the slot can be
// read straight afterwards. Clipping waits for two clicks, so its tests post the command
// themselves and pump while a Driver thread supplies the mouse input. Clearing is called directly,
// with no window message. Slots are reused between cases, so a case that needs the same index
// again has to destroy its image first.
class Whole : public Tools {
 protected:
  // Posts a command to the slot's window and pumps until it has been handled.
  void Command(int index, int id) {
    ZP_PostMessage(Slot(index).window, ZP_MSG_COMMAND, (uintptr_t)id, 0);
    WaitHandled();
  }
};

// Row by row without padding, so (x, y) is at y * width + x. Px widens 8-bit values, which lets
// one expected list serve both depths.
std::vector<uint32_t> Pixels32(int i) {
  std::vector<uint32_t> out;
  for (int y = 0; y < Slot(i).height; y++)
    for (int x = 0; x < Slot(i).width; x++) out.push_back(Px(i, x, y));
  return out;
}

TEST_F(Whole, QuarterTurnsMoveEveryPixel) {
  // a b c      clockwise:  d a      counter-clockwise:  c f
  // d e f                  e b                          b e
  //                        f c                          a d
  struct Case { int bits; int id; std::vector<uint32_t> turned; };
  // The source rows are 1 2 3 and 4 5 6. Turned clockwise, the 2 x 3 result reads 4 1, 5 2, 6 3
  // from the top.
  const Case cases[] = {
      {32, IDM_ROTATE_RIGHT, {4, 1, 5, 2, 6, 3}},
      {32, IDM_ROTATE_LEFT, {3, 6, 2, 5, 1, 4}},
      {8, IDM_ROTATE_RIGHT, {4, 1, 5, 2, 6, 3}},
      {8, IDM_ROTATE_LEFT, {3, 6, 2, 5, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, id " << c.id);
    ASSERT_EQ(ZEF_CreateImageEx(100, 5, "turn", 120, 80, 3, 2, c.bits), 0);
    for (int i = 0; i < 6; i++) {
      if (c.bits == 32) Px32(5, i % 3, i / 3) = (uint32_t)(i + 1);
      else Px8(5, i % 3, i / 3) = (uint8_t)(i + 1);
    }
    // Taken before the first turn and compared after six in all, so a drift of the window's corner
    // on any turn would add up. Only the corner is compared, because the size changes with the
    // image.
    ZpRect place;
    ASSERT_TRUE(ZP_GetWindowRect(Slot(5).window, &place));
    Command(5, c.id);
    ASSERT_EQ(Slot(5).width, 2);
    ASSERT_EQ(Slot(5).height, 3);
    EXPECT_EQ(Slot(5).bits, c.bits);
    EXPECT_EQ(Pixels32(5), c.turned);
    EXPECT_EQ(ZEF_CurrentImage, 5);
    // The other way back restores it; four turns the same way as well.
    Command(5, c.id == IDM_ROTATE_RIGHT ? IDM_ROTATE_LEFT : IDM_ROTATE_RIGHT);
    EXPECT_EQ(Pixels32(5), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    for (int k = 0; k < 4; k++) Command(5, c.id);
    EXPECT_EQ(Pixels32(5), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(Slot(5).title, "turn");
    ZpRect now;
    ASSERT_TRUE(ZP_GetWindowRect(Slot(5).window, &now));
    EXPECT_EQ(now.left, place.left);
    EXPECT_EQ(now.top, place.top);
    ASSERT_EQ(ZEF_DestroyImage(5), 0);
  }
}

TEST_F(Whole, ALargeTurnMatchesThePlainMapping) {
  // Sizes that are not multiples of the transposition's blocks.
  ASSERT_EQ(ZEF_CreateImage(6, "big", 0, 0, 131, 77, 100), 0);
  Pattern(6);
  // Copied first, because the command replaces the slot's pixels and swaps its sides.
  std::vector<uint32_t> old = Pixels32(6);
  Command(6, IDM_ROTATE_RIGHT);
  ASSERT_EQ(Slot(6).width, 77);
  ASSERT_EQ(Slot(6).height, 131);
  // Column x of the result is row 76 - x of the source, and row y is its column y. So (0, 0) comes
  // from (0, 76), at index 76 * 131 = 9956 in the old 131-wide rows.
  for (int y = 0; y < 131; y++)
    for (int x = 0; x < 77; x++) ASSERT_EQ(Px32(6, x, y), old[(size_t)(76 - x) * 131 + y]) << x << "," << y;
}

TEST_F(Whole, ScalingSizes) {
  struct Case { int w, h, id, nw, nh; };
  // Halves round up: 101 x 33 at 50 % is 50.5 x 16.5 and gives 51 x 17. A single pixel stays 1 x 1
  // instead of shrinking to nothing.
  const Case cases[] = {
      {1, 1, IDM_SIZE_50, 1, 1},      {101, 33, IDM_SIZE_50, 51, 17},   {100, 100, IDM_SIZE_71, 71, 71},
      {71, 71, IDM_SIZE_71, 50, 50},  {100, 100, IDM_SIZE_141, 141, 141}, {3, 2, IDM_SIZE_200, 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " id " << c.id);
    ASSERT_EQ(ZEF_CreateImage(7, "size", 10, 10, c.w, c.h, 100), 0);
    Command(7, c.id);
    EXPECT_EQ(Slot(7).width, c.nw);
    EXPECT_EQ(Slot(7).height, c.nh);
    EXPECT_STREQ(Slot(7).title, "size");
    ASSERT_EQ(ZEF_DestroyImage(7), 0);
  }
}

TEST_F(Whole, ScalingFollowsTheStretchMode) {
  // 200 %: every pixel becomes a 2 x 2 block.
  ASSERT_EQ(ZEF_CreateImage(8, "double", 0, 0, 3, 2, 100), 0);
  for (int i = 0; i < 6; i++) Px32(8, i % 3, i / 3) = 0x111111u * (uint32_t)(i + 1);
  Command(8, IDM_SIZE_200);
  ASSERT_EQ(Slot(8).width, 6);
  // Integer division maps each block back to its source pixel: (5, 3) gives 1 * 3 + 2 + 1 = 6, the
  // value of source pixel (2, 1).
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(Px32(8, x, y), 0x111111u * (uint32_t)(y / 2 * 3 + x / 2 + 1));
  // 50 % of a black and white pair: one of them without smoothing, grey with it.
  struct Case { int mode; bool grey; };
  for (const Case& c : {Case{ZEF_COLORONCOLOR, false}, Case{ZEF_HALFTONE, true}}) {
    ASSERT_EQ(ZEF_CreateImage(9, "pair", 0, 0, 2, 2, 100), 0);
    // Only the right column is set to white; the left keeps the black of a new image.
    Px32(9, 1, 0) = Px32(9, 1, 1) = 0xFFFFFF;
    ASSERT_EQ(ZEF_SetStretchMode(9, c.mode), 0);
    Command(9, IDM_SIZE_50);
    ASSERT_EQ(Slot(9).width, 1);
    EXPECT_EQ(ZEF_GetStretchMode(9), c.mode);
    uint32_t v = Px32(9, 0, 0);
    if (c.grey) {
      // Two black and two white pixels average 127.5, so either rounding is accepted.
      EXPECT_NEAR((int)(v & 0xFF), 128, 1);
      EXPECT_EQ(v, (v & 0xFF) * 0x010101u);
    } else {
      // Which of the two columns survives is left open; only a blend is an error.
      EXPECT_TRUE(v == 0 || v == 0xFFFFFF) << std::hex << v;
    }
    ASSERT_EQ(ZEF_DestroyImage(9), 0);
  }
  // An 8-bit image keeps its depth and its colour table.
  ASSERT_EQ(ZEF_CreateImage8(10, "grey", 0, 0, 4, 4, 100), 0);
  uint32_t table[256];
  for (int k = 0; k < 256; k++) table[k] = (uint32_t)(255 - k) << 16;
  ASSERT_EQ(ZEF_SetPalette(table, 256), 0);
  Px8(10, 0, 0) = 7;
  Command(10, IDM_SIZE_200);
  ASSERT_EQ(Slot(10).bits, 8);
  // The 7 at (0, 0) grows to a 2 x 2 block, and its far corner must hold the same index, not a mix
  // with the zeros around it.
  EXPECT_EQ(Px8(10, 1, 1), 7);
  uint32_t kept[256];
  // ZEF_GetPalette takes no slot, so the image is selected first.
  ZEF_PushImage(10);
  ASSERT_EQ(ZEF_GetPalette(kept), 0);
  EXPECT_EQ(memcmp(kept, table, sizeof table), 0);
}

TEST_F(Whole, MirrorsAndInversion) {
  struct Case { int w, h, bits; };
  // The one-pixel-wide and one-pixel-high images are cases where one mirror must change nothing.
  // The 8-bit widths 5 and 6 both leave padding in an 8-byte row.
  for (const Case& c : {Case{5, 3, 32}, Case{5, 3, 8}, Case{1, 4, 32}, Case{6, 1, 8}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bits << " bits");
    ASSERT_EQ(ZEF_CreateImageEx(100, 11, "flip", 0, 0, c.w, c.h, c.bits), 0);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        if (c.bits == 32) Px32(11, x, y) = (uint32_t)(y * 16 + x + 1);
        else Px8(11, x, y) = (uint8_t)(y * 16 + x + 1);
      }
    // The snapshot includes the row padding, so doing each operation twice must restore those
    // bytes too. The pixel list serves the single-step comparisons.
    std::vector<uint8_t> start = Snapshot(11);
    std::vector<uint32_t> old = Pixels32(11);
    Command(11, IDM_HFLIP);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) EXPECT_EQ(Px(11, x, y), old[(size_t)y * c.w + (c.w - 1 - x)]);
    Command(11, IDM_HFLIP);
    EXPECT_TRUE(Snapshot(11) == start);
    Command(11, IDM_VFLIP);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) EXPECT_EQ(Px(11, x, y), old[(size_t)(c.h - 1 - y) * c.w + x]);
    Command(11, IDM_VFLIP);
    EXPECT_TRUE(Snapshot(11) == start);
    Command(11, IDM_INVERT);
    // An 8-bit image has its index complemented, so 1 becomes 0xFE; a 32-bit one flips only the
    // low 24 bits.
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++)
        EXPECT_EQ(Px(11, x, y), old[(size_t)y * c.w + x] ^ (c.bits == 32 ? 0xFFFFFFu : 0xFFu));
    Command(11, IDM_INVERT);
    EXPECT_TRUE(Snapshot(11) == start);
    ASSERT_EQ(ZEF_DestroyImage(11), 0);
  }
  // Inverting leaves the top byte that a program wrote.
  ASSERT_EQ(ZEF_CreateImage(11, "top", 0, 0, 2, 1, 100), 0);
  // 0x123456 ^ 0xFFFFFF is 0xEDCBA9, with 0x7F still above it.
  Px32(11, 0, 0) = 0x7F123456;
  Command(11, IDM_INVERT);
  EXPECT_EQ(Px32(11, 0, 0), 0x7FEDCBA9u);
}

TEST_F(Whole, ClearingZeroesTheWholeBuffer) {
  ASSERT_EQ(ZEF_CreateImage8(12, "pad", 0, 0, 5, 3, 100), 0);
  // Five pixels take an 8-byte row, so 24 bytes are filled although only 15 are pixels.
  memset(ZEF_Image8[12], 0xAB, Stride(12) * 3);  // the padding too
  ZEF_PushImage(0);
  ZEF_ClearImage(12);
  std::vector<uint8_t> zero(Stride(12) * 3, 0);
  EXPECT_TRUE(Snapshot(12) == zero);
  ASSERT_EQ(ZEF_CreateImage(13, "word", 0, 0, 3, 3, 100), 0);
  Pattern(13);
  ZEF_ClearImage(13);
  EXPECT_TRUE(Changed(13).empty());
  // Indexes just outside 0 to 255 and an empty slot: there is nothing to compare, the calls only
  // have to return.
  ZEF_ClearImage(-1);
  ZEF_ClearImage(256);
  ZEF_ClearImage(200);  // free slot
}

TEST_F(Whole, ClippingMakesTheLowestFreeSlot) {
  // With 0 and 2 taken, the first clip lands in slot 1. It is not destroyed, so the second lands
  // in slot 3; the cases depend on their order.
  ASSERT_EQ(ZEF_CreateImage(0, "zero", 400, 0, 20, 20, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(2, "source", 100, 100, 160, 120, 100), 0);
  Pattern(2);
  struct Case { std::vector<Step> steps; int slot; const char* title; int w, h; int x0, y0; };
  // Both corners belong to the clip: one pixel clicked twice gives 1 x 1, and 10 to 30 by 4 to 20
  // gives 21 x 17. The second case clicks the lower right corner first, yet title and origin come
  // out sorted.
  const Case cases[] = {
      {{Click(5, 6), Click(5, 6)}, 1, "(5,6)-(5,6)", 1, 1, 5, 6},
      {{Click(30, 20), Click(10, 4)}, 3, "(10,4)-(30,20)", 21, 17, 10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Driver driver;
    // Start reads the target's window, zoom and pixels on this thread, then its helper waits for
    // the pick that the posted command begins once messages are pumped.
    driver.Start(2, c.steps);
    ZP_PostMessage(Slot(2).window, ZP_MSG_COMMAND, IDM_CLIPPING, 0);
    EXPECT_TRUE(PumpUntil([&] { return ZEF_ImageLive(c.slot); }, 15000));
    driver.Join();
    EXPECT_EQ(driver.failure, "");
    // The earlier check does not stop the test, so the driver is joined and its failure text
    // reported before this one guards the slot reads below.
    ASSERT_TRUE(ZEF_ImageLive(c.slot));
    EXPECT_STREQ(Slot(c.slot).title, c.title);
    EXPECT_EQ(Slot(c.slot).width, c.w);
    EXPECT_EQ(Slot(c.slot).height, c.h);
    EXPECT_EQ(ZEF_CurrentImage, c.slot);
    ZpRect r;
    ASSERT_TRUE(ZP_GetWindowRect(Slot(c.slot).window, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) EXPECT_EQ(Px32(c.slot, x, y), Px32(2, c.x0 + x, c.y0 + y));
  }
}

TEST_F(Whole, ClippingAn8BitImageKeepsItsColourTable) {
  ASSERT_EQ(ZEF_CreateImage8(4, "indexed", 0, 0, 128, 96, 100), 0);
  uint32_t table[256];
  for (int k = 0; k < 256; k++) table[k] = (uint32_t)k << 8 | (uint32_t)(k * 7 & 0xFF);
  ASSERT_EQ(ZEF_SetPalette(table, 256), 0);
  // Values wrap at 256 over the whole image, but the clipped area runs from 3 * 16 + 2 = 50 to 7 *
  // 16 + 9 = 121 without repeats, so a shifted copy would show.
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 128; x++) Px8(4, x, y) = (uint8_t)(y * 16 + x);
  Driver driver;
  driver.Start(4, {Click(2, 3), Click(9, 7)});
  ZP_PostMessage(Slot(4).window, ZP_MSG_COMMAND, IDM_CLIPPING, 0);
  // Slot 4 is the only one in use, so the lowest free slot is 0.
  EXPECT_TRUE(PumpUntil([] { return ZEF_ImageLive(0); }, 15000));
  driver.Join();
  ASSERT_TRUE(ZEF_ImageLive(0));
  EXPECT_EQ(Slot(0).bits, 8);
  uint32_t kept[256];
  ASSERT_EQ(ZEF_GetPalette(kept), 0);  // the new window is current
  EXPECT_EQ(memcmp(kept, table, sizeof table), 0);
  // Corners (2, 3) and (9, 7) are both included, which makes the clip 8 x 5.
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(Px8(0, x, y), Px8(4, 2 + x, 3 + y));
}

}  // namespace
