#include "stereo.h"

#include <cmath>
#include <cstring>

void ZEF_StereoSize(int mode, int width, int height, int* out_width, int* out_height) {
  *out_width = mode == ZEF_STEREO_ANAGLYPH ? width : 2 * width;
  *out_height = height;
}

namespace {

// The least-squares red-cyan projection of E. Dubois, "A projection method to
// generate anaglyph stereo images", Proc. IEEE ICASSP 2001, with the matrices
// he published for red-cyan glasses; they act on linear (not gamma-encoded)
// light, and each row of left + right sums to 1, so grey stays grey.
const float kLeft[3][3] = {{0.456100f, 0.500484f, 0.176381f},
                           {-0.0400822f, -0.0378246f, -0.0157589f},
                           {-0.0152161f, -0.0205971f, -0.00546856f}};
const float kRight[3][3] = {{-0.0434706f, -0.0879388f, -0.00155529f},
                            {0.378476f, 0.73364f, -0.0184503f},
                            {-0.0721527f, -0.112961f, 1.2264f}};

struct Gamma {
  float linear[256];     // sRGB byte to linear light
  uint8_t encode[4097];  // linear light in 1/4096 steps to the sRGB byte
  Gamma() {
    for (int i = 0; i < 256; i++) {
      double c = i / 255.0;
      linear[i] = (float)(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    for (int i = 0; i <= 4096; i++) {
      double l = i / 4096.0;
      double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
      encode[i] = (uint8_t)std::lround(c * 255.0);
    }
  }
  uint8_t Encode(float l) const {
    if (!(l > 0.0f)) return 0;
    if (l >= 1.0f) return 255;
    return encode[(int)std::lround(l * 4096.0f)];
  }
};

}  // namespace

void ZEF_ComposeStereo(int mode, const uint32_t* left, const uint32_t* right, int width, int height, uint32_t* out) {
  size_t w = (size_t)width;
  if (mode != ZEF_STEREO_ANAGLYPH) {
    const uint32_t* first = mode == ZEF_STEREO_CROSS ? right : left;
    const uint32_t* second = mode == ZEF_STEREO_CROSS ? left : right;
    for (size_t y = 0; y < (size_t)height; y++) {
      memcpy(out + y * 2 * w, first + y * w, w * 4);
      memcpy(out + y * 2 * w + w, second + y * w, w * 4);
    }
    return;
  }
  static const Gamma g;
  for (size_t i = 0; i < w * (size_t)height; i++) {
    float l[3] = {g.linear[(left[i] >> 16) & 0xFF], g.linear[(left[i] >> 8) & 0xFF], g.linear[left[i] & 0xFF]};
    float r[3] = {g.linear[(right[i] >> 16) & 0xFF], g.linear[(right[i] >> 8) & 0xFF], g.linear[right[i] & 0xFF]};
    uint32_t v = 0;
    for (int c = 0; c < 3; c++) {
      float s = 0.0f;
      for (int k = 0; k < 3; k++) s += kLeft[c][k] * l[k] + kRight[c][k] * r[k];
      v = (v << 8) | g.Encode(s);
    }
    out[i] = v;
  }
}
