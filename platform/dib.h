// Device-independent bitmap blocks, the picture format of the clipboard and,
// with a 14-byte file header in front, of BMP files: a 40-, 108- or 124-byte
// header, bit-field masks, a colour table, then the rows (bottom-up for a
// positive height) or run-length codes.
//
// The reader takes outside bytes: every size is checked in 64-bit arithmetic
// against the block before anything is read, sides and pixel counts are
// bounded, and a block that does not hold what its header claims is refused.
// Qt-free; not for code outside platform/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform.h"

enum : int { ZP_DIB_MAX_SIDE = 65535, ZP_BMP_FILE_HEADER = 14 };
// Largest picture read, in pixels.
enum : uint64_t { ZP_DIB_MAX_PIXELS = 100000000ull };
// The parser reads no more than this many leading bytes: the file header, the
// largest header, three masks and 256 colour entries.
enum : size_t { ZP_DIB_HEAD_MAX = 14 + 124 + 12 + 1024 };

// What the parser found.
enum : int {
  ZP_DIB_OK = 0,
  ZP_DIB_UNSUPPORTED,  // a well-formed kind it does not read (OS/2 headers, JPEG or PNG inside, ...)
  ZP_DIB_BAD,          // malformed: sizes beyond the block, bad masks, a compression the depth lacks
  ZP_DIB_TOO_LARGE,    // more than ZP_DIB_MAX_SIDE a side or more than the pixels allowed
};
enum : int { ZP_DIB_RGB = 0, ZP_DIB_RLE8 = 1, ZP_DIB_RLE4 = 2, ZP_DIB_BITFIELDS = 3 };

// A parsed block: everything the pixel decoders need, all inside the block.
struct ZpDib {
  int width = 0, height = 0;       // height: the number of rows
  bool top_down = false;
  int bits = 0;                    // 1, 4, 8, 16, 24 or 32
  int compression = ZP_DIB_RGB;
  uint32_t masks[4] = {};          // red, green, blue, alpha (0: none) of 16- and 32-bit pictures
  int colour_count = 0;            // colour-table entries kept: 1..256 for 8 bits or less, else 0
  ZpColor colours[256] = {};
  uint64_t pixel_offset = 0;       // the pixel data, from the first byte parsed
  uint64_t pixel_bytes = 0;        // rows x row_bytes, or the run-length data up to the end
  uint64_t row_bytes = 0;          // one stored row, padded to 4 bytes
};

// Parses a block whose first head_len bytes are in head and whose whole size
// is `size` (head_len is size for a block in memory; ZP_DIB_HEAD_MAX bytes
// are always enough).  The pixel data follows the colour table.
int zp_dib_parse(const uint8_t* head, size_t head_len, uint64_t size, uint64_t max_pixels, ZpDib* d);
// The same for a BMP file: "BM" and the file header, whose pixel offset is
// used, then the block.  Offsets in d count from the file's first byte.
int zp_bmp_parse(const uint8_t* head, size_t head_len, uint64_t size, uint64_t max_pixels, ZpDib* d);

// Decodes stored rows first .. first + count - 1 of an uncompressed picture
// (row 0 is the first in the data: the bottom one of a bottom-up picture)
// from `rows` (count x row_bytes) into the picture's top-down rows in dst,
// `stride` words apart.  Pixels are 0xFFRRGGBB; with `alpha`, a picture with
// an alpha mask gives its own alpha.  Indexes beyond the table are black.
void zp_dib_rows(const ZpDib& d, const uint8_t* rows, int first, int count, uint32_t* dst, size_t stride,
                 bool alpha);
// Decodes run-length data (n bytes): the pixels its codes reach are written,
// all others are left as they are.  Codes past a row's end or the last row
// are cut off; data that ends without the end code ends the picture there.
void zp_dib_rle(const ZpDib& d, const uint8_t* data, size_t n, uint32_t* dst, size_t stride);
// Either of them for a block or file wholly in memory (p is what d was parsed from).
void zp_dib_decode(const ZpDib& d, const uint8_t* p, uint32_t* dst, size_t stride, bool alpha);

// The block inside the bytes of a BMP file, with its pixel data right after
// its colour table (the file's pixel offset may leave a gap).  Empty when
// the file is refused or memory is short.
std::vector<uint8_t> zp_bmp_block(const uint8_t* p, size_t size);
// A BMP file of a block: the 14-byte file header in front of it.  Empty when
// the block is refused or memory is short.
std::vector<uint8_t> zp_bmp_file(const uint8_t* block, size_t size);
// A 32-bit top-down block of width x height 0x??RRGGBB words, `stride` words
// a row.  Empty when memory is short.
std::vector<uint8_t> zp_dib_of_pixels(int width, int height, const uint32_t* px, size_t stride);
