// Records behind the platform layer's handles, shared by the backend-independent
// code in platform/ and the backend in platform/qt/.  Not for code outside platform/.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform.h"

// A pixel surface.  bits 32: 0x00RRGGBB words (top byte 0 wherever the layer
// wrote a pixel), except window screen surfaces, whose pixels carry 0xFF in
// the top byte because they go to the screen as they are.
struct ZpBitmapRec {
  int width = 0, height = 0, bits = 32, stride = 0;
  uint8_t* pixels = nullptr;      // top-down rows
  ZpColor colours[256] = {};      // colour table of 8-bit bitmaps
  bool screen = false;            // a window's screen surface (top byte 0xFF)
  ZpWindow window = 0;            // the window of a screen surface
};

struct ZpFontRec;

struct ZpDCRec {
  ZpBitmap bitmap = nullptr;      // selected bitmap (a window DC: the window's screen surface)
  ZpBitmap default_bitmap = nullptr;  // the 1 x 1 bitmap a memory DC starts with
  ZpWindow window = 0;            // non-zero for a window DC
  ZpFont font = nullptr;
  ZpBrush brush = ZP_BLACK_BRUSH;
  ZpColor text_color = 0x000000, bk_color = 0xFFFFFF;
  int bk_mode = ZP_OPAQUE;
  int stretch_mode = ZP_STRETCH_NEAREST;
  int brush_x = 0, brush_y = 0;
};

// One rasterised glyph: an 8-bit coverage mask placed relative to the pen
// position (the top-left corner of the character cell).
struct ZpGlyph {
  int left = 0, top = 0;          // offset of the mask from the cell's top-left
  int w = 0, h = 0;               // mask size
  int advance = 0;                // pen advance in pixels (cells * 8 for the console font)
  ZpABC abc = {0, 0, 0};
  const uint8_t* alpha = nullptr; // w*h coverage values 0..255
};

struct ZpFontRec {
  ZpFontDesc desc = {};
  bool stock = false;             // never deleted
  bool console = false;           // the fixed 8 x 16 cell font
  ZpTextMetrics tm = {};          // filled when the font is created
};

// Glyphs of n characters of font f, given as Unicode code points (cached for
// the life of the font); out[i] stays valid until the font is deleted.  The
// console font takes UTF-16 units.  Implemented by the backend.
bool zp_font_glyphs(ZpFont f, const char32_t* codes, int n, const ZpGlyph** out);

// Surface locking for drawing through a DC.  A window DC's surface is also read
// by the GUI thread when it presents; memory DCs need no lock.
void zp_dc_lock(ZpDC dc);
void zp_dc_unlock(ZpDC dc);
// Reports pixels written through a window DC so the GUI thread presents them.
void zp_dc_touched(ZpDC dc, const ZpRect& r);
struct ZpDCGuard {
  ZpDC dc;
  explicit ZpDCGuard(ZpDC d) : dc(d) { zp_dc_lock(dc); }
  ~ZpDCGuard() { zp_dc_unlock(dc); }
};

// A decoded picture (ZP_LoadPicture).  The pixels are zp_picture_new's
// (calloc: pages a decoder never writes take no memory), or a decoder's own
// buffer that release(owner) frees.
struct ZpPictureRec {
  int width = 0, height = 0;
  uint32_t* pixels = nullptr;     // 0xAARRGGBB, top-down, width*height
  int palette_count = 0;
  ZpColor palette[256] = {};
  void* owner = nullptr;
  void (*release)(void* owner) = nullptr;
};

// Bitmap helpers shared by the layer.
ZpBitmap zp_bitmap_new(int width, int height, int bits, bool screen);  // null when too large
void zp_bitmap_free(ZpBitmap b);
// The colour-table entry nearest to c (squared distance in RGB).
int zp_nearest_index(const ZpColor* table, ZpColor c);
