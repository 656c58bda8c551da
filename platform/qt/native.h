// Native windows of the Qt backend: top-level frames drawn by the layer and the
// child controls.  GUI thread only.
#pragma once
#include <QLineEdit>
#include <QWidget>

#include <vector>

#include "qt_internal.h"

class ZpNative : public QWidget {
 public:
  explicit ZpNative(ZpWindow w);
  ZpWindow handle;
  // menu bar item rectangles in widget coordinates, with their ids
  struct BarItem { QRect rect; uint32_t id; QString text; };
  std::vector<BarItem> bar;
  bool active = false;
  int pressed_hit = 0;          // frame part held with the left button
  int pressed_bar = -1;
  QPoint client_offset() const;
  void layout_menu_bar();

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

// Maps a Qt key to a ZP_KEY_* code (0 = none).
int zpq_key_code(int qt_key, bool keypad);
// Maps a ZP_KEY_* code to a Qt key (for injected input).
int zpq_qt_key(int code);
uint32_t zpq_mods(Qt::KeyboardModifiers m);
void zpq_note_mods(Qt::KeyboardModifiers m);
