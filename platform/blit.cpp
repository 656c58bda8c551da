// Block copies, stretched copies, fills, inversion and pixel reads on the
// bitmaps selected into device contexts.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cstring>
#include <vector>

#include "pixels.h"

namespace {

// Locks the destination DC and, when it is another window's DC, the source
// (a window's screen surface may be replaced by the GUI thread).  Two locks
// are taken in address order.
struct BlitLocks {
  ZpDC first = nullptr, second = nullptr;
  BlitLocks(ZpDC dst, ZpDC src) {
    ZpDC other = (src && src != dst && src->window && src->window != dst->window) ? src : nullptr;
    first = dst;
    second = other;
    if (second && second < first) std::swap(first, second);
    zp_dc_lock(first);
    if (second) zp_dc_lock(second);
  }
  ~BlitLocks() {
    if (second) zp_dc_unlock(second);
    zp_dc_unlock(first);
  }
};

// A read-only view of source pixels (a bitmap or a scratch copy of one).
struct Source {
  const uint8_t* pixels;
  int stride, width, height, bits;
  const ZpColor* colours;
  const uint8_t* row(int y) const { return pixels + (size_t)y * (size_t)stride; }
};

Source source_of(const ZpBitmapRec* b) {
  return Source{b->pixels, b->stride, b->width, b->height, b->bits, b->colours};
}

// Per-thread tables reused by every call, so steady-state blits do not allocate.
struct Scratch {
  std::vector<int> cols, rows;                 // nearest maps
  std::vector<int> hstart, hidx, hwt;          // halftone contributions per column
  std::vector<int> vstart, vidx, vwt;          // ... per row
  std::vector<uint16_t> hcache;                // horizontally filtered rows
  std::vector<uint32_t> acc;
  std::vector<uint8_t> copy;                   // source copy for stretches inside one bitmap
};
Scratch& scratch() {
  static thread_local Scratch s;
  return s;
}

// 8-bit source to 32-bit destination: the source table with the top bits.
void table_to_words(const ZpColor* table, uint32_t top, uint32_t* lut) {
  for (int i = 0; i < 256; i++) lut[i] = (table[i] & 0xFFFFFFu) | top;
}

// 8-bit source to 8-bit destination: identity for equal tables, else each
// source colour's nearest destination entry.  Returns true for identity.
bool table_to_indexes(const ZpColor* src, const ZpColor* dst, uint8_t* lut) {
  if (std::memcmp(src, dst, 256 * sizeof(ZpColor)) == 0) {
    for (int i = 0; i < 256; i++) lut[i] = (uint8_t)i;
    return true;
  }
  ZpNearestCache& cache = zp_nearest_cache(dst);
  for (int i = 0; i < 256; i++) lut[i] = cache.lookup(src[i]);
  return false;
}

// ---------------------------------------------------------------- block copy

void copy_rows(ZpBitmapRec* db, const ZpBitmapRec* sb, int x, int y, int w, int h, int sx, int sy) {
  uint32_t top = zp_top_bits(db);
  if (db == sb) {
    // Inside one bitmap (scrolling): memmove semantics, rows in the safe order.
    size_t bytes = (size_t)w * (db->bits == 32 ? 4 : 1);
    bool up = y <= sy;
    for (int k = 0; k < h; k++) {
      int r = up ? k : h - 1 - k;
      uint8_t* d = zp_row8(db, y + r) + (size_t)x * (db->bits == 32 ? 4 : 1);
      const uint8_t* s = zp_row8(sb, sy + r) + (size_t)sx * (db->bits == 32 ? 4 : 1);
      std::memmove(d, s, bytes);
      if (db->bits == 32) {
        uint32_t* dw = reinterpret_cast<uint32_t*>(d);
        for (int i = 0; i < w; i++) dw[i] = (dw[i] & 0xFFFFFFu) | top;
      }
    }
    return;
  }
  if (db->bits == 32 && sb->bits == 32) {
    // Four pixels a step: this is the copy of every show at zoom 100.
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0xFFFFFF), high = _mm_set1_epi32((int)top);
#endif
    for (int r = 0; r < h; r++) {
      uint32_t* __restrict d = zp_row32(db, y + r) + x;
      const uint32_t* __restrict s = zp_row32(sb, sy + r) + sx;
      int i = 0;
#if defined(__SSE2__)
      for (; i + 4 <= w; i += 4) {
        __m128i v = _mm_loadu_si128((const __m128i*)(s + i));
        _mm_storeu_si128((__m128i*)(d + i), _mm_or_si128(_mm_and_si128(v, low), high));
      }
#endif
      for (; i < w; i++) d[i] = (s[i] & 0xFFFFFFu) | top;
    }
  } else if (db->bits == 32) {
    uint32_t lut[256];
    table_to_words(sb->colours, top, lut);
    for (int r = 0; r < h; r++) {
      uint32_t* __restrict d = zp_row32(db, y + r) + x;
      const uint8_t* __restrict s = zp_row8(sb, sy + r) + sx;
      for (int i = 0; i < w; i++) d[i] = lut[s[i]];
    }
  } else if (sb->bits == 8) {
    uint8_t lut[256];
    bool same = table_to_indexes(sb->colours, db->colours, lut);
    for (int r = 0; r < h; r++) {
      uint8_t* __restrict d = zp_row8(db, y + r) + x;
      const uint8_t* __restrict s = zp_row8(sb, sy + r) + sx;
      if (same) {
        std::memcpy(d, s, (size_t)w);
      } else {
        for (int i = 0; i < w; i++) d[i] = lut[s[i]];
      }
    }
  } else {
    ZpNearestCache& cache = zp_nearest_cache(db->colours);
    for (int r = 0; r < h; r++) {
      uint8_t* d = zp_row8(db, y + r) + x;
      const uint32_t* s = zp_row32(sb, sy + r) + sx;
      uint32_t last = 0xFFFFFFFFu;
      uint8_t last_index = 0;
      for (int i = 0; i < w; i++) {
        uint32_t c = s[i] & 0xFFFFFFu;
        if (c != last) {
          last = c;
          last_index = cache.lookup(c);
        }
        d[i] = last_index;
      }
    }
  }
}

// ---------------------------------------------------------------- stretching

// One axis of a stretch.  The destination extent runs from origin d in the
// direction of dn's sign (|dn| pixels, the origin pixel first), the source
// likewise from s with sn.  Finds the physical destination range [p0, p1)
// whose pixel centres fall inside both surfaces and, for each of them, the
// physical source pixel nearest to the centre (map[p - p0]).
bool nearest_axis(int64_t d, int64_t dn, int dlimit, int64_t s, int64_t sn, int slimit,
                  std::vector<int>& map, int& p0, int& p1) {
  int64_t D = dn < 0 ? -dn : dn, S = sn < 0 ? -sn : sn;
  int64_t lo, hi;  // physical destination range before the source check
  if (dn > 0) {
    lo = std::max<int64_t>(d, 0);
    hi = std::min<int64_t>(d + D, dlimit);
  } else {
    lo = std::max<int64_t>(d - D + 1, 0);
    hi = std::min<int64_t>(d + 1, dlimit);
  }
  if (lo >= hi) return false;
  map.resize((size_t)(hi - lo));
  for (int64_t p = lo; p < hi; p++) {
    int64_t i = dn > 0 ? p - d : d - p;              // logical destination index
    int64_t j = ((2 * i + 1) * S) / (2 * D);          // logical source index
    int64_t q = sn > 0 ? s + j : s - j;               // physical source index
    map[(size_t)(p - lo)] = (q < 0 || q >= slimit) ? -1 : (int)q;
  }
  // The valid part is contiguous (the map is monotonic): trim both ends.
  size_t a = 0, b = map.size();
  while (a < b && map[a] < 0) a++;
  while (b > a && map[b - 1] < 0) b--;
  if (a >= b) return false;
  p0 = (int)(lo + (int64_t)a);
  p1 = (int)(lo + (int64_t)b);
  if (a > 0) std::memmove(map.data(), map.data() + a, (b - a) * sizeof(int));
  map.resize(b - a);
  return true;
}

// Smoothing weights (sum 1 << 14) of the destination pixels p0..p1-1 of one
// axis: the area average of the covered source pixels when reducing, linear
// interpolation between the two nearest source pixels when enlarging.
// Reducing averages only the part of the covered area that lies inside the
// surface, so the work stays bounded by the surface size whatever the extents;
// enlarging clamps source indexes outside the surface to its edge.
const int kOne = 1 << 14;
void smooth_axis(int64_t d, int64_t dn, int64_t s, int64_t sn, int slimit, int p0, int p1,
                 std::vector<int>& start, std::vector<int>& idx, std::vector<int>& wt) {
  int64_t D = dn < 0 ? -dn : dn, S = sn < 0 ? -sn : sn;
  // Logical source indexes [vlo, vhi) whose pixels exist.
  int64_t vlo = sn > 0 ? -s : s - slimit + 1, vhi = sn > 0 ? slimit - s : s + 1;
  vlo = std::max<int64_t>(vlo, 0);
  vhi = std::min<int64_t>(vhi, S);
  start.clear();
  idx.clear();
  wt.clear();
  auto add = [&](int64_t j, int w) {
    if (w <= 0) return;
    if (j < 0) j = 0;
    if (j >= S) j = S - 1;
    int64_t q = sn > 0 ? s + j : s - j;
    if (q < 0) q = 0;
    if (q >= slimit) q = slimit - 1;
    idx.push_back((int)q);
    wt.push_back(w);
  };
  for (int p = p0; p < p1; p++) {
    start.push_back((int)idx.size());
    int64_t i = dn > 0 ? p - d : d - p;
    if (S > D) {
      int64_t a = i * S, b = (i + 1) * S;           // covered interval in 1/D source pixels
      int64_t j0 = std::max(a / D, vlo), j1 = std::min((b + D - 1) / D, vhi);
      int64_t lo = std::max(a, j0 * D), hi = std::min(b, j1 * D);  // its part inside the surface
      size_t first = idx.size();
      if (j0 < j1 && lo < hi) {
        int64_t total = hi - lo;
        int sum = 0;
        for (int64_t j = j0; j < j1; j++) {
          int64_t ov = std::min(hi, (j + 1) * D) - std::max(lo, j * D);
          int w = (int)(ov * kOne / total);
          size_t before = idx.size();
          add(j, w);
          if (idx.size() > before) sum += w;
        }
        if (idx.size() > first) {
          // Rounding remainder to the heaviest tap, so the weights sum to one.
          size_t best = first;
          for (size_t k = first; k < idx.size(); k++)
            if (wt[k] > wt[best]) best = k;
          wt[best] += kOne - sum;
        }
      }
      if (idx.size() == first) add(((2 * i + 1) * S) / (2 * D), kOne);
    } else {
      int64_t num = (2 * i + 1) * S - D, den = 2 * D;
      int64_t j0 = num >= 0 ? num / den : -((-num + den - 1) / den);
      int64_t frac = num - j0 * den;
      int w1 = (int)(frac * kOne / den);
      size_t first = idx.size();
      add(j0, kOne - w1);
      add(j0 + 1, w1);
      if (idx.size() == first) add(j0, kOne);
    }
  }
  start.push_back((int)idx.size());
}

template <bool kSource8>
void smooth_row(const Source& src, int y, const Scratch& sc, int n, uint16_t* out) {
  const uint8_t* row = src.row(y);
  const uint32_t* row32 = reinterpret_cast<const uint32_t*>(row);
  const int* idx = sc.hidx.data();
  const int* wt = sc.hwt.data();
  const int* start = sc.hstart.data();
  for (int p = 0; p < n; p++) {
    uint32_t r = 0, g = 0, b = 0;
    for (int k = start[p]; k < start[p + 1]; k++) {
      uint32_t c = kSource8 ? src.colours[row[idx[k]]] : row32[idx[k]];
      uint32_t w = (uint32_t)wt[k];
      r += ((c >> 16) & 0xFF) * w;
      g += ((c >> 8) & 0xFF) * w;
      b += (c & 0xFF) * w;
    }
    out[3 * p] = (uint16_t)((r + 32) >> 6);
    out[3 * p + 1] = (uint16_t)((g + 32) >> 6);
    out[3 * p + 2] = (uint16_t)((b + 32) >> 6);
  }
}

void smooth_stretch(ZpBitmapRec* db, const Source& src, int px0, int px1, int py0, int py1) {
  Scratch& sc = scratch();
  int n = px1 - px0;
  const int kSlots = 4;  // horizontally filtered rows kept for reuse by the next rows
  sc.hcache.resize((size_t)kSlots * 3 * (size_t)n);
  sc.acc.resize(3 * (size_t)n);
  int slot_row[kSlots] = {-1, -1, -1, -1};
  int next_slot = 0;
  uint32_t top = zp_top_bits(db);
  ZpNearestCache* cache = db->bits == 8 ? &zp_nearest_cache(db->colours) : nullptr;
  for (int py = py0; py < py1; py++) {
    std::fill(sc.acc.begin(), sc.acc.end(), 0u);
    int v = py - py0;
    for (int k = sc.vstart[v]; k < sc.vstart[v + 1]; k++) {
      int sy = sc.vidx[k];
      uint32_t w = (uint32_t)sc.vwt[k];
      int slot = -1;
      for (int c = 0; c < kSlots; c++)
        if (slot_row[c] == sy) slot = c;
      if (slot < 0) {
        slot = next_slot;
        next_slot = (next_slot + 1) % kSlots;
        slot_row[slot] = sy;
        uint16_t* out = sc.hcache.data() + (size_t)slot * 3 * n;
        if (src.bits == 8)
          smooth_row<true>(src, sy, sc, n, out);
        else
          smooth_row<false>(src, sy, sc, n, out);
      }
      const uint16_t* h = sc.hcache.data() + (size_t)slot * 3 * n;
      uint32_t* acc = sc.acc.data();
      for (int i = 0; i < 3 * n; i++) acc[i] += h[i] * w;
    }
    const uint32_t* acc = sc.acc.data();
    const uint32_t half = 1u << 21;
    if (db->bits == 32) {
      uint32_t* d = zp_row32(db, py) + px0;
      for (int p = 0; p < n; p++) {
        uint32_t r = (acc[3 * p] + half) >> 22, g = (acc[3 * p + 1] + half) >> 22,
                 b = (acc[3 * p + 2] + half) >> 22;
        d[p] = (r << 16 | g << 8 | b) | top;
      }
    } else {
      uint8_t* d = zp_row8(db, py) + px0;
      for (int p = 0; p < n; p++) {
        uint32_t r = (acc[3 * p] + half) >> 22, g = (acc[3 * p + 1] + half) >> 22,
                 b = (acc[3 * p + 2] + half) >> 22;
        d[p] = cache->lookup(r << 16 | g << 8 | b);
      }
    }
  }
}

// Nearest-pixel rows: dst[p] = convert(src[cols[p]]); a destination row with
// the same source row as the one above is a copy of it.
template <class SP, class DP, class Convert>
void nearest_rows(ZpBitmapRec* db, const Source& src, int px0, int n, int py0, int py1,
                  const int* cols, const int* rows, Convert convert) {
  int prev = -1;
  for (int py = py0; py < py1; py++) {
    int sy = rows[py - py0];
    DP* d = reinterpret_cast<DP*>(zp_row8(db, py)) + px0;
    if (sy == prev) {
      std::memcpy(d, reinterpret_cast<DP*>(zp_row8(db, py - 1)) + px0, (size_t)n * sizeof(DP));
      continue;
    }
    prev = sy;
    const SP* s = reinterpret_cast<const SP*>(src.row(sy));
    for (int p = 0; p < n; p++) d[p] = convert(s[cols[p]]);
  }
}

void nearest_stretch(ZpBitmapRec* db, const Source& src, int px0, int px1, int py0, int py1) {
  Scratch& sc = scratch();
  int n = px1 - px0;
  const int* cols = sc.cols.data();
  const int* rows = sc.rows.data();
  uint32_t top = zp_top_bits(db);
  if (db->bits == 32 && src.bits == 32) {
    nearest_rows<uint32_t, uint32_t>(db, src, px0, n, py0, py1, cols, rows,
                                     [top](uint32_t c) { return (c & 0xFFFFFFu) | top; });
  } else if (db->bits == 32) {
    uint32_t lut[256];
    table_to_words(src.colours, top, lut);
    nearest_rows<uint8_t, uint32_t>(db, src, px0, n, py0, py1, cols, rows,
                                    [&lut](uint8_t c) { return lut[c]; });
  } else if (src.bits == 8) {
    uint8_t lut[256];
    table_to_indexes(src.colours, db->colours, lut);
    nearest_rows<uint8_t, uint8_t>(db, src, px0, n, py0, py1, cols, rows,
                                   [&lut](uint8_t c) { return lut[c]; });
  } else {
    ZpNearestCache& cache = zp_nearest_cache(db->colours);
    nearest_rows<uint32_t, uint8_t>(db, src, px0, n, py0, py1, cols, rows,
                                    [&cache](uint32_t c) { return cache.lookup(c); });
  }
}

// Fills r (already clipped) with colour c.
void fill_clipped(ZpBitmapRec* b, const ZpRect& r, ZpColor c) {
  int w = r.right - r.left;
  if (b->bits == 32) {
    uint32_t v = (c & 0xFFFFFFu) | zp_top_bits(b);
    for (int y = r.top; y < r.bottom; y++) {
      uint32_t* d = zp_row32(b, y) + r.left;
      for (int i = 0; i < w; i++) d[i] = v;
    }
  } else {
    uint8_t v = (uint8_t)zp_nearest_index(b->colours, c & 0xFFFFFFu);
    for (int y = r.top; y < r.bottom; y++) std::memset(zp_row8(b, y) + r.left, v, (size_t)w);
  }
}

bool fill(ZpDC dc, ZpRect r, ZpColor c) {
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || !b->pixels) return false;
  if (!zp_clip_rect(&r, b->width, b->height)) return true;
  fill_clipped(b, r, c);
  zp_dc_touched(dc, r);
  return true;
}

}  // namespace

bool ZP_BitBlt(ZpDC dst, int x, int y, int w, int h, ZpDC src, int sx, int sy) {
  if (!dst || !src) return false;
  if (w <= 0 || h <= 0) return true;
  BlitLocks locks(dst, src);
  ZpBitmap db = dst->bitmap, sb = src->bitmap;
  if (!db || !sb || !db->pixels || !sb->pixels) return false;
  int64_t X = x, Y = y, W = w, H = h, SX = sx, SY = sy;
  if (X < 0) { SX -= X; W += X; X = 0; }
  if (Y < 0) { SY -= Y; H += Y; Y = 0; }
  if (SX < 0) { X -= SX; W += SX; SX = 0; }
  if (SY < 0) { Y -= SY; H += SY; SY = 0; }
  W = std::min({W, (int64_t)db->width - X, (int64_t)sb->width - SX});
  H = std::min({H, (int64_t)db->height - Y, (int64_t)sb->height - SY});
  if (W <= 0 || H <= 0) return true;
  copy_rows(db, sb, (int)X, (int)Y, (int)W, (int)H, (int)SX, (int)SY);
  ZpRect r = {(int)X, (int)Y, (int)(X + W), (int)(Y + H)};
  zp_dc_touched(dst, r);
  return true;
}

bool ZP_StretchBlt(ZpDC dst, int x, int y, int w, int h, ZpDC src, int sx, int sy, int sw, int sh) {
  if (!dst || !src) return false;
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
  if (w == sw && h == sh && w > 0 && h > 0) return ZP_BitBlt(dst, x, y, w, h, src, sx, sy);
  BlitLocks locks(dst, src);
  ZpBitmap db = dst->bitmap, sb = src->bitmap;
  if (!db || !sb || !db->pixels || !sb->pixels) return false;
  Scratch& sc = scratch();
  int px0, px1, py0, py1;
  if (!nearest_axis(x, w, db->width, sx, sw, sb->width, sc.cols, px0, px1)) return true;
  if (!nearest_axis(y, h, db->height, sy, sh, sb->height, sc.rows, py0, py1)) return true;
  Source s = source_of(sb);
  if (db == sb) {
    // A stretch inside one bitmap (mirroring in place) reads from a copy.
    size_t bytes = (size_t)sb->stride * (size_t)sb->height;
    sc.copy.resize(bytes);
    std::memcpy(sc.copy.data(), sb->pixels, bytes);
    s.pixels = sc.copy.data();
  }
  if (dst->stretch_mode == ZP_STRETCH_HALFTONE) {
    smooth_axis(x, w, sx, sw, sb->width, px0, px1, sc.hstart, sc.hidx, sc.hwt);
    smooth_axis(y, h, sy, sh, sb->height, py0, py1, sc.vstart, sc.vidx, sc.vwt);
    smooth_stretch(db, s, px0, px1, py0, py1);
  } else {
    nearest_stretch(db, s, px0, px1, py0, py1);
  }
  ZpRect r = {px0, py0, px1, py1};
  zp_dc_touched(dst, r);
  return true;
}

bool ZP_FillRect(ZpDC dc, const ZpRect* r, ZpBrush brush) {
  if (!dc || !r) return false;
  return fill(dc, *r, brush);
}

bool ZP_PatBlt(ZpDC dc, int x, int y, int w, int h) {
  if (!dc) return false;
  int64_t X = x, Y = y, W = w, H = h;
  if (W < 0) { X += W; W = -W; }
  if (H < 0) { Y += H; H = -H; }
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || !b->pixels) return false;
  ZpRect r = zp_rect_of(X, Y, W, H, b->width, b->height);
  if (r.left >= r.right || r.top >= r.bottom) return true;
  fill_clipped(b, r, dc->brush);
  zp_dc_touched(dc, r);
  return true;
}

bool ZP_InvertRect(ZpDC dc, const ZpRect* rect) {
  if (!dc || !rect) return false;
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || !b->pixels) return false;
  ZpRect r = *rect;
  if (!zp_clip_rect(&r, b->width, b->height)) return true;
  int w = r.right - r.left;
  if (b->bits == 32) {
    uint32_t top = zp_top_bits(b);
    for (int y = r.top; y < r.bottom; y++) {
      uint32_t* d = zp_row32(b, y) + r.left;
      for (int i = 0; i < w; i++) d[i] = ((d[i] ^ 0xFFFFFFu) & 0xFFFFFFu) | top;
    }
  } else {
    for (int y = r.top; y < r.bottom; y++) {
      uint8_t* d = zp_row8(b, y) + r.left;
      for (int i = 0; i < w; i++) d[i] = (uint8_t)~d[i];
    }
  }
  zp_dc_touched(dc, r);
  return true;
}

ZpColor ZP_GetPixel(ZpDC dc, int x, int y) {
  if (!dc) return 0xFFFFFFFFu;
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || !b->pixels || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0xFFFFFFFFu;
  if (b->bits == 32) return zp_row32(b, y)[x] & 0xFFFFFFu;
  return b->colours[zp_row8(b, y)[x]] & 0xFFFFFFu;
}
