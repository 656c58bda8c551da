// Bitmap blocks (and BMP files) laid out byte by byte for the tests and the
// fuzz seeds: every kind the reader takes, small, and the blocks of the bug
// classes a reader of outside bytes is known to fall into.  Independent of
// the library: only the standard library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dib {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(v >> (8 * k));
}
inline uint32_t Get32(const uint8_t* p) {
  return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// A picture to lay out.  values: w*h pixel values (indexes, or the packed
// value of 16 and 32 bits, or 0x00RRGGBB for 24), top-down.  rle: the
// run-length codes themselves, written instead of rows.
struct Dib {
  int w = 0, h = 0, bits = 24;
  bool top_down = false;
  uint32_t header = 40;              // 40, 108 or 124
  uint32_t compression = 0;          // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  std::vector<uint32_t> masks;       // red, green, blue (and alpha): after a 40-byte header, else inside
  std::vector<uint32_t> table;       // colour table (0x00RRGGBB)
  int64_t used = -1;                 // used-colour count written; -1: 0 for a full table, else its size
  std::vector<uint32_t> values;
  std::vector<uint8_t> rle;
};

// Lays out a block: header, masks, table, then rows padded to 4 bytes (or the codes).
inline std::vector<uint8_t> Build(const Dib& d) {
  size_t row = (((size_t)d.w * d.bits + 31) / 32) * 4;
  bool outside = d.header == 40 && d.compression == 3;
  size_t head = d.header + (outside ? d.masks.size() * 4 : 0) + d.table.size() * 4;
  // No rows without values: blocks that claim huge pictures stay small.
  size_t pixels = d.compression == 1 || d.compression == 2 ? d.rle.size() : (d.values.empty() ? 0 : row * d.h);
  std::vector<uint8_t> b(head + pixels, 0);
  Put32(b, 0, d.header);
  Put32(b, 4, (uint32_t)d.w);
  Put32(b, 8, (uint32_t)(d.top_down ? -d.h : d.h));
  Put16(b, 12, 1);
  Put16(b, 14, (uint32_t)d.bits);
  Put32(b, 16, d.compression);
  uint32_t used = d.used >= 0 ? (uint32_t)d.used
                              : (d.bits <= 8 && d.table.size() == (1u << d.bits) ? 0 : (uint32_t)d.table.size());
  Put32(b, 32, used);
  size_t at = outside ? 40 : d.header;
  for (size_t k = 0; k < d.masks.size(); k++) {
    if (outside) Put32(b, at, d.masks[k]), at += 4;
    else if (40 + 4 * k + 4 <= d.header) Put32(b, 40 + 4 * k, d.masks[k]);
  }
  if (d.header >= 108) Put32(b, 56, 0x73524742);  // colour space "sRGB"
  for (uint32_t c : d.table) Put32(b, at, c & 0xFFFFFF), at += 4;
  if (d.compression == 1 || d.compression == 2) {
    for (uint8_t c : d.rle) b[at++] = c;
    return b;
  }
  for (int y = 0; y < d.h && !d.values.empty(); y++) {
    uint8_t* r = &b[head + row * (d.top_down ? y : d.h - 1 - y)];
    for (int x = 0; x < d.w; x++) {
      uint32_t v = d.values[(size_t)y * d.w + x];
      switch (d.bits) {
        case 1: r[x / 8] |= (uint8_t)((v & 1) << (7 - x % 8)); break;
        case 4: r[x / 2] |= (uint8_t)((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: r[x] = (uint8_t)v; break;
        case 16: r[2 * x] = (uint8_t)v, r[2 * x + 1] = (uint8_t)(v >> 8); break;
        case 24: r[3 * x] = (uint8_t)v, r[3 * x + 1] = (uint8_t)(v >> 8), r[3 * x + 2] = (uint8_t)(v >> 16); break;
        case 32: for (int k = 0; k < 4; k++) r[4 * x + k] = (uint8_t)(v >> (8 * k)); break;
      }
    }
  }
  return b;
}

// The pixel data's offset in a block as Build lays it out.
inline size_t PixelOffset(const Dib& d) {
  bool outside = d.header == 40 && d.compression == 3;
  return d.header + (outside ? d.masks.size() * 4 : 0) + d.table.size() * 4;
}

// A BMP file of a block: the 14-byte file header, the block, and `gap`
// bytes between the block's table and its pixel data (the file header's
// pixel offset says where they start).
inline std::vector<uint8_t> File(const std::vector<uint8_t>& block, size_t pixel_offset, size_t gap = 0) {
  std::vector<uint8_t> f(14, 0);
  f[0] = 'B';
  f[1] = 'M';
  f.insert(f.end(), block.begin(), block.begin() + (long)pixel_offset);
  f.insert(f.end(), gap, 0xEE);
  f.insert(f.end(), block.begin() + (long)pixel_offset, block.end());
  Put32(f, 2, (uint32_t)f.size());
  Put32(f, 10, (uint32_t)(14 + pixel_offset + gap));
  return f;
}

inline std::vector<uint32_t> Ramp(int n, uint32_t mul, uint32_t mask) {
  std::vector<uint32_t> v((size_t)n);
  for (int i = 0; i < n; i++) v[(size_t)i] = ((uint32_t)i * mul + 0x102030u) & mask;
  return v;
}
inline std::vector<uint32_t> Table(int n) {
  std::vector<uint32_t> t((size_t)n);
  for (int i = 0; i < n; i++) t[(size_t)i] = (uint32_t)(i * 0x3F1D05 + 0x0A0B0C) & 0xFFFFFF;
  return t;
}

struct Named { std::string name; Dib dib; };

// One small valid block of every kind the reader takes.
inline std::vector<Named> ValidKinds() {
  std::vector<Named> out;
  auto add = [&](const std::string& name, Dib d) { out.push_back({name, d}); };
  Dib d;
  d.w = 9, d.h = 3, d.bits = 1, d.table = Table(2), d.values = Ramp(27, 1, 1);
  add("1-bit", d);
  d = Dib(), d.w = 5, d.h = 3, d.bits = 4, d.table = Table(16), d.values = Ramp(15, 7, 15);
  add("4-bit", d);
  d.table = Table(5), d.values = Ramp(15, 3, 3);
  add("4-bit, 5 colours", d);
  d = Dib(), d.w = 5, d.h = 2, d.bits = 8, d.table = Table(256), d.values = Ramp(10, 29, 255);
  add("8-bit", d);
  d.top_down = true;
  add("8-bit top-down", d);
  d = Dib(), d.w = 3, d.h = 2, d.bits = 16, d.values = Ramp(6, 0x1234, 0x7FFF);
  add("16-bit 5-5-5", d);
  d.compression = 3, d.masks = {0xF800, 0x07E0, 0x001F}, d.values = Ramp(6, 0x2345, 0xFFFF);
  add("16-bit 5-6-5 fields", d);
  d.header = 124, d.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
  add("16-bit 1-5-5-5 fields, 124-byte header", d);
  d = Dib(), d.w = 3, d.h = 2, d.values = Ramp(6, 0x0A1B2C, 0xFFFFFF);
  add("24-bit", d);
  d.top_down = true, d.header = 108;
  add("24-bit top-down, 108-byte header", d);
  d = Dib(), d.w = 3, d.h = 2, d.bits = 32, d.values = Ramp(6, 0x111111, 0xFFFFFFFF);
  add("32-bit", d);
  d.compression = 3, d.masks = {0x0000FF, 0x00FF00, 0xFF0000};
  add("32-bit fields, blue and red swapped", d);
  d.header = 108, d.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
  add("32-bit fields with alpha, 108-byte header", d);
  d.header = 124, d.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
  add("32-bit 10-10-10 fields, 124-byte header", d);
  // Run-length codes: a run, a literal run (padded), a move, end of row, end.
  d = Dib(), d.w = 8, d.h = 4, d.bits = 8, d.compression = 1, d.table = Table(256);
  d.rle = {3, 7, 0, 3, 1, 2, 9, 0, 0, 0, 2, 1, 1, 1, 5, 0, 0, 0, 1};
  add("8-bit run-length", d);
  d = Dib(), d.w = 8, d.h = 3, d.bits = 4, d.compression = 2, d.table = Table(16);
  d.rle = {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 2, 0, 4, 0xAB, 0, 1};
  add("4-bit run-length", d);
  return out;
}

// Blocks of the known bug classes; the reader refuses every one.
struct Raw { std::string name; std::vector<uint8_t> bytes; };
inline std::vector<Raw> Hostile() {
  std::vector<Raw> out;
  auto add = [&](const std::string& name, const Dib& d) { out.push_back({name, Build(d)}); };
  Dib d;
  d.w = 65536, d.h = 65536, d.bits = 32;
  add("width x height x bits beyond 32 bits", d);
  d = Dib(), d.w = 0x40000001, d.h = 4, d.bits = 32;
  add("width x bits beyond 32 bits", d);
  d = Dib(), d.w = 20000, d.h = 20000, d.bits = 8, d.table = Table(256);
  add("400 million pixels", d);
  d = Dib(), d.w = 3, d.h = (int)0x80000000u, d.bits = 24;
  add("height -2^31", d);
  d = Dib(), d.w = 2, d.h = 2, d.bits = 8, d.table = Table(256), d.values = {1, 2, 3, 4}, d.used = 0x80000000ll;
  add("used-colour count 2^31", d);
  d.used = 0xFFFFFFFFll;
  add("used-colour count 2^32 - 1", d);
  d.used = 257;
  add("used-colour count past the block", d);
  d = Dib(), d.w = 2, d.h = 2, d.bits = 32, d.compression = 3, d.masks = {0, 0, 0}, d.values = {1, 2, 3, 4};
  add("zero bit-field masks", d);
  d.masks = {0xFF0000, 0x00FFFF, 0x0000FF};
  add("overlapping bit-field masks", d);
  d.header = 124, d.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF00};
  add("alpha mask overlapping a colour", d);
  d.header = 40, d.masks = {0xF0F000, 0x000F00, 0x0000FF};
  add("bit-field mask in two runs", d);
  d.bits = 16, d.masks = {0xFF0000, 0x00FF00, 0x0000FF};
  add("16-bit masks wider than the pixel", d);
  d = Dib(), d.w = 4, d.h = 4, d.bits = 8, d.compression = 1, d.top_down = true, d.table = Table(256);
  d.rle = {4, 1, 0, 1};
  add("run-length top-down", d);
  d.top_down = false, d.bits = 24, d.table.clear();
  add("run-length at 24 bits", d);
  d = Dib(), d.w = 3, d.h = 2, d.values = Ramp(6, 0x0A1B2C, 0xFFFFFF);
  std::vector<uint8_t> good = Build(d);
  std::vector<uint8_t> b = good;
  Put32(b, 0, (uint32_t)good.size() + 4);
  out.push_back({"header size larger than the block", b});
  b = good, Put32(b, 0, 0xFFFFFFF0u);
  out.push_back({"header size near 2^32", b});
  b.assign(good.begin(), good.end() - 1);
  out.push_back({"pixel data shorter than the header claims", b});
  b.assign(good.begin(), good.begin() + 20);
  out.push_back({"header cut short", b});
  d.compression = 3, d.bits = 32, d.masks = {0xFF0000, 0x00FF00, 0x0000FF}, d.values.clear();
  b = Build(d);
  b.resize(44);
  out.push_back({"masks cut short", b});
  b = good, Put32(b, 4, 0);
  out.push_back({"zero width", b});
  b = good, Put32(b, 4, 0xFFFFFFFDu);
  out.push_back({"negative width", b});
  b = good, Put32(b, 8, 0);
  out.push_back({"zero height", b});
  b = good, Put16(b, 14, 7);
  out.push_back({"seven bits", b});
  b = good, Put32(b, 16, 9);
  out.push_back({"unknown compression", b});
  return out;
}

}  // namespace dib
