// Colour models in integer fixed point: HSV both ways and the luminance and
// colour-difference values of the YCrCb, Yuv and YIQ models.
#include "tools/tools.h"

namespace {

int R(int p) { return (p >> 16) & 0xFF; }
int G(int p) { return (p >> 8) & 0xFF; }
int B(int p) { return p & 0xFF; }

// One fixed-point value: (kr R + kg G + kb B + 32768) / 65536, truncated
// toward zero as C++ division does.
struct Weights { int kr, kg, kb; };
const Weights kY = {19595, 38470, 7471};
const Weights kCr = {32768, -27460, -5308};
const Weights kCb = {-11076, -21692, 32768};
const Weights kU = {-9634, -18940, 28574};
const Weights kV = {40305, -33751, -6554};
const Weights kI = {39053, -18022, -21037};
const Weights kQ = {13533, -32565, 19032};

int Weigh(const Weights& k, int p) { return (k.kr * R(p) + k.kg * G(p) + k.kb * B(p) + 32768) / 65536; }

}  // namespace

void ZEF_RgbToHsv(int pixel, int* h, int* s, int* v) {
  int r = R(pixel), g = G(pixel), b = B(pixel);
  int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
  int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
  int d = max - min, hue = 0;
  // The first row whose maximum and minimum match wins, so ties resolve in this order.
  if (d != 0) {
    if (max == r && min == b) hue = 60 * (g - b) / d;
    else if (max == g && min == b) hue = 60 * (g - r) / d + 60;
    else if (max == g && min == r) hue = 60 * (b - r) / d + 120;
    else if (max == b && min == r) hue = 60 * (b - g) / d + 180;
    else if (max == b && min == g) hue = 60 * (r - g) / d + 240;
    else hue = 60 * (r - b) / d + 300;  // maximum R, minimum G
  }
  if (h) *h = hue;
  if (s) *s = d;
  if (v) *v = max;
}

int ZEF_HueOf(int pixel) {
  int h;
  ZEF_RgbToHsv(pixel, &h, nullptr, nullptr);
  return h;
}

int ZEF_SaturationOf(int pixel) {
  int s;
  ZEF_RgbToHsv(pixel, nullptr, &s, nullptr);
  return s;
}

int ZEF_ValueOf(int pixel) {
  int v;
  ZEF_RgbToHsv(pixel, nullptr, nullptr, &v);
  return v;
}

int ZEF_HsvToRgb(int h, int s, int v) {
  // Arguments and components are kept inside 0..255, so values out of range
  // cannot spill into the neighbouring bytes (nothing changes inside the range).
  int64_t vv = ZEF_Clamp255(v), m = vv - ZEF_Clamp255(s);
  if (m < 0) m = 0;
  int64_t ch = vv - m, hh = h, r, g, b;
  if (hh <= 59) r = vv, g = m + ch * hh / 60, b = m;
  else if (hh <= 119) r = m + ch * (120 - hh) / 60, g = vv, b = m;
  else if (hh <= 179) r = m, g = vv, b = m + ch * (hh - 120) / 60;
  else if (hh <= 239) r = m, g = m + ch * (240 - hh) / 60, b = vv;
  else if (hh <= 299) r = m + ch * (hh - 240) / 60, g = m, b = vv;
  else r = vv, g = m, b = m + ch * (360 - hh) / 60;
  return ZEF_Clamp255(r) << 16 | ZEF_Clamp255(g) << 8 | ZEF_Clamp255(b);
}

int ZEF_LuminanceOf(int pixel) { return Weigh(kY, pixel); }
int ZEF_CrOf(int pixel) { return Weigh(kCr, pixel); }
int ZEF_CbOf(int pixel) { return Weigh(kCb, pixel); }
int ZEF_UOf(int pixel) { return Weigh(kU, pixel); }
int ZEF_VOf(int pixel) { return Weigh(kV, pixel); }
int ZEF_IOf(int pixel) { return Weigh(kI, pixel); }
int ZEF_QOf(int pixel) { return Weigh(kQ, pixel); }
