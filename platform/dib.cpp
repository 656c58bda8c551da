// Device-independent bitmap blocks (the clipboard's picture format): reading
// one into a picture and writing a picture as one.
#include "dib.h"

#include <climits>
#include <cstring>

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

enum : uint32_t { DIB_RGB = 0, DIB_BITFIELDS = 3 };
enum : int { DIB_HEADER = 40 };

// One colour channel described by a bit mask: value scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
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
    return (((px & mask) >> shift) * 255 + max / 2) / max;
  }
};

}  // namespace

// Reads a bitmap block: 40-byte (or larger) header, optional masks and colour
// table, rows bottom-up for positive heights.  Every size is checked against
// the block, so a malformed block is refused rather than read past.
bool zp_dib_decode(const uint8_t* p, size_t size, ZpDibImage* out) {
  if (!p || size < DIB_HEADER) return false;
  uint32_t hsize = rd32(p);
  if (hsize < DIB_HEADER || hsize > size) return false;
  int32_t w = (int32_t)rd32(p + 4), h = (int32_t)rd32(p + 8);
  int bits = rd16(p + 14);
  uint32_t comp = rd32(p + 16), used = rd32(p + 32);
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  bool bottom_up = h > 0;
  int64_t height = h > 0 ? h : -(int64_t)h;
  if (w > ZP_DIB_MAX_SIDE || height > ZP_DIB_MAX_SIDE) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (comp != DIB_RGB && !(comp == DIB_BITFIELDS && (bits == 16 || bits == 32))) return false;

  uint64_t offset = hsize;
  Channel ch[3];
  if (comp == DIB_BITFIELDS) {
    const uint8_t* m = p + DIB_HEADER;
    if (hsize < DIB_HEADER + 12) {        // the masks follow a plain header
      if (size < (size_t)hsize + 12) return false;
      m = p + hsize;
      offset += 12;
    }
    for (int k = 0; k < 3; k++) ch[k].set(rd32(m + 4 * k));
  } else if (bits == 16) {
    ch[0].set(0x7C00);
    ch[1].set(0x03E0);
    ch[2].set(0x001F);
  }
  uint64_t entries = used ? used : (bits <= 8 ? (1u << bits) : 0);
  if (entries > size / 4) return false;
  uint64_t table_at = offset;
  offset += entries * 4;
  uint64_t row = (((uint64_t)w * (uint64_t)bits + 31) / 32) * 4;
  if (offset > size || row * (uint64_t)height > size - offset) return false;

  out->width = w;
  out->height = (int)height;
  out->indexed = bits <= 8;
  size_t n = (size_t)w * (size_t)height;
  try {
    if (out->indexed) {
      int count = (int)(entries < 256 ? entries : 256);
      if (count == 0) return false;
      out->colours.resize((size_t)count);
      for (int i = 0; i < count; i++) out->colours[i] = rd32(p + table_at + 4 * (uint64_t)i) & 0xFFFFFFu;
      out->index.resize(n);
    } else {
      out->rgb.resize(n);
    }
  } catch (...) {
    return false;
  }
  int max_index = 0;
  for (int64_t y = 0; y < height; y++) {
    const uint8_t* src = p + offset + row * (uint64_t)(bottom_up ? height - 1 - y : y);
    size_t o = (size_t)y * (size_t)w;
    for (int x = 0; x < w; x++) {
      switch (bits) {
        case 1: out->index[o + x] = (src[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: out->index[o + x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
        case 8: out->index[o + x] = src[x]; break;
        case 16: {
          uint32_t v = rd16(src + 2 * x);
          out->rgb[o + x] = ch[0].get(v) << 16 | ch[1].get(v) << 8 | ch[2].get(v);
          break;
        }
        case 24:
          out->rgb[o + x] = (uint32_t)src[3 * x + 2] << 16 | src[3 * x + 1] << 8 | src[3 * x];
          break;
        default: {
          uint32_t v = rd32(src + 4 * x);
          out->rgb[o + x] = comp == DIB_BITFIELDS ? (ch[0].get(v) << 16 | ch[1].get(v) << 8 | ch[2].get(v))
                                                  : (v & 0xFFFFFFu);
        }
      }
      if (out->indexed && out->index[o + x] > max_index) max_index = out->index[o + x];
    }
  }
  // Indexes beyond the table show black, as they would on a device with a short palette.
  if (out->indexed && (size_t)max_index >= out->colours.size()) out->colours.resize((size_t)max_index + 1, 0);
  return true;
}

// Writes a bitmap block: 8-bit with its colour table for indexed pictures,
// 24-bit otherwise; rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> zp_dib_encode(const ZpDibImage& im) {
  std::vector<uint8_t> out;
  int bits = im.indexed ? 8 : 24;
  uint64_t row = (((uint64_t)im.width * bits + 31) / 32) * 4;
  size_t count = im.indexed ? im.colours.size() : 0;
  uint64_t total = DIB_HEADER + count * 4 + row * (uint64_t)im.height;
  try {
    out.assign((size_t)total, 0);
  } catch (...) {
    out.clear();
    return out;
  }
  uint8_t* p = out.data();
  wr32(p, DIB_HEADER);
  wr32(p + 4, (uint32_t)im.width);
  wr32(p + 8, (uint32_t)im.height);
  wr16(p + 12, 1);
  wr16(p + 14, (uint16_t)bits);
  wr32(p + 16, DIB_RGB);
  wr32(p + 20, (uint32_t)(row * (uint64_t)im.height));
  wr32(p + 32, count < 256 ? (uint32_t)count : 0);
  uint8_t* t = p + DIB_HEADER;
  for (size_t i = 0; i < count; i++) wr32(t + 4 * i, im.colours[i] & 0xFFFFFFu);
  uint8_t* px = t + count * 4;
  for (int y = 0; y < im.height; y++) {
    uint8_t* d = px + row * (uint64_t)(im.height - 1 - y);
    size_t o = (size_t)y * (size_t)im.width;
    if (im.indexed) {
      std::memcpy(d, im.index.data() + o, (size_t)im.width);
    } else {
      for (int x = 0; x < im.width; x++) {
        uint32_t c = im.rgb[o + x];
        d[3 * x] = (uint8_t)c;
        d[3 * x + 1] = (uint8_t)(c >> 8);
        d[3 * x + 2] = (uint8_t)(c >> 16);
      }
    }
  }
  return out;
}

