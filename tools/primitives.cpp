// Drawing primitives on the current image: pixels, lines, boxes, circles and
// discs, in a colour or by inversion.  They write straight into the pixel
// buffer with a bounds test per pixel; only callers invalidate windows.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/tools.h"

bool ZEF_CurrentCanvas(ZefCanvas* c) {
  int cur = ZEF_CurrentImage;
  if (!ZEF_ImageLive(cur) || ZEF_Image32[cur] == nullptr) return false;
  const ImageSlot& s = ZEF_ImageTable[cur];
  c->pixels = (uint8_t*)ZEF_Image32[cur];
  c->depth = s.bits;
  c->width = s.width;
  c->height = s.height;
  c->stride = ZEF_SlotStride(s);
  return true;
}

namespace {

// Coordinates are 64-bit inside, so sums of extreme arguments cannot overflow.
typedef int64_t i64;

// Writes of one value, or inversions, on the current image.
struct Painter {
  ZefCanvas c;
  bool ok;
  bool invert;
  uint32_t value;

  bool Inside(i64 x, i64 y) const {
    return ok && x >= 0 && y >= 0 && x < c.width && y < c.height;
  }
  void Put(i64 x, i64 y) const {
    if (!Inside(x, y)) return;
    uint8_t* row = c.pixels + (size_t)y * c.stride;
    if (c.depth == 32) {
      uint32_t* p = (uint32_t*)row + x;
      *p = invert ? *p ^ 0xFFFFFFu : value;
    } else {
      uint8_t* p = row + x;
      *p = invert ? (uint8_t)~*p : (uint8_t)value;
    }
  }
  // Row y from xa to xb (xa <= xb): the pixels Put would write, clipped at once.
  void Span(i64 y, i64 xa, i64 xb) const {
    if (!ok || y < 0 || y >= c.height) return;
    xa = std::max<i64>(xa, 0);
    xb = std::min<i64>(xb, (i64)c.width - 1);
    if (xa > xb) return;
    uint8_t* row = c.pixels + (size_t)y * c.stride;
    size_t n = (size_t)(xb - xa + 1);
    if (c.depth == 32) {
      uint32_t* p = (uint32_t*)row + xa;
      if (invert) {
        for (size_t i = 0; i < n; i++) p[i] ^= 0xFFFFFFu;
      } else {
        std::fill_n(p, n, value);
      }
    } else {
      uint8_t* p = row + xa;
      if (invert) {
        for (size_t i = 0; i < n; i++) p[i] = (uint8_t)~p[i];
      } else {
        memset(p, (int)(uint8_t)value, n);
      }
    }
  }
  // Column x from ya to yb (ya <= yb).
  void Column(i64 x, i64 ya, i64 yb) const {
    if (!ok || x < 0 || x >= c.width) return;
    ya = std::max<i64>(ya, 0);
    yb = std::min<i64>(yb, (i64)c.height - 1);
    for (i64 y = ya; y <= yb; y++) Put(x, y);
  }
};

Painter Colour(int colour) {
  Painter p;
  p.ok = ZEF_CurrentCanvas(&p.c);
  p.invert = false;
  p.value = p.ok ? ZEF_CanvasValue(p.c, colour) : 0;
  return p;
}

Painter Inverter() {
  Painter p;
  p.ok = ZEF_CurrentCanvas(&p.c);
  p.invert = true;
  p.value = 0;
  return p;
}

void SetPen(i64 x, i64 y) {
  zef_drawing.pen_x = (int)x;
  zef_drawing.pen_y = (int)y;
}

// a / b rounded toward minus infinity (b > 0).
i64 FloorDiv(i64 a, i64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The line of both primitives.  The steps of the error-term walk that lie
// outside the image are skipped by computing the walk's state at the first
// step inside: step k of an x-major walk is at (x0 + k, y0 + sy * n(k)) with
// n(k) = floor((k * dy - e0) / dx) + 1, the y-steps taken so far.
void Line(const Painter& p, i64 x0, i64 y0, i64 x1, i64 y1) {
  SetPen(x1, y1);
  if (!p.ok) return;
  if (x0 == x1) {
    p.Column(x0, std::min(y0, y1), std::max(y0, y1));
    return;
  }
  if (y0 == y1) {
    p.Span(y0, std::min(x0, x1), std::max(x0, x1));
    return;
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  i64 dx = x1 - x0, dy = y1 > y0 ? y1 - y0 : y0 - y1, sy = y1 > y0 ? 1 : -1;
  i64 w = p.c.width, h = p.c.height;
  if (dx >= dy) {
    i64 e0 = (dx + 1) / 2;
    i64 k0 = std::max<i64>(0, -x0), k1 = std::min<i64>(dx, w - 1 - x0);
    if (k0 > k1) return;
    i64 n = FloorDiv(k0 * dy - e0, dx) + 1;
    i64 e = e0 - k0 * dy + n * dx;
    i64 y = y0 + sy * n;
    p.Put(x0 + k0, y);
    for (i64 x = x0 + k0; x < x0 + k1;) {
      e -= dy;
      x++;
      if (e <= 0) {
        e += dx;
        y += sy;
      }
      p.Put(x, y);
    }
  } else {
    i64 e0 = (dy + 1) / 2;
    i64 k0, k1;  // the steps whose row lies inside
    if (sy > 0) {
      k0 = std::max<i64>(0, -y0);
      k1 = std::min<i64>(dy, h - 1 - y0);
    } else {
      k0 = std::max<i64>(0, y0 - (h - 1));
      k1 = std::min<i64>(dy, y0);
    }
    if (k0 > k1) return;
    i64 m = FloorDiv(k0 * dx - e0, dy) + 1;
    i64 e = e0 - k0 * dx + m * dy;
    i64 x = x0 + m, y = y0 + sy * k0;
    p.Put(x, y);
    for (i64 k = k0; k < k1; k++) {
      e -= dx;
      y += sy;
      if (e <= 0) {
        e += dy;
        x++;
      }
      p.Put(x, y);
    }
  }
}

// Rows ya..yb, each from xa to xb (sorted), as lines: the pen ends at (xb, yb).
void Rows(const Painter& p, i64 xa, i64 ya, i64 xb, i64 yb) {
  if (ya > yb) return;
  SetPen(xb, yb);
  if (!p.ok) return;
  i64 from = std::max<i64>(ya, 0), to = std::min<i64>(yb, (i64)p.c.height - 1);
  for (i64 y = from; y <= to; y++) p.Span(y, xa, xb);
}

// The four sides as lines, from (x0, y0) round to it again: the pen ends there.
void Outline(const Painter& p, i64 x0, i64 y0, i64 x1, i64 y1) {
  Line(p, x0, y0, x1, y0);
  Line(p, x1, y0, x1, y1);
  Line(p, x1, y1, x0, y1);
  Line(p, x0, y1, x0, y0);
}

void Sort(int* a, int* b) {
  if (*a > *b) std::swap(*a, *b);
}

// The eight-way walk of the circle outlines; each point goes to p.Put and
// moves the pen, as the pixel primitives do.
void Circle(const Painter& p, i64 cx, i64 cy, i64 r) {
  auto put = [&](i64 x, i64 y) {
    SetPen(x, y);
    p.Put(x, y);
  };
  i64 l = 5 * r / 7, i = 0, u = r, d = r;
  do {
    put(cx - i, cy + u);
    put(cx + i, cy - u);
    if (i != 0 && i != u) {
      put(cx + i, cy + u);
      put(cx - i, cy - u);
      put(cx + u, cy - i);
      put(cx - u, cy + i);
    }
    put(cx + u, cy + i);
    put(cx - u, cy - i);
    d -= 2 * i + 1;
    if (d <= 0) {
      d += 2 * u - 2;
      u--;
    }
    i++;
  } while (!(i > l || i > u));
}

// The spans of a disc, each a horizontal line.
void Disc(const Painter& p, i64 cx, i64 cy, i64 r) {
  i64 l = 5 * r / 7, i = 0, u = r, d = r;
  bool flag;
  do {
    flag = true;
    if (u != i) {
      Line(p, cx - u, cy + i, cx + u, cy + i);
      if (i != 0) Line(p, cx - u, cy - i, cx + u, cy - i);
    }
    d -= 2 * i + 1;
    if (d <= 0) {
      Line(p, cx - i, cy + u, cx + i, cy + u);
      Line(p, cx - i, cy - u, cx + i, cy - u);
      d += 2 * u - 2;
      u--;
      flag = false;
    }
    i++;
  } while (!(i > l || i > u));
  i--;
  if (flag) {
    Line(p, cx - i, cy + u, cx + i, cy + u);
    Line(p, cx - i, cy - u, cx + i, cy - u);
  }
}

}  // namespace

void ZEF_SetPixel(int x, int y, int colour) {
  SetPen(x, y);
  Colour(colour).Put(x, y);
}

int ZEF_GetPixel(int x, int y) {
  ZefCanvas c;
  if (!ZEF_CurrentCanvas(&c) || (unsigned)x >= (unsigned)c.width || (unsigned)y >= (unsigned)c.height)
    return 0;
  const uint8_t* row = c.pixels + (size_t)y * c.stride;
  return c.depth == 32 ? (int)((const uint32_t*)row)[x] : (int)row[x];
}

void ZEF_XorPixel(int x, int y) {
  SetPen(x, y);
  Inverter().Put(x, y);
}

void ZEF_DrawLine(int colour, int x0, int y0, int x1, int y1) { Line(Colour(colour), x0, y0, x1, y1); }

void ZEF_XorLine(int x0, int y0, int x1, int y1) { Line(Inverter(), x0, y0, x1, y1); }

void ZEF_DrawBox(int x0, int y0, int x1, int y1) {
  Outline(Colour(zef_color), x0, y0, x1, y1);
}

void ZEF_FillBox(int x0, int y0, int x1, int y1) {
  Sort(&x0, &x1);
  Sort(&y0, &y1);
  Painter p = Colour(zef_color);
  Outline(p, x0, y0, x1, y1);
  if ((i64)x1 - x0 >= 2 && (i64)y1 - y0 >= 2) Rows(p, (i64)x0 + 1, (i64)y0 + 1, (i64)x1 - 1, (i64)y1 - 1);
}

void ZEF_XorBox(int x0, int y0, int x1, int y1) {
  Sort(&x0, &x1);
  Sort(&y0, &y1);
  Painter p = Inverter();
  Line(p, x0, y0, x1, y0);
  if (y1 != y0) Line(p, x0, y1, x1, y1);
  if ((i64)y1 - y0 > 1) {
    Line(p, x0, (i64)y0 + 1, x0, (i64)y1 - 1);
    Line(p, x1, (i64)y0 + 1, x1, (i64)y1 - 1);
  }
}

void ZEF_XorFillBox(int x0, int y0, int x1, int y1) {
  Sort(&x0, &x1);
  Sort(&y0, &y1);
  Rows(Inverter(), x0, y0, x1, y1);
}

void ZEF_DrawCircle(int colour, int cx, int cy, int r) { Circle(Colour(colour), cx, cy, r); }

void ZEF_XorCircle(int cx, int cy, int r) { Circle(Inverter(), cx, cy, r); }

void ZEF_FillCircle(int cx, int cy, int r) {
  Painter p = Colour(zef_color);
  Disc(p, cx, cy, r);
  Circle(p, cx, cy, r);
}

void ZEF_XorFillCircle(int cx, int cy, int r) { Disc(Inverter(), cx, cy, r); }
