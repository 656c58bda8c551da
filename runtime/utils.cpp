// Small utilities shared by the whole library: the millisecond clock, the
// status line, the "Pause" box, narrow window texts, menu items and the
// current folder.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

// Turns counter ticks into milliseconds and carries narrow text to and from the UTF-16 calls of
// the platform layer. The wrappers convert through stack buffers of 256 units and take a null text
// as an empty one. The status line adds a padding step before that conversion, and the clock falls
// back to a factor of its own when zef_runtime has none yet.
int ZEF_TicksToMilliseconds(uint64_t ticks, double per_tick) {
  double ms = std::floor((double)ticks * per_tick);
  // The negated test also catches NaN, which fails every comparison.
  if (!(ms >= 0.0)) return 0;
  if (ms >= 9.2e18) ms = 9.2e18;  // stays inside a 64-bit integer
  // Keeps the low 32 bits: 4294967301 ms becomes 5, and from 2147483648 ms on the result is
  // negative until the next wrap.
  return (int)(uint32_t)(uint64_t)(int64_t)ms;
}

int ZEF_GetMilliseconds() {
  double per_tick = zef_runtime.ms_per_tick;
  if (per_tick <= 0.0) {
    // Before start-up (or in programs that never start the runtime).
    uint64_t f = ZP_CounterFrequency();
    // Kept local, so a call from either thread leaves the shared record unwritten.
    per_tick = f ? 1000.0 / (double)f : 0.0;
  }
  return ZEF_TicksToMilliseconds(ZP_QueryCounter(), per_tick);
}

void ZEF_FormatStatusText(const char* text, char* out) {
  if (text == nullptr) text = "";
  size_t len = strnlen(text, ZEF_STATUS_TEXT_MAX);
  // Uses the full length, not the cut one: 10 characters get 13 blanks, 36 or more get none.
  int pad = 18 - (int)(strlen(text) / 2);
  if (pad < 0) pad = 0;
  memset(out, ' ', (size_t)pad);
  memcpy(out + pad, text, len);
  out[pad + len] = 0;
}

void ZEF_SetStatusText(const char* text) {
  char padded[ZEF_STATUS_MAX];
  char16_t wide[256];
  ZEF_FormatStatusText(text, padded);
  ZP_NarrowToWide(padded, wide, 256);
  if (zef_runtime.status_window) ZP_SetWindowText(zef_runtime.status_window, wide);
}

void ZEF_ShowColorDepth() {
  char text[32];
  snprintf(text, sizeof text, "%d-bit color", zef_runtime.display_bits);
  ZEF_SetStatusText(text);
}

void ZEF_Pause(const char* text) {
  char16_t wide[256];
  ZP_NarrowToWide(text ? text : "", wide, 256);
  ZP_MessageBox(0, wide, u"Pause", ZP_MB_OK);
}

void GetWindowTextNarrow(ZpWindow window, char* buffer, int max) {
  if (buffer == nullptr || max <= 0) return;
  // The cap matches wide, so a larger caller's buffer cannot make the platform call overrun it.
  if (max > 256) max = 256;
  char16_t wide[256];
  wide[0] = 0;
  ZP_GetWindowText(window, wide, max);
  ZP_WideToNarrow(wide, buffer, max);
}

void SetWindowTextNarrow(ZpWindow window, const char* text) {
  char16_t wide[256];
  ZP_NarrowToWide(text ? text : "", wide, 256);
  ZP_SetWindowText(window, wide);
}

void MenuInsertItem(ZpMenu menu, int position, int state, int id, const char* text) {
  char16_t wide[256];
  ZP_NarrowToWide(text ? text : "", wide, 256);
  ZP_InsertMenuItem(menu, position, (uint32_t)state, (uint32_t)id, wide);
}

void MenuInsertSeparator(ZpMenu menu, int position) {
  ZP_InsertMenuItem(menu, position, ZP_MF_SEPARATOR, 0, u"");
}

void MenuInsertSubmenu(ZpMenu menu, ZpMenu submenu, int position, const char* text) {
  char16_t wide[256];
  ZP_NarrowToWide(text ? text : "", wide, 256);
  ZP_InsertSubmenu(menu, position, submenu, wide);
}

void ZEF_ReadCurrentDirectory(char16_t* wide, char* narrow, bool with_separator) {
  wide[0] = 0;
  ZP_GetCurrentDirectory(wide, 260);
  if (with_separator) {
    int n = ZP_WideLength(wide);
    // Below 259 there is room for the slash and the closing zero in 260 units.
    if (n < 259 && (n == 0 || wide[n - 1] != u'/')) {
      wide[n] = u'/';
      wide[n + 1] = 0;
    }
  }
  ZP_WideToNarrow(wide, narrow, 260);
  if (with_separator) {
    size_t n = strlen(narrow);
    if (n > 0 && narrow[n - 1] != '/' && n < 259) {  // cut short by the conversion
      narrow[n] = '/';
      narrow[n + 1] = 0;
    }
  }
}
