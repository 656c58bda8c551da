// Formatted output to the current text window: layout in runs, wrapping at
// the right edge, line breaks and scrolling inside the backing bitmap.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "textwin/textwin.h"

int TextScroll(TextSlot* s) {
  if (s->cursor_y + s->line_height < s->height) return 0;
  int band = s->cursor_y - s->line_height;
  if (band > 0) {
    ZP_BitBlt(s->memory_dc, 0, 0, s->width, band, s->memory_dc, 0, s->line_height);
  }
  s->cursor_y -= s->line_height;
  // Clears the new current line and everything below it.
  ZpRect r = {0, s->cursor_y, s->width, s->cursor_y + s->cursor_y + s->line_height};
  if (r.top < 0) r.top = 0;
  if (r.bottom > s->height) r.bottom = s->height;
  if (r.bottom > r.top) ZP_FillRect(s->memory_dc, &r, ZP_BLACK_BRUSH);
  return 1;
}

int TextLineBreak(TextSlot* s) {
  s->cursor_x = 0;
  s->cursor_y += s->line_height;
  return TextScroll(s);
}

size_t TextWholeCharacters(const char* text, size_t len) {
  char part[4096];
  char16_t units[4096];
  char back[4096 * 4];
  if (len >= sizeof part) len = sizeof part - 1;
  // A cut is whole when the text converts to UTF-16 and back unchanged; a cut
  // character leaves at most three bytes behind.
  for (size_t cut = 0; cut < 4 && cut < len; cut++) {
    size_t k = len - cut;
    memcpy(part, text, k);
    part[k] = 0;
    ZP_NarrowToWide(part, units, 4096);
    ZP_WideToNarrow(units, back, (int)sizeof back);
    if (strcmp(back, part) == 0) return k;
  }
  return len;
}

// A message cut to the buffer may end inside a multibyte character: drops
// the trailing bytes of that character.
static void CutAtCharacter(char* text, char16_t* units) {
  text[TextWholeCharacters(text, strlen(text))] = 0;
  ZP_NarrowToWide(text, units, 4096);
}

void ZEF_Printf(const char* format, ...) {
  ZpWindow window = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    int cur = ZEF_CurrentText;
    if (cur < 0 || cur > 255 || !ZEF_TextTable[cur].in_use) return;
    TextSlot* s = &ZEF_TextTable[cur];
    window = s->window;

    // vsnprintf cuts a longer message to 4095 characters.
    char text[4096];
    va_list ap;
    va_start(ap, format);
    int full = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);

    char16_t units[4096];
    ZP_NarrowToWide(text, units, 4096);
    if (full >= (int)sizeof text) CutAtCharacter(text, units);

    TextLogWrite(s, text);

    int x = s->cursor_x;
    int run = 0;       // first unit of the pending run
    int run_len = 0;
    for (int i = 0; units[i] != 0; i++) {
      char16_t u = units[i];
      if (u == u'\n') {
        if (run_len > 0) ZP_TextOut(s->memory_dc, s->cursor_x, s->cursor_y, units + run, run_len);
        TextLineBreak(s);
        x = 0;
        run = i + 1;
        run_len = 0;
        continue;
      }
      int w = u < 128 ? s->char_width : 2 * s->char_width;
      if (x + w > s->width) {
        if (run_len > 0) ZP_TextOut(s->memory_dc, s->cursor_x, s->cursor_y, units + run, run_len);
        TextLineBreak(s);
        x = 0;
        run = i;
        run_len = 0;
      }
      run_len++;
      x += w;
    }
    if (run_len > 0) {
      ZP_TextOut(s->memory_dc, s->cursor_x, s->cursor_y, units + run, run_len);
      s->cursor_x = x;
    }
  }
  ZP_InvalidateRect(window, nullptr);
  ZEF_DoEvents();
}
