// Figures for the image tools, each beside its anchor measured in the same
// run: the flood fill of a 4096 x 4096 one-colour image against a memset of
// its buffer, the quarter turn of a 1920 x 1080 image against a copy of its
// buffer, and the 200 % scaling of that image against a copy of the 4 x
// larger result.  A ZEFLIB program: run it with QT_QPA_PLATFORM=offscreen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "timing.h"
#include "tools/tools.h"

namespace {

void Print(const char* name, BenchFigure f, const char* extra = "") {
  printf("%-52s best %8.2f ms   median %8.2f ms   %s\n", name, f.best, f.median, extra);
  fflush(stdout);
}

void Ratio(const char* name, BenchFigure f, BenchFigure anchor, const char* target) {
  char extra[96];
  snprintf(extra, sizeof extra, "%.2f x the anchor (target %s)", f.best / anchor.best, target);
  Print(name, f, extra);
}

void Fill(int index) {
  uint32_t* p = ZEF_Image32[index];
  const ImageSlot& s = ZEF_ImageTable[index];
  for (size_t i = 0; i < (size_t)s.width * s.height; i++) p[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
}

void FloodFill() {
  const int n = 4096;
  if (ZEF_CreateImageFL(1, "fill", 0, 0, n, n, 100) != 0) {
    printf("no %d x %d image\n", n, n);
    return;
  }
  size_t bytes = (size_t)n * n * 4;
  uint8_t* buffer = (uint8_t*)ZEF_Image32[1];
  int round = 0;
  BenchFigure anchor = BenchMeasure(9, [&] { memset(buffer, round++ & 0x7F, bytes); });
  Print("memset of the 4096 x 4096 buffer (anchor)", anchor);
  // Each fill changes every pixel: the colour alternates, the image stays one colour.
  memset(buffer, 0, bytes);
  int colour = 0;
  BenchFigure fill = BenchMeasure(9, [&] {
    colour = colour == 0x123456 ? 0x654321 : 0x123456;
    zef_color = colour;
    ZEF_FloodFill(n / 2, n / 2);
  });
  char target[64];
  snprintf(target, sizeof target, ">= 300 Mpx/s; here %.0f Mpx/s", (double)n * n / (fill.best * 1000.0));
  Ratio("flood fill of the one-colour image", fill, anchor, target);
  if (ZEF_Image32[1][0] != (uint32_t)colour || ZEF_Image32[1][(size_t)n * n - 1] != (uint32_t)colour)
    printf("  the fill did not reach the corners\n");
  ZEF_DestroyImage(1);
}

void Turn() {
  const int w = 1920, h = 1080;
  size_t bytes = (size_t)w * h * 4;
  std::vector<uint32_t> src((size_t)w * h), dst((size_t)w * h);
  for (size_t i = 0; i < src.size(); i++) src[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFF;
  BenchFigure anchor = BenchMeasure(31, [&] { memcpy(dst.data(), src.data(), bytes); });
  Print("copy of a 1920 x 1080 buffer (anchor)", anchor);
  BenchFigure turn = BenchMeasure(31, [&] { ZEF_TurnPixels(src.data(), w, h, 4, true, dst.data(), (size_t)h * 4); });
  Ratio("quarter turn, the blocked transposition", turn, anchor, "<= 3 x");
  BenchFigure left = BenchMeasure(31, [&] { ZEF_TurnPixels(src.data(), w, h, 4, false, dst.data(), (size_t)h * 4); });
  Ratio("quarter turn counter-clockwise, the transposition", left, anchor, "<= 3 x");
  // The whole command: read, re-create the window, turn.
  if (ZEF_CreateImage(2, "turn", 0, 0, w, h, 100) != 0) return;
  Fill(2);
  BenchFigure whole = BenchMeasure(9, [&] { ZEF_RotateImage(2, true); });
  Ratio("\"R. Rotate\" as a whole (read, re-create, turn)", whole, anchor, "none");
  ZEF_DestroyImage(2);
}

void Scale() {
  const int w = 1920, h = 1080;
  if (ZEF_CreateImage(3, "scale", 0, 0, w, h, 100) != 0) return;
  Fill(3);
  std::vector<uint32_t> a((size_t)4 * w * h), b((size_t)4 * w * h);
  BenchFigure anchor = BenchMeasure(9, [&] { memcpy(b.data(), a.data(), a.size() * 4); });
  Print("copy of a 3840 x 2160 buffer (anchor)", anchor);
  // The scaling's stretch alone: from a copy of the image onto a 3840 x 2160 bitmap.
  const ImageSlot& s = ZEF_ImageTable[3];
  ZpDC big_dc = ZP_CreateCompatibleDC(s.memory_dc);
  ZpBitmap big = ZP_CreateCompatibleBitmap(s.memory_dc, 2 * w, 2 * h);
  ZpBitmap old = ZP_SelectBitmap(big_dc, big);
  BenchFigure stretch = BenchMeasure(9, [&] { ZP_StretchBlt(big_dc, 0, 0, 2 * w, 2 * h, s.memory_dc, 0, 0, w, h); });
  Ratio("200 % stretch onto the 3840 x 2160 result", stretch, anchor, "<= 3 x");
  ZP_SelectBitmap(big_dc, old);
  ZP_DeleteBitmap(big);
  ZP_DeleteDC(big_dc);
  // The whole command, from the 1920 x 1080 image each time.
  BenchFigure whole = BenchMeasure(5, [&] {
    ZEF_DestroyImage(3);
    ZEF_CreateImage(3, "scale", 0, 0, w, h, 100);
    ZEF_ScaleImage(3, 2000);
  });
  Ratio("\"Size 200.0%\" as a whole, with a fresh image", whole, anchor, "none");
  BenchFigure create = BenchMeasure(5, [&] {
    ZEF_DestroyImage(3);
    ZEF_CreateImage(3, "scale", 0, 0, w, h, 100);
  });
  Print("  of which making the fresh 1920 x 1080 image", create);
  ZEF_DestroyImage(3);
}

}  // namespace

void ZEF_Setup() { zef_start = 1; }

void ZEF_Main() {
  FloodFill();
  Turn();
  Scale();
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
}
