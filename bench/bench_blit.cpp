// Figures for the block and stretched copies on the movie playback path:
// milliseconds per call (best and median of repeated runs) on memory bitmaps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "timing.h"

namespace {

// A Surface keeps a DIB section selected into a memory DC for as long as it is in scope. main
// fills a 32-bit and an 8-bit source with a repeatable pattern, then passes each copy as a lambda
// to measure, which times it through BenchMeasure and prints one row. The surfaces are shared
// between measurements, so order counts: pixels and stretch modes left by one carry over to later
// ones. If a basic surface cannot be made the run ends with 1, while a missing screen bitmap or
// colour cube surface only drops its own rows.
struct Surface {
  ZpDC dc = nullptr;
  ZpBitmap bmp = nullptr, old = nullptr;
  void* pixels = nullptr;
  Surface(int w, int h, int bits) {
    bmp = ZP_CreateDIBSection(w, h, bits, nullptr, &pixels);
    dc = ZP_CreateCompatibleDC(nullptr);
    old = ZP_SelectBitmap(dc, bmp);
  }
  ~Surface() {
    // The old bitmap goes back first, so that bmp is no longer selected when the DC and then the
    // bitmap are deleted.
    ZP_SelectBitmap(dc, old);
    ZP_DeleteDC(dc);
    ZP_DeleteBitmap(bmp);
  }
  bool ok() const { return bmp && dc; }
};

// A frame-like picture: gradients with some noise, so no colour repeats in long runs.
void fill_pattern(Surface& s, int w, int h, int bits) {
  uint32_t seed = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // The fixed seed repeats the same noise on every run. Only four bits are kept, so the XOR
      // below changes the low half of a channel and cannot spill into its neighbour.
      seed = seed * 1103515245u + 12345u;
      uint32_t noise = (seed >> 16) & 0x0F;
      if (bits == 32) {
        uint32_t r = (x * 255 / w) ^ noise, g = (y * 255 / h) ^ noise, b = ((x + y) & 0xFF) ^ noise;
        static_cast<uint32_t*>(s.pixels)[(size_t)y * w + x] = r << 16 | g << 8 | b;
      } else {
        // Rows of 8-bit pixels are padded to a multiple of four bytes: a width of 1918 would step
        // by 1920, while 1920 needs no padding.
        static_cast<uint8_t*>(s.pixels)[(size_t)y * ((w + 3) & ~3) + x] = (uint8_t)((x + y) ^ noise);
      }
    }
}

template <class Fn>
void measure(const char* name, int runs, Fn fn) {
  BenchFigure f = BenchMeasure(runs, fn);
  std::printf("%-44s best %8.3f ms   median %8.3f ms   (%d runs)\n", name, f.best, f.median, runs);
}

}  // namespace

int main() {
  const int W = 1920, H = 1080, w = 1280, h = 720;
  Surface src32(W, H, 32), src8(W, H, 8), dst32(W, H, 32), small32(w, h, 32), dst8(W, H, 8);
  if (!src32.ok() || !src8.ok() || !dst32.ok() || !small32.ok() || !dst8.ok()) {
    std::printf("cannot create the bitmaps\n");
    return 1;
  }
  fill_pattern(src32, W, H, 32);
  fill_pattern(src8, W, H, 8);

  measure("BitBlt 32->32 1920x1080", 50, [&] { ZP_BitBlt(dst32.dc, 0, 0, W, H, src32.dc, 0, 0); });
  // A window's screen surface (top byte 0xFF), drawn through a DC of no window.
  ZpBitmap screen = zp_bitmap_new(W, H, 32, true);
  ZpDCRec screen_dc;
  screen_dc.bitmap = screen;
  if (screen) {
    measure("BitBlt 32->32 1920x1080 into a screen surface", 50,
            [&] { ZP_BitBlt(&screen_dc, 0, 0, W, H, src32.dc, 0, 0); });
    ZP_SetStretchMode(&screen_dc, ZP_STRETCH_NEAREST);
    measure("StretchBlt nearest 1280x720 -> 1920x1080 screen", 50,
            [&] { ZP_StretchBlt(&screen_dc, 0, 0, W, H, small32.dc, 0, 0, w, h); });
  }
  measure("BitBlt 8->32 1920x1080", 50, [&] { ZP_BitBlt(dst32.dc, 0, 0, W, H, src8.dc, 0, 0); });
  measure("BitBlt 32->8 1920x1080 (grey ramp)", 20, [&] { ZP_BitBlt(dst8.dc, 0, 0, W, H, src32.dc, 0, 0); });
  ZpColor cube[256] = {};
  // Three base-6 digits of i, times 51, make the bytes: 100 gives 2, 4, 4 and so 0x66CCCC, 215
  // gives 0xFFFFFF. Entries 216 to 255 stay zero.
  for (int i = 0; i < 216; i++) cube[i] = (ZpColor)((i / 36) * 51 << 16 | (i / 6 % 6) * 51 << 8 | (i % 6) * 51);
  Surface cube8(W, H, 8);
  if (cube8.ok()) {
    ZP_SetColorTable(cube8.dc, 0, 256, cube);
    measure("BitBlt 32->8 1920x1080 (6x6x6 colour cube)", 20,
            [&] { ZP_BitBlt(cube8.dc, 0, 0, W, H, src32.dc, 0, 0); });
  }
  // Source and destination overlap in one bitmap: row 0 takes row 16, so each row has to be read
  // before it is overwritten.
  measure("BitBlt scroll up 16 rows 1920x1080", 50, [&] { ZP_BitBlt(dst32.dc, 0, 0, W, H - 16, dst32.dc, 0, 16); });

  ZP_SetStretchMode(small32.dc, ZP_STRETCH_NEAREST);
  measure("StretchBlt nearest 1920x1080 -> 1280x720", 50,
          [&] { ZP_StretchBlt(small32.dc, 0, 0, w, h, src32.dc, 0, 0, W, H); });
  measure("StretchBlt nearest 8->32 1920x1080 -> 1280x720", 50,
          [&] { ZP_StretchBlt(small32.dc, 0, 0, w, h, src8.dc, 0, 0, W, H); });
  // The mode is set on the destination DC and replaces the nearest mode used by the two
  // measurements above.
  ZP_SetStretchMode(small32.dc, ZP_STRETCH_HALFTONE);
  measure("StretchBlt halftone 1920x1080 -> 1280x720", 20,
          [&] { ZP_StretchBlt(small32.dc, 0, 0, w, h, src32.dc, 0, 0, W, H); });
  ZP_SetStretchMode(dst32.dc, ZP_STRETCH_HALFTONE);
  measure("StretchBlt halftone 1280x720 -> 1920x1080", 20,
          [&] { ZP_StretchBlt(dst32.dc, 0, 0, W, H, small32.dc, 0, 0, w, h); });
  zp_bitmap_free(screen);
  return 0;
}
