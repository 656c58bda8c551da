// Whole-image operations: invert, mirror, quarter turns, scaling, clipping a
// picked rectangle into a new window, and clearing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/tools.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Blocks of the turn: 64 x 64 pixels, each cut into 4 x 4 tiles that are
// turned in registers where the processor has SSE2.  The result is h wide
// and w high: new(x', y') = old(y', h-1-x') clockwise, old(w-1-y', x')
// counter-clockwise.
enum : int { BLOCK = 64 };

template <class T, bool kClockwise>
inline T Turned(const T* src, int w, int h, int x, int y) {
  return kClockwise ? src[(size_t)(h - 1 - x) * (size_t)w + y] : src[(size_t)x * (size_t)w + (w - 1 - y)];
}

#if defined(__SSE2__)
// One 4 x 4 tile of 32-bit pixels at new column x, new row y, turned in
// registers: clockwise from old rows h-1-x-k at columns y..y+3, counter-
// clockwise from old rows x+k at columns w-4-y..w-1-y.
template <bool kClockwise>
inline void Tile(const uint32_t* src, int w, int h, int x, int y, uint8_t* dst, size_t stride) {
  const uint32_t* p = kClockwise ? src + (size_t)(h - 1 - x) * (size_t)w + y : src + (size_t)x * (size_t)w + (w - 4 - y);
  ptrdiff_t step = kClockwise ? -(ptrdiff_t)w : (ptrdiff_t)w;
  __m128i r0 = _mm_loadu_si128((const __m128i*)p);
  __m128i r1 = _mm_loadu_si128((const __m128i*)(p + step));
  __m128i r2 = _mm_loadu_si128((const __m128i*)(p + 2 * step));
  __m128i r3 = _mm_loadu_si128((const __m128i*)(p + 3 * step));
  __m128i a = _mm_unpacklo_epi32(r0, r1), b = _mm_unpacklo_epi32(r2, r3);
  __m128i c = _mm_unpackhi_epi32(r0, r1), d = _mm_unpackhi_epi32(r2, r3);
  // t_i holds column i of the four rows.
  __m128i t0 = _mm_unpacklo_epi64(a, b), t1 = _mm_unpackhi_epi64(a, b);
  __m128i t2 = _mm_unpacklo_epi64(c, d), t3 = _mm_unpackhi_epi64(c, d);
  uint8_t* q = dst + (size_t)y * stride + (size_t)x * 4;
  _mm_storeu_si128((__m128i*)q, kClockwise ? t0 : t3);
  _mm_storeu_si128((__m128i*)(q + stride), kClockwise ? t1 : t2);
  _mm_storeu_si128((__m128i*)(q + 2 * stride), kClockwise ? t2 : t1);
  _mm_storeu_si128((__m128i*)(q + 3 * stride), kClockwise ? t3 : t0);
}
#endif

template <class T, bool kClockwise>
void Turn(const T* src, int w, int h, uint8_t* dst, size_t stride) {
  for (int y0 = 0; y0 < w; y0 += BLOCK) {
    int y1 = std::min(y0 + BLOCK, w);
    for (int x0 = 0; x0 < h; x0 += BLOCK) {
      int x1 = std::min(x0 + BLOCK, h);
      int y = y0;
#if defined(__SSE2__)
      if constexpr (sizeof(T) == 4) {
        int xt = x0 + (x1 - x0) / 4 * 4;  // the tiles end here
        for (; y + 4 <= y1; y += 4) {
          for (int x = x0; x < xt; x += 4) Tile<kClockwise>(src, w, h, x, y, dst, stride);
          for (int j = 0; j < 4; j++)
            for (int x = xt; x < x1; x++) ((T*)(dst + (size_t)(y + j) * stride))[x] = Turned<T, kClockwise>(src, w, h, x, y + j);
        }
      }
#endif
      for (; y < y1; y++) {
        T* d = (T*)(dst + (size_t)y * stride);
        for (int x = x0; x < x1; x++) d[x] = Turned<T, kClockwise>(src, w, h, x, y);
      }
    }
  }
}

}  // namespace

void ZEF_TurnPixels(const void* src, int w, int h, int bytes, bool clockwise, void* dst,
                    size_t dst_stride) {
  uint8_t* out = (uint8_t*)dst;
  if (bytes == 4 && clockwise) Turn<uint32_t, true>((const uint32_t*)src, w, h, out, dst_stride);
  if (bytes == 4 && !clockwise) Turn<uint32_t, false>((const uint32_t*)src, w, h, out, dst_stride);
  if (bytes == 1 && clockwise) Turn<uint8_t, true>((const uint8_t*)src, w, h, out, dst_stride);
  if (bytes == 1 && !clockwise) Turn<uint8_t, false>((const uint8_t*)src, w, h, out, dst_stride);
}

void ZEF_ClearImage(int index) {
  if (!ZEF_ImageLive(index) || ZEF_Image32[index] == nullptr) return;
  const ImageSlot& s = ZEF_ImageTable[index];
  memset(ZEF_Image32[index], 0, ZEF_SlotStride(s) * (size_t)s.height);
}

// The pixel buffer is complemented directly rather than through the
// platform's invert-rectangle, so the top byte of 32-bit pixels (which user
// programs may use) stays, as with the inverting primitives.
void ZEF_InvertImage(int index) {
  if (!ZEF_ImageLive(index) || ZEF_Image32[index] == nullptr) return;
  const ImageSlot& s = ZEF_ImageTable[index];
  size_t stride = ZEF_SlotStride(s);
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
    ZEF_TurnPixels(packed, w, h, bytes, clockwise, ZEF_Image32[index], ZEF_SlotStride(ZEF_ImageTable[index]));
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

int ZEF_CreateInFreeSlot(const char* title, int64_t width, int64_t height, int bits) {
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return -1;
  for (int i = 0; i < 256; i++) {
    int made = ZEF_CreateImageEx(100, i, title, 0, 0, (int)width, (int)height, bits);
    // A picture no zoom fits on the screen (a graph of a 1-pixel row on a
    // small screen) gets the wide limits rather than no window at all.
    if (made == ZEF_IMAGE_NO_FIT)
      made = ZEF_CreateImageSlot(100, i, title, 0, 0, (int)width, (int)height, bits, 0);
    if (made == 0) return i;
  }
  return -1;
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
  int made = ZEF_CreateInFreeSlot(title, w, h, bits);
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
