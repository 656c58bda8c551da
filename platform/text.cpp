// Text output: composition of the font's glyph coverage masks into the
// bitmap of a DC, and the font measurements read through a DC.
#include <algorithm>
#include <vector>

#include "pixels.h"

namespace {

const int kConsoleCell = 8;  // pixels per cell of the console font

int advance_of(ZpFont f, char32_t code, const ZpGlyph* g) {
  if (f->console) return code < 128 ? kConsoleCell : 2 * kConsoleCell;
  return g ? g->advance : 0;
}

// The characters of n units: for TrueType fonts a surrogate pair is one code
// point, for the console font every unit is a character of its own.  Fills
// codes (n entries at most) and returns their count.
int codes_of(ZpFont f, const char16_t* units, int n, char32_t* codes) {
  int k = 0;
  for (int i = 0; i < n; i++) {
    char32_t c = units[i];
    if (!f->console && c >= 0xD800 && c < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    codes[k++] = c;
  }
  return k;
}

// Glyphs of n characters, valid until the font is deleted.
const ZpGlyph* const* glyphs_of(ZpFont f, const char32_t* codes, int n) {
  static thread_local std::vector<const ZpGlyph*> glyphs;
  if ((int)glyphs.size() < n) glyphs.resize((size_t)n);
  if (!zp_font_glyphs(f, codes, n, glyphs.data())) return nullptr;
  return glyphs.data();
}

inline uint32_t blend(uint32_t text, uint32_t back, uint32_t a) {
  uint32_t na = 255 - a;
  uint32_t r = (((text >> 16) & 0xFF) * a + ((back >> 16) & 0xFF) * na + 127) / 255;
  uint32_t g = (((text >> 8) & 0xFF) * a + ((back >> 8) & 0xFF) * na + 127) / 255;
  uint32_t b = ((text & 0xFF) * a + (back & 0xFF) * na + 127) / 255;
  return r << 16 | g << 8 | b;
}

// Blends one glyph mask with its top-left at (gx, gy) in colour text.
void draw_mask(ZpBitmapRec* b, int64_t gx, int64_t gy, const ZpGlyph* g, ZpColor text) {
  if (!g->alpha || g->w <= 0 || g->h <= 0) return;
  ZpRect r = zp_rect_of(gx, gy, g->w, g->h, b->width, b->height);
  if (r.left >= r.right || r.top >= r.bottom) return;
  uint32_t top = zp_top_bits(b);
  ZpNearestCache* cache = b->bits == 8 ? &zp_nearest_cache(b->colours) : nullptr;
  uint8_t text_index = cache ? cache->lookup(text) : 0;
  for (int y = r.top; y < r.bottom; y++) {
    const uint8_t* m = g->alpha + (size_t)(y - gy) * (size_t)g->w + (size_t)(r.left - gx);
    if (b->bits == 32) {
      uint32_t* d = zp_row32(b, y);
      for (int x = r.left; x < r.right; x++, m++) {
        uint32_t a = *m;
        if (a == 0) continue;
        d[x] = (a == 255 ? text : blend(text, d[x], a)) | top;
      }
    } else {
      uint8_t* d = zp_row8(b, y);
      for (int x = r.left; x < r.right; x++, m++) {
        uint32_t a = *m;
        if (a == 0) continue;
        d[x] = a == 255 ? text_index : cache->lookup(blend(text, b->colours[d[x]], a));
      }
    }
  }
}

void unite(ZpRect& u, int64_t l, int64_t t, int64_t r, int64_t bt, int bw, int bh) {
  if (l >= r || t >= bt) return;
  ZpRect c = zp_rect_of(l, t, r - l, bt - t, bw, bh);
  if (c.left >= c.right || c.top >= c.bottom) return;
  if (u.left >= u.right) {
    u = c;
    return;
  }
  u.left = std::min(u.left, c.left);
  u.top = std::min(u.top, c.top);
  u.right = std::max(u.right, c.right);
  u.bottom = std::max(u.bottom, c.bottom);
}

}  // namespace

bool ZP_TextOut(ZpDC dc, int x, int y, const char16_t* text, int n) {
  if (!dc || n < 0 || (n > 0 && !text)) return false;
  ZpFont f = zp_dc_font(dc);
  if (!f) return false;
  if (n == 0) return true;
  static thread_local std::vector<char32_t> codes;
  if ((int)codes.size() < n) codes.resize((size_t)n);
  n = codes_of(f, text, n, codes.data());
  const ZpGlyph* const* glyphs = glyphs_of(f, codes.data(), n);  // before locking: may rasterise
  if (!glyphs) return false;
  ZpDCGuard guard(dc);
  ZpBitmap b = dc->bitmap;
  if (!b || !b->pixels) return false;
  int64_t total = 0;
  for (int i = 0; i < n; i++) total += advance_of(f, codes[i], glyphs[i]);
  int64_t line = f->tm.height;
  ZpRect touched = {0, 0, 0, 0};
  if (dc->bk_mode == ZP_OPAQUE && total > 0 && line > 0) {
    ZpRect run = zp_rect_of(x, y, total, line, b->width, b->height);
    if (run.left < run.right && run.top < run.bottom) {
      ZpColor bk = dc->bk_color & 0xFFFFFFu;
      int w = run.right - run.left;
      if (b->bits == 32) {
        uint32_t v = bk | zp_top_bits(b);
        for (int yy = run.top; yy < run.bottom; yy++) std::fill_n(zp_row32(b, yy) + run.left, w, v);
      } else {
        uint8_t v = zp_nearest_cache(b->colours).lookup(bk);
        for (int yy = run.top; yy < run.bottom; yy++) std::fill_n(zp_row8(b, yy) + run.left, w, v);
      }
      touched = run;
    }
  }
  ZpColor tc = dc->text_color & 0xFFFFFFu;
  int64_t pen = x;
  for (int i = 0; i < n; i++) {
    const ZpGlyph* g = glyphs[i];
    if (g) {
      int64_t gx = pen + g->left, gy = (int64_t)y + g->top;
      draw_mask(b, gx, gy, g, tc);
      unite(touched, gx, gy, gx + g->w, gy + g->h, b->width, b->height);
    }
    pen += advance_of(f, codes[i], g);
  }
  if (touched.left < touched.right) zp_dc_touched(dc, touched);
  return true;
}

bool ZP_GetTextMetrics(ZpDC dc, ZpTextMetrics* tm) {
  if (!dc || !tm) return false;
  ZpFont f = zp_dc_font(dc);
  if (!f) return false;
  *tm = f->tm;
  return true;
}

// Calls fn(index, font, code, glyph) for the code points first..last, in chunks.
template <class Fn>
static bool for_codes(ZpDC dc, unsigned first, unsigned last, Fn fn) {
  if (!dc || last < first || last > 0x10FFFF) return false;
  ZpFont f = zp_dc_font(dc);
  if (!f) return false;
  char32_t codes[256];
  for (unsigned c = first; c <= last;) {
    int n = (int)std::min<unsigned>(256, last - c + 1);
    for (int i = 0; i < n; i++) codes[i] = (char32_t)(c + i);
    const ZpGlyph* const* g = glyphs_of(f, codes, n);
    if (!g) return false;
    for (int i = 0; i < n; i++) fn(c - first + i, f, codes[i], g[i]);
    c += n;
  }
  return true;
}

bool ZP_GetCharABCWidths(ZpDC dc, unsigned first, unsigned last, ZpABC* out) {
  if (!out) return false;
  return for_codes(dc, first, last, [out](unsigned k, ZpFont f, char32_t u, const ZpGlyph* g) {
    // The console font's cells are authoritative; other fonts report their own.
    int adv = advance_of(f, u, g);
    ZpABC abc = g ? g->abc : ZpABC{0, (unsigned)adv, 0};
    if (f->console && abc.a + (int)abc.b + abc.c != adv) abc = ZpABC{0, (unsigned)adv, 0};
    out[k] = abc;
  });
}

bool ZP_GetCharWidth(ZpDC dc, unsigned first, unsigned last, int* out) {
  if (!out) return false;
  return for_codes(dc, first, last, [out](unsigned k, ZpFont f, char32_t u, const ZpGlyph* g) {
    out[k] = advance_of(f, u, g);
  });
}
