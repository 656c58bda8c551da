// Window snapping: while a window is dragged with Ctrl held, its edges jump
// onto the screen edges and onto the edges of the other library windows.
#include <cstdlib>

#include "shell/shell.h"

SnapTable snap_rects = {};

std::mutex& SnapLock() {
  static std::mutex m;
  return m;
}

bool SnapTableAppend(SnapTable& t, const ZpRect& r) {
  if (t.count < 0 || t.count >= ZEF_SNAP_CAPACITY) return false;
  t.left[t.count] = r.left;
  t.top[t.count] = r.top;
  t.right[t.count] = r.right;
  t.bottom[t.count] = r.bottom;
  t.count++;
  return true;
}

static void AppendWindow(SnapTable& t, ZpWindow w) {
  ZpRect r;
  if (w != 0 && ZP_GetWindowRect(w, &r)) SnapTableAppend(t, r);
}

void RebuildSnapRects() {
  // Built aside and copied in one piece, so a snap never sees half a table.
  // No lock is held while window rectangles are read.
  SnapTable fresh;
  fresh.count = 0;
  int sw = ZP_GetSystemMetrics(ZP_SM_CXFULLSCREEN);
  int sh = ZP_GetSystemMetrics(ZP_SM_CYFULLSCREEN) + ZP_GetSystemMetrics(ZP_SM_CYCAPTION);
  SnapTableAppend(fresh, ZpRect{-1000, 0, 0, sh});
  SnapTableAppend(fresh, ZpRect{0, -1000, sw, 0});
  SnapTableAppend(fresh, ZpRect{sw, 0, sw + 1000, sh});
  SnapTableAppend(fresh, ZpRect{0, sh, sw, sh + 1000});
  // The library windows in the registry's order: image windows, text windows,
  // the input box, the button box, the main window.
  ZpWindow windows[ZEF_SNAP_CAPACITY];
  int n = ZEF_ListWindows(windows, ZEF_SNAP_CAPACITY - 4);
  for (int i = 0; i < n; i++) AppendWindow(fresh, windows[i]);
  std::lock_guard<std::mutex> lock(SnapLock());
  snap_rects = fresh;
}

void SnapRectAgainst(const SnapTable& t, const ZpRect& c, ZpRect* rect) {
  const ZpRect p = *rect;  // distances are measured from the proposal as it came
  bool xs = false, ys = false;
  int n = t.count < 0 ? 0 : (t.count > ZEF_SNAP_CAPACITY ? ZEF_SNAP_CAPACITY : t.count);
  for (int i = 0; i < n; i++) {
    int el = t.left[i], et = t.top[i], er = t.right[i], eb = t.bottom[i];
    if (el == c.left && et == c.top && er == c.right && eb == c.bottom) continue;
    bool v = et <= p.bottom && eb >= p.top;
    bool h = el <= p.right && er >= p.left;
    int dx = 0, dy = 0;
    // side by side
    if (!xs && v) {
      if (std::abs(er - p.left) < 8) { dx = er - p.left; xs = true; }
      else if (std::abs(el - p.right) < 8) { dx = el - p.right; xs = true; }
      if (xs) { rect->left += dx; rect->right += dx; }
    }
    // tops or bottoms in line with a window beside it; overlap is judged on
    // the rectangle as already attached, so a window coming from outside lines up too
    bool h_now = el <= rect->right && er >= rect->left;
    if (!ys && xs && h_now) {
      if (std::abs(et - p.top) < 8) { dy = et - p.top; ys = true; }
      else if (std::abs(eb - p.bottom) < 8) { dy = eb - p.bottom; ys = true; }
      if (ys) { rect->top += dy; rect->bottom += dy; }
    }
    // one above the other
    if (!ys && h) {
      if (std::abs(eb - p.top) < 8) { dy = eb - p.top; ys = true; }
      else if (std::abs(et - p.bottom) < 8) { dy = et - p.bottom; ys = true; }
      if (ys) { rect->top += dy; rect->bottom += dy; }
    }
    // lefts or rights in line with a window above or below
    bool v_now = et <= rect->bottom && eb >= rect->top;
    if (!xs && ys && v_now) {
      if (std::abs(el - p.left) < 8) { dx = el - p.left; xs = true; }
      else if (std::abs(er - p.right) < 8) { dx = er - p.right; xs = true; }
      if (xs) { rect->left += dx; rect->right += dx; }
    }
    if (xs && ys) break;
  }
}

void SnapMovingRect(ZpRect* rect, ZpWindow window) {
  if (rect == nullptr || !ZP_IsKeyDown(ZP_KEY_CONTROL)) return;
  ZpRect current;
  if (!ZP_GetWindowRect(window, &current)) return;
  std::lock_guard<std::mutex> lock(SnapLock());
  SnapRectAgainst(snap_rects, current, rect);
}
