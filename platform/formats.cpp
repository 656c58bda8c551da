// The picture formats: MIME types, recognition by the first bytes, the
// size limits of each format's writer and the file sizes its reader can need.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "codecs.h"

const char16_t* const zp_format_mimes[ZP_FMT_COUNT] = {u"image/bmp", u"image/jpeg", u"image/gif",
                                                       u"image/png", u"image/tiff"};

int zp_format_of_mime(const char16_t* mime) {
  if (!mime) return -1;
  for (int i = 0; i < ZP_FMT_COUNT; i++) {
    const char16_t* a = zp_format_mimes[i];
    const char16_t* b = mime;
    while (*a && *a == *b) a++, b++;
    if (!*a && !*b) return i;
  }
  return -1;
}

int zp_sniff_format(const uint8_t* b, size_t n) {
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return ZP_FMT_BMP;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return ZP_FMT_PNG;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ZP_FMT_JPEG;
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return ZP_FMT_GIF;
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0 ||
                 std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))  // also BigTIFF
    return ZP_FMT_TIFF;
  return -1;
}

// Bytes a pixel can take in the largest plain encoding each reader accepts:
// BMP 32 bits uncompressed; JPEG and TIFF up to 16-bit RGBA worth; PNG 16-bit
// RGBA with filter bytes and stored blocks; GIF room for more frames after
// the first.  Headers, colour profiles and comments get a fixed allowance.
static const uint64_t kBytesPerPixel[ZP_FMT_COUNT] = {4, 8, 8, 9, 8};
static const uint64_t kMetadataAllowance = 64ull << 20;

uint64_t zp_max_file_size(int format, uint64_t max_pixels) {
  if (format < 0 || format >= ZP_FMT_COUNT) return 0;
  if (max_pixels > (1ull << 40)) max_pixels = 1ull << 40;
  return max_pixels * kBytesPerPixel[format] + kMetadataAllowance;
}

int ZP_CheckPictureSize(const char16_t* mime, int64_t width, int64_t height, int bits) {
  int f = zp_format_of_mime(mime);
  if (f < 0) return ZP_FILE_NO_ENCODER;
  if (width <= 0 || height <= 0 || (bits != 32 && bits != 8)) return ZP_FILE_BAD_ARGUMENT;
  const int64_t k32 = 0x7FFFFFFF, k4g = 0xFFFFFFFFll;
  int64_t bytes = bits == 8 ? 1 : 3;  // a written pixel
  switch (f) {
    case ZP_FMT_JPEG:
      return width <= 65500 && height <= 65500 ? ZP_FILE_OK : ZP_FILE_TOO_LARGE;
    case ZP_FMT_GIF:
      return width <= 65535 && height <= 65535 ? ZP_FILE_OK : ZP_FILE_TOO_LARGE;
    case ZP_FMT_PNG:
      return width <= k32 && height <= k32 ? ZP_FILE_OK : ZP_FILE_TOO_LARGE;
    case ZP_FMT_BMP: {  // sizes and offsets of the file are 32-bit
      if (width > k32 || height > k32) return ZP_FILE_TOO_LARGE;
      int64_t row = (width * bytes + 3) & ~(int64_t)3;
      if (row > k4g / height) return ZP_FILE_TOO_LARGE;
      return row * height + 54 + (bits == 8 ? 1024 : 0) <= k4g ? ZP_FILE_OK : ZP_FILE_TOO_LARGE;
    }
    case ZP_FMT_TIFF: {  // classic TIFF: 32-bit offsets; the toolkit's rows are int-sized
      if (width > k32 / 4 || height > k32) return ZP_FILE_TOO_LARGE;
      if (width * bytes > (k4g - (1 << 20)) / height) return ZP_FILE_TOO_LARGE;
      return ZP_FILE_OK;
    }
  }
  return ZP_FILE_NO_ENCODER;
}

size_t zp_fd_source(void* ctx, uint8_t* buf, size_t n) {
  auto* r = static_cast<ZpFdReader*>(ctx);
  size_t got = 0;
  while (got < n && !r->failed) {
    if (r->pos == r->len) {
      ssize_t k = read(r->fd, r->buf, sizeof r->buf);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        r->failed = k < 0;
        break;
      }
      r->pos = 0;
      r->len = (size_t)k;
    }
    size_t take = r->len - r->pos;
    if (take > n - got) take = n - got;
    std::memcpy(buf + got, r->buf + r->pos, take);
    r->pos += take;
    got += take;
  }
  return got;
}

bool zp_save_sink(void* ctx, const uint8_t* data, size_t n) {
  return ZP_SaveFileWrite(static_cast<ZpSaveFile>(ctx), data, n) == ZP_FILE_OK;
}
