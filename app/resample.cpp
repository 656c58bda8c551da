/*
 * Filters a picture in two passes, columns first and then rows. MakeTaps turns each axis into a
 * flat list of weights plus, per output sample, a first source index and a count. The horizontal
 * pass uses one list to turn every source row into unrounded float RGB. The vertical pass blends
 * those rows with the other list, and Pack rounds once at the end.
 */
#include "resample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The taps of one output sample: `count` source indices from `first`, weights summing to 1.
struct Taps {
  std::vector<int> first, count;
  std::vector<float> weight;  // count[i] entries for output i, in order
  int width = 0;              // the largest count
};

double Cubic(double x) {  // Keys' kernel with a = -0.5 (Catmull-Rom)
  x = std::fabs(x);
  if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return 0.0;
}

void MakeTaps(int src, int dst, Taps* t) {
  t->first.assign((size_t)dst, 0);
  t->count.assign((size_t)dst, 0);
  t->weight.clear();
  t->width = 0;
  double scale = (double)src / (double)dst;
  for (int i = 0; i < dst; i++) {
    int start = (int)t->weight.size();
    // An unchanged axis (scale 1) takes the cubic branch, where the sample centre hits a source
    // pixel and the weights are 0, 1, 0, 0, so its values pass through.
    if (scale > 1.0) {
      // Shrinking: the output pixel covers [i * scale, (i + 1) * scale) of the source.
      double a = i * scale, b = (i + 1) * scale;
      int j0 = (int)std::floor(a), j1 = (int)std::ceil(b);
      // Rounding in b can push its ceiling past src, which would read beyond the last pixel.
      if (j1 > src) j1 = src;
      t->first[(size_t)i] = j0;
      for (int j = j0; j < j1; j++) {
        double lo = j > a ? j : a, hi = j + 1 < b ? j + 1 : b;
        // Weight is the covered share: 3 to 2 gives scale 1.5, so output 0 takes 1/1.5 of pixel 0
        // and 0.5/1.5 of pixel 1.
        t->weight.push_back((float)((hi - lo) / scale));
      }
    } else {
      // Enlarging: four taps around the sample centre, the edges repeated.
      double x = (i + 0.5) * scale - 0.5;
      int j0 = (int)std::floor(x) - 1;
      double w[4], sum = 0.0;
      for (int k = 0; k < 4; k++) sum += (w[k] = Cubic(x - (j0 + k)));
      // Fold taps outside the source onto its edge pixels.
      int lo = j0 < 0 ? 0 : j0, hi = j0 + 3 >= src ? src - 1 : j0 + 3;
      if (lo > hi) lo = hi = (j0 < 0 ? 0 : src - 1);
      t->first[(size_t)i] = lo;
      size_t base = t->weight.size();
      t->weight.resize(base + (size_t)(hi - lo + 1), 0.0f);
      for (int k = 0; k < 4; k++) {
        int j = j0 + k < lo ? lo : (j0 + k > hi ? hi : j0 + k);
        // For 2 to 4, output 0 has x = -0.25 and taps -2..1; the first three fold onto pixel 0
        // (about 1.07), leaving pixel 1 about -0.07.
        t->weight[base + (size_t)(j - lo)] += (float)(w[k] / sum);
      }
    }
    t->count[(size_t)i] = (int)t->weight.size() - start;
    if (t->count[(size_t)i] > t->width) t->width = t->count[(size_t)i];
  }
}

inline uint32_t Pack(float r, float g, float b) {
  auto c = [](float v) -> uint32_t {
    // Cubic weights can be negative, so sums may leave 0..255; clamping must precede the unsigned
    // cast.
    v += 0.5f;
    return v <= 0.0f ? 0u : (v >= 255.0f ? 255u : (uint32_t)v);
  };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

}  // namespace

bool ZEF_Resample(const uint32_t* source, int sw, int sh, uint32_t* destination, int dw, int dh) {
  if (source == nullptr || destination == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  // This path keeps the top byte of each word, while filtered pixels get zero there.
  if (sw == dw && sh == dh) {
    memcpy(destination, source, (size_t)sw * sh * 4);
    return true;
  }
  Taps tx, ty;
  std::vector<float> rows;  // dw x sh x 3: the horizontal pass
  try {
    MakeTaps(sw, dw, &tx);
    MakeTaps(sh, dh, &ty);
    rows.resize((size_t)dw * sh * 3);
  } catch (...) {
    return false;
  }
  std::vector<size_t> offset((size_t)dw);
  // Counts differ between outputs, so each one's weights start at the sum of the counts before it.
  for (size_t i = 0, o = 0; i < (size_t)dw; o += (size_t)tx.count[i], i++) offset[i] = o;
  for (int y = 0; y < sh; y++) {
    const uint32_t* s = source + (size_t)y * sw;
    float* out = rows.data() + (size_t)y * dw * 3;
    for (int i = 0; i < dw; i++) {
      const float* w = tx.weight.data() + offset[(size_t)i];
      const uint32_t* p = s + tx.first[(size_t)i];
      float r = 0, g = 0, b = 0;
      for (int k = 0; k < tx.count[(size_t)i]; k++) {
        uint32_t v = p[k];
        r += w[k] * (float)((v >> 16) & 0xFF);
        g += w[k] * (float)((v >> 8) & 0xFF);
        b += w[k] * (float)(v & 0xFF);
      }
      out[i * 3] = r;
      out[i * 3 + 1] = g;
      out[i * 3 + 2] = b;
    }
  }
  std::vector<float> acc((size_t)dw * 3);
  const float* w = ty.weight.data();
  for (int y = 0; y < dh; y++) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < ty.count[(size_t)y]; k++) {
      const float* row = rows.data() + (size_t)(ty.first[(size_t)y] + k) * dw * 3;
      float wk = w[k];
      for (size_t i = 0; i < (size_t)dw * 3; i++) acc[i] += wk * row[i];
    }
    // Output rows are visited in order, so advancing w replaces an offset table.
    w += ty.count[(size_t)y];
    uint32_t* d = destination + (size_t)y * dw;
    for (int i = 0; i < dw; i++) d[i] = Pack(acc[(size_t)i * 3], acc[(size_t)i * 3 + 1], acc[(size_t)i * 3 + 2]);
  }
  return true;
}
