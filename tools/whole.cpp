// Whole-image operations: invert, mirror, quarter turns, scaling, clipping a
// picked rectangle into a new window, and clearing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/tools.h"

namespace {

size_t Stride(const ImageSlot& s) {
  return s.bits == 32 ? (size_t)s.width * 4 : (((size_t)s.width + 3) & ~(size_t)3);
}

// Blocks of the turn: 32 x 32 words (4 KiB each way) or 64 x 64 bytes.
template <class T, int kBlock>
void Turn(const T* src, int w, int h, bool clockwise, uint8_t* dst, size_t dst_stride) {
  // The result is h wide and w high: new(x', y') = old(y', h-1-x') clockwise,
  // old(w-1-y', x') counter-clockwise.
  for (int y0 = 0; y0 < w; y0 += kBlock) {
    int y1 = y0 + kBlock < w ? y0 + kBlock : w;
    for (int x0 = 0; x0 < h; x0 += kBlock) {
      int x1 = x0 + kBlock < h ? x0 + kBlock : h;
      for (int y = y0; y < y1; y++) {
        T* d = (T*)(dst + (size_t)y * dst_stride);
        if (clockwise) {
          const T* s = src + y;  // column y of the old image
          for (int x = x0; x < x1; x++) d[x] = s[(size_t)(h - 1 - x) * (size_t)w];
        } else {
          const T* s = src + (w - 1 - y);
          for (int x = x0; x < x1; x++) d[x] = s[(size_t)x * (size_t)w];
        }
      }
    }
  }
}

}  // namespace

void ZEF_TurnPixels(const void* src, int w, int h, int bytes, bool clockwise, void* dst,
                    size_t dst_stride) {
  if (bytes == 4)
    Turn<uint32_t, 32>((const uint32_t*)src, w, h, clockwise, (uint8_t*)dst, dst_stride);
  else
    Turn<uint8_t, 64>((const uint8_t*)src, w, h, clockwise, (uint8_t*)dst, dst_stride);
}

void ZEF_ClearImage(int index) {
  if (!ZEF_ImageLive(index) || ZEF_Image32[index] == nullptr) return;
  const ImageSlot& s = ZEF_ImageTable[index];
  memset(ZEF_Image32[index], 0, Stride(s) * (size_t)s.height);
}

// The pixel buffer is complemented directly rather than through the
// platform's invert-rectangle, so the top byte of 32-bit pixels (which user
// programs may use) stays, as with the inverting primitives.
void ZEF_InvertImage(int index) {
  if (!ZEF_ImageLive(index) || ZEF_Image32[index] == nullptr) return;
  const ImageSlot& s = ZEF_ImageTable[index];
  size_t stride = Stride(s);
  uint8_t* base = (uint8_t*)ZEF_Image32[index];
  for (int y = 0; y < s.height; y++) {
    uint8_t* row = base + (size_t)y * stride;
    if (s.bits == 32) {
      uint32_t* p = (uint32_t*)row;
      for (int x = 0; x < s.width; x++) p[x] ^= 0xFFFFFFu;
    } else {
      for (int x = 0; x < s.width; x++) row[x] = (uint8_t)~row[x];
    }
  }
  ZEF_InvalidateImage(index);
}

void ZEF_FlipImage(int index, bool vertical) {
  if (!ZEF_ImageLive(index)) return;
  const ImageSlot& s = ZEF_ImageTable[index];
  // A stretched copy onto itself with a negative destination extent.
  if (vertical)
    ZP_StretchBlt(s.memory_dc, 0, s.height - 1, s.width, -s.height, s.memory_dc, 0, 0, s.width, s.height);
  else
    ZP_StretchBlt(s.memory_dc, s.width - 1, 0, -s.width, s.height, s.memory_dc, 0, 0, s.width, s.height);
  ZEF_InvalidateImage(index);
}

void ZEF_RotateImage(int index, bool clockwise) {
  if (!ZEF_ImageLive(index)) return;
  int w = ZEF_ImageTable[index].width, h = ZEF_ImageTable[index].height;
  int bytes = ZEF_ImageTable[index].bits == 32 ? 4 : 1;
  void* packed = malloc((size_t)w * (size_t)h * (size_t)bytes);
  if (packed == nullptr) return;
  // The slot is the current image (the command selected it), which the read takes.
  int keep = ZEF_CurrentImage;
  ZEF_CurrentImage = index;
  ZEF_ReadImageRect(packed, 0, 0, w, h);
  ZEF_CurrentImage = keep;
  if (ZEF_ResizeImage(index, h, w) == 0)
    ZEF_TurnPixels(packed, w, h, bytes, clockwise, ZEF_Image32[index], Stride(ZEF_ImageTable[index]));
  free(packed);
  ZEF_InvalidateImage(ZEF_CurrentImage);
}

void ZEF_ScaleImage(int index, int per_mille) {
  if (!ZEF_ImageLive(index)) return;
  const ImageSlot& s = ZEF_ImageTable[index];
  int w = s.width, h = s.height;
  // A copy compatible with the buffer's DC: the same depth and colour table.
  ZpDC copy_dc = ZP_CreateCompatibleDC(s.memory_dc);
  ZpBitmap copy = copy_dc ? ZP_CreateCompatibleBitmap(s.memory_dc, w, h) : nullptr;
  if (copy == nullptr) {
    if (copy_dc) ZP_DeleteDC(copy_dc);
    return;
  }
  ZpBitmap old = ZP_SelectBitmap(copy_dc, copy);
  ZP_BitBlt(copy_dc, 0, 0, w, h, s.memory_dc, 0, 0);
  int64_t nw = ((int64_t)w * per_mille + 500) / 1000, nh = ((int64_t)h * per_mille + 500) / 1000;
  if (nw >= 1 && nh >= 1 && nw <= 0x7FFFFFFF && nh <= 0x7FFFFFFF &&
      ZEF_ResizeImage(index, (int)nw, (int)nh) == 0) {
    // In the slot's stretch mode, which the re-creation kept.
    const ImageSlot& n = ZEF_ImageTable[index];
    ZP_StretchBlt(n.memory_dc, 0, 0, (int)nw, (int)nh, copy_dc, 0, 0, w, h);
    ZEF_InvalidateImage(index);
  }
  ZP_SelectBitmap(copy_dc, old);
  ZP_DeleteBitmap(copy);
  ZP_DeleteDC(copy_dc);
}

bool ZEF_ClipImage(int index, ZpWindow) {
  int x0, y0, x1, y1;
  if (ZEF_PickRect(index, &x0, &y0, &x1, &y1) != ZEF_PICK_DONE || !ZEF_ImageLive(index)) return false;
  char title[80];
  snprintf(title, sizeof title, "(%d,%d)-(%d,%d)", x0, y0, x1, y1);
  int64_t w = (int64_t)x1 - x0 + 1, h = (int64_t)y1 - y0 + 1;
  // A pick ended by Stop may leave the corners unsorted: the window is then 1 pixel wide or high.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  int bits = ZEF_ImageTable[index].bits;
  int made = -1;
  for (int i = 0; i < 256 && made < 0; i++)
    if (ZEF_CreateImageEx(100, i, title, 0, 0, (int)w, (int)h, bits) == 0) made = i;
  if (made < 0) return false;
  const ImageSlot& src = ZEF_ImageTable[index];
  const ImageSlot& dst = ZEF_ImageTable[made];
  if (bits == 8) {
    ZpColor table[256];
    ZP_GetColorTable(src.memory_dc, 0, 256, table);
    ZP_SetColorTable(dst.memory_dc, 0, 256, table);
  }
  ZP_BitBlt(dst.memory_dc, 0, 0, (int)w, (int)h, src.memory_dc, x0, y0);
  ZEF_ShowImage(made);
  return true;
}
