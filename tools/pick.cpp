// Pick tools: the calling command waits, pumping the user thread's messages,
// until the user clicks in an image window; the image window procedure feeds
// the pointer into zef_pick, and the tools show inverted feedback under it.
#include <cmath>
#include <utility>

#include "tools/tools.h"

namespace {

void Put(int* p, int v) {
  if (p) *p = v;
}

// ------------------------------------------------------------ common frame
// The pick of one target: the slot and its window, so that a window closed
// meanwhile ends the pick instead of leaving it waiting for ever.
struct Pick {
  int index;
  ZpWindow window;
};

bool Begin(int index, const char* prompt, Pick* pick) {
  if (!ZEF_ImageLive(index)) return false;
  pick->index = index;
  pick->window = ZEF_ImageTable[index].window;
  ZEF_SetStatusText(prompt);
  if (zef_runtime.main_window) ZP_DragAcceptFiles(zef_runtime.main_window, false);
  ZEF_PushImage(index);
  zef_pick.target = index;
  // Flags a previous pick left unread would end this one at once.
  zef_pick.clicked = 0;
  zef_pick.cancel = 0;
  zef_pick.moved = 0;
  zef_stop = 0;
  zef_pick.active = 1;
  return true;
}

void End() {
  ZEF_ShowColorDepth();
  zef_pick.active = 0;
  zef_pick.target = -1;
  if (zef_runtime.main_window) ZP_DragAcceptFiles(zef_runtime.main_window, true);
}

// What one pass of the wait found; each flag taken is cleared.
struct Pass {
  bool stop, gone;
  bool click, cancel, move;
  int x, y;        // the click
  int mx, my;      // the pointer
};

Pass Next(const Pick& pick) {
  ZEF_DoEvents();
  Pass p = {};
  p.stop = zef_stop.load() != 0;
  p.gone = !ZEF_ImageLive(pick.index) || ZEF_ImageTable[pick.index].window != pick.window;
  if (zef_pick.clicked.exchange(0)) {
    p.click = true;
    p.x = zef_pick.x;
    p.y = zef_pick.y;
  }
  p.cancel = zef_pick.cancel.exchange(0) != 0;
  if (zef_pick.moved.exchange(0)) p.move = true;
  p.mx = zef_pick.move_x;
  p.my = zef_pick.move_y;
  // Nothing to do: wait a millisecond for the next input, as the idle loop does.
  if (!p.stop && !p.gone && !p.click && !p.cancel && !p.move) ZP_Sleep(1);
  return p;
}

// ------------------------------------------------------------ feedback
// Inverted feedback in the target's pixels: drawing it again removes it.
// (ax, ay) is the anchor (the first point), (bx, by) the pointer or the
// second point (bx the radius for circles), w and h the frame of a placement.
typedef void (*DrawFn)(int ax, int ay, int bx, int by, int w, int h);

struct Band {
  const Pick* pick;
  DrawFn draw;
  int w, h;
  bool shown;
  int ax, ay, bx, by;

  void Invert() {
    // The target stays the current image during the pick; the draw goes
    // there even if a handler changed the current image meanwhile.
    int keep = ZEF_CurrentImage;
    ZEF_CurrentImage = pick->index;
    draw(ax, ay, bx, by, w, h);
    ZEF_CurrentImage = keep;
    ZEF_InvalidateImage(pick->index);
  }
  void Show(int nax, int nay, int nbx, int nby) {
    Hide();
    if (!draw) return;
    ax = nax, ay = nay, bx = nbx, by = nby;
    Invert();
    shown = true;
  }
  void Hide() {
    if (!shown) return;
    shown = false;
    if (ZEF_ImageLive(pick->index)) Invert();
  }
};

Band MakeBand(const Pick& pick, DrawFn draw, int w = 0, int h = 0) {
  return Band{&pick, draw, w, h, false, 0, 0, 0, 0};
}

// How a pass ends the pick whatever the tool: a target that is gone cancels
// it, Stop removes the feedback and completes it; -1 when neither happened.
int Ending(const Pass& p, Band& band) {
  if (p.gone) return ZEF_PICK_CANCELLED;
  if (!p.stop) return -1;
  band.Hide();
  return ZEF_PICK_DONE;
}

int Width() { return ZEF_ImageLive(ZEF_CurrentImage) ? ZEF_ImageTable[ZEF_CurrentImage].width : 0; }
int Height() { return ZEF_ImageLive(ZEF_CurrentImage) ? ZEF_ImageTable[ZEF_CurrentImage].height : 0; }

void DrawRow(int, int, int, int by, int, int) { ZEF_XorLine(0, by, Width() - 1, by); }
void DrawColumn(int, int, int bx, int, int, int) { ZEF_XorLine(bx, 0, bx, Height() - 1); }
void DrawLine(int ax, int ay, int bx, int by, int, int) { ZEF_XorLine(ax, ay, bx, by); }
void DrawRect(int ax, int ay, int bx, int by, int, int) { ZEF_XorBox(ax, ay, bx, by); }
void DrawCircle(int ax, int ay, int r, int, int, int) { ZEF_XorCircle(ax, ay, r); }
void DrawPlace(int, int, int bx, int by, int w, int h) {
  int64_t left = (int64_t)bx - w / 2, top = (int64_t)by - h / 2;
  int64_t right = left + w - 1, bottom = top + h - 1;
  ZEF_XorBox((int)left, (int)top, (int)right, (int)bottom);
  if (w > 8 && h > 8) {
    ZEF_XorLine((int)left + 1, (int)top + 1, (int)right - 1, (int)bottom - 1);
    ZEF_XorLine((int)right - 1, (int)top + 1, (int)left + 1, (int)bottom - 1);
  }
}

// ------------------------------------------------------------ the two kinds of pick
// One click; the feedback (if any) follows the pointer from its last known position.
int OneClick(int index, DrawFn draw, int w, int h, int* x, int* y) {
  Pick pick;
  if (!Begin(index, "Click a point", &pick)) return ZEF_PICK_NOT_OPEN;
  Put(x, 0);
  Put(y, 0);
  Band band = MakeBand(pick, draw, w, h);
  band.Show(0, 0, zef_pick.move_x, zef_pick.move_y);
  int result;
  for (;;) {
    Pass p = Next(pick);
    if ((result = Ending(p, band)) >= 0) break;
    if (p.click) {
      band.Hide();
      Put(x, p.x);
      Put(y, p.y);
      result = ZEF_PICK_DONE;
      break;
    }
    if (p.cancel) {
      band.Hide();
      result = ZEF_PICK_CANCELLED;
      break;
    }
    if (p.move) band.Show(0, 0, p.mx, p.my);
  }
  End();
  return result;
}

int Radius(int cx, int cy, int px, int py) {
  double dx = (double)px - cx, dy = (double)py - cy;
  return (int)(std::sqrt(dx * dx + dy * dy) + 0.5);
}

enum Shape { LINE, RECT, CIRCLE };

// Two clicks: the first point, then the second (or, for circles, a point the
// circle runs through); a cancel after the first click starts again.
// Outputs a..d are x0, y0, x1, y1 (cx, cy, r for circles); a rectangle's
// corners are sorted.
int TwoClicks(int index, Shape shape, int* a, int* b, int* c, int* d) {
  static const DrawFn draws[] = {DrawLine, DrawRect, DrawCircle};
  const bool circle = shape == CIRCLE;
  Pick pick;
  if (!Begin(index, "Click the first point", &pick)) return ZEF_PICK_NOT_OPEN;
  Put(a, 0);
  Put(b, 0);
  Put(c, 0);
  Put(d, 0);
  Band band = MakeBand(pick, draws[shape]);
  bool second = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // circles: x1 is the radius
  auto second_point = [&](int px, int py) {
    if (circle) {
      x1 = Radius(x0, y0, px, py);
    } else {
      x1 = px;
      y1 = py;
    }
  };
  auto outputs = [&] {
    Put(a, x0);
    Put(b, y0);
    Put(c, x1);
    if (!circle) Put(d, y1);
  };
  int result;
  for (;;) {
    Pass p = Next(pick);
    if ((result = Ending(p, band)) >= 0) {
      // Stopped: the outputs as the feedback last showed them, unsorted.
      if (result == ZEF_PICK_DONE && second) outputs();
      break;
    }
    // Within one pass: the click first, then the cancel, then the move.
    if (p.click) {
      if (!second) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        if (circle) x1 = 0;
        band.Show(x0, y0, x1, y1);
        ZEF_SetStatusText("Click the second point");
        second = true;
      } else {
        band.Hide();
        second_point(p.x, p.y);
        if (shape == RECT) {
          if (x0 > x1) std::swap(x0, x1);
          if (y0 > y1) std::swap(y0, y1);
        }
        outputs();
        result = ZEF_PICK_DONE;
        break;
      }
    }
    if (p.cancel) {
      if (!second) {
        result = ZEF_PICK_CANCELLED;
        break;
      }
      band.Hide();
      ZEF_SetStatusText("Click the first point");
      second = false;
      continue;
    }
    if (p.move && second) {
      second_point(p.mx, p.my);
      band.Show(x0, y0, x1, y1);
    }
  }
  End();
  return result;
}

}  // namespace

int ZEF_PickPoint(int index, int* x, int* y) { return OneClick(index, nullptr, 0, 0, x, y); }
int ZEF_PickRow(int index, int* x, int* y) { return OneClick(index, DrawRow, 0, 0, x, y); }
int ZEF_PickColumn(int index, int* x, int* y) { return OneClick(index, DrawColumn, 0, 0, x, y); }
int ZEF_PickPlace(int index, int w, int h, int* x, int* y) { return OneClick(index, DrawPlace, w, h, x, y); }

int ZEF_PickLine(int index, int* x0, int* y0, int* x1, int* y1) {
  return TwoClicks(index, LINE, x0, y0, x1, y1);
}

int ZEF_PickRect(int index, int* x0, int* y0, int* x1, int* y1) {
  return TwoClicks(index, RECT, x0, y0, x1, y1);
}

int ZEF_PickCircle(int index, int* cx, int* cy, int* r) {
  return TwoClicks(index, CIRCLE, cx, cy, r, nullptr);
}
