// Four-connected flood fill by scan lines, with a fixed stack of 4000 seeds
// kept on the call stack (no heap): a region too complex for that many
// pending seeds stays partly unfilled.
#include "tools/tools.h"

namespace {

enum : int { SEEDS = 4000 };

// The fill on pixels of type T (uint32_t words or uint8_t indexes).
template <class T>
void Fill(const ZefCanvas& c, int x, int y, T target, T fill) {
  int sx[SEEDS], sy[SEEDS];
  int n = 0;
  const int w = c.width, h = c.height;
  auto row = [&](int yy) { return (T*)(c.pixels + (size_t)yy * c.stride); };
  // First pixel of every run of target values in row yy over [xl, xr].
  auto seeds = [&](int yy, int xl, int xr) {
    const T* r = row(yy);
    bool open = false;  // inside a run that already has its seed
    for (int i = xl; i <= xr; i++) {
      if (r[i] != target) {
        open = false;
      } else if (!open && n < SEEDS) {
        sx[n] = i;
        sy[n] = yy;
        n++;
        open = true;
      }
      // A full stack leaves the run without a seed, so its next pixel tries again.
    }
  };
  for (;;) {
    T* r = row(y);
    int xl = x;
    while (xl > 0 && r[xl - 1] == target) xl--;
    int xr = xl;
    while (xr + 1 < w && r[xr + 1] == target) xr++;
    if (y > 0) seeds(y - 1, xl, xr);
    if (y + 1 < h) seeds(y + 1, xl, xr);
    for (int i = xl; i <= xr; i++) r[i] = fill;
    // The span is a line in the drawing colour: the pen ends on its right end.
    zef_drawing.pen_x = xr;
    zef_drawing.pen_y = y;
    // The most recent seed that still holds the target starts the next span.
    bool found = false;
    while (n > 0 && !found) {
      n--;
      x = sx[n];
      y = sy[n];
      found = row(y)[x] == target;
    }
    if (!found) return;
  }
}

}  // namespace

void ZEF_FloodFill(int x, int y) {
  ZefCanvas c;
  if (!ZEF_CurrentCanvas(&c) || (unsigned)x >= (unsigned)c.width || (unsigned)y >= (unsigned)c.height)
    return;
  const uint8_t* r = c.pixels + (size_t)y * c.stride;
  if (c.depth == 32) {
    uint32_t target = ((const uint32_t*)r)[x], fill = ZEF_CanvasValue(c, zef_color);
    if (target != fill) Fill<uint32_t>(c, x, y, target, fill);
  } else {
    uint8_t target = r[x], fill = (uint8_t)ZEF_CanvasValue(c, zef_color);
    if (target != fill) Fill<uint8_t>(c, x, y, target, fill);
  }
}
