// The six test patterns: a colour model's plane painted over the whole
// current image with the pixel and line primitives.
#include <cmath>

#include "tools/tools.h"

namespace {

bool Size(int* w, int* h) {
  ZefCanvas c;
  if (!ZEF_CurrentCanvas(&c)) return false;
  *w = c.width;
  *h = c.height;
  return true;
}

// The luminance circle: Y grows with the distance from the centre, the two
// colour differences are the axes (c1 positive at the top, c2 at the right).
struct Plane { int r1, r2, g1, g2, b1, b2; };

void Circle(const Plane& k) {
  int w, h;
  if (!Size(&w, &h)) return;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int64_t a = (int64_t)(x - w / 2) * 255 / w, b = (int64_t)(y - h / 2) * 255 / h;
      int64_t lum = (int64_t)std::sqrt(5.0 * (double)(a * a + b * b));
      int64_t c1 = -b, c2 = a;
      auto channel = [&](int k1, int k2) {
        return ZEF_Clamp255((65536 * lum + k1 * c1 + k2 * c2 + 32768) / 65536);
      };
      ZEF_SetPixel(x, y, channel(k.r1, k.r2) << 16 | channel(k.g1, k.g2) << 8 | channel(k.b1, k.b2));
    }
}

}  // namespace

void ZEF_TestPatternRgb() {
  int w, h;
  if (!Size(&w, &h)) return;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int r = (int)(255LL * x / w), g = (int)(255LL * y / h);
      int b = (int)(255 - 255LL * (x + y) / ((int64_t)w + h));
      ZEF_SetPixel(x, y, r << 16 | g << 8 | b);
    }
}

void ZEF_TestPatternGrey() {
  int w, h;
  if (!Size(&w, &h)) return;
  if (ZEF_ImageTable[ZEF_CurrentImage].bits == 8) {
    uint32_t ramp[256];
    for (uint32_t k = 0; k < 256; k++) ramp[k] = k << 16 | k << 8 | k;
    ZEF_SetPalette(ramp, 256);
  }
  int h2 = h / 2;
  for (int x = 0; x < w; x++) {
    int g = (int)(255LL * x / w);
    // An image one pixel high gets the second line only: the first runs from
    // row 0 to row -1 and is overwritten.
    ZEF_DrawLine(g * 0x010101, x, 0, x, h2 - 1);
    ZEF_DrawLine((255 - g) * 0x010101, x, h2, x, h - 1);
  }
}

void ZEF_TestPatternHsv() {
  int w, h;
  if (!Size(&w, &h)) return;
  int h2 = h / 2;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int hue = (int)(359LL * x / w), s, v;
      if (y < h2) {
        s = (int)(255LL * y / h2);
        v = 255;
      } else {
        s = 255;
        // One row only (h2 = 0): that row is the middle row, fully saturated.
        v = h2 > 0 ? (int)(255 - 255LL * (y - h2) / h2) : 255;
      }
      ZEF_SetPixel(x, y, ZEF_HsvToRgb(hue, s, v));
    }
}

void ZEF_TestPatternYCrCb() { Circle({91881, 0, -46793, -22544, 0, 116130}); }
void ZEF_TestPatternYuv() { Circle({74711, 0, -38076, -25952, 0, 132973}); }
void ZEF_TestPatternYiq() { Circle({62187, 42998, -17334, -44872, -73859, 118292}); }
