// The bounded reader of bitmap blocks and BMP files: every kind it takes,
// decoded pixel by pixel against an independent reading of the test's own
// layout; run-length codes that skip or end early; the pixel offset of BMP
// files; and the blocks of the known bug classes, each refused.
#include <gtest/gtest.h>

#include <bit>

#include "dib_blocks.h"
#include "platform/dib.h"

namespace {

// A channel described by a mask, scaled to 0..255 as v * 255 / (2^n - 1), rounded.
uint32_t Scale(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  uint64_t max = mask >> shift, c = (v & mask) >> shift;
  return (uint32_t)((c * 510 + max) / (2 * max));
}

// What pixel value v of the test's picture must decode to.
uint32_t Expected(const dib::Dib& d, uint32_t v, bool alpha) {
  if (d.bits <= 8) return 0xFF000000u | (v < d.table.size() ? d.table[v] : 0);
  if (d.bits == 24) return 0xFF000000u | v;
  std::vector<uint32_t> m = d.masks;
  if (d.compression != 3) m = d.bits == 16 ? std::vector<uint32_t>{0x7C00, 0x3E0, 0x1F} : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF};
  uint32_t a = alpha && m.size() > 3 && m[3] ? Scale(v, m[3]) : 255;
  return a << 24 | Scale(v, m[0]) << 16 | Scale(v, m[1]) << 8 | Scale(v, m[2]);
}

std::vector<uint32_t> Decode(const ZpDib& d, const uint8_t* p, uint32_t fill = 0x12345678u, bool alpha = false) {
  std::vector<uint32_t> px((size_t)d.width * d.height, fill);
  zp_dib_decode(d, p, px.data(), (size_t)d.width, alpha);
  return px;
}

}  // namespace

// Every kind the reader takes: as a block, as a BMP file, and as a BMP file
// whose pixels lie past a gap after the table; each pixel as the layout says.
TEST(DibReader, ReadsEveryKind) {
  for (const dib::Named& k : dib::ValidKinds()) {
    if (k.dib.compression == 1 || k.dib.compression == 2) continue;  // run-length: below
    SCOPED_TRACE(k.name);
    const dib::Dib& d = k.dib;
    std::vector<uint8_t> block = dib::Build(d);
    std::vector<uint8_t> files[] = {dib::File(block, dib::PixelOffset(d)), dib::File(block, dib::PixelOffset(d), 6)};
    for (int form = 0; form < 3; form++) {
      SCOPED_TRACE(form == 0 ? "block" : form == 1 ? "file" : "file with a gap");
      const std::vector<uint8_t>& bytes = form == 0 ? block : files[form - 1];
      ZpDib info;
      int rc = form == 0 ? zp_dib_parse(bytes.data(), bytes.size(), bytes.size(), ZP_DIB_MAX_PIXELS, &info)
                         : zp_bmp_parse(bytes.data(), bytes.size(), bytes.size(), ZP_DIB_MAX_PIXELS, &info);
      ASSERT_EQ(rc, ZP_DIB_OK);
      EXPECT_EQ(info.width, d.w);
      EXPECT_EQ(info.height, d.h);
      EXPECT_EQ(info.colour_count, d.bits <= 8 ? (int)d.table.size() : 0);
      for (int i = 0; i < info.colour_count; i++) EXPECT_EQ(info.colours[i], d.table[(size_t)i]);
      for (bool alpha : {false, true}) {
        std::vector<uint32_t> px = Decode(info, bytes.data(), 0, alpha);
        for (size_t i = 0; i < px.size(); i++)
          ASSERT_EQ(px[i], Expected(d, d.values[i], alpha)) << "pixel " << i << (alpha ? " with alpha" : "");
      }
    }
  }
}

// 16-bit channels reach the full range: white is white, and every level is
// v * 255 / (2^n - 1) rounded, with and without masks.
TEST(DibReader, SixteenBitChannelsFillTheRange) {
  struct Case { const char* what; std::vector<uint32_t> masks; uint32_t value, want; };
  const Case cases[] = {
      {"5-5-5 white", {}, 0x7FFF, 0xFFFFFF},
      {"5-5-5 level 1", {}, 0x0421, 0x080808},
      {"5-5-5 level 16", {}, 0x4210, 0x848484},
      {"5-6-5 white", {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xFFFFFF},
      {"5-6-5 green 1 of 63", {0xF800, 0x07E0, 0x001F}, 0x0020, 0x000400},
      {"5-6-5 green 32 of 63", {0xF800, 0x07E0, 0x001F}, 0x0400, 0x008200},
      {"5-5-5 in fields", {0x7C00, 0x03E0, 0x001F}, 0x7FFF, 0xFFFFFF},
      {"4-4-4", {0x0F00, 0x00F0, 0x000F}, 0x0F81, 0xFF8811},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dib::Dib d;
    d.w = 1, d.h = 1, d.bits = 16, d.values = {c.value};
    if (!c.masks.empty()) d.compression = 3, d.masks = c.masks;
    std::vector<uint8_t> b = dib::Build(d);
    ZpDib info;
    ASSERT_EQ(zp_dib_parse(b.data(), b.size(), b.size(), ZP_DIB_MAX_PIXELS, &info), ZP_DIB_OK);
    EXPECT_EQ(Decode(info, b.data())[0], 0xFF000000u | c.want);
  }
}

// Run-length pictures: what the codes reach is written, everything they skip
// (moves, early row ends, an early end of the data) keeps the destination's
// value; codes past a row's end or past the last row are cut off.
TEST(DibReader, RunLengthLeavesSkippedPixelsAlone) {
  const uint32_t K = 0x12345678u;  // the destination before
  std::vector<uint32_t> t = dib::Table(256);
  auto c = [&](int i) { return 0xFF000000u | t[(size_t)i]; };
  struct Case {
    const char* what;
    int w, h, bits;
    std::vector<uint8_t> codes;
    std::vector<uint32_t> want;  // top-down
  };
  const std::vector<Case> cases = {
      {"runs and literals", 4, 2, 8, {2, 5, 0, 3, 1, 2, 3, 0, 0, 0, 4, 9, 0, 1},
       {c(9), c(9), c(9), c(9), c(5), c(5), c(1), c(2)}},
      {"a move skips pixels", 4, 2, 8, {1, 7, 0, 2, 2, 1, 1, 8, 0, 1}, {K, K, K, c(8), c(7), K, K, K}},
      {"end of row early", 3, 2, 8, {1, 4, 0, 0, 2, 6, 0, 1}, {c(6), c(6), K, c(4), K, K}},
      {"data ends without the end code", 3, 2, 8, {2, 3}, {K, K, K, c(3), c(3), K}},
      {"data ends inside a literal run", 4, 1, 8, {0, 4, 1, 2}, {c(1), c(2), K, K}},
      {"data ends inside a move", 3, 1, 8, {1, 3, 0, 2, 1}, {c(3), K, K}},
      {"a run past the row's end is cut off", 2, 2, 8, {5, 4, 0, 0, 1, 2, 0, 1}, {c(2), K, c(4), c(4)}},
      {"a move past the last row ends it", 2, 2, 8, {1, 1, 0, 2, 0, 9, 1, 2}, {K, K, c(1), K}},
      {"rows past the last one are ignored", 1, 1, 8, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3}, {c(1)}},
      {"4-bit runs alternate their two indexes", 5, 1, 4, {5, 0x12, 0, 1}, {c(1), c(2), c(1), c(2), c(1)}},
      {"4-bit literals", 3, 1, 4, {0, 3, 0x45, 0x60, 0, 1}, {c(4), c(5), c(6)}},
      {"4-bit literal cut by the data's end", 4, 1, 4, {0, 4, 0x78}, {c(7), c(8), K, K}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    dib::Dib d;
    d.w = cs.w, d.h = cs.h, d.bits = cs.bits, d.compression = cs.bits == 8 ? 1 : 2;
    d.table = dib::Table(cs.bits == 8 ? 256 : 16);
    d.rle = cs.codes;
    std::vector<uint8_t> b = dib::Build(d);
    ZpDib info;
    ASSERT_EQ(zp_dib_parse(b.data(), b.size(), b.size(), ZP_DIB_MAX_PIXELS, &info), ZP_DIB_OK);
    EXPECT_EQ(Decode(info, b.data(), K), cs.want);
    // Twice the same: nothing of the result depends on memory contents.
    EXPECT_EQ(Decode(info, b.data(), K), Decode(info, b.data(), K));
  }
}

// BMP files: the pixel offset of the file header is where the pixels are; an
// offset that cuts the colour table keeps the entries before it; the block of
// a file has its pixels right after its table and shows the same picture.
TEST(DibReader, BmpFilesUseTheirPixelOffset) {
  dib::Dib d;
  d.w = 4, d.h = 2, d.bits = 8, d.table = dib::Table(256), d.values = {0, 1, 2, 3, 255, 254, 128, 7};
  std::vector<uint8_t> block = dib::Build(d);
  std::vector<uint8_t> file = dib::File(block, dib::PixelOffset(d), 10);
  ZpDib info;
  ASSERT_EQ(zp_bmp_parse(file.data(), file.size(), file.size(), ZP_DIB_MAX_PIXELS, &info), ZP_DIB_OK);
  EXPECT_EQ(info.pixel_offset, 14 + dib::PixelOffset(d) + 10);
  std::vector<uint32_t> want = Decode(info, file.data());

  std::vector<uint8_t> back = zp_bmp_block(file.data(), file.size());
  EXPECT_EQ(back, block);
  std::vector<uint8_t> again = zp_bmp_file(block.data(), block.size());
  ASSERT_EQ(zp_bmp_parse(again.data(), again.size(), again.size(), ZP_DIB_MAX_PIXELS, &info), ZP_DIB_OK);
  EXPECT_EQ(Decode(info, again.data()), want);
  EXPECT_EQ(again.size(), 14 + block.size());
  EXPECT_EQ(dib::Get32(again.data() + 2), again.size());

  // Only 16 entries before the pixels although the header asks for 256.
  dib::Dib short_table = d;
  short_table.table.resize(16);
  short_table.used = 0;
  short_table.values = {0, 1, 2, 3, 15, 14, 8, 7};
  std::vector<uint8_t> sb = dib::Build(short_table);
  std::vector<uint8_t> sf = dib::File(sb, dib::PixelOffset(short_table));
  ASSERT_EQ(zp_bmp_parse(sf.data(), sf.size(), sf.size(), ZP_DIB_MAX_PIXELS, &info), ZP_DIB_OK);
  EXPECT_EQ(info.colour_count, 16);
  std::vector<uint8_t> sblock = zp_bmp_block(sf.data(), sf.size());
  ZpDib binfo;
  ASSERT_EQ(zp_dib_parse(sblock.data(), sblock.size(), sblock.size(), ZP_DIB_MAX_PIXELS, &binfo), ZP_DIB_OK);
  EXPECT_EQ(binfo.colour_count, 16);
  EXPECT_EQ(Decode(binfo, sblock.data()), Decode(info, sf.data()));

  struct Case { const char* what; std::vector<uint8_t> bytes; int rc; };
  std::vector<Case> cases;
  std::vector<uint8_t> f = file;
  dib::Put32(f, 10, (uint32_t)f.size() + 1);
  cases.push_back({"pixel offset past the end", f, ZP_DIB_BAD});
  f = file, dib::Put32(f, 10, 20);
  cases.push_back({"pixel offset inside the header", f, ZP_DIB_BAD});
  f = file, f[1] = 'A';
  cases.push_back({"no BM", f, ZP_DIB_BAD});
  f = file, f.resize(f.size() - 1);
  cases.push_back({"last row cut", f, ZP_DIB_BAD});
  f = file, dib::Put32(f, 14, 12);
  cases.push_back({"OS/2 header", f, ZP_DIB_UNSUPPORTED});
  f = file, dib::Put32(f, 14, 64);
  cases.push_back({"OS/2 2.x header", f, ZP_DIB_UNSUPPORTED});
  f = file, dib::Put32(f, 14 + 16, 4);
  cases.push_back({"JPEG inside", f, ZP_DIB_UNSUPPORTED});
  f = file, dib::Put32(f, 14 + 4, 65536);
  cases.push_back({"65536 wide", f, ZP_DIB_TOO_LARGE});
  f = file, dib::Put32(f, 14 + 4, 20000), dib::Put32(f, 14 + 8, 5001);
  cases.push_back({"more than 100 million pixels", f, ZP_DIB_TOO_LARGE});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zp_bmp_parse(c.bytes.data(), c.bytes.size(), c.bytes.size(), ZP_DIB_MAX_PIXELS, &info), c.rc);
    EXPECT_TRUE(zp_bmp_block(c.bytes.data(), c.bytes.size()).empty());
  }
}

// The known bug classes, each refused as a block and as a file, read only
// from the bytes given (the sanitized build checks every read).
TEST(DibReader, RefusesTheKnownBugClasses) {
  for (const dib::Raw& r : dib::Hostile()) {
    SCOPED_TRACE(r.name);
    // An exact-size copy, so a read past the end is a read past the allocation.
    std::vector<uint8_t> block(r.bytes);
    ZpDib info;
    EXPECT_NE(zp_dib_parse(block.data(), block.size(), block.size(), ZP_DIB_MAX_PIXELS, &info), ZP_DIB_OK);
    EXPECT_TRUE(zp_bmp_file(block.data(), block.size()).empty());
    size_t offset = block.size() >= 40 ? 40 : block.size();
    std::vector<uint8_t> file = dib::File(block, offset);
    EXPECT_NE(zp_bmp_parse(file.data(), file.size(), file.size(), ZP_DIB_MAX_PIXELS, &info), ZP_DIB_OK);
    EXPECT_EQ(ZP_CreateBitmapFromDib(block.data(), block.size(), nullptr, nullptr), nullptr);
  }
}

// The pixel bound is the caller's: the same block is read under a larger
// bound and refused under a smaller one.
TEST(DibReader, PixelBoundIsTheCallers) {
  dib::Dib d;
  d.w = 10, d.h = 10, d.values = dib::Ramp(100, 5, 0xFFFFFF);
  std::vector<uint8_t> b = dib::Build(d);
  ZpDib info;
  EXPECT_EQ(zp_dib_parse(b.data(), b.size(), b.size(), 100, &info), ZP_DIB_OK);
  EXPECT_EQ(zp_dib_parse(b.data(), b.size(), b.size(), 99, &info), ZP_DIB_TOO_LARGE);
}
