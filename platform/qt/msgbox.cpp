// Message boxes: a QMessageBox with an OK button, shown without blocking the GUI
// thread; the calling thread waits pumping its own queue.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../testseam.h"
#include "msgbox.h"
#include "qt_internal.h"

namespace {

QList<QPointer<QMessageBox>> g_boxes;  // boxes on screen, newest last (GUI thread only)

// "caption: text" on one line of stderr, in the narrow code page.
void print_answer(const char16_t* text, const char16_t* caption) {
  std::u16string line = caption ? caption : u"";
  line += u": ";
  if (text) line += text;
  for (char16_t& u : line)
    if (u == u'\n' || u == u'\r') u = u' ';
  std::string out(line.size() * 4 + 2, '\0');
  int n = ZP_WideToNarrow(line.c_str(), out.data(), (int)out.size() - 1);
  out.resize((size_t)n);
  out += '\n';
  fputs(out.c_str(), stderr);
  fflush(stderr);
}

}  // namespace

void zpq_open_box(QMessageBox* box) {
  box->setAttribute(Qt::WA_DeleteOnClose);
  g_boxes.push_back(QPointer<QMessageBox>(box));
  QObject::connect(box, &QDialog::finished, box, [box] { g_boxes.removeAll(QPointer<QMessageBox>(box)); });
  box->open();
}

QWidget* zpq_dialog_parent(ZpWindow owner) {
  QWidget* parent = owner ? zpq_widget(owner) : nullptr;
  return parent ? parent->window() : nullptr;
}

void zpq_show_owned(QDialog* dlg, ZpWindow owner) {
  bool owned = dlg->parentWidget() != nullptr;
  if (owned) {
    QTimer* watch = new QTimer(dlg);
    QObject::connect(watch, &QTimer::timeout, dlg, [dlg, owner] {
      if (!ZP_IsWindow(owner)) dlg->done(QDialog::Rejected);
    });
    watch->start(50);
  }
  // With an owner the dialog blocks that window only; without one it blocks nothing.
  dlg->setWindowModality(owned ? Qt::WindowModal : Qt::NonModal);
  dlg->show();
  dlg->raise();
  dlg->activateWindow();
}

void zpq_post_typing(QWidget* w, const QString& text) {
  for (QChar c : text) {
    // Qt's key codes of printable ASCII characters are their upper-case codes.
    int key = c.toUpper().unicode();
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
  }
}

bool zpq_can_show() {
  bool yes = false;
  zpq_run_gui_sync([&] { yes = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; });
  return yes;
}

int ZP_MessageBox(ZpWindow owner, const char16_t* text, const char16_t* caption, uint32_t flags) {
  if (auto hook = zp_msgbox_hook.load()) return hook(text, caption, flags);
  // Test processes, and a process without a screen, get the message on stderr.
  if (zp_autoanswer() || !zpq_can_show()) {
    print_answer(text, caption);
    return ZP_IDOK;
  }
  std::u16string t = text ? text : u"", c = caption ? caption : u"";
  // Shared with the GUI side, which may still signal after the caller returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  zpq_post_gui([t, c, flags, owner, done] {
    QMessageBox* box = new QMessageBox(zpq_dialog_parent(owner));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QString::fromStdU16String(c));
    box->setText(QString::fromStdU16String(t));
    box->setTextFormat(Qt::PlainText);
    box->setIcon((flags & ZP_MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    QObject::connect(box, &QDialog::finished, box, [box, done] {
      g_boxes.removeAll(QPointer<QMessageBox>(box));
      *done = true;
    });
    // An owner destroyed meanwhile ends the box and the wait: the box is
    // deleted with the owner's widget, or closed when the owner is gone.
    QObject::connect(box, &QObject::destroyed, [done] { *done = true; });
    g_boxes.push_back(QPointer<QMessageBox>(box));
    zpq_show_owned(box, owner);
  });
  zp_wait_pumping(*done);
  return ZP_IDOK;
}

int ZP_TestAnswerMessageBox(char16_t* out, int max, bool accept) {
  if (out && max > 0) out[0] = 0;
  for (int waited = 0; waited < 5000; waited += 5) {
    int icon = -1;
    zpq_run_gui_sync([&] {
      for (int i = (int)g_boxes.size() - 1; i >= 0 && icon < 0; i--) {
        QMessageBox* box = g_boxes[i];
        if (!box || !box->isVisible()) continue;
        icon = box->icon() == QMessageBox::Critical ? (int)ZP_MB_ICONERROR : 0;
        std::u16string seen = (box->windowTitle() + u'\n' + box->text()).toStdU16String();
        if (out && max > 0) {
          if ((int)seen.size() >= max) seen.resize((size_t)max - 1);
          std::memcpy(out, seen.c_str(), (seen.size() + 1) * sizeof(char16_t));
        }
        QAbstractButton* b = box->button(accept ? QMessageBox::Yes : QMessageBox::No);
        if (!b) b = box->button(QMessageBox::Ok);
        if (b) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
      }
    });
    if (icon >= 0) return icon;
    ZP_Sleep(5);
  }
  return -1;
}
