// The strip write: a packed block of pixels copied into the current image at
// column x, row 0, clipped to the image.  The composer calls it once per view.
#include <cstring>

#include "imagewin/imagewin.h"

void ZEF_WriteImageStrip(const void* source, int x, int width, int height) {
  int cur = ZEF_CurrentImage;
  if (!ZEF_ImageLive(cur) || source == nullptr || width <= 0 || height <= 0) return;
  const ImageSlot& s = ZEF_ImageTable[cur];
  // The clipped column span j0..j1-1 of the block, in 64-bit so that x + width
  // cannot overflow.
  int64_t j0 = x < 0 ? -(int64_t)x : 0;
  int64_t j1 = (int64_t)s.width - x;
  if (j1 > width) j1 = width;
  if (j0 >= j1) return;
  int rows = height < s.height ? height : s.height;
  size_t bpp = s.bits == 32 ? 4 : 1;
  size_t dst_stride = s.bits == 32 ? (size_t)s.width * 4 : (((size_t)s.width + 3) & ~(size_t)3);
  size_t src_stride = (size_t)width * bpp;
  size_t span = (size_t)(j1 - j0) * bpp;
  const uint8_t* src = (const uint8_t*)source + (size_t)j0 * bpp;
  uint8_t* dst = (uint8_t*)ZEF_Image32[cur] + (size_t)(x + j0) * bpp;
  for (int r = 0; r < rows; r++) memcpy(dst + (size_t)r * dst_stride, src + (size_t)r * src_stride, span);
}
