// Bitmaps: pixel memory with an optional colour table, and their creation.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "pixels.h"

// Largest pixel buffer handed out: offsets inside it then fit an int, which
// the callers' y * stride and x + y * width arithmetic relies on.
static const int64_t kMaxBitmapBytes = INT_MAX;

ZpBitmap zp_bitmap_new(int width, int height, int bits, bool screen) {
  if (width <= 0 || height <= 0 || (bits != 8 && bits != 32)) return nullptr;
  int64_t stride = bits == 32 ? (int64_t)width * 4 : (((int64_t)width + 3) & ~(int64_t)3);
  int64_t bytes = stride * (int64_t)height;
  if (stride > INT_MAX || bytes > kMaxBitmapBytes) return nullptr;
  ZpBitmapRec* b = new (std::nothrow) ZpBitmapRec;
  if (!b) return nullptr;
  b->pixels = static_cast<uint8_t*>(std::calloc((size_t)bytes, 1));
  if (!b->pixels) {
    delete b;
    return nullptr;
  }
  b->width = width;
  b->height = height;
  b->bits = bits;
  b->stride = (int)stride;
  b->screen = screen && bits == 32;
  if (b->screen) {
    // Screen surfaces start opaque black.
    uint32_t* p = reinterpret_cast<uint32_t*>(b->pixels);
    for (int64_t i = 0, n = (int64_t)width * height; i < n; i++) p[i] = 0xFF000000u;
  }
  if (bits == 8)
    for (int i = 0; i < 256; i++) b->colours[i] = (ZpColor)(i << 16 | i << 8 | i);
  return b;
}

void zp_bitmap_free(ZpBitmap b) {
  if (!b) return;
  std::free(b->pixels);
  delete b;
}

int zp_nearest_index(const ZpColor* table, ZpColor c) {
  int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
  int best = 0;
  int best_d = INT_MAX;
  for (int i = 0; i < 256; i++) {
    ZpColor t = table[i];
    int dr = (int)((t >> 16) & 0xFF) - r, dg = (int)((t >> 8) & 0xFF) - g, db = (int)(t & 0xFF) - bl;
    int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

// Lists the entries that can be nearest to some colour of the cell: those
// whose smallest distance to the cell's box does not exceed the smallest
// largest distance of any entry.
static void list_cell(ZpNearestCache& nc, int cell) {
  const int kWidth = 256 >> ZP_NEAREST_CELL_BITS, kMask = (1 << ZP_NEAREST_CELL_BITS) - 1;
  int lo[3] = {((cell >> (2 * ZP_NEAREST_CELL_BITS)) & kMask) * kWidth,
               ((cell >> ZP_NEAREST_CELL_BITS) & kMask) * kWidth, (cell & kMask) * kWidth};
  int dmin[256];
  int bound = INT_MAX;
  for (int i = 0; i < 256; i++) {
    ZpColor t = nc.table[i];
    int v[3] = {(int)((t >> 16) & 0xFF), (int)((t >> 8) & 0xFF), (int)(t & 0xFF)};
    int near_d = 0, far_d = 0;
    for (int k = 0; k < 3; k++) {
      int a = lo[k], b = lo[k] + kWidth - 1;
      int n = v[k] < a ? a - v[k] : (v[k] > b ? v[k] - b : 0);
      int f = std::max(std::abs(v[k] - a), std::abs(v[k] - b));
      near_d += n * n;
      far_d += f * f;
    }
    dmin[i] = near_d;
    if (far_d < bound) bound = far_d;
  }
  int n = 0;
  for (int i = 0; i < 256; i++)
    if (dmin[i] <= bound) nc.cell_list[cell][n++] = (uint8_t)i;
  nc.cell_count[cell] = (uint16_t)n;
}

uint8_t ZpNearestCache::search(ZpColor c) {
  int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
  // Grey ramp: 3i^2 - 2i(r+g+b) is least at the integer nearest (r+g+b)/3,
  // which is never halfway, so there are no ties.
  if (grey) return (uint8_t)((r + g + bl + 1) / 3);
  const int shift = 8 - ZP_NEAREST_CELL_BITS;
  int cell = (r >> shift) << (2 * ZP_NEAREST_CELL_BITS) | (g >> shift) << ZP_NEAREST_CELL_BITS | (bl >> shift);
  if (cell_count[cell] == 0xFFFF) list_cell(*this, cell);
  const uint8_t* list = cell_list[cell];
  int best = list[0], best_d = INT_MAX;
  for (int k = 0, n = cell_count[cell]; k < n; k++) {
    ZpColor t = table[list[k]];
    int dr = (int)((t >> 16) & 0xFF) - r, dg = (int)((t >> 8) & 0xFF) - g, db = (int)(t & 0xFF) - bl;
    int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = list[k];
      if (d == 0) break;
    }
  }
  return (uint8_t)best;
}

ZpNearestCache& zp_nearest_cache(const ZpColor* t) {
  static thread_local std::unique_ptr<ZpNearestCache> cache(new ZpNearestCache);
  cache->prepare(t);
  return *cache;
}

ZpBitmap ZP_CreateDIBSection(int width, int height, int bits, const ZpColor* colours, void** pixels) {
  if (pixels) *pixels = nullptr;
  ZpBitmap b = zp_bitmap_new(width, height, bits, false);
  if (!b) return nullptr;
  if (bits == 8 && colours)
    for (int i = 0; i < 256; i++) b->colours[i] = colours[i] & 0xFFFFFFu;
  if (pixels) *pixels = b->pixels;
  return b;
}

// Like the device's own bitmaps: 32-bit, except for a DC that holds an 8-bit
// bitmap, which gets an 8-bit bitmap with the same colour table.
ZpBitmap ZP_CreateCompatibleBitmap(ZpDC dc, int width, int height) {
  ZpBitmap cur = dc ? dc->bitmap : nullptr;
  if (cur && cur->bits == 8 && !dc->window) {
    ZpBitmap b = zp_bitmap_new(width, height, 8, false);
    if (b) std::memcpy(b->colours, cur->colours, sizeof b->colours);
    return b;
  }
  return zp_bitmap_new(width, height, 32, false);
}

void ZP_DeleteBitmap(ZpBitmap b) {
  if (!b || b->screen) return;  // screen surfaces belong to their windows
  zp_bitmap_free(b);
}

bool ZP_GetBitmapInfo(ZpBitmap b, ZpBitmapInfo* info) {
  if (!b || !info) return false;
  info->width = b->width;
  info->height = b->height;
  info->bits = b->bits;
  info->stride = b->stride;
  info->pixels = b->pixels;
  return true;
}

// Clamps first..first+count-1 to the table; false when nothing is left.
static bool table_range(int& first, int& count) {
  if (first < 0 || count <= 0 || first >= 256) return false;
  if (count > 256 - first) count = 256 - first;
  return true;
}

int ZP_SetColorTable(ZpDC dc, int first, int count, const ZpColor* colours) {
  if (!dc || !colours || !table_range(first, count)) return 0;
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || b->bits != 8) return 0;
  for (int i = 0; i < count; i++) b->colours[first + i] = colours[i] & 0xFFFFFFu;
  ZpRect all = {0, 0, b->width, b->height};
  zp_dc_touched(dc, all);
  return count;
}

int ZP_GetColorTable(ZpDC dc, int first, int count, ZpColor* colours) {
  if (!dc || !colours || !table_range(first, count)) return 0;
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || b->bits != 8) return 0;
  std::memcpy(colours, b->colours + first, (size_t)count * sizeof(ZpColor));
  return count;
}
