// BMP files: the rows written bottom-up as they are converted, one row buffer
// at a time (24-bit BGR, or 8-bit indexes after a 256-entry colour table).
#include <cstring>
#include <new>

#include "codecs.h"

// Every size and offset is worked out from width, height and depth before anything is written, so
// the output goes into the ZpSaveFile strictly front to back: the 54 header bytes, the colour
// table for 8-bit pictures, then the rows. The two little helpers store fields low byte first,
// whatever the machine's own order. The caller's pixels are only read, and the row buffer is freed
// here whether or not a write fails.
static void le16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static void le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

int zp_bmp_encode(ZpSaveFile f, int width, int height, int bits, const void* pixels, int stride,
                  const ZpColor* palette, int dpi) {
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored as
  // 16.
  int64_t row = (((int64_t)width * (bits == 8 ? 1 : 3)) + 3) & ~(int64_t)3;
  int64_t table = bits == 8 ? 1024 : 0;
  int64_t offset = 14 + 40 + table;
  int64_t image = row * height;
  uint8_t head[54] = {};
  head[0] = 'B';
  head[1] = 'M';
  le32(head + 2, (uint32_t)(offset + image));
  le32(head + 10, (uint32_t)offset);
  le32(head + 14, 40);
  le32(head + 18, (uint32_t)width);
  le32(head + 22, (uint32_t)height);  // positive: the last row comes first
  le16(head + 26, 1);
  le16(head + 28, bits == 8 ? 8 : 24);
  le32(head + 34, (uint32_t)image);
  uint32_t ppm = dpi > 0 ? zp_dots_per_metre(dpi) : 2835;  // default 72 dots per inch
  le32(head + 38, ppm);
  le32(head + 42, ppm);
  le32(head + 46, bits == 8 ? 256 : 0);
  ZP_SaveFileWrite(f, head, sizeof head);
  if (bits == 8) {
    uint8_t t[1024];
    for (int i = 0; i < 256; i++) {
      ZpColor c = zp_palette_entry(palette, i);
      t[4 * i] = (uint8_t)c;
      t[4 * i + 1] = (uint8_t)(c >> 8);
      t[4 * i + 2] = (uint8_t)(c >> 16);
      t[4 * i + 3] = 0;
    }
    ZP_SaveFileWrite(f, t, sizeof t);
  }
  // Zeroed once; the loops below touch only the pixel bytes, so the padding stays zero in every
  // row.
  uint8_t* line = new (std::nothrow) uint8_t[(size_t)row]();
  if (!line) return ZP_FILE_NO_MEMORY;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  int result = ZP_FILE_OK;
  for (int y = height - 1; y >= 0 && result == ZP_FILE_OK; y--) {
    const uint8_t* s = src + (size_t)y * (size_t)stride;
    if (bits == 8) {
      std::memcpy(line, s, (size_t)width);
    } else {
      const uint32_t* px = reinterpret_cast<const uint32_t*>(s);
      uint8_t* d = line;
      for (int x = 0; x < width; x++, d += 3) {
        d[0] = (uint8_t)px[x];
        d[1] = (uint8_t)(px[x] >> 8);
        d[2] = (uint8_t)(px[x] >> 16);
      }
    }
    result = ZP_SaveFileWrite(f, line, (size_t)row);
  }
  delete[] line;
  return result;
}
