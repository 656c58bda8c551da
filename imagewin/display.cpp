// Image display: the immediate copy to the window, the caption, the stretch
// mode, the zoom change with its window resize, the zoom steps, the zoom and
// resize prompts and the colour table of 8-bit images.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "imagewin/imagewin.h"
#include "textwin/textwin.h"

static_assert((int)ZEF_COLORONCOLOR == (int)ZP_STRETCH_NEAREST && (int)ZEF_HALFTONE == (int)ZP_STRETCH_HALFTONE,
              "the public stretch modes are the platform's");

int ZEF_ShowImage(int index) {
  if (!ZEF_ImageLive(index)) return 1;
  const ImageSlot& s = ZEF_ImageTable[index];
  // At 100 % one unscaled block copy straight from the buffer's DC.
  if (s.zoom == 100)
    ZP_BitBlt(s.window_dc, 0, 0, s.width, s.height, s.memory_dc, 0, 0);
  else
    ZP_StretchBlt(s.window_dc, 0, 0, s.view_width, s.view_height, s.memory_dc, 0, 0, s.width,
                  s.height);
  return 0;
}

void ZEF_InvalidateImage(int index) {
  if (ZEF_ImageLive(index)) ZP_InvalidateRect(ZEF_ImageTable[index].window, nullptr);
}

void ZEF_FormatImageCaption(const char* title, int zoom, int bits, bool smoothing, char* out) {
  snprintf(out, 256, bits == 8 ? "%s(%d%%)[8bit]%s" : "%s(%d%%)%s", title ? title : "", zoom,
           smoothing ? "*" : "");
}

void ZEF_RefreshImageCaption(int index) {
  if (index < 0 || index > 255) return;
  const ImageSlot& s = ZEF_ImageTable[index];
  if (s.window == 0) return;
  char caption[256];
  ZEF_FormatImageCaption(s.title, s.zoom, s.bits,
                         ZP_GetStretchMode(s.memory_dc) == ZP_STRETCH_HALFTONE, caption);
  SetWindowTextNarrow(s.window, caption);
}

int ZEF_SetStretchMode(int index, int mode) {
  if (!ZEF_ImageLive(index)) return 1;
  const ImageSlot& s = ZEF_ImageTable[index];
  if (mode == ZP_STRETCH_HALFTONE || mode == ZP_STRETCH_NEAREST) {
    ZP_SetStretchMode(s.window_dc, mode);
    ZP_SetBrushOrigin(s.window_dc, 0, 0);
    ZP_SetStretchMode(s.memory_dc, mode);
    ZP_SetBrushOrigin(s.memory_dc, 0, 0);
  }
  ZEF_InvalidateImage(index);
  ZEF_RefreshImageCaption(index);
  return 0;
}

int ZEF_GetStretchMode(int index) {
  if (!ZEF_ImageLive(index)) return 0;
  return ZP_GetStretchMode(ZEF_ImageTable[index].window_dc);
}

int ZEF_SetZoom(int index, int zoom) {
  if (!ZEF_ImageLive(index)) return 1;
  ImageSlot& s = ZEF_ImageTable[index];
  // Held free while the window changes size, so its paints draw nothing.
  s.in_use = 0;
  ImageFit fit;
  if (ZEF_FitImage(s.width, s.height, zoom, ZEF_ImageLimits(s.fit_to_screen), &fit) != 0) {
    s.in_use = 1;
    return 2;
  }
  s.zoom = fit.zoom;
  ZpRect outer;
  if (ZP_GetWindowRect(s.window, &outer)) {
    int w = outer.right - outer.left + fit.view_width - s.view_width;
    int h = outer.bottom - outer.top + fit.view_height - s.view_height;
    ZP_SetWindowPos(s.window, 0, 0, w, h, ZP_SWP_NOMOVE | ZP_SWP_NOZORDER | ZP_SWP_SHOWWINDOW);
  }
  s.view_width = fit.view_width;
  s.view_height = fit.view_height;
  s.in_use = 1;
  ZEF_InvalidateImage(index);
  ZEF_RefreshImageCaption(index);
  ZEF_LayoutChanged();
  return 0;
}

int ZEF_ZoomStepIn(int zoom) {
  int64_t z = (10 * (int64_t)zoom + 4) / 9;
  return z > INT_MAX ? INT_MAX : (int)z;
}
int ZEF_ZoomStepOut(int zoom) { return (int)((9 * (int64_t)zoom + 5) / 10); }

int ZEF_ParseInt(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  long v = strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

// The console window of the prompts (text window 0), or 0.
static ZpWindow PromptConsole() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  return ZEF_TextTable[0].in_use ? ZEF_TextTable[0].window : 0;
}

// Prints the prompt and reads one number from text window 0.  false when the
// line input was cancelled (Exit, or the console closed) rather than answered:
// a cancelled prompt must not zoom the image or re-create it empty.
static bool PromptNumber(const char* format, int index, int* value) {
  ZpWindow console = PromptConsole();
  char line[256] = "";
  ZEF_Printf(format, index);
  ZEF_Input(line);
  if (console == 0 || zef_exit.load() || PromptConsole() != console) return false;
  *value = ZEF_ParseInt(line);
  return true;
}

void ZEF_ZoomPrompt(int index) {
  if (!ZEF_ImageLive(index)) return;
  ZEF_OpenTextWindow(0, -1, -1, -1, -1);
  int zoom = 0;
  if (!PromptNumber("[%d] Zoom(%%)=", index, &zoom)) return;
  ZEF_SetZoom(index, zoom);
}

void ZEF_ResizePrompt(int index) {
  if (!ZEF_ImageLive(index)) return;
  ZEF_OpenTextWindow(0, -1, -1, -1, -1);
  int x = 0, y = 0;
  if (!PromptNumber("[%d] New x-size(pixel)=", index, &x)) return;
  if (!PromptNumber("[%d] New y-size(pixel)=", index, &y)) return;
  ZEF_ResizeImage(index, x, y);
}

int ZEF_SetPalette(const uint32_t* colours, int count) {
  int cur = ZEF_CurrentImage;
  if (!ZEF_ImageLive(cur)) return 1;
  const ImageSlot& s = ZEF_ImageTable[cur];
  if (s.bits != 8) return 2;
  if (count > 256) count = 256;
  if (colours != nullptr && count > 0) ZP_SetColorTable(s.memory_dc, 0, count, colours);
  ZEF_InvalidateImage(cur);
  return 0;
}

int ZEF_GetPalette(uint32_t* colours) {
  int cur = ZEF_CurrentImage;
  if (!ZEF_ImageLive(cur)) return 1;
  const ImageSlot& s = ZEF_ImageTable[cur];
  if (s.bits != 8) return 2;
  if (colours != nullptr) ZP_GetColorTable(s.memory_dc, 0, 256, colours);
  return 0;
}
