// Picture formats and the codecs of the layer that need no toolkit: format
// table and limits, PNG (libpng, and a row-band parallel deflate writer),
// JPEG writing (libjpeg), BMP reading and writing; GIF is in gif_writer.h.  Used by the
// backend's ZP_LoadPicture and ZP_SavePicture.  Only platform/ includes this.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gif_writer.h"
#include "platform.h"

enum : int { ZP_FMT_BMP, ZP_FMT_JPEG, ZP_FMT_GIF, ZP_FMT_PNG, ZP_FMT_TIFF, ZP_FMT_COUNT };
extern const char16_t* const zp_format_mimes[ZP_FMT_COUNT];
int zp_format_of_mime(const char16_t* mime);        // -1 when unknown (compared exactly)
// The format told by a file's first bytes, -1 for none of the five.
int zp_sniff_format(const uint8_t* head, size_t n);
// Longest side the loaders accept.
enum : int { ZP_MAX_LOAD_SIDE = 65535 };
// The largest file of the format that a picture of max_pixels can need;
// larger files are refused before they are read.
uint64_t zp_max_file_size(int format, uint64_t max_pixels);

// Buffered reading from a descriptor, as a ZpByteSource.
struct ZpFdReader {
  int fd = -1;
  size_t pos = 0, len = 0;
  bool failed = false;
  uint8_t buf[1 << 16];
};
size_t zp_fd_source(void* ctx, uint8_t* buf, size_t n);
// Writing into a ZpSaveFile, as a ZpByteSink.
bool zp_save_sink(void* ctx, const uint8_t* data, size_t n);

// Decoders: a picture straight in its final layout, or null with *result.
ZpPicture zp_png_decode(int fd, uint64_t max_pixels, int* result);
// BMP through the bounded reader (dib.h); size is the file's.  A kind it does
// not read (OS/2 headers, JPEG or PNG inside) gives ZP_FILE_NO_ENCODER, for
// the caller to hand to another decoder.
ZpPicture zp_bmp_decode(int fd, uint64_t size, uint64_t max_pixels, int* result);
// Encoders: bits 32 (0x??RRGGBB words, written as 24-bit RGB) or 8 (indexes
// into palette, 256 entries, null = grey ramp); rows stride bytes apart.
// They read the rows as they go and write into f; the result is theirs or f's.
// dpi > 0 is stored as the picture's resolution (PNG pHYs in dots a metre,
// BMP likewise, JPEG's JFIF density in dots an inch); 0 keeps the default.
int zp_png_encode(ZpSaveFile f, int width, int height, int bits, const void* pixels, int stride,
                  const ZpColor* palette, int dpi = 0);
int zp_bmp_encode(ZpSaveFile f, int width, int height, int bits, const void* pixels, int stride,
                  const ZpColor* palette, int dpi = 0);
int zp_jpeg_encode(ZpSaveFile f, int width, int height, int bits, const void* pixels, int stride,
                   const ZpColor* palette, int quality, int dpi = 0);
// Entry i of an 8-bit picture's palette (null = grey ramp), as 0x00RRGGBB.
inline ZpColor zp_palette_entry(const ZpColor* palette, int i) {
  return palette ? (palette[i] & 0xFFFFFFu) : (ZpColor)(i * 0x010101);
}
// Dots an inch as dots a metre (rounded), as PNG and BMP store it.
inline uint32_t zp_dots_per_metre(int dpi) { return (uint32_t)((double)dpi / 0.0254 + 0.5); }
