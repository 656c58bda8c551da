// Fuzz target of the bitmap-block reader: each input is read as a block and
// as a BMP file.  Besides memory and undefined-behaviour faults (the
// sanitizers), a finding is a broken promise of the reader: a BMP file it
// takes must give a block it takes with the same picture, the file of a
// block it takes must read back the same, and rows decoded in bands must
// equal the rows decoded at once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dib.h"

namespace {

// Pictures larger than this are parsed but not decoded: the same code at
// larger sizes only takes longer.
const uint64_t kDecodeLimit = 1u << 20;

void Check(bool ok) {
  if (!ok) abort();
}

bool Decodable(const ZpDib& d) { return (uint64_t)d.width * (uint64_t)d.height <= kDecodeLimit; }

std::vector<uint32_t> Decode(const ZpDib& d, const uint8_t* p, bool alpha) {
  std::vector<uint32_t> px((size_t)d.width * (size_t)d.height, 0x5A5A5A5Au);
  zp_dib_decode(d, p, px.data(), (size_t)d.width, alpha);
  return px;
}

// Uncompressed rows decoded in two bands, as the file loader reads them.
void CheckBands(const ZpDib& d, const uint8_t* p, const std::vector<uint32_t>& whole) {
  if (d.compression == ZP_DIB_RLE8 || d.compression == ZP_DIB_RLE4 || d.height < 2) return;
  std::vector<uint32_t> px((size_t)d.width * (size_t)d.height, 0x5A5A5A5Au);
  int half = d.height / 2;
  const uint8_t* rows = p + d.pixel_offset;
  zp_dib_rows(d, rows, 0, half, px.data(), (size_t)d.width, true);
  zp_dib_rows(d, rows + d.row_bytes * (uint64_t)half, half, d.height - half, px.data(), (size_t)d.width, true);
  Check(px == whole);
}

void AsBlock(const uint8_t* p, size_t n) {
  ZpDib d;
  if (zp_dib_parse(p, n, n, ZP_DIB_MAX_PIXELS, &d) != ZP_DIB_OK) {
    Check(zp_bmp_file(p, n).empty());
    return;
  }
  Check(d.pixel_offset <= n && d.pixel_bytes <= n - d.pixel_offset);
  if (!Decodable(d)) return;
  std::vector<uint32_t> px = Decode(d, p, true);
  CheckBands(d, p, px);
  std::vector<uint8_t> file = zp_bmp_file(p, n);
  Check(!file.empty());
  ZpDib f;
  Check(zp_bmp_parse(file.data(), file.size(), file.size(), ZP_DIB_MAX_PIXELS, &f) == ZP_DIB_OK);
  Check(Decode(f, file.data(), true) == px);
}

void AsFile(const uint8_t* p, size_t n) {
  ZpDib d;
  int rc = zp_bmp_parse(p, n, n, ZP_DIB_MAX_PIXELS, &d);
  // The parser reads only the leading bytes it promises to need.
  ZpDib h;
  size_t head = n < ZP_DIB_HEAD_MAX ? n : ZP_DIB_HEAD_MAX;
  Check(zp_bmp_parse(p, head, n, ZP_DIB_MAX_PIXELS, &h) == rc);
  if (rc != ZP_DIB_OK) return;
  Check(d.pixel_offset <= n && d.pixel_bytes <= n - d.pixel_offset);
  if (!Decodable(d)) return;
  std::vector<uint32_t> px = Decode(d, p, false);
  CheckBands(d, p, Decode(d, p, true));
  std::vector<uint8_t> block = zp_bmp_block(p, n);
  Check(!block.empty());
  ZpDib b;
  Check(zp_dib_parse(block.data(), block.size(), block.size(), ZP_DIB_MAX_PIXELS, &b) == ZP_DIB_OK);
  Check(b.colour_count == d.colour_count && memcmp(b.colours, d.colours, sizeof d.colours) == 0);
  Check(Decode(b, block.data(), false) == px);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies, so a read past the end is a read past an allocation.
  std::vector<uint8_t> block(data, data + size);
  AsBlock(block.data(), block.size());
  AsFile(block.data(), block.size());
  return 0;
}
