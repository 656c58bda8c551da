// ZEF_WriteImageStrip as the make commands use it, on real image windows:
// clipping at the right edge and below, and 8-bit images addressed at their
// padded row stride.
#include <vector>

#include "harness.h"

namespace {

constexpr int kSlot = 7;

// One strip write: the image's depth and size, the column x where the block's left edge goes, and
// the block's size. The block may reach past the image on the left, right or bottom.
struct StripCase { int bits, image_w, image_h, x, block_w, block_h; };

TEST(WriteImageStrip, CopiesOnlyInsideTheCurrentImage) {
  const StripCase cases[] = {
      {32, 10, 4, 0, 3, 4},   {32, 10, 4, 8, 3, 4},  {32, 10, 4, 10, 3, 4}, {32, 10, 4, 500, 3, 4},
      {32, 10, 4, 2, 3, 9},   {32, 10, 4, -2, 3, 4},
      {8, 5, 3, 0, 2, 3},     {8, 5, 3, 3, 4, 6},    {8, 5, 3, 5, 2, 3},    {8, 7, 2, 1, 3, 5},
  };
  // The slot is destroyed and created anew in each round, because the checks below expect 0 in
  // every pixel outside the strip; leftovers of the previous case would break that.
  for (const auto& c : cases) {
    ZEF_DestroyImage(kSlot);
    ASSERT_EQ(ZEF_CreateImageEx(100, kSlot, "strip", 0, 0, c.image_w, c.image_h, c.bits), 0);
    ZEF_PushImage(kSlot);
    // 8-bit rows are padded to a multiple of 4 bytes, so widths 5 and 7 both give a stride of 8;
    // 32-bit rows need no padding.
    int stride = c.bits == 32 ? c.image_w : (c.image_w + 3) & ~3;
    std::vector<uint32_t> src32((size_t)c.block_w * c.block_h);
    std::vector<uint8_t> src8((size_t)c.block_w * c.block_h);
    for (int r = 0; r < c.block_h; r++)
      for (int j = 0; j < c.block_w; j++) {
        // Row and column are both coded into the value, and no value is 0, so a shifted copy or a
        // missed pixel shows up. The first pixel is 0x01015A.
        src32[(size_t)r * c.block_w + j] = 0x010000u * (r + 1) + 0x100u * (j + 1) + 0x5A;
        src8[(size_t)r * c.block_w + j] = (uint8_t)(16 * (r + 1) + j + 1);
      }
    ZEF_WriteImageStrip(c.bits == 32 ? (const void*)src32.data() : (const void*)src8.data(), c.x, c.block_w,
                        c.block_h);
    for (int r = 0; r < c.image_h; r++)
      for (int col = 0; col < stride; col++) {
        int j = col - c.x;
        // With x = 8, a 3-wide block and a 10-wide image, columns 8 and 9 take source columns 0
        // and 1, and the third is dropped. With x = -2, column 0 takes source column 2.
        bool in = col < c.image_w && j >= 0 && j < c.block_w && r < c.block_h;
        if (c.bits == 32) {
          uint32_t want = in ? src32[(size_t)r * c.block_w + j] : 0u;
          EXPECT_EQ(ZEF_Image32[kSlot][(size_t)r * stride + col], want)
              << c.image_w << "x" << c.image_h << " x " << c.x << " at " << col << "," << r;
        } else {
          // Padding bytes at the row ends stay untouched too.
          uint8_t want = in ? src8[(size_t)r * c.block_w + j] : 0;
          EXPECT_EQ(ZEF_Image8[kSlot][(size_t)r * stride + col], want)
              << "8-bit " << c.image_w << "x" << c.image_h << " x " << c.x << " at " << col << "," << r;
        }
      }
    ZEF_PopImage();
  }
  ZEF_DestroyImage(kSlot);
}

// The slot is destroyed after it was pushed, so the write meets a current image without a buffer.
// No pixels are left to compare; the test passes by returning from the call.
TEST(WriteImageStrip, NoCurrentImageWritesNothing) {
  ZEF_DestroyImage(kSlot);
  ASSERT_EQ(ZEF_CreateImageEx(100, kSlot, "strip", 0, 0, 4, 4, 32), 0);
  ZEF_PushImage(kSlot);
  ZEF_DestroyImage(kSlot);
  uint32_t src[4] = {1, 2, 3, 4};
  ZEF_WriteImageStrip(src, 0, 2, 2);  // the current image is gone: nothing happens
  SUCCEED();
}

}  // namespace
