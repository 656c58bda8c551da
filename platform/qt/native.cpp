// Native windows: frameless Qt widgets showing the layer's frame (caption,
// border, close box, menu bar) and the window's screen surface; their input
// becomes messages on the owner thread's queue.  Handlers here never call
// window procedures: they only post.
#include "native.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <unordered_map>

#include "../testseam.h"

// Widgets and window records meet here from two directions. The zpb_ requests from the core are
// queued to the GUI thread, where each finds its widget in this map, reads the record afresh under
// the table lock and applies what it finds; a request whose widget is missing does nothing. In the
// other direction, the event handlers of ZpNative and the control hooks work out what was hit and
// post it to the window's queue. The map has no lock because it is touched on the GUI thread only.
// Creation must therefore be queued before any other request for the same window.
static std::unordered_map<ZpWindow, QWidget*> g_widgets;

QWidget* zpq_widget(ZpWindow w) {
  auto it = g_widgets.find(w);
  return it == g_widgets.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- record snapshots
struct Snap {
  // Stays false when the handle names no record. The other fields then keep their defaults, so a
  // caller that skips the test sees an invisible window with no style and no menu.
  bool ok = false;
  uint32_t style = 0, ex_style = 0;
  int kind = 0, id = 0;
  ZpWindow parent = 0, owner = 0;
  ZpRect rect{};
  int cw = 0, ch = 0;
  std::u16string text;
  bool visible = false, drops = false, dblclks = false;
  bool has_menu = false;
  std::vector<ZpMenuItem> bar;
};

// Copies the record so that callers can paint, measure or call Qt without the table lock and
// without a pointer into the table. The copy describes one moment; the window may change or vanish
// right after. The mutex is not recursive, so calling this with the table lock held would
// deadlock.
static Snap snap(ZpWindow w) {
  Snap s;
  std::lock_guard<std::mutex> lk(zp_table_lock());
  ZpWindowRec* r = zp_rec(w);
  if (!r) return s;
  s.ok = true;
  s.style = r->style;
  s.ex_style = r->ex_style;
  s.kind = r->cls->kind;
  s.dblclks = r->cls->style & ZP_CS_DBLCLKS;
  s.id = r->id;
  s.parent = r->parent;
  s.owner = r->owner;
  s.rect = r->rect;
  s.cw = r->client_w;
  s.ch = r->client_h;
  s.text = r->text;
  s.visible = r->visible;
  s.drops = r->accept_drops;
  // Kept apart from the item list because a menu without items still counts as a menu when the
  // client offset is computed.
  s.has_menu = r->menu != nullptr;
  if (r->menu) s.bar = r->menu->items;
  return s;
}

static QString qs(const std::u16string& s) { return QString::fromUtf16(s.data(), (qsizetype)s.size()); }

// ---------------------------------------------------------------- keys and modifiers
uint32_t zpq_mods(Qt::KeyboardModifiers m) {
  uint32_t r = 0;
  if (m & Qt::ShiftModifier) r |= ZP_MOD_SHIFT;
  if (m & Qt::ControlModifier) r |= ZP_MOD_CONTROL;
  if (m & Qt::AltModifier) r |= ZP_MOD_ALT;
  return r;
}

// Replaces the whole modifier state, so a handler that has to add or remove a key does so after
// this call.
void zpq_note_mods(Qt::KeyboardModifiers m) { zp_modifiers = zpq_mods(m); }

// Alt has no bit in these flags. The buttons are those held after the event, so a press includes
// its own button and a release does not.
static uint32_t mk_flags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  uint32_t f = 0;
  if (b & Qt::LeftButton) f |= ZP_MK_LBUTTON;
  if (b & Qt::RightButton) f |= ZP_MK_RBUTTON;
  if (b & Qt::MiddleButton) f |= ZP_MK_MBUTTON;
  if (m & Qt::ShiftModifier) f |= ZP_MK_SHIFT;
  if (m & Qt::ControlModifier) f |= ZP_MK_CONTROL;
  return f;
}

// With keypad set, Key_7 gives ZP_KEY_NUMPAD0 + 7; without it, '7'. Keypad keys that the first
// block does not list, such as the arrows, fall through to the common table.
int zpq_key_code(int k, bool keypad) {
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return ZP_KEY_NUMPAD0 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Plus: return ZP_KEY_ADD;
      case Qt::Key_Minus: return ZP_KEY_SUBTRACT;
      case Qt::Key_Asterisk: return ZP_KEY_MULTIPLY;
      case Qt::Key_Slash: return ZP_KEY_DIVIDE;
      case Qt::Key_Period: case Qt::Key_Comma: return ZP_KEY_DECIMAL;
      case Qt::Key_Enter: return ZP_KEY_RETURN;
    }
  }
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return ZP_KEY_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return ZP_KEY_BACK;
    // Qt reports Shift+Tab as a key of its own. Both become the same code, and the direction is
    // left to the Shift modifier.
    case Qt::Key_Tab: case Qt::Key_Backtab: return ZP_KEY_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return ZP_KEY_RETURN;
    case Qt::Key_Shift: return ZP_KEY_SHIFT;
    case Qt::Key_Control: return ZP_KEY_CONTROL;
    case Qt::Key_Alt: return ZP_KEY_ALT;
    case Qt::Key_Escape: return ZP_KEY_ESCAPE;
    case Qt::Key_Space: return ZP_KEY_SPACE;
    case Qt::Key_PageUp: return ZP_KEY_PRIOR;
    case Qt::Key_PageDown: return ZP_KEY_NEXT;
    case Qt::Key_End: return ZP_KEY_END;
    case Qt::Key_Home: return ZP_KEY_HOME;
    case Qt::Key_Left: return ZP_KEY_LEFT;
    case Qt::Key_Up: return ZP_KEY_UP;
    case Qt::Key_Right: return ZP_KEY_RIGHT;
    case Qt::Key_Down: return ZP_KEY_DOWN;
    case Qt::Key_Insert: return ZP_KEY_INSERT;
    case Qt::Key_Delete: return ZP_KEY_DELETE;
    case Qt::Key_Plus: return ZP_KEY_OTHER;
  }
  // A key without a mapping still gives a nonzero code, so its press and release are posted; only
  // key 0 gives none.
  return k ? ZP_KEY_OTHER : 0;
}

// Not an exact inverse of zpq_key_code: the keypad digits come back as plain digit keys, and the
// keypad operators as plain characters. The sender must add Qt's keypad modifier to get the keypad
// code again.
int zpq_qt_key(int c) {
  if (c >= 'A' && c <= 'Z') return Qt::Key_A + (c - 'A');
  if (c >= '0' && c <= '9') return Qt::Key_0 + (c - '0');
  if (c >= ZP_KEY_NUMPAD0 && c <= ZP_KEY_NUMPAD0 + 9) return Qt::Key_0 + (c - ZP_KEY_NUMPAD0);
  if (c >= ZP_KEY_F1 && c < ZP_KEY_F1 + 24) return Qt::Key_F1 + (c - ZP_KEY_F1);
  switch (c) {
    case ZP_KEY_BACK: return Qt::Key_Backspace;
    case ZP_KEY_TAB: return Qt::Key_Tab;
    case ZP_KEY_RETURN: return Qt::Key_Return;
    case ZP_KEY_SHIFT: return Qt::Key_Shift;
    case ZP_KEY_CONTROL: return Qt::Key_Control;
    case ZP_KEY_ALT: return Qt::Key_Alt;
    case ZP_KEY_ESCAPE: return Qt::Key_Escape;
    case ZP_KEY_SPACE: return Qt::Key_Space;
    case ZP_KEY_PRIOR: return Qt::Key_PageUp;
    case ZP_KEY_NEXT: return Qt::Key_PageDown;
    case ZP_KEY_END: return Qt::Key_End;
    case ZP_KEY_HOME: return Qt::Key_Home;
    case ZP_KEY_LEFT: return Qt::Key_Left;
    case ZP_KEY_UP: return Qt::Key_Up;
    case ZP_KEY_RIGHT: return Qt::Key_Right;
    case ZP_KEY_DOWN: return Qt::Key_Down;
    case ZP_KEY_INSERT: return Qt::Key_Insert;
    case ZP_KEY_DELETE: return Qt::Key_Delete;
    case ZP_KEY_ADD: return Qt::Key_Plus;
    case ZP_KEY_SUBTRACT: return Qt::Key_Minus;
    case ZP_KEY_MULTIPLY: return Qt::Key_Asterisk;
    case ZP_KEY_DIVIDE: return Qt::Key_Slash;
    case ZP_KEY_DECIMAL: return Qt::Key_Period;
  }
  // Qt's unknown key is not zero, so zpq_key_code turns it into ZP_KEY_OTHER rather than into no
  // key.
  return Qt::Key_unknown;
}

// Posts one message per UTF-16 unit. A character outside the basic plane arrives as two, for
// example U+1F600 as 0xD83D and then 0xDE00, and the receiver has to join them.
static void post_chars(ZpWindow w, const QString& text) {
  for (QChar c : text) zp_post_input(w, ZP_MSG_CHAR, c.unicode(), 0);
}

static void note_cursor(const QPointF& global) {
  zp_cursor_x = (int)global.x();
  zp_cursor_y = (int)global.y();
}

// ---------------------------------------------------------------- the frame widget
ZpNative::ZpNative(ZpWindow w) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), handle(w) {
  // Without tracking, Qt reports moves only while a button is held, and the window would get no
  // ZP_MSG_MOUSEMOVE from a hovering pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Qt does not erase the background before a paint, which avoids flicker; what appears comes from
  // paintEvent alone.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Closing must not delete the widget, since g_widgets would keep a dangling pointer. Deletion
  // goes through zpb_window_destroyed, which removes the entry first.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

QPoint ZpNative::client_offset() const {
  Snap s = snap(handle);
  ZpPoint o = zp_client_offset(s.style, s.has_menu);
  return QPoint(o.x, o.y);
}

// Rebuilds the item rectangles that painting, mouse presses and Alt mnemonics share, so it has to
// run after a menu change. Clearing comes first so that a window that lost its menu keeps no items
// to hit.
void ZpNative::layout_menu_bar() {
  Snap s = snap(handle);
  bar.clear();
  if (!s.has_menu) return;
  ZpPoint off = zp_client_offset(s.style, true);
  int x = zp_border_of(s.style) + 2;
  // The offset already includes the menu strip, so going back by ZP_MENU_H gives the top of the
  // strip.
  int y = off.y - ZP_MENU_H;
  QFontMetrics fm(font());
  for (const ZpMenuItem& it : s.bar) {
    QString t = qs(it.text);
    QString plain = t;
    plain.remove('&');
    // The width is measured without the mnemonic marks, which are not drawn. If "File" is 22
    // pixels wide, "&File" gets 36, and the next item starts right where it ends.
    int w = fm.horizontalAdvance(plain) + 14;
    bar.push_back({QRect(x, y, w, ZP_MENU_H), it.id, t});
    x += w;
  }
}

// Tab is taken before QWidget::event sees it, because Qt would use it to move the focus and the
// window would never get the key.
bool ZpNative::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt deliver the key as an ordinary press instead of running a
    // matching shortcut.
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

void ZpNative::paintEvent(QPaintEvent* pe) {
  Snap s = snap(handle);
  if (!s.ok) return;
  QPainter p(this);
  int W = width(), H = height();
  int b = zp_border_of(s.style);
  ZpPoint off = zp_client_offset(s.style, s.has_menu);
  // The client rectangle takes its size from the record and not from the widget, whose geometry is
  // updated by a separate request.
  QRect client(off.x, off.y, s.cw, s.ch);
  // frame
  if (!client.contains(pe->rect())) {
    // The frame is drawn only when the damaged area reaches outside the client area, so plain
    // content updates skip it.
    QColor face(0xD4, 0xD0, 0xC8);
    // The top strip is as high as the client offset, so it covers border, caption and menu bar at
    // once; the other three fills are one border thick.
    p.fillRect(QRect(0, 0, W, off.y), face);
    p.fillRect(QRect(0, 0, b, H), face);
    p.fillRect(QRect(W - b, 0, b, H), face);
    p.fillRect(QRect(0, H - b, W, b), face);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawRect(0, 0, W - 1, H - 1);
    // Compared with the whole mask, so a style holding only some of the caption's bits draws no
    // caption.
    if ((s.style & ZP_WS_CAPTION) == ZP_WS_CAPTION) {
      QRect cap(b, b, W - 2 * b, ZP_CAPTION_H);
      QLinearGradient g(cap.topLeft(), cap.topRight());
      g.setColorAt(0, active ? QColor(0x0A, 0x24, 0x6A) : QColor(0x80, 0x80, 0x80));
      g.setColorAt(1, active ? QColor(0xA6, 0xCA, 0xF0) : QColor(0xC0, 0xC0, 0xC0));
      p.fillRect(cap, g);
      QFont f = font();
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::white);
      // The width of the close box is taken off the title's rectangle, so a long title is cut
      // before it runs under the box.
      int closew = (s.style & ZP_WS_SYSMENU) ? ZP_CAPTION_H : 0;
      p.drawText(cap.adjusted(4, 0, -closew - 2, 0), Qt::AlignVCenter | Qt::AlignLeft, qs(s.text));
      if (closew) {
        QRect box(W - b - ZP_CAPTION_H + 2, b + 2, ZP_CAPTION_H - 4, ZP_CAPTION_H - 4);
        p.fillRect(box, QColor(0xD4, 0xD0, 0xC8));
        p.setPen(Qt::black);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawLine(box.left() + 4, box.top() + 4, box.right() - 4, box.bottom() - 4);
        p.drawLine(box.right() - 4, box.top() + 4, box.left() + 4, box.bottom() - 4);
      }
    }
    if (s.has_menu) {
      // Catches only a changed number of items. A changed text or id with the same count relies on
      // zpb_window_menu, which always lays the bar out again.
      if (bar.size() != s.bar.size()) layout_menu_bar();
      p.setFont(font());
      p.setPen(Qt::black);
      for (const BarItem& it : bar)
        p.drawText(it.rect, Qt::AlignCenter | Qt::TextShowMnemonic, it.text);
    }
  }
  // client area from the screen surface, found and read under its lock while
  // the user thread may create or destroy windows
  QRect want = pe->rect().intersected(client);
  if (want.isEmpty()) return;
  // A null result returns without unlocking; any other result must reach zp_unlock_surface below,
  // so no return may be added in between.
  const ZpBitmapRec* sf = zp_lock_surface(handle);
  if (!sf) return;
  // The image wraps the surface's pixels without copying them, which is why drawing has to finish
  // before the unlock.
  QImage img(sf->pixels, sf->width, sf->height, sf->stride, QImage::Format_RGB32);
  // Goes to surface coordinates and clips, since the surface may be smaller than the client area.
  // With the client at (4, 40), a damaged area at (10, 50) reads from (6, 10) and is drawn back at
  // (10, 50).
  QRect src = want.translated(-client.topLeft()).intersected(QRect(0, 0, sf->width, sf->height));
  p.drawImage(src.topLeft() + client.topLeft(), img, src);
  zp_unlock_surface(handle);
}

static int hit_at(ZpNative* n, QPoint pos) {
  Snap s = snap(n->handle);
  return zp_frame_hit(s.style, s.has_menu, n->width(), n->height(), pos.x(), pos.y());
}

// Takes off the current client offset, so it gives meaningful message coordinates only for points
// that hit_at placed in the client area.
static intptr_t client_point(ZpNative* n, QPoint pos) {
  QPoint c = pos - n->client_offset();
  return ZP_MakeLong(c.x(), c.y());
}

static intptr_t screen_point(QPointF g) { return ZP_MakeLong((int)g.x(), (int)g.y()); }

// The modifiers and the cursor position are stored before anything is posted, so the owner thread
// finds them updated when it handles the message. The menu bar and the close box only remember the
// press here and act on the release.
void ZpNative::mousePressEvent(QMouseEvent* e) {
  zpq_note_mods(e->modifiers());
  note_cursor(e->globalPosition());
  QPoint pos = e->position().toPoint();
  int hit = hit_at(this, pos);
  uint32_t mk = mk_flags(e->buttons(), e->modifiers());
  if (hit == ZP_HT_CLIENT) {
    // Buttons other than these three give 0, and nothing is posted for them.
    uint32_t m = e->button() == Qt::LeftButton    ? ZP_MSG_LBUTTONDOWN
                 : e->button() == Qt::RightButton ? ZP_MSG_RBUTTONDOWN
                 : e->button() == Qt::MiddleButton ? (uint32_t)ZP_MSG_MBUTTONDOWN : 0u;
    if (m) zp_post_input(handle, m, mk, client_point(this, pos));
    return;
  }
  if (e->button() == Qt::RightButton) {
    zp_post_input(handle, ZP_MSG_NCRBUTTONDOWN, (uintptr_t)hit, screen_point(e->globalPosition()));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // Remembers the item under the pointer; the command is posted only if the button is released
  // over the same item.
  if (hit == ZP_HT_MENU) {
    for (size_t i = 0; i < bar.size(); i++)
      if (bar[i].rect.contains(pos)) pressed_bar = (int)i;
    return;
  }
  if (hit == ZP_HT_CLOSE) {
    pressed_hit = hit;
    return;
  }
  if (hit == ZP_HT_CAPTION || zp_edge_of_hit(hit)) {
    pressed_hit = hit;
    // The first parameter holds the drag phase above bit 8 and the frame part in the low byte, so
    // a phase of 2 with part 10 would be 0x20A. The handler does not move the widget itself.
    zp_post_input(handle, ZP_MSG_I_FRAME, ((uintptr_t)ZP_FRAME_BEGIN << 8) | (uintptr_t)hit,
                  screen_point(e->globalPosition()));
  }
}

void ZpNative::mouseMoveEvent(QMouseEvent* e) {
  zpq_note_mods(e->modifiers());
  note_cursor(e->globalPosition());
  // While the caption or an edge is held, each move continues the drag wherever the pointer is.
  // Screen coordinates are used because local ones would shift as the window moves under the
  // pointer. A held close box starts no drag.
  if (pressed_hit && pressed_hit != ZP_HT_CLOSE) {
    zp_post_input(handle, ZP_MSG_I_FRAME, ((uintptr_t)ZP_FRAME_MOVE << 8) | (uintptr_t)pressed_hit,
                  screen_point(e->globalPosition()));
    return;
  }
  QPoint pos = e->position().toPoint();
  if (hit_at(this, pos) == ZP_HT_CLIENT)
    zp_post_input(handle, ZP_MSG_MOUSEMOVE, mk_flags(e->buttons(), e->modifiers()), client_point(this, pos));
}

void ZpNative::mouseReleaseEvent(QMouseEvent* e) {
  zpq_note_mods(e->modifiers());
  note_cursor(e->globalPosition());
  QPoint pos = e->position().toPoint();
  // The held states are tested before the position, so a release that ends a menu, close or frame
  // press never reaches the client as a button-up. Each state is cleared before it is acted on.
  if (pressed_bar >= 0) {
    int i = pressed_bar;
    pressed_bar = -1;
    // The index is tested again because the bar may have been laid out with fewer items since the
    // press.
    if (i < (int)bar.size() && bar[i].rect.contains(pos))
      zp_post_input(handle, ZP_MSG_COMMAND, bar[i].id, 0);
    return;
  }
  if (pressed_hit) {
    int h = pressed_hit;
    pressed_hit = 0;
    if (h == ZP_HT_CLOSE) {
      // Releasing away from the close box cancels the close.
      if (hit_at(this, pos) == ZP_HT_CLOSE) zp_post_input(handle, ZP_MSG_CLOSE, 0, 0);
      return;
    }
    zp_post_input(handle, ZP_MSG_I_FRAME, ((uintptr_t)ZP_FRAME_END << 8) | (uintptr_t)h,
                  screen_point(e->globalPosition()));
    return;
  }
  if (hit_at(this, pos) != ZP_HT_CLIENT) return;
  uint32_t m = e->button() == Qt::LeftButton    ? ZP_MSG_LBUTTONUP
               : e->button() == Qt::RightButton ? ZP_MSG_RBUTTONUP
               : e->button() == Qt::MiddleButton ? (uint32_t)ZP_MSG_MBUTTONUP : 0u;
  if (m) zp_post_input(handle, m, mk_flags(e->buttons(), e->modifiers()), client_point(this, pos));
}

// Qt sends a double click in place of the second press. Other buttons, frame parts and classes
// without ZP_CS_DBLCLKS are therefore passed on as a press, or that press would be lost.
void ZpNative::mouseDoubleClickEvent(QMouseEvent* e) {
  Snap s = snap(handle);
  QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton && s.dblclks && hit_at(this, pos) == ZP_HT_CLIENT) {
    zpq_note_mods(e->modifiers());
    note_cursor(e->globalPosition());
    zp_post_input(handle, ZP_MSG_LBUTTONDBLCLK, mk_flags(e->buttons(), e->modifiers()), client_point(this, pos));
    return;
  }
  mousePressEvent(e);  // a class without double clicks sees a second press
}

void ZpNative::wheelEvent(QWheelEvent* e) {
  zpq_note_mods(e->modifiers());
  note_cursor(e->globalPosition());
  int delta = e->angleDelta().y();
  // Purely horizontal scrolling has no vertical part and posts nothing.
  if (!delta) return;
  // The signed delta sits in bits 16 to 31 above the button flags: -120 becomes 0xFF88. The cast
  // through uint16_t keeps the sign from spreading into the upper half of a 64-bit value.
  uintptr_t wp = mk_flags(e->buttons(), e->modifiers()) | ((uintptr_t)(uint16_t)(int16_t)delta << 16);
  zp_post_input(handle, ZP_MSG_MOUSEWHEEL, wp, screen_point(e->globalPosition()));
}

void ZpNative::keyPressEvent(QKeyEvent* e) {
  zpq_note_mods(e->modifiers());
  // The modifiers of an event may not yet include the very key being pressed, so Control and Shift
  // are added by hand; keyReleaseEvent removes them in the same way.
  if (e->key() == Qt::Key_Control) zp_modifiers |= ZP_MOD_CONTROL;
  if (e->key() == Qt::Key_Shift) zp_modifiers |= ZP_MOD_SHIFT;
  // Alt + mnemonic of a menu bar item chooses it
  if ((e->modifiers() & Qt::AltModifier) && !bar.empty() && !e->text().isEmpty()) {
    // Compared in upper case, so Alt+f matches "&File". A match uses up the key: neither a
    // key-down nor a character follows.
    QChar c = e->text().at(0).toUpper();
    for (const BarItem& it : bar) {
      int a = it.text.indexOf('&');
      if (a >= 0 && a + 1 < it.text.size() && it.text.at(a + 1).toUpper() == c) {
        zp_post_input(handle, ZP_MSG_COMMAND, it.id, 0);
        return;
      }
    }
  }
  int code = zpq_key_code(e->key(), e->modifiers() & Qt::KeypadModifier);
  // The key goes first and its text after it, so typing a small a posts the key 'A' and then the
  // character 'a'. Repeats of a held key are not filtered out.
  if (code) zp_post_input(handle, ZP_MSG_KEYDOWN, (uintptr_t)code, 0);
  if (!e->text().isEmpty()) post_chars(handle, e->text());
}

void ZpNative::keyReleaseEvent(QKeyEvent* e) {
  zpq_note_mods(e->modifiers());
  if (e->key() == Qt::Key_Control) zp_modifiers &= ~(uint32_t)ZP_MOD_CONTROL;
  if (e->key() == Qt::Key_Shift) zp_modifiers &= ~(uint32_t)ZP_MOD_SHIFT;
  int code = zpq_key_code(e->key(), e->modifiers() & Qt::KeypadModifier);
  if (code) zp_post_input(handle, ZP_MSG_KEYUP, (uintptr_t)code, 0);
}

// Only committed text is posted; the composition in progress is ignored. No key messages accompany
// these characters.
void ZpNative::inputMethodEvent(QInputMethodEvent* e) {
  if (!e->commitString().isEmpty()) post_chars(handle, e->commitString());
  e->accept();
}

void ZpNative::focusInEvent(QFocusEvent*) { zp_post_input(handle, ZP_MSG_I_FOCUS, handle, 0); }

void ZpNative::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    bool a = isActiveWindow();
    if (a != active) {
      // Recorded so that a repeated notice with the same state posts no second ZP_MSG_ACTIVATE.
      active = a;
      // On deactivation the foreground is cleared only if it still names this window; another
      // window may have become active first, and its entry must stand.
      if (a) zp_foreground = handle;
      else if (zp_foreground.load() == handle) zp_foreground = 0;
      zp_post_input(handle, ZP_MSG_ACTIVATE, a ? 1 : 0, 0);
      // The caption's colours depend on the active state, so the frame has to be painted again.
      update();
    }
  }
  QWidget::changeEvent(e);
}

void ZpNative::closeEvent(QCloseEvent* e) {
  e->ignore();  // a window manager's close goes through the procedure
  zp_post_input(handle, ZP_MSG_CLOSE, 0, 0);
}

// Skips entries that are not local files: two files and a web link give two paths, and a link
// alone gives an empty list, which makes dragEnterEvent refuse the drag.
static std::vector<std::u16string> local_files(const QMimeData* md) {
  std::vector<std::u16string> out;
  if (!md || !md->hasUrls()) return out;
  for (const QUrl& u : md->urls()) {
    if (!u.isLocalFile()) continue;
    QString p = u.toLocalFile();
    out.emplace_back((const char16_t*)p.utf16(), (size_t)p.size());
  }
  return out;
}

void ZpNative::dragEnterEvent(QDragEnterEvent* e) {
  if (snap(handle).drops && !local_files(e->mimeData()).empty()) e->acceptProposedAction();
}
void ZpNative::dragMoveEvent(QDragMoveEvent* e) {
  // The files were checked when the drag entered; only the window's willingness to take drops is
  // read again.
  if (snap(handle).drops) e->acceptProposedAction();
}


void ZpNative::dropEvent(QDropEvent* e) {
  auto files = local_files(e->mimeData());
  if (!snap(handle).drops || files.empty()) return;
  e->acceptProposedAction();
  note_cursor(mapToGlobal(e->position()));
  // The paths travel as a drop object in the first message parameter, because the message is
  // handled later, when Qt's mime data is gone.
  zp_post_input(handle, ZP_MSG_DROPFILES, (uintptr_t)zp_drop_new(files), 0);
}

// ---------------------------------------------------------------- child controls
namespace {
// One instance serves all edit controls and tells them apart by the handle stored as a property on
// each. It diverts Tab and Return to the message queue and leaves other keys to the line edit.
class EditFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    ZpWindow w = (ZpWindow)o->property("zp_handle").toUInt();
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      zpq_note_mods(k->modifiers());
      int key = k->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Shift is set by hand, since Backtab means Shift+Tab even if the event's modifiers lack
        // it.
        if (key == Qt::Key_Backtab) zp_modifiers |= ZP_MOD_SHIFT;
        zp_post_input(w, ZP_MSG_KEYDOWN, ZP_KEY_TAB, 0);
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        zp_post_input(w, ZP_MSG_KEYDOWN, ZP_KEY_RETURN, 0);
        return true;
      }
    } else if (e->type() == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
        // Accepted so that Tab comes back as a key press and reaches the branch above.
        e->accept();
        return true;
      }
    } else if (e->type() == QEvent::FocusIn) {
      zp_post_input(w, ZP_MSG_I_FOCUS, w, 0);
    }
    // Focus changes are observed but not consumed, so the line edit still shows its cursor.
    return false;
  }
};
EditFilter* g_edit_filter = nullptr;
}  // namespace

static QWidget* make_child(ZpWindow w, const Snap& s) {
  QWidget* parent = zpq_widget(s.parent);
  // Without the parent's widget nothing is made, and the caller leaves the window out of the map.
  // A parent must be created before its children.
  if (!parent) return nullptr;
  QWidget* c = nullptr;
  QString text = qs(s.text);
  if (s.kind == ZP_KIND_STATIC) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c = l;
  } else if (s.kind == ZP_KIND_EDIT) {
    auto* e = new QLineEdit(text, parent);
    e->setFrame(s.ex_style & ZP_WS_EX_CLIENTEDGE);
    if (!g_edit_filter) g_edit_filter = new EditFilter;
    e->installEventFilter(g_edit_filter);
    // Keeps the record's text in step with typing. The slot runs inside setText and takes the
    // table lock, so setText must never be called with that lock held. The record is looked up
    // again because the window may be gone.
    QObject::connect(e, &QLineEdit::textChanged, [w](const QString& t) {
      std::lock_guard<std::mutex> lk(zp_table_lock());
      if (ZpWindowRec* r = zp_rec(w)) r->text.assign((const char16_t*)t.utf16(), (size_t)t.size());
    });
    c = e;
  } else if (s.kind == ZP_KIND_BUTTON) {
    auto* b = new QPushButton(text, parent);
    // A click leaves the keyboard focus where it was, for example in an edit control.
    b->setFocusPolicy(Qt::NoFocus);
    ZpWindow parent_w = s.parent;
    int id = s.id;
    QObject::connect(b, &QPushButton::clicked, [w, parent_w, id] {
      // The notification goes in the high half and the id in the low 16 bits. The cast keeps a
      // negative id from filling the high half: -1 becomes 0xFFFF.
      zp_post_input(parent_w, ZP_MSG_COMMAND, ((uintptr_t)ZP_BN_CLICKED << 16) | (uint16_t)id, (intptr_t)w);
    });
    c = b;
  } else {
    c = new QWidget(parent);
  }
  c->setProperty("zp_handle", (uint)w);
  return c;
}

// A child's rectangle is relative to its parent's client area, while Qt counts from the corner of
// the parent widget, frame included. With an offset of (4, 44), a child at (10, 10) is placed at
// (14, 54). Top-level rectangles are used as they are.
static void place(ZpWindow w, QWidget* q) {
  Snap s = snap(w);
  if (!s.ok) return;
  if (s.parent) {
    Snap p = snap(s.parent);
    ZpPoint off = zp_client_offset(p.style, p.has_menu);
    q->setGeometry(s.rect.left + off.x, s.rect.top + off.y, s.rect.right - s.rect.left,
                   s.rect.bottom - s.rect.top);
  } else {
    q->setGeometry(s.rect.left, s.rect.top, s.rect.right - s.rect.left, s.rect.bottom - s.rect.top);
  }
}

// ---------------------------------------------------------------- requests from the core
void zpb_window_created(ZpWindow w) {
  zpq_post_gui([w] {
    // The record is read when the request runs, so changes made since the call are already
    // included, and a window destroyed meanwhile gets no widget.
    Snap s = snap(w);
    if (!s.ok) return;
    QWidget* q;
    if (s.parent) {
      q = make_child(w, s);
      if (!q) return;
    } else {
      auto* n = new ZpNative(w);
      n->setWindowTitle(qs(s.text));
      n->setAcceptDrops(s.drops);
      if (QWidget* o = zpq_widget(s.owner)) {
        // Asking for the id forces Qt to create the native window; until then windowHandle() is
        // null and the owner could not be set.
        n->winId();
        if (n->windowHandle() && o->windowHandle()) n->windowHandle()->setTransientParent(o->windowHandle());
      }
      n->layout_menu_bar();
      q = n;
    }
    g_widgets[w] = q;
    place(w, q);
    // Shown last, so the window appears at its final place.
    if (s.visible) q->show();
  });
}

void zpb_window_destroyed(ZpWindow w) {
  zpq_post_gui([w] {
    // Works from the map alone, because the record may already be gone when this runs.
    QWidget* q = zpq_widget(w);
    if (!q) return;
    // Removed before the deletion, so later requests find no widget. The deletion is deferred
    // because one of the widget's own handlers may still be running.
    g_widgets.erase(w);
    q->hide();
    q->deleteLater();
  });
}

void zpb_window_geometry(ZpWindow w) {
  // Read on the calling thread; inside the lambda the answer would always be true.
  bool gui = ZP_IsGuiThread();
  zpq_post_gui([w, gui] {
    if (QWidget* q = zpq_widget(w)) {
      place(w, q);
      q->update();
      // A move made by the GUI thread's own window procedure (which may not
      // pump for a while) reaches the screen at once.
      if (gui && q->isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  });
}

void zpb_window_visible(ZpWindow w) {
  zpq_post_gui([w] {
    QWidget* q = zpq_widget(w);
    if (!q) return;
    // A window that no longer has a record reads as not visible and is hidden.
    Snap s = snap(w);
    q->setVisible(s.visible);
  });
}

void zpb_window_text(ZpWindow w) {
  zpq_post_gui([w] {
    QWidget* q = zpq_widget(w);
    if (!q) return;
    Snap s = snap(w);
    // An edit control is set only if its text differs, because setText moves the cursor and drops
    // the selection. For a top-level window the caption is drawn by paintEvent, so a new title
    // needs a repaint too.
    QString t = qs(s.text);
    if (auto* l = qobject_cast<QLabel*>(q)) l->setText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(q)) { if (e->text() != t) e->setText(t); }
    else if (auto* b = qobject_cast<QPushButton*>(q)) b->setText(t);
    else { q->setWindowTitle(t); q->update(); }
  });
}

void zpb_window_present(ZpWindow w) {
  zpq_post_gui([w] {
    ZpRect d;
    {
      std::lock_guard<std::mutex> lk(zp_table_lock());
      ZpWindowRec* r = zp_rec(w);
      if (!r) return;
      // The rectangle is copied and the flag cleared under one lock, so no other thread can change
      // the rectangle between the two steps.
      d = r->dirty;
      r->present_pending = false;
    }
    auto* n = dynamic_cast<ZpNative*>(zpq_widget(w));
    if (!n) return;
    QPoint o = n->client_offset();
    // The dirty rectangle is in client coordinates and is shifted past the frame: (0, 0) with an
    // offset of (4, 44) updates from (4, 44).
    n->update(QRect(d.left + o.x(), d.top + o.y(), d.right - d.left, d.bottom - d.top));
  });
}

// ---------------------------------------------------------------- raise on press
// Our frames are our own, so without a window manager nothing would bring a
// clicked window forward: a press anywhere in a library window (frame,
// client area or one of its controls) raises and activates it first.
namespace {
class PressRaise : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    QEvent::Type t = e->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) && o->isWidgetType()) {
      // The top-level widget is looked up, so a press on a child control raises the frame around
      // it. Dialogs made by Qt are not ZpNative and are left alone.
      auto* n = dynamic_cast<ZpNative*>(static_cast<QWidget*>(o)->window());
      if (n && n->isVisible()) {
        n->raise();
        if (!n->isActiveWindow()) n->activateWindow();
      }
    }
    // The press is not consumed, so it still reaches the widget that was clicked.
    return QObject::eventFilter(o, e);
  }
};
}  // namespace

void zpq_watch_presses() {
  // Guards against a second filter on the application. The object is kept for the life of the
  // process.
  static PressRaise* watch = nullptr;
  if (watch) return;
  watch = new PressRaise;
  qApp->installEventFilter(watch);
}

void zpb_window_raise(ZpWindow w, bool activate) {
  zpq_post_gui([w, activate] {
    QWidget* q = zpq_widget(w);
    if (!q) return;
    q->raise();
    if (activate) {
      q->activateWindow();
      // Set at once, without waiting for the activation event that changeEvent handles.
      zp_foreground = w;
    }
  });
}

void zpb_window_focus(ZpWindow w) {
  zpq_post_gui([w] {
    if (QWidget* q = zpq_widget(w)) q->setFocus(Qt::OtherFocusReason);
  });
}

void zpb_window_drops(ZpWindow w) {
  zpq_post_gui([w] {
    if (QWidget* q = zpq_widget(w)) q->setAcceptDrops(snap(w).drops);
  });
}

void zpb_window_menu(ZpWindow w) {
  zpq_post_gui([w] {
    if (auto* n = dynamic_cast<ZpNative*>(zpq_widget(w))) {
      // Also catches items whose text or id changed while their number stayed the same, which
      // paintEvent would miss.
      n->layout_menu_bar();
      n->update();
    }
  });
}

void zpb_window_frame(ZpWindow w) {
  zpq_post_gui([w] {
    if (QWidget* q = zpq_widget(w)) q->update();
  });
}

void zpb_edit_select(ZpWindow w, int from, int to) {
  zpq_post_gui([w, from, to] {
    auto* e = qobject_cast<QLineEdit*>(zpq_widget(w));
    if (!e) return;
    // Qt wants a start and a length: 3 to 7 selects 4 characters. A negative end means the end of
    // the text, so 3 to -1 in a text of 10 selects 7.
    if (from == 0 && to == -1) e->selectAll();
    else e->setSelection(from, (to < 0 ? (int)e->text().size() : to) - from);
  });
}
