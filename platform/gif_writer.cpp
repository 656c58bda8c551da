// GIF encoding: palette choice for 24-bit pictures, mapping to the palette and
// the file itself through giflib (its bytes go to the caller's sink as they
// come); decoding of the first image from the caller's source.
#include "gif_writer.h"

#include <gif_lib.h>

#include <cstring>
#include <new>

#include "codecs.h"
#include "pixels.h"

namespace {

// ---------------------------------------------------------------- exact colours
// Collects the distinct colours of the frames (frame_words apart) while there
// are at most 256.
bool exact_colours(const uint32_t* px, int width, int height, int stride_words, int frames,
                   size_t frame_words, ZpColor* out, int* count) {
  enum { SLOTS = 1024 };                 // open addressing, load stays below 1/4
  uint32_t keys[SLOTS];
  bool used[SLOTS] = {};
  int n = 0;
  uint32_t last = 0xFFFFFFFFu;
  for (int i = 0; i < frames; i++)
    for (int y = 0; y < height; y++) {
      const uint32_t* row = px + (size_t)i * frame_words + (size_t)y * (size_t)stride_words;
      for (int x = 0; x < width; x++) {
        uint32_t c = row[x] & 0xFFFFFFu;
        if (c == last) continue;
        last = c;
        uint32_t h = (c * 2654435761u) >> 22;
        while (used[h] && keys[h] != c) h = (h + 1) & (SLOTS - 1);
        if (used[h]) continue;
        if (n == 256) return false;
        used[h] = true;
        keys[h] = c;
        out[n++] = c;
      }
    }
  *count = n;
  return true;
}

// ---------------------------------------------------------------- median cut
// The histogram has 32 levels per channel; every bin keeps the pixel count,
// the channel sums and the sum of squares, so box means and errors are exact.
enum : int { LEVELS = 32, BINS = LEVELS * LEVELS * LEVELS };
inline int bin_of(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }

struct Histogram {
  uint32_t n[BINS];
  uint64_t s[BINS][3];
  uint64_t sq[BINS];
};

struct Box {
  int lo[3], hi[3];   // inclusive bin ranges (r, g, b)
  uint64_t n;
  uint64_t s[3];
  uint64_t sq;
  double sse;         // squared error of the box around its mean
};

inline int at(int r, int g, int b) { return r << 10 | g << 5 | b; }

// Shrinks the box to its occupied bins and computes its totals.
void box_measure(const Histogram& h, Box* bx) {
  int lo[3] = {LEVELS, LEVELS, LEVELS}, hi[3] = {-1, -1, -1};
  bx->n = bx->sq = 0;
  bx->s[0] = bx->s[1] = bx->s[2] = 0;
  for (int r = bx->lo[0]; r <= bx->hi[0]; r++)
    for (int g = bx->lo[1]; g <= bx->hi[1]; g++)
      for (int b = bx->lo[2]; b <= bx->hi[2]; b++) {
        int i = at(r, g, b);
        if (!h.n[i]) continue;
        int v[3] = {r, g, b};
        for (int k = 0; k < 3; k++) {
          if (v[k] < lo[k]) lo[k] = v[k];
          if (v[k] > hi[k]) hi[k] = v[k];
          bx->s[k] += h.s[i][k];
        }
        bx->n += h.n[i];
        bx->sq += h.sq[i];
      }
  if (!bx->n) {
    bx->sse = 0;
    return;
  }
  for (int k = 0; k < 3; k++) {
    bx->lo[k] = lo[k];
    bx->hi[k] = hi[k];
  }
  double m = 0;
  for (int k = 0; k < 3; k++) m += (double)bx->s[k] * (double)bx->s[k];
  bx->sse = (double)bx->sq - m / (double)bx->n;
  if (bx->sse < 0) bx->sse = 0;
}

bool box_splittable(const Box& bx) {
  return bx.hi[0] > bx.lo[0] || bx.hi[1] > bx.lo[1] || bx.hi[2] > bx.lo[2];
}

// Splits the box where the two halves have the smallest total squared error:
// tries every cut along every axis (the sum of squares is the same for any
// cut, so the best cut maximises |S1|^2/n1 + |S2|^2/n2).
bool box_split(const Histogram& h, Box* bx, Box* other) {
  int best_axis = -1, best_cut = 0;
  double best = -1;
  for (int axis = 0; axis < 3; axis++) {
    int len = bx->hi[axis] - bx->lo[axis] + 1;
    if (len < 2) continue;
    uint64_t mn[LEVELS] = {}, ms[LEVELS][3] = {};
    for (int r = bx->lo[0]; r <= bx->hi[0]; r++)
      for (int g = bx->lo[1]; g <= bx->hi[1]; g++)
        for (int b = bx->lo[2]; b <= bx->hi[2]; b++) {
          int i = at(r, g, b);
          if (!h.n[i]) continue;
          int v[3] = {r, g, b};
          int slice = v[axis] - bx->lo[axis];
          mn[slice] += h.n[i];
          for (int k = 0; k < 3; k++) ms[slice][k] += h.s[i][k];
        }
    uint64_t ln = 0, ls[3] = {0, 0, 0};
    for (int cut = 0; cut < len - 1; cut++) {  // left half = slices 0..cut
      ln += mn[cut];
      for (int k = 0; k < 3; k++) ls[k] += ms[cut][k];
      uint64_t rn = bx->n - ln;
      if (!ln || !rn) continue;
      double l2 = 0, r2 = 0;
      for (int k = 0; k < 3; k++) {
        double a = (double)ls[k], b = (double)(bx->s[k] - ls[k]);
        l2 += a * a;
        r2 += b * b;
      }
      double score = l2 / (double)ln + r2 / (double)rn;
      if (score > best) {
        best = score;
        best_axis = axis;
        best_cut = bx->lo[axis] + cut;
      }
    }
  }
  if (best_axis < 0) return false;
  *other = *bx;
  bx->hi[best_axis] = best_cut;
  other->lo[best_axis] = best_cut + 1;
  box_measure(h, bx);
  box_measure(h, other);
  return true;
}

int median_cut(const uint32_t* px, int width, int height, int stride_words, int frames, size_t frame_words,
               ZpColor* palette) {
  Histogram* h = new (std::nothrow) Histogram();
  if (!h) return 0;
  for (int y = 0; y < height * frames; y++) {
    const uint32_t* row = px + (size_t)(y / height) * frame_words + (size_t)(y % height) * (size_t)stride_words;
    for (int x = 0; x < width; x++) {
      int r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
      int i = bin_of(r, g, b);
      h->n[i]++;
      h->s[i][0] += r;
      h->s[i][1] += g;
      h->s[i][2] += b;
      h->sq[i] += (uint64_t)(r * r + g * g + b * b);
    }
  }
  static thread_local Box boxes[256];
  int count = 1;
  boxes[0] = Box{{0, 0, 0}, {LEVELS - 1, LEVELS - 1, LEVELS - 1}, 0, {0, 0, 0}, 0, 0};
  box_measure(*h, &boxes[0]);
  while (count < 256) {
    int pick = -1;
    for (int i = 0; i < count; i++)
      if (boxes[i].sse > 0 && box_splittable(boxes[i]) && (pick < 0 || boxes[i].sse > boxes[pick].sse))
        pick = i;
    if (pick < 0 || !box_split(*h, &boxes[pick], &boxes[count])) break;
    count++;
  }
  int n = 0;
  for (int i = 0; i < count; i++) {
    const Box& bx = boxes[i];
    if (!bx.n) continue;
    uint32_t c = 0;
    for (int k = 0; k < 3; k++) c = c << 8 | (uint32_t)((bx.s[k] + bx.n / 2) / bx.n);
    palette[n++] = c;
  }
  delete h;
  return n;
}

// ---------------------------------------------------------------- mapping
inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The palette sorted by green, so a nearest search can start at the right
// green and stop once the green difference alone exceeds the best distance.
struct SortedPalette {
  int count = 0;
  int g[256], r[256], b[256], index[256];
  void build(const ZpColor* pal, int n) {
    count = n;
    for (int i = 0; i < n; i++) index[i] = i;
    // insertion sort: at most 256 entries, once per picture
    for (int i = 1; i < n; i++) {
      int k = index[i], gk = (pal[k] >> 8) & 0xFF;
      int j = i - 1;
      while (j >= 0 && (int)((pal[index[j]] >> 8) & 0xFF) > gk) {
        index[j + 1] = index[j];
        j--;
      }
      index[j + 1] = k;
    }
    for (int i = 0; i < n; i++) {
      ZpColor c = pal[index[i]];
      r[i] = (c >> 16) & 0xFF;
      g[i] = (c >> 8) & 0xFF;
      b[i] = c & 0xFF;
    }
  }
  // Same answer as the plain search: the lowest index among the nearest entries.
  int nearest(int cr, int cg, int cb) const {
    int lo = 0, hi = count;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (g[mid] < cg) lo = mid + 1; else hi = mid;
    }
    int best = -1, bd = 0x7FFFFFFF;
    auto consider = [&](int i) {
      int dr = r[i] - cr, dg = g[i] - cg, db = b[i] - cb;
      int d = dr * dr + dg * dg + db * db;
      if (d < bd || (d == bd && index[i] < best)) {
        bd = d;
        best = index[i];
      }
    };
    for (int i = lo, j = lo - 1; i < count || j >= 0;) {
      bool go_up = i < count && (j < 0 || g[i] - cg <= cg - g[j]);
      int k = go_up ? i++ : j--;
      int dg = g[k] - cg;
      if (dg * dg > bd) {
        // everything further on this side is further still
        if (go_up) i = count; else j = -1;
        continue;
      }
      consider(k);
    }
    return best < 0 ? 0 : best;
  }
};

// Ordered dither: a fixed 8 x 8 Bayer offset by position (within +-12 a
// channel) before the nearest entry, so the index depends only on the
// pixel's value and place.  Lookups go through a lazily filled grid of 64
// levels per channel (the entry nearest to the cell's centre).
void map_ordered(const uint32_t* pixels, int width, int height, int stride_words, const SortedPalette& sorted,
                 uint8_t* out) {
  static const uint8_t kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  enum { GRID = 64 * 64 * 64 };
  int16_t* grid = new (std::nothrow) int16_t[GRID];
  if (grid) std::memset(grid, 0xFF, sizeof(int16_t) * GRID);
  for (int y = 0; y < height; y++) {
    const uint32_t* row = pixels + (size_t)y * (size_t)stride_words;
    uint8_t* o = out + (size_t)y * (size_t)width;
    for (int x = 0; x < width; x++) {
      int d = ((int)kBayer[y & 7][x & 7] * 24 + 12) / 64 - 12;   // -12..11
      int r = clamp255((int)((row[x] >> 16) & 0xFF) + d);
      int g = clamp255((int)((row[x] >> 8) & 0xFF) + d);
      int b = clamp255((int)(row[x] & 0xFF) + d);
      if (!grid) {
        o[x] = (uint8_t)sorted.nearest(r, g, b);
        continue;
      }
      int cell = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
      if (grid[cell] < 0) grid[cell] = (int16_t)sorted.nearest((r & ~3) + 2, (g & ~3) + 2, (b & ~3) + 2);
      o[x] = (uint8_t)grid[cell];
    }
  }
  delete[] grid;
}

}  // namespace

int zp_gif_quantize(const uint32_t* pixels, int width, int height, int stride_words,
                    ZpColor palette[256], bool* exact) {
  return zp_gif_quantize_frames(pixels, width, height, stride_words, 1, 0, palette, exact);
}

int zp_gif_quantize_frames(const uint32_t* pixels, int width, int height, int stride_words, int frames,
                           size_t frame_words, ZpColor palette[256], bool* exact) {
  if (exact) *exact = false;
  if (!pixels || width <= 0 || height <= 0 || stride_words < width || frames <= 0) return 0;
  int n = 0;
  if (exact_colours(pixels, width, height, stride_words, frames, frame_words, palette, &n)) {
    if (exact) *exact = true;
    return n;
  }
  return median_cut(pixels, width, height, stride_words, frames, frame_words, palette);
}

void zp_gif_map(const uint32_t* pixels, int width, int height, int stride_words,
                const ZpColor* palette, int count, uint32_t options, uint8_t* out) {
  if (!pixels || !palette || !out || width <= 0 || height <= 0 || count <= 0) return;
  if (count > 256) count = 256;
  static thread_local SortedPalette sorted;
  sorted.build(palette, count);
  if (options & ZP_GIF_ORDERED) {
    map_ordered(pixels, width, height, stride_words, sorted, out);
    return;
  }
  if (!(options & ZP_GIF_DITHER)) {
    // Nearest entry per distinct colour, remembered in a small hash table.
    enum { SLOTS = 1 << 16 };
    uint32_t* keys = new (std::nothrow) uint32_t[SLOTS];
    uint8_t* vals = new (std::nothrow) uint8_t[SLOTS];
    if (keys) std::memset(keys, 0xFF, sizeof(uint32_t) * SLOTS);
    for (int y = 0; y < height; y++) {
      const uint32_t* row = pixels + (size_t)y * (size_t)stride_words;
      uint8_t* o = out + (size_t)y * (size_t)width;
      for (int x = 0; x < width; x++) {
        uint32_t c = row[x] & 0xFFFFFFu;
        if (keys && vals) {
          uint32_t slot = (c * 2654435761u) >> 16;
          if (keys[slot] != c) {
            keys[slot] = c;
            vals[slot] = (uint8_t)sorted.nearest(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
          }
          o[x] = vals[slot];
        } else {
          o[x] = (uint8_t)sorted.nearest(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
        }
      }
    }
    delete[] keys;
    delete[] vals;
    return;
  }
  // Floyd-Steinberg: the error of each pixel goes 7/16 right, 3/16 down-left,
  // 5/16 down and 1/16 down-right.  Lookups go through a lazily filled grid of
  // 64 levels per channel (nearest entry to the cell's centre); the error is
  // taken against the entry actually chosen, so the grid's coarseness is
  // diffused away like any other error.
  enum { GRID = 64 * 64 * 64 };
  int16_t* grid = new (std::nothrow) int16_t[GRID];
  int* err = new (std::nothrow) int[(size_t)(width + 2) * 6];
  if (!grid || !err) {
    delete[] grid;
    delete[] err;
    zp_gif_map(pixels, width, height, stride_words, palette, count, 0, out);
    return;
  }
  std::memset(grid, 0xFF, sizeof(int16_t) * GRID);
  std::memset(err, 0, sizeof(int) * (size_t)(width + 2) * 6);
  int* cur = err;                          // errors (x 16) for this row, 3 per pixel, offset by 1
  int* next = err + (size_t)(width + 2) * 3;
  for (int y = 0; y < height; y++) {
    const uint32_t* row = pixels + (size_t)y * (size_t)stride_words;
    uint8_t* o = out + (size_t)y * (size_t)width;
    std::memset(next, 0, sizeof(int) * (size_t)(width + 2) * 3);
    for (int x = 0; x < width; x++) {
      int* e = cur + (size_t)(x + 1) * 3;
      int r = clamp255((int)((row[x] >> 16) & 0xFF) + (e[0] + (e[0] >= 0 ? 8 : -8)) / 16);
      int g = clamp255((int)((row[x] >> 8) & 0xFF) + (e[1] + (e[1] >= 0 ? 8 : -8)) / 16);
      int b = clamp255((int)(row[x] & 0xFF) + (e[2] + (e[2] >= 0 ? 8 : -8)) / 16);
      int cell = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
      if (grid[cell] < 0)
        grid[cell] = (int16_t)sorted.nearest((r & ~3) + 2, (g & ~3) + 2, (b & ~3) + 2);
      int idx = grid[cell];
      o[x] = (uint8_t)idx;
      ZpColor p = palette[idx];
      int d[3] = {r - (int)((p >> 16) & 0xFF), g - (int)((p >> 8) & 0xFF), b - (int)(p & 0xFF)};
      for (int k = 0; k < 3; k++) {
        cur[(size_t)(x + 2) * 3 + k] += d[k] * 7;
        next[(size_t)x * 3 + k] += d[k] * 3;
        next[(size_t)(x + 1) * 3 + k] += d[k] * 5;
        next[(size_t)(x + 2) * 3 + k] += d[k];
      }
    }
    int* t = cur;
    cur = next;
    next = t;
  }
  delete[] grid;
  delete[] err;
}

// ---------------------------------------------------------------- the file
namespace {
struct SinkRef {
  ZpByteSink sink;
  void* ctx;
};
int gif_output(GifFileType* gif, const GifByteType* data, int len) {
  auto* s = static_cast<SinkRef*>(gif->UserData);
  if (len <= 0) return 0;
  return s->sink(s->ctx, data, (size_t)len) ? len : 0;
}

// The encoder over the sink, with the screen and its colour table written.
struct GifOut {
  ColorMapObject* map = nullptr;
  GifFileType* gif = nullptr;
};

bool gif_begin(GifOut* out, SinkRef* ref, int width, int height, const ZpColor* pal, int count, bool gif89) {
  int size = 2;                            // the colour map must hold a power of two entries
  while (size < count) size <<= 1;
  GifColorType colours[256] = {};
  for (int i = 0; i < count; i++) {
    colours[i].Red = (GifByteType)(pal[i] >> 16);
    colours[i].Green = (GifByteType)(pal[i] >> 8);
    colours[i].Blue = (GifByteType)pal[i];
  }
  out->map = GifMakeMapObject(size, colours);
  int error = 0;
  out->gif = out->map ? EGifOpen(ref, gif_output, &error) : nullptr;
  if (!out->gif) return false;
  if (gif89) EGifSetGifVersion(out->gif, true);   // for the extensions of animations
  return EGifPutScreenDesc(out->gif, width, height, 8, 0, out->map) == GIF_OK;
}

// Ends the file (its trailer) and frees the encoder; false when that failed.
bool gif_end(GifOut* out) {
  int error = 0;
  bool ok = !out->gif || EGifCloseFile(out->gif, &error) == GIF_OK;
  if (out->map) GifFreeMapObject(out->map);
  out->gif = nullptr;
  out->map = nullptr;
  return ok;
}

bool vector_sink(void* ctx, const uint8_t* data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  try {
    out->insert(out->end(), data, data + n);
  } catch (...) {
    return false;
  }
  return true;
}
}  // namespace

bool zp_gif_encode(int width, int height, int bits, const void* pixels, int stride,
                   const ZpColor* palette, uint32_t options, std::vector<uint8_t>* out) {
  if (!out) return false;
  out->clear();
  bool ok = zp_gif_encode_to(width, height, bits, pixels, stride, palette, options, vector_sink, out);
  if (!ok) out->clear();
  return ok;
}

bool zp_gif_encode_to(int width, int height, int bits, const void* pixels, int stride,
                      const ZpColor* palette, uint32_t options, ZpByteSink sink, void* ctx) {
  if (!sink) return false;
  if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  if (bits == 32 ? (stride < width * 4 || stride % 4 != 0) : (bits != 8 || stride < width))
    return false;

  ZpColor pal[256] = {};
  int count = 0;
  // 24-bit pictures are mapped to indexes first (one byte a pixel); 8-bit
  // rows go to the encoder one at a time through a row copy (giflib masks
  // the line it is given in place).
  uint8_t* idx = nullptr;
  uint8_t* line = new (std::nothrow) uint8_t[(size_t)width];
  if (!line) return false;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  if (bits == 32) {
    const uint32_t* px = static_cast<const uint32_t*>(pixels);
    idx = new (std::nothrow) uint8_t[(size_t)width * (size_t)height];
    bool exact = false;
    count = idx ? zp_gif_quantize(px, width, height, stride / 4, pal, &exact) : 0;
    if (count <= 0) {
      delete[] idx;
      delete[] line;
      return false;
    }
    zp_gif_map(px, width, height, stride / 4, pal, count, exact ? 0 : options, idx);
  } else {
    count = 256;
    for (int i = 0; i < 256; i++) pal[i] = zp_palette_entry(palette, i);
  }

  SinkRef ref{sink, ctx};
  GifOut out;
  bool ok = gif_begin(&out, &ref, width, height, pal, count, false);
  if (ok) ok = EGifPutImageDesc(out.gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height; y++) {
    const uint8_t* row = idx ? idx + (size_t)y * width : src + (size_t)y * (size_t)stride;
    std::memcpy(line, row, (size_t)width);
    ok = EGifPutLine(out.gif, line, width) == GIF_OK;
  }
  if (!gif_end(&out)) ok = false;
  delete[] idx;
  delete[] line;
  return ok;
}

// An animation: the screen with the shared table, the loop for ever (the
// application extension browsers read), then each step as a whole frame with
// its delay that stays on screen until the next one replaces it.
bool zp_gif_encode_animation_to(int width, int height, const uint32_t* frames, int frame_count,
                                const int* sequence, int length, int delay_cs, ZpByteSink sink, void* ctx) {
  if (!sink || !frames || !sequence || width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
      frame_count <= 0 || length <= 0)
    return false;
  for (int i = 0; i < length; i++)
    if (sequence[i] < 0 || sequence[i] >= frame_count) return false;
  if (delay_cs < 0) delay_cs = 0;
  if (delay_cs > 65535) delay_cs = 65535;
  size_t frame_words = (size_t)width * (size_t)height;
  ZpColor pal[256] = {};
  bool exact = false;
  int count = zp_gif_quantize_frames(frames, width, height, width, frame_count, frame_words, pal, &exact);
  uint8_t* idx = count > 0 ? new (std::nothrow) uint8_t[frame_words] : nullptr;
  if (!idx) return false;
  SinkRef ref{sink, ctx};
  GifOut out;
  bool ok = gif_begin(&out, &ref, width, height, pal, count, true);
  GifFileType* gif = out.gif;
  if (ok) {
    static const GifByteType kLoop[3] = {1, 0, 0};   // sub-block 1: repeat count 0, for ever
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  GraphicsControlBlock gcb = {DISPOSE_DO_NOT, false, delay_cs, NO_TRANSPARENT_COLOR};
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  for (int i = 0; ok && i < length; i++) {
    zp_gif_map(frames + (size_t)sequence[i] * frame_words, width, height, width, pal, count,
               exact ? 0u : (uint32_t)ZP_GIF_ORDERED, idx);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; y++) ok = EGifPutLine(gif, idx + (size_t)y * width, width) == GIF_OK;
  }
  if (!gif_end(&out)) ok = false;
  delete[] idx;
  return ok;
}

int ZP_WriteAnimatedGif(ZpSaveFile f, int width, int height, const uint32_t* frames, int frame_count,
                        const int* sequence, int length, int delay_cs) {
  if (!f || !frames || !sequence || width <= 0 || height <= 0 || frame_count <= 0 || length <= 0)
    return ZP_FILE_BAD_ARGUMENT;
  if (width > 65535 || height > 65535) return ZP_FILE_TOO_LARGE;
  for (int i = 0; i < length; i++)
    if (sequence[i] < 0 || sequence[i] >= frame_count) return ZP_FILE_BAD_ARGUMENT;
  if (zp_gif_encode_animation_to(width, height, frames, frame_count, sequence, length, delay_cs, zp_save_sink, f))
    return ZP_FILE_OK;
  int r = ZP_SaveFileWrite(f, nullptr, 0);  // the file's failure, if it was the file
  return r == ZP_FILE_OK ? ZP_FILE_NO_MEMORY : r;
}

// ---------------------------------------------------------------- decoding
namespace {
struct SourceRef {
  ZpByteSource source;
  void* ctx;
};

int gif_input(GifFileType* gif, GifByteType* buf, int len) {
  auto* s = static_cast<SourceRef*>(gif->UserData);
  size_t want = len < 0 ? 0 : (size_t)len, got = 0;
  while (got < want) {
    size_t n = s->source(s->ctx, buf + got, want - got);
    if (n == 0) break;
    got += n;
  }
  return (int)got;
}

struct MemReader {
  const uint8_t* data;
  size_t size, pos;
};

size_t memory_source(void* ctx, uint8_t* buf, size_t n) {
  auto* r = static_cast<MemReader*>(ctx);
  if (n > r->size - r->pos) n = r->size - r->pos;
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return n;
}

// Reads the image whose descriptor was just read into a new picture.
ZpPicture gif_read_image(GifFileType* gif, int transparent, uint64_t max_pixels) {
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) return nullptr;
  ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map || map->ColorCount <= 0) return nullptr;
  int64_t w = gif->SWidth, h = gif->SHeight;
  if (w < (int64_t)d.Left + d.Width) w = (int64_t)d.Left + d.Width;
  if (h < (int64_t)d.Top + d.Height) h = (int64_t)d.Top + d.Height;
  if (w > 65535 || h > 65535 || (uint64_t)(w * h) > max_pixels) return nullptr;
  ZpPicture p = zp_picture_new((int)w, (int)h);
  if (!p) return nullptr;
  std::vector<GifPixelType> line;
  try {
    line.resize((size_t)d.Width);
  } catch (...) {
    ZP_FreePicture(p);
    return nullptr;
  }
  uint32_t colours[256];
  int count = map->ColorCount < 256 ? map->ColorCount : 256;
  for (int i = 0; i < 256; i++) {
    uint32_t c = 0;
    if (i < count) c = (uint32_t)map->Colors[i].Red << 16 | map->Colors[i].Green << 8 | map->Colors[i].Blue;
    colours[i] = 0xFF000000u | c;  // indexes beyond the table show black
    if (i < count) p->palette[i] = c;
  }
  p->palette_count = count;
  if (transparent >= 0 && transparent < 256) colours[transparent] = 0;
  // Interlaced images arrive in four passes of rows.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  int passes = d.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; pass++) {
    int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
    for (int y = start; y < d.Height; y += step) {
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
        ZP_FreePicture(p);
        return nullptr;
      }
      uint32_t* row = p->pixels + (size_t)(d.Top + y) * (size_t)w + d.Left;
      for (int x = 0; x < d.Width; x++) row[x] = colours[line[x]];
    }
  }
  return p;
}
}  // namespace

ZpPicture zp_gif_decode(const uint8_t* data, size_t size, uint64_t max_pixels) {
  if (!data || size < 13 || std::memcmp(data, "GIF", 3) != 0) return nullptr;
  MemReader r{data, size, 0};
  return zp_gif_decode_from(memory_source, &r, max_pixels);
}

ZpPicture zp_gif_decode_from(ZpByteSource source, void* ctx, uint64_t max_pixels) {
  if (!source) return nullptr;
  SourceRef r{source, ctx};
  int error = 0;
  GifFileType* gif = DGifOpen(&r, gif_input, &error);
  if (!gif) return nullptr;
  ZpPicture p = nullptr;
  int transparent = -1;
  for (bool done = false; !done;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      bool bad = false;
      while (ext && !bad) bad = DGifGetExtensionNext(gif, &ext) == GIF_ERROR;
      if (bad) break;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) break;
      p = gif_read_image(gif, transparent, max_pixels);
      done = true;
    } else if (type == TERMINATE_RECORD_TYPE) {
      done = true;
    }
  }
  DGifCloseFile(gif, &error);
  return p;
}
