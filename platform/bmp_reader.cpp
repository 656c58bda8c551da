// BMP files through the bounded bitmap-block reader (dib.h): the headers from
// the first bytes, then the rows in bands straight into the picture, or the
// run-length codes, which leave the pixels they skip transparent.
#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "codecs.h"
#include "dib.h"
#include "pixels.h"

namespace {

// Reads exactly n bytes at offset; false on a read error or a short file.
bool read_at(int fd, uint8_t* buf, size_t n, uint64_t offset, int* result) {
  size_t got = 0;
  while (got < n) {
    ssize_t k = pread(fd, buf + got, n - got, (off_t)(offset + got));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      *result = k < 0 ? ZP_FileResultOfErrno(errno) : ZP_FILE_NOT_PICTURE;  // the file shrank
      return false;
    }
    got += (size_t)k;
  }
  return true;
}

}  // namespace

ZpPicture zp_bmp_decode(int fd, uint64_t size, uint64_t max_pixels, int* result) {
  uint8_t head[ZP_DIB_HEAD_MAX];
  size_t n = size < sizeof head ? (size_t)size : sizeof head;
  if (!read_at(fd, head, n, 0, result)) return nullptr;
  ZpDib d;
  switch (zp_bmp_parse(head, n, size, max_pixels, &d)) {
    case ZP_DIB_OK: break;
    case ZP_DIB_UNSUPPORTED: *result = ZP_FILE_NO_ENCODER; return nullptr;
    case ZP_DIB_TOO_LARGE: *result = ZP_FILE_TOO_LARGE; return nullptr;
    default: *result = ZP_FILE_NOT_PICTURE; return nullptr;
  }
  ZpPicture p = zp_picture_new(d.width, d.height);  // transparent until written
  if (!p) {
    *result = ZP_FILE_NO_MEMORY;
    return nullptr;
  }
  if (d.bits <= 8) {
    p->palette_count = d.colour_count;
    for (int i = 0; i < d.colour_count; i++) p->palette[i] = d.colours[i];
  }
  bool ok = true;
  if (d.compression == ZP_DIB_RLE8 || d.compression == ZP_DIB_RLE4) {
    uint8_t* codes = static_cast<uint8_t*>(malloc(d.pixel_bytes ? (size_t)d.pixel_bytes : 1));
    if (!codes) {
      ZP_FreePicture(p);
      *result = ZP_FILE_NO_MEMORY;
      return nullptr;
    }
    ok = read_at(fd, codes, (size_t)d.pixel_bytes, d.pixel_offset, result);
    if (ok) zp_dib_rle(d, codes, (size_t)d.pixel_bytes, p->pixels, (size_t)d.width);
    free(codes);
  } else {
    // About 1 MiB of rows at a time.
    uint64_t band_rows = (1u << 20) / d.row_bytes;
    if (band_rows < 1) band_rows = 1;
    if (band_rows > (uint64_t)d.height) band_rows = (uint64_t)d.height;
    uint8_t* band = static_cast<uint8_t*>(malloc((size_t)(band_rows * d.row_bytes)));
    if (!band) {
      ZP_FreePicture(p);
      *result = ZP_FILE_NO_MEMORY;
      return nullptr;
    }
    for (int first = 0; ok && first < d.height; first += (int)band_rows) {
      int count = (int)((uint64_t)(d.height - first) < band_rows ? (uint64_t)(d.height - first) : band_rows);
      ok = read_at(fd, band, (size_t)(d.row_bytes * (uint64_t)count),
                   d.pixel_offset + d.row_bytes * (uint64_t)first, result);
      if (ok) zp_dib_rows(d, band, first, count, p->pixels, (size_t)d.width, true);
    }
    free(band);
  }
  if (!ok) {
    ZP_FreePicture(p);
    return nullptr;
  }
  *result = ZP_FILE_OK;
  return p;
}
