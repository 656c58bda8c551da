// Pictures through the clipboard: a slot copied as a bitmap block, the
// clipboard's picture read into a bitmap, pasted into a slot at a given or
// clicked place, and a handed-over bitmap drawn into the current image.
#include <cstdlib>

#include "imagewin/imagewin.h"

bool ZEF_CopyImageToClipboard(int index) {
  if (!ZEF_ImageLive(index)) return false;
  if (!ZP_OpenClipboard()) return false;
  ZP_EmptyClipboard();
  const ImageSlot& s = ZEF_ImageTable[index];
  uint64_t size = ZP_DibSize(s.width, s.height, s.bits);
  void* block = size > 0 && size <= (uint64_t)SIZE_MAX ? malloc((size_t)size) : nullptr;
  // The block is the slot's own picture, so the clipboard refuses it only
  // when it cannot copy it: short of memory as well.
  bool placed = block != nullptr && ZP_GetDIBits(s.memory_dc, block, size) &&
                ZP_SetClipboardData(ZP_CF_DIB, block, (size_t)size);
  free(block);
  ZP_CloseClipboard();  // emptied, whatever happened
  if (!placed) ZEF_Pause("No enough memory for copy");
  return placed;
}

void ZEF_CopyToClipboard(int index) { ZEF_CopyImageToClipboard(index); }

// Reads one format; the clipboard is open only around the read.
static ZpBitmap ReadFormat(int format, uint32_t* colours, int* count) {
  if (!ZP_OpenClipboard()) return nullptr;
  size_t size = 0;
  void* block = ZP_GetClipboardData(format, &size);
  ZP_CloseClipboard();
  if (block == nullptr) return nullptr;
  ZpBitmap b = ZP_CreateBitmapFromDib(block, size, colours, count);
  free(block);
  return b;
}

ZpBitmap ZEF_ReadClipboardBitmap(uint32_t* colours, int* count) {
  int dummy = 0;
  if (count == nullptr) count = &dummy;
  *count = 0;
  // A BMP first (its colour table comes along), then any other picture type.
  if (ZP_IsClipboardFormatAvailable(ZP_CF_DIB)) {
    ZpBitmap b = ReadFormat(ZP_CF_DIB, colours, count);
    if (b != nullptr) return b;
    *count = 0;
  }
  if (ZP_IsClipboardFormatAvailable(ZP_CF_BITMAP)) return ReadFormat(ZP_CF_BITMAP, nullptr, nullptr);
  return nullptr;
}

// Copies a whole bitmap into the slot's pixels at (x, y), cut off at the
// slot's edges, and frees it.
static void DrawBitmap(int index, ZpBitmap bitmap, int x, int y) {
  ZpBitmapInfo info = {};
  ZP_GetBitmapInfo(bitmap, &info);
  ZpDC dc = ZEF_ImageLive(index) ? ZP_CreateCompatibleDC(ZEF_ImageTable[index].memory_dc) : nullptr;
  if (dc != nullptr) {
    ZpBitmap previous = ZP_SelectBitmap(dc, bitmap);
    ZP_BitBlt(ZEF_ImageTable[index].memory_dc, x, y, info.width, info.height, dc, 0, 0);
    ZP_SelectBitmap(dc, previous);
    ZP_DeleteDC(dc);
  }
  ZP_DeleteBitmap(bitmap);
}

void ZEF_PasteFromClipboard(int index, int x, int y) {
  if (!ZEF_ImageLive(index)) return;
  uint32_t colours[256];
  int count = 0;
  ZpBitmap bitmap = ZEF_ReadClipboardBitmap(colours, &count);
  if (bitmap == nullptr) return;
  ZpBitmapInfo info = {};
  ZP_GetBitmapInfo(bitmap, &info);
  if (x == -1 || y == -1) {
    // The user clicks where the picture's centre goes; a right click cancels.
    int cx = 0, cy = 0;
    bool placed = zef_image_tools.pick_place != nullptr &&
                  zef_image_tools.pick_place(index, info.width, info.height, &cx, &cy) == 0 &&
                  ZEF_ImageLive(index);
    if (!placed) {
      ZP_DeleteBitmap(bitmap);
      return;
    }
    x = cx - info.width / 2;
    y = cy - info.height / 2;
  }
  // Colour entries that came with the picture replace the first entries of
  // an 8-bit slot's table (32-bit slots have none).
  if (count > 0) ZP_SetColorTable(ZEF_ImageTable[index].memory_dc, 0, count, colours);
  DrawBitmap(index, bitmap, x, y);
  ZEF_InvalidateImage(index);
}

void ZEF_PasteBitmap(ZpBitmap bitmap) {
  if (bitmap == nullptr) return;
  // Nothing is invalidated: the caller shows the image.
  DrawBitmap(ZEF_CurrentImage, bitmap, 0, 0);
}
