// Device-independent bitmap blocks: the bounded reader (header, masks,
// colour table, uncompressed rows and run-length codes) and the few writers
// the clipboard needs.
#include "dib.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

inline uint32_t rd32(const uint8_t* p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint16_t rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline void wr32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
inline void wr16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

enum : uint32_t { HEADER_40 = 40, HEADER_V4 = 108, HEADER_V5 = 124 };

// Header sizes of kinds that exist but are not read here: OS/2 1.x (12) and
// 2.x (16 to 64), and the two Adobe headers (52, 56).
bool other_header(uint32_t h) { return h == 12 || (h >= 16 && h <= 64 && h != 40); }

// A bit-field mask is usable when its bits are one run.
bool contiguous(uint32_t m) {
  if (!m) return true;
  while (!(m & 1)) m >>= 1;
  return (m & (m + 1)) == 0;
}

// One colour channel described by a mask, scaled to 0..255 with rounding
// (v * 255 / (2^n - 1)), so every width reaches the full range.
struct Channel {
  uint32_t mask = 0, max = 0;
  int shift = 0;
  void set(uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    if (!m) return;
    while (!((m >> shift) & 1)) shift++;
    max = m >> shift;
  }
  uint32_t get(uint32_t px) const {
    if (!max) return 0;
    uint32_t v = (px & mask) >> shift;
    if (max == 255) return v;
    return (uint32_t)(((uint64_t)v * 255 + max / 2) / max);
  }
};

// Common part of the two parsers.  `base` is where the block starts inside
// what was read (14 for a file); file_pixels is the file's pixel offset, or
// 0 for a block, whose pixels follow its colour table.
int parse_at(const uint8_t* head, size_t head_len, uint64_t size, uint64_t base, uint64_t file_pixels,
             uint64_t max_pixels, ZpDib* d) {
  *d = ZpDib();
  if (size < base + 4 || head_len < base + 4) return ZP_DIB_BAD;
  const uint8_t* h = head + base;
  uint32_t hsize = rd32(h);
  if (hsize != HEADER_40 && hsize != HEADER_V4 && hsize != HEADER_V5)
    return other_header(hsize) ? ZP_DIB_UNSUPPORTED : ZP_DIB_BAD;
  if (base + hsize > size || base + hsize > head_len) return ZP_DIB_BAD;
  int32_t w = (int32_t)rd32(h + 4), hh = (int32_t)rd32(h + 8);
  int bits = rd16(h + 14);
  uint32_t comp = rd32(h + 16), used = rd32(h + 32);
  if (w <= 0 || hh == 0 || hh == INT32_MIN) return ZP_DIB_BAD;
  int64_t rows = hh > 0 ? hh : -(int64_t)hh;
  if (w > ZP_DIB_MAX_SIDE || rows > ZP_DIB_MAX_SIDE) return ZP_DIB_TOO_LARGE;
  if ((uint64_t)w * (uint64_t)rows > max_pixels) return ZP_DIB_TOO_LARGE;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return bits == 0 || bits == 2 || bits == 64 ? ZP_DIB_UNSUPPORTED : ZP_DIB_BAD;
  switch (comp) {
    case ZP_DIB_RGB: break;
    case ZP_DIB_RLE8: if (bits != 8) return ZP_DIB_BAD; break;
    case ZP_DIB_RLE4: if (bits != 4) return ZP_DIB_BAD; break;
    case ZP_DIB_BITFIELDS: if (bits != 16 && bits != 32) return ZP_DIB_BAD; break;
    case 4: case 5: case 6: return ZP_DIB_UNSUPPORTED;  // JPEG, PNG, bit fields with alpha
    default: return ZP_DIB_BAD;
  }
  bool rle = comp == ZP_DIB_RLE8 || comp == ZP_DIB_RLE4;
  if (rle && hh < 0) return ZP_DIB_BAD;  // run-length pictures are bottom-up only

  uint64_t table_at = base + hsize;
  if (comp == ZP_DIB_BITFIELDS) {
    const uint8_t* m = h + 40;
    if (hsize == HEADER_40) {  // the three masks follow a plain header
      if (table_at + 12 > size || table_at + 12 > head_len) return ZP_DIB_BAD;
      table_at += 12;
    }
    d->masks[0] = rd32(m);
    d->masks[1] = rd32(m + 4);
    d->masks[2] = rd32(m + 8);
    d->masks[3] = hsize >= HEADER_V4 ? rd32(m + 12) : 0;
    uint32_t fit = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (uint32_t mk : d->masks) {
      if (!contiguous(mk) || (mk & ~fit) || (mk & seen)) return ZP_DIB_BAD;
      seen |= mk;
    }
    if (!(d->masks[0] | d->masks[1] | d->masks[2])) return ZP_DIB_BAD;
  } else if (bits == 16) {
    d->masks[0] = 0x7C00;
    d->masks[1] = 0x03E0;
    d->masks[2] = 0x001F;
  } else if (bits == 32) {
    d->masks[0] = 0xFF0000;
    d->masks[1] = 0x00FF00;
    d->masks[2] = 0x0000FF;
  }

  // The colour table: the used-colour count of entries, or 2^bits for 8 bits
  // or less when that count is 0.  Larger pictures may carry one too; it is
  // skipped.
  // A block's table must be there whole; a file's ends where its pixel
  // offset says the pixels begin.
  uint64_t entries = used ? used : (bits <= 8 ? (1u << bits) : 0);
  if (table_at > size) return ZP_DIB_BAD;
  uint64_t pixels = file_pixels;
  if (!file_pixels) {
    if (entries > (size - table_at) / 4) return ZP_DIB_BAD;
    pixels = table_at + entries * 4;
  }
  if (pixels < table_at || pixels > size) return ZP_DIB_BAD;
  if (bits <= 8) {
    uint64_t room = (pixels - table_at) / 4;
    uint64_t keep = entries < room ? entries : room;
    if (keep > 256) keep = 256;
    if (keep == 0 || table_at + keep * 4 > head_len) return ZP_DIB_BAD;
    d->colour_count = (int)keep;
    for (uint64_t i = 0; i < keep; i++) d->colours[i] = rd32(head + table_at + 4 * i) & 0xFFFFFFu;
  }

  d->width = w;
  d->height = (int)rows;
  d->top_down = hh < 0;
  d->bits = bits;
  d->compression = (int)comp;
  d->row_bytes = (((uint64_t)w * (uint64_t)bits + 31) / 32) * 4;
  d->pixel_offset = pixels;
  if (rle) {
    d->pixel_bytes = size - pixels;
  } else {
    // The rows must all be there.
    if (d->row_bytes * (uint64_t)rows > size - pixels) return ZP_DIB_BAD;
    d->pixel_bytes = d->row_bytes * (uint64_t)rows;
  }
  return ZP_DIB_OK;
}

// Colours of the table as opaque pixels; indexes beyond it are black.
void palette(const ZpDib& d, uint32_t* lut) {
  for (int i = 0; i < 256; i++) lut[i] = 0xFF000000u | (i < d.colour_count ? d.colours[i] : 0);
}

}  // namespace

int zp_dib_parse(const uint8_t* head, size_t head_len, uint64_t size, uint64_t max_pixels, ZpDib* d) {
  if (!head || !d) return ZP_DIB_BAD;
  if (head_len > size) head_len = (size_t)size;
  return parse_at(head, head_len, size, 0, 0, max_pixels, d);
}

int zp_bmp_parse(const uint8_t* head, size_t head_len, uint64_t size, uint64_t max_pixels, ZpDib* d) {
  if (!head || !d) return ZP_DIB_BAD;
  if (head_len > size) head_len = (size_t)size;
  if (head_len < ZP_BMP_FILE_HEADER + 4 || head[0] != 'B' || head[1] != 'M') {
    *d = ZpDib();
    return ZP_DIB_BAD;
  }
  uint32_t off = rd32(head + 10);
  if (off < ZP_BMP_FILE_HEADER) {
    *d = ZpDib();
    return ZP_DIB_BAD;
  }
  return parse_at(head, head_len, size, ZP_BMP_FILE_HEADER, off, max_pixels, d);
}

void zp_dib_rows(const ZpDib& d, const uint8_t* rows, int first, int count, uint32_t* dst, size_t stride,
                 bool alpha) {
  if (!rows || !dst || first < 0 || count <= 0 || first >= d.height) return;
  if (count > d.height - first) count = d.height - first;
  uint32_t lut[256];
  if (d.bits <= 8) palette(d, lut);
  Channel ch[4];
  for (int k = 0; k < 4; k++) ch[k].set(d.masks[k]);
  bool own_alpha = alpha && d.masks[3] != 0;
  const int w = d.width;
  for (int r = 0; r < count; r++) {
    int stored = first + r;
    int y = d.top_down ? stored : d.height - 1 - stored;
    const uint8_t* s = rows + (uint64_t)r * d.row_bytes;
    uint32_t* o = dst + (size_t)y * stride;
    switch (d.bits) {
      case 1:
        for (int x = 0; x < w; x++) o[x] = lut[(s[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        for (int x = 0; x < w; x++) o[x] = lut[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        break;
      case 8:
        for (int x = 0; x < w; x++) o[x] = lut[s[x]];
        break;
      case 24:
        for (int x = 0; x < w; x++)
          o[x] = 0xFF000000u | (uint32_t)s[3 * x + 2] << 16 | (uint32_t)s[3 * x + 1] << 8 | s[3 * x];
        break;
      case 16:
      case 32: {
        bool wide = d.bits == 32;
        bool plain = wide && d.masks[0] == 0xFF0000 && d.masks[1] == 0xFF00 && d.masks[2] == 0xFF && !own_alpha;
        for (int x = 0; x < w; x++) {
          uint32_t v = wide ? rd32(s + 4 * x) : rd16(s + 2 * x);
          if (plain) {
            o[x] = 0xFF000000u | (v & 0xFFFFFFu);
            continue;
          }
          uint32_t a = own_alpha ? ch[3].get(v) : 255;
          o[x] = a << 24 | ch[0].get(v) << 16 | ch[1].get(v) << 8 | ch[2].get(v);
        }
        break;
      }
      default: break;
    }
  }
}

void zp_dib_rle(const ZpDib& d, const uint8_t* data, size_t n, uint32_t* dst, size_t stride) {
  if (!data || !dst || (d.compression != ZP_DIB_RLE8 && d.compression != ZP_DIB_RLE4)) return;
  const bool four = d.compression == ZP_DIB_RLE4;
  uint32_t lut[256];
  palette(d, lut);
  const int64_t w = d.width, h = d.height;
  int64_t x = 0, y = 0;  // y counts stored rows, from the bottom
  auto put = [&](int64_t at, uint32_t index) {
    if (at < w) dst[(size_t)(h - 1 - y) * stride + (size_t)at] = lut[index & 0xFF];
  };
  size_t i = 0;
  while (i + 2 <= n && y < h) {
    uint32_t a = data[i], b = data[i + 1];
    i += 2;
    if (a) {  // a pixels of b (two alternating indexes for 4 bits)
      for (uint32_t k = 0; k < a && x + k < w; k++) put(x + k, four ? ((k & 1) ? b & 15 : b >> 4) : b);
      x += a;
    } else if (b == 0) {  // end of row
      x = 0;
      y++;
    } else if (b == 1) {  // end of picture
      break;
    } else if (b == 2) {  // move right and up
      if (i + 2 > n) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // b literal pixels, padded to an even number of bytes
      size_t bytes = four ? (b + 1) / 2 : b;
      size_t have = n - i < bytes ? n - i : bytes;
      uint32_t count = four ? (uint32_t)(have * 2 < b ? have * 2 : b) : (uint32_t)have;
      for (uint32_t k = 0; k < count && x + k < w; k++)
        put(x + k, four ? ((data[i + k / 2] >> ((k & 1) ? 0 : 4)) & 15) : data[i + k]);
      x += b;
      if (have < bytes) break;
      i += bytes + (bytes & 1);
    }
  }
}

void zp_dib_decode(const ZpDib& d, const uint8_t* p, uint32_t* dst, size_t stride, bool alpha) {
  if (!p || !dst) return;
  if (d.compression == ZP_DIB_RLE8 || d.compression == ZP_DIB_RLE4)
    zp_dib_rle(d, p + d.pixel_offset, (size_t)d.pixel_bytes, dst, stride);
  else
    zp_dib_rows(d, p + d.pixel_offset, 0, d.height, dst, stride, alpha);
}

std::vector<uint8_t> zp_bmp_block(const uint8_t* p, size_t size) {
  std::vector<uint8_t> out;
  ZpDib d;
  if (zp_bmp_parse(p, size, size, ZP_DIB_MAX_PIXELS, &d) != ZP_DIB_OK) return out;
  const uint8_t* h = p + ZP_BMP_FILE_HEADER;
  uint32_t hsize = rd32(h);
  size_t masks = (hsize == HEADER_40 && d.compression == ZP_DIB_BITFIELDS) ? 12 : 0;
  size_t table = (size_t)d.colour_count * 4;
  size_t total = hsize + masks + table + (size_t)d.pixel_bytes;
  try {
    out.resize(total);
  } catch (...) {
    out.clear();
    return out;
  }
  std::memcpy(out.data(), h, hsize + masks);
  // The table as kept: exactly the entries the block now holds.
  wr32(out.data() + 32, d.bits <= 8 && d.colour_count != (1 << d.bits) ? (uint32_t)d.colour_count : 0);
  std::memcpy(out.data() + hsize + masks, h + hsize + masks, table);
  std::memcpy(out.data() + hsize + masks + table, p + d.pixel_offset, (size_t)d.pixel_bytes);
  return out;
}

std::vector<uint8_t> zp_bmp_file(const uint8_t* block, size_t size) {
  std::vector<uint8_t> out;
  ZpDib d;
  if (zp_dib_parse(block, size, size, ZP_DIB_MAX_PIXELS, &d) != ZP_DIB_OK) return out;
  uint64_t total = ZP_BMP_FILE_HEADER + (uint64_t)size;
  if (total > 0xFFFFFFFFull) return out;  // the file header's sizes are 32-bit
  try {
    out.resize((size_t)total);
  } catch (...) {
    out.clear();
    return out;
  }
  out[0] = 'B';
  out[1] = 'M';
  wr32(out.data() + 2, (uint32_t)total);
  wr32(out.data() + 10, (uint32_t)(ZP_BMP_FILE_HEADER + d.pixel_offset));
  std::memcpy(out.data() + ZP_BMP_FILE_HEADER, block, size);
  return out;
}

std::vector<uint8_t> zp_dib_of_pixels(int width, int height, const uint32_t* px, size_t stride) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || !px) return out;
  uint64_t total = 40 + (uint64_t)width * (uint64_t)height * 4;
  try {
    out.resize((size_t)total);
  } catch (...) {
    out.clear();
    return out;
  }
  uint8_t* p = out.data();
  wr32(p, 40);
  wr32(p + 4, (uint32_t)width);
  wr32(p + 8, (uint32_t)-height);  // top-down
  wr16(p + 12, 1);
  wr16(p + 14, 32);
  for (int y = 0; y < height; y++) {
    uint8_t* d = p + 40 + (size_t)y * (size_t)width * 4;
    const uint32_t* s = px + (size_t)y * stride;
    for (int x = 0; x < width; x++) wr32(d + 4 * (size_t)x, s[x] & 0xFFFFFFu);
  }
  return out;
}
