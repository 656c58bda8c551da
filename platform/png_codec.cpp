// PNG files.  Reading with libpng, row by row straight into the picture's
// 0xAARRGGBB words (16-bit samples scaled, palettes, grey and transparency
// expanded), so the only memory is the picture.  Writing with our own chunk
// framing around zlib: the rows are filtered and deflated in bands of about
// 1 MiB on several threads (each band primed with the 32 KiB before it) and
// the bands are written in order as they are done, the way parallel gzip
// tools build one deflate stream.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "codecs.h"
#include "pixels.h"

static_assert(std::endian::native == std::endian::little, "pictures are read as B, G, R, A bytes");

// ---------------------------------------------------------------- reading
namespace {
struct ReadJob {
  ZpFdReader* reader;
  uint64_t max_pixels;
  ZpPicture picture = nullptr;
  int result = ZP_FILE_NOT_PICTURE;
};

void png_read_source(png_structp png, png_bytep data, size_t n) {
  auto* r = static_cast<ZpFdReader*>(png_get_io_ptr(png));
  if (zp_fd_source(r, data, n) != n) png_error(png, "file ends early");
}

// Errors leave through the jump buffer without a word; warnings are dropped.
void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

// Only plain data lives here: libpng leaves by longjmp on errors.
void read_png(ReadJob* job, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return;
  png_set_read_fn(png, job->reader, png_read_source);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // the sizes are judged below
  png_set_chunk_malloc_max(png, 16u << 20);           // text and profiles
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
  if (w == 0 || h == 0) return;
  if (w > ZP_MAX_LOAD_SIDE || h > ZP_MAX_LOAD_SIDE || (uint64_t)w * h > job->max_pixels) {
    job->result = ZP_FILE_TOO_LARGE;
    return;
  }
  ZpPicture p = zp_picture_new((int)w, (int)h);
  if (!p) {
    job->result = ZP_FILE_NO_MEMORY;
    return;
  }
  job->picture = p;
  // The colour table of an indexed picture (as a palette or low-depth grey).
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &plte, &n) && plte) {
      if (n > 256) n = 256;
      for (int i = 0; i < n; i++)
        p->palette[i] = (ZpColor)plte[i].red << 16 | (ZpColor)plte[i].green << 8 | plte[i].blue;
      p->palette_count = n;
    }
  } else if (type == PNG_COLOR_TYPE_GRAY && depth < 8) {
    int n = 1 << depth;
    for (int i = 0; i < n; i++) p->palette[i] = (ZpColor)(i * 255 / (n - 1)) * 0x010101u;
    p->palette_count = n;
  }
  bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
  if (depth == 16) png_set_scale_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    alpha = true;
  }
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != (size_t)w * 4) return;
  // Interlaced pictures arrive in passes, each adding its pixels to the rows.
  for (int pass = 0; pass < passes; pass++)
    for (png_uint_32 y = 0; y < h; y++)
      png_read_row(png, reinterpret_cast<png_bytep>(p->pixels + (size_t)y * w), nullptr);
  job->result = ZP_FILE_OK;
}
}  // namespace

ZpPicture zp_png_decode(int fd, uint64_t max_pixels, int* result) {
  ZpFdReader* reader = new (std::nothrow) ZpFdReader;
  if (!reader) {
    *result = ZP_FILE_NO_MEMORY;
    return nullptr;
  }
  reader->fd = fd;
  ReadJob job{reader, max_pixels};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png && info) read_png(&job, png, info);
  else job.result = ZP_FILE_NO_MEMORY;
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  if (job.result != ZP_FILE_OK) {
    if (reader->failed) job.result = ZP_FILE_IO_ERROR;
    ZP_FreePicture(job.picture);
    job.picture = nullptr;
  }
  delete reader;
  *result = job.result;
  return job.picture;
}

// ---------------------------------------------------------------- writing
namespace {
enum : int { WINDOW = 32768, BAND_BYTES = 1 << 20, MAX_THREADS = 8, LEVEL = 4 };

struct Source {
  int width, height, bits, stride;
  const uint8_t* pixels;
  size_t row_bytes;   // without the filter byte
  int bpp;            // bytes a pixel in the file (filter distance)
};

// Row y as the file stores it: RGB bytes, or the palette indexes.
void raw_row(const Source& s, int y, uint8_t* out) {
  const uint8_t* src = s.pixels + (size_t)y * (size_t)s.stride;
  if (s.bits == 8) {
    std::memcpy(out, src, (size_t)s.width);
    return;
  }
  const uint32_t* px = reinterpret_cast<const uint32_t*>(src);
  for (int x = 0; x < s.width; x++) {
    uint32_t c = px[x];
    out[0] = (uint8_t)(c >> 16);
    out[1] = (uint8_t)(c >> 8);
    out[2] = (uint8_t)c;
    out += 3;
  }
}

inline uint8_t paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return (uint8_t)(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Filters one row (prev null for the first): indexed rows stay unfiltered;
// RGB rows take the filter of Sub, Up and Paeth whose output has the smallest
// sum of magnitudes.  out gets the filter byte and row_bytes bytes; trial is
// scratch of 3 * row_bytes.
void filter_row(const Source& s, const uint8_t* row, const uint8_t* prev, uint8_t* out, uint8_t* trial) {
  size_t n = s.row_bytes;
  if (s.bits == 8) {
    out[0] = 0;
    std::memcpy(out + 1, row, n);
    return;
  }
  const int d = s.bpp;
  uint8_t* sub = trial;
  uint8_t* up = trial + n;
  uint8_t* pa = trial + 2 * n;
  uint64_t cost[3] = {0, 0, 0};
  for (size_t i = 0; i < n; i++) {
    int a = i >= (size_t)d ? row[i - d] : 0;
    int b = prev ? prev[i] : 0;
    int c = (prev && i >= (size_t)d) ? prev[i - d] : 0;
    sub[i] = (uint8_t)(row[i] - a);
    up[i] = (uint8_t)(row[i] - b);
    pa[i] = (uint8_t)(row[i] - paeth(a, b, c));
    cost[0] += (uint64_t)std::abs((int8_t)sub[i]);
    cost[1] += (uint64_t)std::abs((int8_t)up[i]);
    cost[2] += (uint64_t)std::abs((int8_t)pa[i]);
  }
  int best = 0;
  for (int k = 1; k < 3; k++)
    if (cost[k] < cost[best]) best = k;
  out[0] = (uint8_t)(best == 0 ? 1 : best == 1 ? 2 : 4);
  std::memcpy(out + 1, trial + (size_t)best * n, n);
}

struct Band {
  int y0 = 0, y1 = 0;
  std::vector<uint8_t> out;
  uLong adler = 1;
  uLong length = 0;   // filtered bytes
  bool ready = false, failed = false;
};

// Filters and deflates rows y0..y1-1 of the source into band.out.
void encode_band(const Source& s, Band& b, bool last) {
  try {
    size_t line = s.row_bytes + 1;
    std::vector<uint8_t> cur(s.row_bytes), prev(s.row_bytes), filtered(line), trial(3 * s.row_bytes);
    z_stream z{};
    if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
      b.failed = true;
      return;
    }
    // The 32 KiB of filtered bytes before the band, as the stream's history.
    if (b.y0 > 0) {
      int k = (int)std::min<size_t>((size_t)b.y0, (WINDOW + line - 1) / line);
      std::vector<uint8_t> dict;
      dict.reserve((size_t)k * line);
      int first = b.y0 - k;
      if (first > 0) raw_row(s, first - 1, prev.data());
      for (int y = first; y < b.y0; y++) {
        raw_row(s, y, cur.data());
        filter_row(s, cur.data(), y > 0 ? prev.data() : nullptr, filtered.data(), trial.data());
        dict.insert(dict.end(), filtered.begin(), filtered.end());
        std::swap(cur, prev);
      }
      size_t take = std::min<size_t>(dict.size(), WINDOW);
      deflateSetDictionary(&z, dict.data() + dict.size() - take, (uInt)take);
    }
    if (b.y0 > 0) raw_row(s, b.y0 - 1, prev.data());
    b.out.resize(deflateBound(&z, (uLong)(line * (size_t)(b.y1 - b.y0))) + 64);
    z.next_out = b.out.data();
    z.avail_out = (uInt)b.out.size();
    for (int y = b.y0; y < b.y1; y++) {
      raw_row(s, y, cur.data());
      filter_row(s, cur.data(), y > 0 ? prev.data() : nullptr, filtered.data(), trial.data());
      b.adler = adler32(b.adler, filtered.data(), (uInt)line);
      b.length += (uLong)line;
      z.next_in = filtered.data();
      z.avail_in = (uInt)line;
      int flush = y + 1 < b.y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
      do {
        if (z.avail_out == 0) {
          size_t used = b.out.size();
          b.out.resize(used * 2);
          z.next_out = b.out.data() + used;
          z.avail_out = (uInt)(b.out.size() - used);
        }
        int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) {
          deflateEnd(&z);
          b.failed = true;
          return;
        }
      } while (z.avail_in > 0 || z.avail_out == 0);
      std::swap(cur, prev);
    }
    b.out.resize(b.out.size() - z.avail_out);
    deflateEnd(&z);
  } catch (...) {
    b.failed = true;
  }
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// One chunk whose data is the concatenation of two pieces; the file's result so far.
int chunk(ZpSaveFile f, const char* type, const uint8_t* a, size_t na, const uint8_t* b = nullptr,
           size_t nb = 0) {
  uint8_t head[8];
  put32(head, (uint32_t)(na + nb));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (na) crc = crc32(crc, a, (uInt)na);
  if (nb) crc = crc32(crc, b, (uInt)nb);
  uint8_t tail[4];
  put32(tail, (uint32_t)crc);
  ZP_SaveFileWrite(f, head, 8);
  if (na) ZP_SaveFileWrite(f, a, na);
  if (nb) ZP_SaveFileWrite(f, b, nb);
  return ZP_SaveFileWrite(f, tail, 4);
}
}  // namespace

int zp_png_encode(ZpSaveFile f, int width, int height, int bits, const void* pixels, int stride,
                  const ZpColor* palette, int dpi) {
  Source s{width, height, bits, stride, static_cast<const uint8_t*>(pixels),
           (size_t)width * (bits == 8 ? 1 : 3), bits == 8 ? 1 : 3};
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ZP_SaveFileWrite(f, kSignature, 8);
  uint8_t ihdr[13];
  put32(ihdr, (uint32_t)width);
  put32(ihdr + 4, (uint32_t)height);
  ihdr[8] = 8;                        // bits a sample
  ihdr[9] = bits == 8 ? 3 : 2;        // indexed or RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filters, not interlaced
  chunk(f, "IHDR", ihdr, 13);
  if (bits == 8) {
    uint8_t plte[768];
    for (int i = 0; i < 256; i++) {
      ZpColor c = zp_palette_entry(palette, i);
      plte[3 * i] = (uint8_t)(c >> 16);
      plte[3 * i + 1] = (uint8_t)(c >> 8);
      plte[3 * i + 2] = (uint8_t)c;
    }
    chunk(f, "PLTE", plte, sizeof plte);
  }
  if (dpi > 0) {  // the same resolution both ways, unit 1: the metre
    uint8_t phys[9];
    put32(phys, zp_dots_per_metre(dpi));
    put32(phys + 4, zp_dots_per_metre(dpi));
    phys[8] = 1;
    chunk(f, "pHYs", phys, sizeof phys);
  }

  int rows = (int)std::max<size_t>(1, BAND_BYTES / (s.row_bytes + 1));
  int count = (height + rows - 1) / rows;
  std::vector<Band> bands;
  try {
    bands.resize((size_t)count);
  } catch (...) {
    return ZP_FILE_NO_MEMORY;
  }
  for (int i = 0; i < count; i++) {
    bands[i].y0 = i * rows;
    bands[i].y1 = std::min(height, (i + 1) * rows);
  }
  // Workers take bands in order, at most `window` ahead of the writer, so
  // finished bands waiting to be written stay few.
  std::mutex m;
  std::condition_variable cv;
  int next = 0, written = 0;
  bool stop = false;
  int threads = (int)std::min<unsigned>(MAX_THREADS, std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, count);
  const int window = 2 * threads;
  auto work = [&] {
    for (;;) {
      int i;
      {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return stop || next >= count || next < written + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      encode_band(s, bands[i], i + 1 == count);
      std::lock_guard<std::mutex> lk(m);
      bands[i].ready = true;
      cv.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; t++) {
    try {
      pool.emplace_back(work);
    } catch (...) {
      break;  // fewer helpers; this thread still works
    }
  }
  int result = ZP_FILE_OK;
  static const uint8_t kZlibHeader[2] = {0x78, 0x01};
  uLong adler = 1;
  for (int i = 0; i < count; i++) {
    // This thread encodes too whenever the band it waits for is not taken yet.
    for (;;) {
      std::unique_lock<std::mutex> lk(m);
      if (bands[i].ready) break;
      if (next < count && next < written + window) {
        int j = next++;
        lk.unlock();
        encode_band(s, bands[j], j + 1 == count);
        lk.lock();
        bands[j].ready = true;
        cv.notify_all();
        continue;
      }
      cv.wait(lk, [&] { return bands[i].ready; });
    }
    Band& b = bands[i];
    if (b.failed) {
      result = ZP_FILE_NO_MEMORY;
    } else if (result == ZP_FILE_OK) {
      if (i == 0) result = chunk(f, "IDAT", kZlibHeader, 2, b.out.data(), b.out.size());
      else if (!b.out.empty()) result = chunk(f, "IDAT", b.out.data(), b.out.size());
      adler = adler32_combine(adler, b.adler, (z_off_t)b.length);
    }
    std::vector<uint8_t>().swap(b.out);
    std::lock_guard<std::mutex> lk(m);
    written = i + 1;
    if (result != ZP_FILE_OK) stop = true;
    cv.notify_all();
    if (stop) break;
  }
  {
    std::lock_guard<std::mutex> lk(m);
    stop = true;
    cv.notify_all();
  }
  for (std::thread& t : pool) t.join();
  if (result != ZP_FILE_OK) return result;
  uint8_t trailer[4];
  put32(trailer, (uint32_t)adler);
  chunk(f, "IDAT", trailer, 4);
  return chunk(f, "IEND", nullptr, 0);
}
