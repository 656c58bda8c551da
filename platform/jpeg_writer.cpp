// JPEG files through libjpeg: the rows go to the compressor as they are (the
// 32-bit words as B, G, R, X bytes) or through the colour table, and the
// compressed bytes into the file as each 64 KiB fills.
#include <cstdio>
#include <jpeglib.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <new>

#include "codecs.h"

// Compresses one picture to JPEG and hands the bytes to an open ZpSaveFile. A heap-allocated Job
// carries the libjpeg state, the output buffer and the result code; the callbacks get back to it
// through client_data. Rows go in top to bottom, and the destination callbacks write the buffer
// out whenever it fills and once more at the end. Library errors and failed writes jump back into
// compress, so zp_jpeg_encode releases everything on one path.
static_assert(std::endian::native == std::endian::little, "0x00RRGGBB words are B, G, R, X bytes");

namespace {
struct Job {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  jpeg_destination_mgr dest;
  std::jmp_buf fail;
  ZpSaveFile file;
  int result = ZP_FILE_OK;
  uint8_t* line = nullptr;
  JOCTET out[1 << 16];
};

Job* job_of(j_common_ptr c) { return static_cast<Job*>(c->client_data); }

// Must not return, because libjpeg cannot continue after error_exit. A result stored earlier is
// kept; otherwise the failure is reported as ZP_FILE_BAD_ARGUMENT.
void on_error(j_common_ptr c) {
  Job* j = job_of(c);
  if (j->result == ZP_FILE_OK) j->result = ZP_FILE_BAD_ARGUMENT;
  std::longjmp(j->fail, 1);
}
void on_message(j_common_ptr) {}

void dest_init(j_compress_ptr c) {
  Job* j = job_of(reinterpret_cast<j_common_ptr>(c));
  c->dest->next_output_byte = j->out;
  c->dest->free_in_buffer = sizeof j->out;
}
boolean dest_empty(j_compress_ptr c) {
  Job* j = job_of(reinterpret_cast<j_common_ptr>(c));
  // The whole buffer is written without consulting free_in_buffer, which libjpeg need not have
  // brought up to date when it calls this.
  int r = ZP_SaveFileWrite(j->file, j->out, sizeof j->out);
  if (r != ZP_FILE_OK) {
    j->result = r;
    std::longjmp(j->fail, 1);
  }
  dest_init(c);
  return TRUE;
}
// Writes the tail left in the buffer: with 60000 of 65536 bytes free, 5536 go out. No jump is
// needed on failure, since this is the last step of jpeg_finish_compress.
void dest_term(j_compress_ptr c) {
  Job* j = job_of(reinterpret_cast<j_common_ptr>(c));
  int r = ZP_SaveFileWrite(j->file, j->out, sizeof j->out - c->dest->free_in_buffer);
  if (r != ZP_FILE_OK) j->result = r;
}

// Only plain data lives here: libjpeg leaves by longjmp on errors.
void compress(Job* j, int width, int height, int bits, const uint8_t* src, int stride, const ZpColor* palette,
              int quality, int dpi) {
  if (setjmp(j->fail)) return;
  j->c.dest = &j->dest;
  j->dest.init_destination = dest_init;
  j->dest.empty_output_buffer = dest_empty;
  j->dest.term_destination = dest_term;
  j->c.image_width = (JDIMENSION)width;
  j->c.image_height = (JDIMENSION)height;
#ifdef JCS_EXTENSIONS
  bool direct = bits == 32;
#else
  bool direct = false;
#endif
  if (direct) {
#ifdef JCS_EXTENSIONS
    j->c.input_components = 4;
    j->c.in_color_space = JCS_EXT_BGRX;
#endif
  } else {
    j->c.input_components = 3;
    j->c.in_color_space = JCS_RGB;
  }
  // The defaults depend on in_color_space, so it is set first; quality and density come after, or
  // they would be overwritten.
  jpeg_set_defaults(&j->c);
  jpeg_set_quality(&j->c, quality, TRUE);
  j->c.density_unit = 1;  // dots an inch: 72 unless given
  j->c.X_density = j->c.Y_density = (UINT16)(dpi > 0 && dpi <= 65535 ? dpi : 72);
  jpeg_start_compress(&j->c, TRUE);
  for (int y = 0; y < height; y++) {
    const uint8_t* s = src + (size_t)y * (size_t)stride;
    JSAMPROW row;
    if (direct) {
      row = const_cast<JSAMPROW>(s);  // read only
    } else {
      uint8_t* d = j->line;
      for (int x = 0; x < width; x++, d += 3) {
        // 0x00112233 becomes the bytes 11 22 33, the R, G, B order of JCS_RGB.
        ZpColor c = bits == 8 ? zp_palette_entry(palette, s[x])
                              : reinterpret_cast<const uint32_t*>(s)[x];
        d[0] = (uint8_t)(c >> 16);
        d[1] = (uint8_t)(c >> 8);
        d[2] = (uint8_t)c;
      }
      row = j->line;
    }
    jpeg_write_scanlines(&j->c, &row, 1);
  }
  jpeg_finish_compress(&j->c);
}
}  // namespace

int zp_jpeg_encode(ZpSaveFile f, int width, int height, int bits, const void* pixels, int stride,
                   const ZpColor* palette, int quality, int dpi) {
  Job* j = new (std::nothrow) Job;
  if (!j) return ZP_FILE_NO_MEMORY;
  j->line = new (std::nothrow) uint8_t[(size_t)width * 3];
  if (!j->line) {
    delete j;
    return ZP_FILE_NO_MEMORY;
  }
  j->file = f;
  // Set before jpeg_create_compress, which clears the struct but keeps client_data and err.
  j->c.client_data = j;
  j->c.err = jpeg_std_error(&j->err);
  j->err.error_exit = on_error;
  j->err.output_message = on_message;
  jpeg_create_compress(&j->c);
  compress(j, width, height, bits, static_cast<const uint8_t*>(pixels), stride, palette,
           quality < 0 ? 0 : (quality > 100 ? 100 : quality), dpi);
  jpeg_destroy_compress(&j->c);
  int r = j->result;
  delete[] j->line;
  delete j;
  return r;
}
