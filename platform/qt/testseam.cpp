// The test seam: native input events synthesised on the GUI thread and sent to
// the window's widget, so they take the same path as input from the screen.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>

#include <cstring>

#include "../testseam.h"
#include "native.h"

// Each test call runs as one piece of work on the GUI thread and waits for it, after the window
// requests posted before it have been applied. Client points or frame parts are turned into widget
// and screen positions, Qt events are built from them and sent straight to the widget, and the
// handlers in native.cpp run before the call returns. What those handlers post is then queued, not
// necessarily handled. A window without a widget makes a call do nothing.
static Qt::KeyboardModifiers qmods(uint32_t m) {
  Qt::KeyboardModifiers r = Qt::NoModifier;
  if (m & ZP_MOD_SHIFT) r |= Qt::ShiftModifier;
  if (m & ZP_MOD_CONTROL) r |= Qt::ControlModifier;
  if (m & ZP_MOD_ALT) r |= Qt::AltModifier;
  return r;
}

// 2 is the right button and 3 the middle one; any other number counts as the left.
static Qt::MouseButton qbutton(int b) {
  return b == 2 ? Qt::RightButton : b == 3 ? Qt::MiddleButton : Qt::LeftButton;
}

static QString qstr(const char16_t* s) { return s ? QString::fromUtf16(s, ZP_WideLength(s)) : QString(); }

// Widget-local position of a client point, and the widget's global origin.
static bool locate(ZpWindow w, int x, int y, QWidget** q, QPointF* local, QPointF* global) {
  *q = zpq_widget(w);
  // On failure the positions stay unset, so callers must return at once.
  if (!*q) return false;
  ZpRect wr;
  ZP_GetWindowRect(w, &wr);
  QPoint off(0, 0);
  // Only top-level windows have a frame to skip. With the window at (100, 50) and an offset of (4,
  // 44), client point (10, 10) is (14, 54) in the widget and (114, 104) on the screen.
  if (auto* n = dynamic_cast<ZpNative*>(*q)) off = n->client_offset();
  *local = QPointF(x + off.x(), y + off.y());
  *global = QPointF(wr.left + local->x(), wr.top + local->y());
  return true;
}

void ZP_TestKey(ZpWindow w, int key, const char16_t* text, uint32_t mods, bool keypad) {
  QString t = qstr(text);
  zpq_run_gui_sync([=] {
    QWidget* q = zpq_widget(w);
    if (!q) return;
    Qt::KeyboardModifiers m = qmods(mods);
    // zpq_qt_key gives plain digits for keypad codes; this flag is what lets the handler turn them
    // back into keypad codes.
    if (keypad) m |= Qt::KeypadModifier;
    int qk = zpq_qt_key(key);
    // Qt delivers Shift+Tab from a keyboard as Backtab, so the same is sent here.
    if (key == ZP_KEY_TAB && (mods & ZP_MOD_SHIFT)) qk = Qt::Key_Backtab;
    QKeyEvent press(QEvent::KeyPress, qk, m, t);
    QApplication::sendEvent(q, &press);
    QKeyEvent release(QEvent::KeyRelease, qk, m, t);
    QApplication::sendEvent(q, &release);
  });
}

// Sends the text as one input method commit, so the window gets characters without key-down or
// key-up messages.
void ZP_TestText(ZpWindow w, const char16_t* text) {
  QString t = qstr(text);
  zpq_run_gui_sync([=] {
    QWidget* q = zpq_widget(w);
    if (!q) return;
    QInputMethodEvent e;
    e.setCommitString(t);
    QApplication::sendEvent(q, &e);
  });
}

// Sends one mouse event to the widget as the screen would.
static void mouse_event(QWidget* q, QEvent::Type t, QPointF local, QPointF global, int button, uint32_t mods,
                        bool held) {
  // A move has no button that caused it. The held buttons are passed separately and are empty for
  // a release, as Qt reports them.
  Qt::MouseButton b = t == QEvent::MouseMove ? Qt::NoButton : qbutton(button);
  Qt::MouseButtons bs = held ? Qt::MouseButtons(qbutton(button)) : Qt::MouseButtons(Qt::NoButton);
  QMouseEvent e(t, local, global, b, bs, qmods(mods));
  QApplication::sendEvent(q, &e);
}

static void send_mouse(ZpWindow w, QEvent::Type type, int button, int x, int y, uint32_t mods,
                       bool held) {
  QWidget* q;
  QPointF local, global;
  if (!locate(w, x, y, &q, &local, &global)) return;
  // Qt gives click focus only for input from the screen; do what it would do.
  if (type == QEvent::MouseButtonPress && (q->focusPolicy() & Qt::ClickFocus)) q->setFocus(Qt::MouseFocusReason);
  mouse_event(q, type, local, global, button, mods, held);
}

void ZP_TestMouse(ZpWindow w, int kind, int button, int x, int y, uint32_t mods) {
  // A move is sent with no button held. A double click stands for the second press only, so the
  // caller sends the release itself.
  zpq_run_gui_sync([=] {
    switch (kind) {
      case ZP_TEST_PRESS: send_mouse(w, QEvent::MouseButtonPress, button, x, y, mods, true); break;
      case ZP_TEST_RELEASE: send_mouse(w, QEvent::MouseButtonRelease, button, x, y, mods, false); break;
      case ZP_TEST_MOVE: send_mouse(w, QEvent::MouseMove, button, x, y, mods, false); break;
      case ZP_TEST_DBLCLICK: send_mouse(w, QEvent::MouseButtonDblClick, button, x, y, mods, true); break;
    }
  });
}

void ZP_TestClick(ZpWindow w, int button, int x, int y, uint32_t mods) {
  // Both halves run in one piece of GUI work, and the widget and position are looked up anew for
  // each.
  zpq_run_gui_sync([=] {
    send_mouse(w, QEvent::MouseButtonPress, button, x, y, mods, true);
    send_mouse(w, QEvent::MouseButtonRelease, button, x, y, mods, false);
  });
}

void ZP_TestWheel(ZpWindow w, int x, int y, int delta, uint32_t mods) {
  zpq_run_gui_sync([=] {
    QWidget* q;
    QPointF local, global;
    if (!locate(w, x, y, &q, &local, &global)) return;
    // The delta goes into the vertical angle, where 120 is one notch of a common wheel; the pixel
    // delta stays zero.
    QWheelEvent e(local, global, QPoint(0, 0), QPoint(0, delta), Qt::NoButton, qmods(mods),
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(q, &e);
  });
}

// A point inside the given frame part, in widget coordinates.
static QPoint part_point(ZpWindow w, int part, QWidget* q) {
  // Edge points lie in the middle of the border: with a border of 4 and a width of 200, left is x
  // = 2 and right is x = 197. The caption point, a third of the way across, stays away from the
  // close box on the right.
  int W = q->width(), H = q->height();
  int b = zp_border_of(ZP_GetStyle(w));
  int m = b / 2;
  switch (part) {
    case ZP_HT_CAPTION: return QPoint(W / 3, b + ZP_CAPTION_H / 2);
    case ZP_HT_CLOSE: return QPoint(W - b - ZP_CAPTION_H / 2, b + ZP_CAPTION_H / 2);
    case ZP_HT_LEFT: return QPoint(m, H / 2);
    case ZP_HT_RIGHT: return QPoint(W - 1 - m, H / 2);
    case ZP_HT_TOP: return QPoint(W / 2, m);
    case ZP_HT_BOTTOM: return QPoint(W / 2, H - 1 - m);
    case ZP_HT_TOPLEFT: return QPoint(m, m);
    case ZP_HT_TOPRIGHT: return QPoint(W - 1 - m, m);
    case ZP_HT_BOTTOMLEFT: return QPoint(m, H - 1 - m);
    case ZP_HT_BOTTOMRIGHT: return QPoint(W - 1 - m, H - 1 - m);
    // The first item starts at b + 2 and is at least 14 wide, so b + 8 falls inside it.
    case ZP_HT_MENU: return QPoint(b + 8, b + ZP_CAPTION_H + ZP_MENU_H / 2);
  }
  return QPoint(W / 2, H / 2);
}


// The widget of a window and a point inside one of its frame parts, in widget
// and screen coordinates.
static bool locate_part(ZpWindow w, int part, QWidget** q, QPoint* local, QPoint* global) {
  *q = zpq_widget(w);
  if (!*q) return false;
  ZpRect wr;
  ZP_GetWindowRect(w, &wr);
  *local = part_point(w, part, *q);
  *global = QPoint(wr.left + local->x(), wr.top + local->y());
  return true;
}

void ZP_TestDragFrame(ZpWindow w, int part, int dx, int dy, uint32_t mods, int steps) {
  // At least one move is sent, which also avoids a division by zero below.
  if (steps < 1) steps = 1;
  zpq_run_gui_sync([=] {
    QWidget* q;
    QPoint local, g0;
    if (!locate_part(w, part, &q, &local, &g0)) return;
    mouse_event(q, QEvent::MouseButtonPress, local, g0, 1, mods, true);
    for (int i = 1; i <= steps; i++) {
      // Multiplying before dividing makes the last step land exactly on the target: 10 in 3 steps
      // gives 3, 6 and 10.
      QPoint g = g0 + QPoint(dx * i / steps, dy * i / steps);
      mouse_event(q, QEvent::MouseMove, local + (g - g0), g, 1, mods, true);
    }
    QPoint g1 = g0 + QPoint(dx, dy);
    mouse_event(q, QEvent::MouseButtonRelease, local + (g1 - g0), g1, 1, mods, false);
  });
}

void ZP_TestClickFrame(ZpWindow w, int part, int button, uint32_t mods) {
  zpq_run_gui_sync([=] {
    QWidget* q;
    QPoint local, g;
    if (!locate_part(w, part, &q, &local, &g)) return;
    // Press and release share one point, as the close box needs before it closes.
    mouse_event(q, QEvent::MouseButtonPress, local, g, button, mods, true);
    mouse_event(q, QEvent::MouseButtonRelease, local, g, button, mods, false);
  });
}

void ZP_TestClickMenuBar(ZpWindow w, int index) {
  zpq_run_gui_sync([=] {
    auto* n = dynamic_cast<ZpNative*>(zpq_widget(w));
    if (!n) return;
    // Laid out again so that the index refers to the current menu even if the bar has not been
    // painted since it changed.
    n->layout_menu_bar();
    if (index < 0 || index >= (int)n->bar.size()) return;
    QPoint local = n->bar[index].rect.center();
    ZpRect wr;
    ZP_GetWindowRect(w, &wr);
    QPoint g(wr.left + local.x(), wr.top + local.y());
    mouse_event(n, QEvent::MouseButtonPress, local, g, 1, 0, true);
    mouse_event(n, QEvent::MouseButtonRelease, local, g, 1, 0, false);
  });
}

void ZP_TestDropFiles(ZpWindow w, const char16_t* const* paths, int count) {
  QList<QUrl> urls;
  for (int i = 0; i < count; i++) urls << QUrl::fromLocalFile(qstr(paths[i]));
  zpq_run_gui_sync([=] {
    QWidget* q = zpq_widget(w);
    if (!q) return;
    // Lives on the stack, which is enough because both events are handled before sendEvent
    // returns.
    QMimeData md;
    md.setUrls(urls);
    QPoint c = q->rect().center();
    // A drop goes to the widget that accepted the drag's entry, as on screen.
    QDragEnterEvent enter(c, Qt::CopyAction, &md, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(q, &enter);
    QDropEvent e(QPointF(c), Qt::CopyAction, &md, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(q, &e);
  });
}

bool ZP_TestGrabClient(ZpWindow w, uint32_t* out, int width, int height) {
  bool ok = false;
  zpq_run_gui_sync([&] {
    // Lets pending events run first, so the picture reflects them.
    QCoreApplication::processEvents();
    auto* n = dynamic_cast<ZpNative*>(zpq_widget(w));
    if (!n) return;
    ZpRect cr;
    ZP_GetClientRect(w, &cr);
    QPoint o = n->client_offset();
    // Renders through paintEvent, so the result is what the window would show, cut to its client
    // area.
    QImage img = n->grab(QRect(o.x(), o.y(), cr.right, cr.bottom)).toImage().convertToFormat(QImage::Format_RGB32);
    // The buffer must hold width times height values, row by row. Pixels beyond the picture become
    // 0, and the mask drops the top byte: 0xFFD4D0C8 is stored as 0xD4D0C8.
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        out[(size_t)y * width + x] = (x < img.width() && y < img.height()) ? (img.pixel(x, y) & 0xFFFFFF) : 0;
    ok = true;
  });
  return ok;
}

int ZP_TestNativeTitle(ZpWindow w, char16_t* buffer, int max) {
  int n = 0;
  zpq_run_gui_sync([&] {
    QWidget* q = zpq_widget(w);
    if (!q || max <= 0) return;
    QString t = q->windowTitle();
    // Room is kept for the closing zero: with max 5, a title of 6 units is cut to 4, and 4 is
    // returned. Without a widget or with max below 1, the buffer is untouched and the result is 0.
    n = (int)std::min<qsizetype>(t.size(), max - 1);
    memcpy(buffer, t.utf16(), (size_t)n * 2);
    buffer[n] = 0;
  });
  return n;
}
