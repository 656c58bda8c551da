// Decoded pictures: drawing them into a DC's bitmap and releasing them.
#include <climits>
#include <cstdlib>
#include <new>

#include "pixels.h"

// Creates, releases and draws pictures held as 32-bit words with alpha in the top byte. Drawing
// clips the picture to the DC's bitmap, then blends into 32-bit pixels or maps each result to a
// colour-table index. The DC is told which rectangle changed.
ZpPicture zp_picture_new(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  int64_t n = (int64_t)width * height;
  // Keeps the byte count within an int: 23170 x 23170 passes, 23171 x 23171 is refused.
  if (n > INT_MAX / 4) return nullptr;
  ZpPictureRec* p = new (std::nothrow) ZpPictureRec;
  if (!p) return nullptr;
  p->pixels = static_cast<uint32_t*>(calloc((size_t)n, 4));
  if (!p->pixels) {
    delete p;
    return nullptr;
  }
  p->width = width;
  p->height = height;
  return p;
}

void ZP_FreePicture(ZpPicture p) {
  if (!p) return;
  // With a release callback the pixels belong to owner and must not be freed here.
  if (p->release) p->release(p->owner);
  else free(p->pixels);
  delete p;
}

bool ZP_GetPictureInfo(ZpPicture p, ZpPictureInfo* info) {
  if (!p || !info) return false;
  info->width = p->width;
  info->height = p->height;
  info->pixels = p->pixels;
  info->palette_count = p->palette_count < 0 ? 0 : (p->palette_count > 256 ? 256 : p->palette_count);
  info->palette = p->palette;
  return true;
}

// A picture pixel drawn over a destination colour: opaque pixels replace it,
// transparent ones leave it, the others blend by their alpha.
static inline uint32_t over(uint32_t argb, uint32_t dst) {
  uint32_t a = argb >> 24;
  if (a == 255) return argb & 0xFFFFFFu;
  if (a == 0) return dst & 0xFFFFFFu;
  uint32_t na = 255 - a;
  // Adding 127 rounds to nearest: 255 at alpha 128 over 0 gives 32767 / 255 = 128.
  uint32_t r = (((argb >> 16) & 0xFF) * a + ((dst >> 16) & 0xFF) * na + 127) / 255;
  uint32_t g = (((argb >> 8) & 0xFF) * a + ((dst >> 8) & 0xFF) * na + 127) / 255;
  uint32_t b = ((argb & 0xFF) * a + (dst & 0xFF) * na + 127) / 255;
  return r << 16 | g << 8 | b;
}

bool ZP_DrawPicture(ZpDC dc, ZpPicture p, int x, int y) {
  if (!dc || !p || !p->pixels || p->width <= 0 || p->height <= 0) return false;
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || !b->pixels) return false;
  ZpRect r = zp_rect_of(x, y, p->width, p->height, b->width, b->height);
  // A picture wholly outside the bitmap counts as drawn.
  if (r.left >= r.right || r.top >= r.bottom) return true;
  // With x = -3 the clipped left is 0, so ox is 3 and three picture columns are skipped.
  int64_t ox = (int64_t)r.left - x, oy = (int64_t)r.top - y;  // first picture pixel drawn
  int w = r.right - r.left;
  if (b->bits == 32) {
    uint32_t top = zp_top_bits(b);
    for (int yy = r.top; yy < r.bottom; yy++) {
      const uint32_t* s = p->pixels + (size_t)(oy + (yy - r.top)) * (size_t)p->width + (size_t)ox;
      uint32_t* d = zp_row32(b, yy) + r.left;
      // over() returns a zero top byte, so the bitmap's own is put back.
      for (int i = 0; i < w; i++) d[i] = over(s[i], d[i]) | top;
    }
  } else {
    ZpNearestCache& cache = zp_nearest_cache(b->colours);
    for (int yy = r.top; yy < r.bottom; yy++) {
      const uint32_t* s = p->pixels + (size_t)(oy + (yy - r.top)) * (size_t)p->width + (size_t)ox;
      uint8_t* d = zp_row8(b, yy) + r.left;
      for (int i = 0; i < w; i++) {
        uint32_t a = s[i] >> 24;
        if (a == 0) continue;  // a transparent pixel keeps the index under it
        // Blending needs a real colour, so the old index is first looked up in the table.
        d[i] = cache.lookup(a == 255 ? (s[i] & 0xFFFFFFu) : over(s[i], b->colours[d[i]]));
      }
    }
  }
  zp_dc_touched(dc, r);
  return true;
}
