// Memory device contexts and the drawing attributes of every DC.
#include <new>

#include "pixels.h"

ZpDC ZP_CreateCompatibleDC(ZpDC) {
  ZpDCRec* dc = new (std::nothrow) ZpDCRec;
  if (!dc) return nullptr;
  dc->default_bitmap = zp_bitmap_new(1, 1, 32, false);
  if (!dc->default_bitmap) {
    delete dc;
    return nullptr;
  }
  dc->bitmap = dc->default_bitmap;
  return dc;
}

void ZP_DeleteDC(ZpDC dc) {
  if (!dc || dc->window) return;  // window DCs are released with ZP_ReleaseDC
  zp_bitmap_free(dc->default_bitmap);
  delete dc;
}

ZpBitmap ZP_SelectBitmap(ZpDC dc, ZpBitmap b) {
  if (!dc || !b || dc->window || b->screen) return nullptr;
  ZpBitmap old = dc->bitmap;
  dc->bitmap = b;
  return old;
}

ZpBitmap ZP_GetCurrentBitmap(ZpDC dc) { return dc ? dc->bitmap : nullptr; }

// A null font selects the DC's default (the console font) again, so the
// previous font of a fresh DC, which is null, can be put back.
ZpFont ZP_SelectFont(ZpDC dc, ZpFont f) {
  if (!dc) return nullptr;
  ZpFont old = dc->font;
  dc->font = f;
  return old;
}

ZpFont zp_dc_font(ZpDC dc) {
  if (dc && dc->font) return dc->font;
  return ZP_GetStockFont(ZP_OEM_FIXED_FONT);
}

ZpBrush ZP_SelectBrush(ZpDC dc, ZpBrush b) {
  if (!dc) return ZP_BLACK_BRUSH;
  ZpBrush old = dc->brush;
  dc->brush = b & 0xFFFFFFu;
  return old;
}

ZpColor ZP_SetTextColor(ZpDC dc, ZpColor c) {
  if (!dc) return 0xFFFFFFFFu;
  ZpColor old = dc->text_color;
  dc->text_color = c & 0xFFFFFFu;
  return old;
}

ZpColor ZP_SetBkColor(ZpDC dc, ZpColor c) {
  if (!dc) return 0xFFFFFFFFu;
  ZpColor old = dc->bk_color;
  dc->bk_color = c & 0xFFFFFFu;
  return old;
}

int ZP_SetBkMode(ZpDC dc, int mode) {
  if (!dc || (mode != ZP_TRANSPARENT && mode != ZP_OPAQUE)) return 0;
  int old = dc->bk_mode;
  dc->bk_mode = mode;
  return old;
}

int ZP_SetStretchMode(ZpDC dc, int mode) {
  if (!dc) return 0;
  int old = dc->stretch_mode;
  if (mode == ZP_STRETCH_NEAREST || mode == ZP_STRETCH_HALFTONE) dc->stretch_mode = mode;
  return old;
}

int ZP_GetStretchMode(ZpDC dc) { return dc ? dc->stretch_mode : 0; }

void ZP_SetBrushOrigin(ZpDC dc, int x, int y) {
  if (!dc) return;
  dc->brush_x = x;
  dc->brush_y = y;
}
