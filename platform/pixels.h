// Helpers shared by the backend-independent drawing files of the layer
// (bitmap.cpp, dc.cpp, blit.cpp, text.cpp, picture.cpp).  Not for code outside platform/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal.h"

// The top byte every pixel written into b carries: screen surfaces go to the
// screen as they are and need 0xFF; the top byte of all other bitmaps stays 0
// so user code never reads a stray alpha.
inline uint32_t zp_top_bits(const ZpBitmapRec* b) { return b->screen ? 0xFF000000u : 0u; }

// Row y of a bitmap's pixel memory.
inline uint8_t* zp_row8(ZpBitmapRec* b, int y) { return b->pixels + (size_t)y * (size_t)b->stride; }
inline const uint8_t* zp_row8(const ZpBitmapRec* b, int y) {
  return b->pixels + (size_t)y * (size_t)b->stride;
}
inline uint32_t* zp_row32(ZpBitmapRec* b, int y) { return reinterpret_cast<uint32_t*>(zp_row8(b, y)); }
inline const uint32_t* zp_row32(const ZpBitmapRec* b, int y) {
  return reinterpret_cast<const uint32_t*>(zp_row8(b, y));
}

// The part of the rectangle at (x, y) of size w x h that lies inside a
// bw x bh surface (64-bit inputs, so sums never overflow); empty when
// left >= right or top >= bottom.
inline ZpRect zp_rect_of(int64_t x, int64_t y, int64_t w, int64_t h, int bw, int bh) {
  int64_t l = x < 0 ? 0 : x, t = y < 0 ? 0 : y;
  int64_t r = x + w > bw ? bw : x + w, bt = y + h > bh ? bh : y + h;
  if (l >= r || t >= bt) return ZpRect{0, 0, 0, 0};
  return ZpRect{(int)l, (int)t, (int)r, (int)bt};
}
// Clips r to a w x h surface; false when nothing is left.
inline bool zp_clip_rect(ZpRect* r, int w, int h) {
  *r = zp_rect_of(r->left, r->top, (int64_t)r->right - r->left, (int64_t)r->bottom - r->top, w, h);
  return r->left < r->right && r->top < r->bottom;
}

// Cache of nearest colour-table entries, so converting a picture to 8 bits
// costs one table search per distinct colour, not one per pixel, and each
// search only looks at the few entries that can be nearest: the colour cube
// is cut into cells, and a cell lists (when first hit) the entries whose
// distance to the cell can beat the worst distance of the best entry.  The
// answers equal zp_nearest_index, ties included (lowest index wins).
enum : int { ZP_NEAREST_CACHE_BITS = 16, ZP_NEAREST_CELL_BITS = 4 };
struct ZpNearestCache {
  static const int kCells = 1 << (3 * ZP_NEAREST_CELL_BITS);
  ZpColor table[256] = {};                          // the table the entries belong to
  bool valid = false;
  bool grey = false;                                // the table is the grey ramp (entry i = i,i,i)
  uint32_t keys[1 << ZP_NEAREST_CACHE_BITS];        // 0x00RRGGBB, 0xFFFFFFFF = empty
  uint8_t values[1 << ZP_NEAREST_CACHE_BITS];
  uint16_t cell_count[kCells];                      // candidates of a cell, 0xFFFF = not listed yet
  uint8_t cell_list[kCells][256];                   // candidate entries in index order

  // Makes the cache answer for table t (emptied when t differs from the last table).
  void prepare(const ZpColor* t) {
    if (valid && std::memcmp(table, t, sizeof table) == 0) return;
    std::memcpy(table, t, sizeof table);
    std::memset(keys, 0xFF, sizeof keys);
    std::memset(cell_count, 0xFF, sizeof cell_count);
    grey = true;
    for (int i = 0; i < 256 && grey; i++) grey = (t[i] & 0xFFFFFFu) == (ZpColor)(i << 16 | i << 8 | i);
    valid = true;
  }
  // The nearest entry of the prepared table for c.
  uint8_t lookup(ZpColor c) {
    c &= 0xFFFFFFu;
    uint32_t slot = (c * 2654435761u) >> (32 - ZP_NEAREST_CACHE_BITS);
    if (keys[slot] == c) return values[slot];
    uint8_t i = search(c);
    keys[slot] = c;
    values[slot] = i;
    return i;
  }
  // The nearest entry for c among its cell's candidates (bitmap.cpp).
  uint8_t search(ZpColor c);
};
// The calling thread's cache, prepared for table t.
ZpNearestCache& zp_nearest_cache(const ZpColor* t);

// The font a DC draws with: the selected one, else the console font.
ZpFont zp_dc_font(ZpDC dc);

// A zeroed width x height picture (zero palette), for decoders and tests: the
// record comes from new, its pixels from calloc of width*height words (pages
// that nobody writes take no memory), so ZP_FreePicture releases it.  Null
// for empty or too large sizes.
ZpPicture zp_picture_new(int width, int height);
