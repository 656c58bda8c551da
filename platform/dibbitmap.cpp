// Bitmaps and bitmap blocks: a bitmap written as a block, and a block read
// into a new bitmap through the bounded reader (dib.h).
#include <cstring>

#include "dib.h"
#include "pixels.h"

// Copies pictures between bitmaps and packed blocks. ZP_GetDIBits writes a 40-byte header, 256
// colours for 8 bits, then the rows; ZP_CreateBitmapFromDib parses a block, then decodes it into a
// new bitmap. ZP_DibSize sets the layout the writer fills and gives 0 for a shape it refuses.
// 32-bit pixels are stored as 24-bit, so a width of 3 takes 9 bytes, padded to 12.
uint64_t ZP_DibSize(int width, int height, int bits) {
  if (width <= 0 || height <= 0 || (bits != 32 && bits != 8)) return 0;
  uint64_t row = (((uint64_t)width * (bits == 32 ? 24 : 8) + 31) / 32) * 4;
  return 40 + (bits == 8 ? 1024 : 0) + row * (uint64_t)height;
}

static void put32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; k++) p[k] = (uint8_t)(v >> (8 * k));
}

bool ZP_GetDIBits(ZpDC dc, void* out, uint64_t size) {
  if (!dc || !out) return false;
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || !b->pixels) return false;
  uint64_t need = ZP_DibSize(b->width, b->height, b->bits);
  if (need == 0 || size < need) return false;
  uint8_t* p = static_cast<uint8_t*>(out);
  // Header fields not set below stay 0, among them the compression, which means plain rows.
  std::memset(p, 0, 40);
  put32(p, 40);
  put32(p + 4, (uint32_t)b->width);
  put32(p + 8, (uint32_t)b->height);  // positive: rows bottom-up
  p[12] = 1;
  p[14] = (uint8_t)(b->bits == 32 ? 24 : 8);
  uint8_t* px = p + 40;
  if (b->bits == 8) {
    for (int i = 0; i < 256; i++) put32(px + 4 * i, b->colours[i] & 0xFFFFFFu);
    px += 1024;
  }
  // Divides exactly, since what follows the header and table is height equal rows.
  uint64_t row = (need - (uint64_t)(px - p)) / (uint64_t)b->height;
  size_t used = b->bits == 32 ? 3 * (size_t)b->width : (size_t)b->width;  // the rest is padding
  for (int y = 0; y < b->height; y++) {
    uint8_t* d = px + row * (uint64_t)(b->height - 1 - y);
    // Clears the padding so that the caller's old bytes do not stay in the block.
    std::memset(d + used, 0, (size_t)row - used);
    if (b->bits == 8) {
      std::memcpy(d, zp_row8(b, y), (size_t)b->width);
      continue;
    }
    const uint32_t* s = zp_row32(b, y);
    for (int x = 0; x < b->width; x++) {
      uint32_t c = s[x];
      d[3 * x] = (uint8_t)c;
      d[3 * x + 1] = (uint8_t)(c >> 8);
      d[3 * x + 2] = (uint8_t)(c >> 16);
    }
  }
  return true;
}

// The caller owns the result; colours needs room for 256 entries, as no capacity is passed.
ZpBitmap ZP_CreateBitmapFromDib(const void* block, size_t size, ZpColor* colours, int* count) {
  if (count) *count = 0;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  ZpDib d;
  if (!p || zp_dib_parse(p, size, size, ZP_DIB_MAX_PIXELS, &d) != ZP_DIB_OK) return nullptr;
  ZpBitmap b = zp_bitmap_new(d.width, d.height, 32, false);
  if (!b) return nullptr;
  uint32_t* px = reinterpret_cast<uint32_t*>(b->pixels);
  size_t stride = (size_t)b->stride / 4;
  zp_dib_decode(d, p, px, stride, false);
  // The layer's bitmaps keep the top byte 0.
  for (size_t i = 0, n = stride * (size_t)d.height; i < n; i++) px[i] &= 0xFFFFFFu;
  // Pictures deeper than 8 bits leave colours untouched and the count at 0.
  if (d.colour_count > 0) {
    if (colours) std::memcpy(colours, d.colours, (size_t)d.colour_count * sizeof(ZpColor));
    if (count) *count = d.colour_count;
  }
  return b;
}
