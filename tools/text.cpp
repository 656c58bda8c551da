// Text drawn into the current image: the built-in 8 x 14 font pixel by pixel,
// the TrueType writer through the image's memory DC, and the menu commands
// "Draw Text", "TrueType..." > "Draw" and "Font Change".
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "tools/font8x14.h"
#include "tools/tools.h"

namespace {

int ClampInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v; }

// A new line: down by `pitch`, back to zef_text_left.
void LineFeed(int pitch) {
  zef_text_y = ClampInt((int64_t)zef_text_y + pitch);
  zef_text_x = zef_text_left;
}

}  // namespace

// ------------------------------------------------------------ the built-in font
void ZEF_DrawChar(int ch) {
  if (ch == '\n') {
    LineFeed(16);
    return;
  }
  if (ch < ZEF_FONT_FIRST || ch > 0x7F) return;
  ZefCanvas canvas;
  int width = ZEF_CurrentCanvas(&canvas) ? canvas.width : 0;
  const unsigned char* glyph = font8x14 + (ch - ZEF_FONT_FIRST) * ZEF_FONT_ROWS;
  for (int i = 0; i < ZEF_FONT_ROWS; i++)
    for (int j = 0; j < 8; j++) {
      if (!(glyph[i] & (0x80 >> j))) continue;
      int64_t x = (int64_t)zef_text_x + j, y = (int64_t)zef_text_y + i - ZEF_FONT_ROWS;
      if (x <= INT32_MAX && y >= INT32_MIN) ZEF_SetPixel((int)x, (int)y, zef_tc);
    }
  int64_t next = (int64_t)zef_text_x + 8;
  if (next > (int64_t)width - 8)
    LineFeed(16);
  else
    zef_text_x = (int)next;
}

void ZEF_DrawString(const char* text) {
  if (!text) return;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) ZEF_DrawChar(*p);
}

void ZEF_DrawPrintf(const char* format, ...) {
  if (!format) return;
  char text[4096];  // a longer result is cut to 4095 characters
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  ZEF_DrawString(text);
}

// ------------------------------------------------------------ the TrueType writer
namespace {

// The font made again with one attribute changed.
void Restyle(void (*change)(ZpFontDesc*)) {
  ZpFontDesc d = zef_drawing.font_desc;
  change(&d);
  ZEF_RemakeFont(d);
}

// The pen advance of code point c in the font selected into dc: leading
// bearing, ink and trailing bearing, or the plain width.
int Advance(ZpDC dc, uint32_t c) {
  ZpABC abc;
  if (ZP_GetCharABCWidths(dc, c, c, &abc)) return abc.a + (int)abc.b + abc.c;
  int w = 0;
  return ZP_GetCharWidth(dc, c, c, &w) ? w : 0;
}

}  // namespace

void ZEF_TrueTypeChar(int code) {
  if (code < 32) {
    switch (code) {
      case 1: Restyle([](ZpFontDesc* d) { d->italic = true; }); break;
      case 2: Restyle([](ZpFontDesc* d) { d->italic = false; }); break;
      case 3: Restyle([](ZpFontDesc* d) { d->weight = 700; }); break;
      case 4: Restyle([](ZpFontDesc* d) { d->weight = 400; }); break;
      case 5: Restyle([](ZpFontDesc* d) { d->underline = true; }); break;
      case 6: Restyle([](ZpFontDesc* d) { d->underline = false; }); break;
      case 10: LineFeed(zef_drawing.font_height); break;
      default: break;
    }
    return;
  }
  char16_t units[3];
  int n = ZP_CodeToWide((uint32_t)code, units);
  int cur = ZEF_CurrentImage;
  if (n == 0 || !ZEF_ImageLive(cur) || !zef_drawing.font) return;
  uint32_t c = units[0];
  if (n == 2) c = 0x10000 + ((c - 0xD800) << 10) + (units[1] - 0xDC00u);
  ZpDC dc = ZEF_ImageTable[cur].memory_dc;
  ZP_SetTextColor(dc, (ZpColor)zef_tttc & 0xFFFFFFu);
  ZP_SetBkMode(dc, ZP_TRANSPARENT);
  ZpFont previous = ZP_SelectFont(dc, zef_drawing.font);
  // The cell's top row: the line's bottom row zef_text_y, the line pitch above it.
  ZP_TextOut(dc, zef_text_x, ClampInt((int64_t)zef_text_y - zef_drawing.font_height + 1), units, n);
  int advance = Advance(dc, c);
  ZP_SelectFont(dc, previous);
  zef_text_x = ClampInt((int64_t)zef_text_x + advance);
}

void ZEF_TrueTypeString(const char* text) {
  if (!text) return;
  // One character at a time (a whole multibyte sequence is one); a character
  // cut off by the end of the string is dropped.
  for (const char* p = text;;) {
    uint32_t code;
    int n = ZP_NarrowCharCode(p, &code);
    if (n <= 0) return;
    ZEF_TrueTypeChar((int)code);
    p += n;
  }
}

int ZEF_SetTrueTypeSize(int width, int height) {
  zef_drawing.font_width = width / 2;
  zef_drawing.font_height = height;
  ZpFontDesc d = zef_drawing.font_desc;
  d.width = zef_drawing.font_width;
  d.height = zef_drawing.font_height;
  return ZEF_RemakeFont(d) ? (int)ZEF_OK : (int)ZEF_FONT_NOT_MADE;
}

// ------------------------------------------------------------ the commands
namespace {

// "Text>" and one typed line in the current text window (text window 0 when none).
void ReadTextLine(char* line) {
  ZEF_EnsureTextWindow();
  ZEF_Printf("Text>");
  ZEF_Input(line);
}

}  // namespace

bool ZEF_DrawTextCommand(int index, ZpWindow) {
  int x, y;
  if (ZEF_PickPoint(index, &x, &y) != ZEF_PICK_DONE) return false;
  char line[256];
  ReadTextLine(line);
  zef_text_x = zef_text_left = x;
  zef_text_y = y;
  zef_tc = zef_color;
  ZEF_DrawPrintf("%s", line);
  return true;
}

bool ZEF_TrueTypeDraw(int index, ZpWindow) {
  int x0, y0, x1, y1;
  if (ZEF_PickRect(index, &x0, &y0, &x1, &y1) != ZEF_PICK_DONE) return false;
  char line[256];
  ReadTextLine(line);
  zef_text_y = y1;
  zef_text_x = zef_text_left = x0;
  // A full-width character fills the dragged cell, a single-byte one its left half.
  ZEF_SetTrueTypeSize(ClampInt((int64_t)x1 - x0 + 1), ClampInt((int64_t)y1 - y0 + 1));
  ZEF_TrueTypeString(line);
  return true;
}

bool ZEF_FontChange(int, ZpWindow window) {
  // A cancel leaves the description as it was, which is made again all the
  // same; the size last set stays the line pitch.
  ZpFontDesc d = zef_drawing.font_desc;
  ZP_RunFontDialog(window, &d);
  ZEF_RemakeFont(d);
  return false;
}
