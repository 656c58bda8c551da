// The colour dialog: Qt's own QColorDialog (not the desktop's), owned by a
// window and shown without blocking the GUI thread; the calling thread waits
// pumping its queue.  The custom colours are the caller's: they are set into
// the dialog's 16 custom slots before it opens and read back when it closes.
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <cstring>
#include <memory>

#include "../testseam.h"
#include "msgbox.h"
#include "qt_internal.h"

namespace {

// Dialogs on screen now, newest last (GUI thread only).
QList<QPointer<QColorDialog>> g_dialogs;

// What the caller waits for; written on the GUI thread before done is set.
// Shared, because the GUI side may still finish after an owner went away.
struct Job {
  std::atomic<bool> done{false};
  bool chosen = false;
  ZpColor colour = 0;
  ZpColor custom[ZP_CUSTOM_COLOURS] = {};
};

ZpColor to_zp(const QColor& c) { return (ZpColor)(c.rgb() & 0xFFFFFFu); }
QColor to_qt(ZpColor c) { return QColor::fromRgb((QRgb)(0xFF000000u | (c & 0xFFFFFFu))); }

void read_custom(ZpColor* out) {
  int n = QColorDialog::customCount();
  for (int i = 0; i < ZP_CUSTOM_COLOURS; i++) out[i] = i < n ? to_zp(QColorDialog::customColor(i)) : 0;
}

void show_dialog(ZpWindow owner, const ZpColorDialog& in, std::shared_ptr<Job> job) {
  for (int i = 0; i < ZP_CUSTOM_COLOURS && i < QColorDialog::customCount(); i++)
    QColorDialog::setCustomColor(i, to_qt(in.custom[i]));
  QColorDialog* dlg = new QColorDialog(zpq_dialog_parent(owner));
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setOption(QColorDialog::DontUseNativeDialog, true);
  dlg->setCurrentColor(to_qt(in.colour));
  QObject::connect(dlg, &QDialog::finished, dlg, [dlg, job](int result) {
    QObject::disconnect(dlg, &QDialog::finished, nullptr, nullptr);
    g_dialogs.removeAll(QPointer<QColorDialog>(dlg));
    if (result == QDialog::Accepted) {
      job->colour = to_zp(dlg->selectedColor().isValid() ? dlg->selectedColor() : dlg->currentColor());
      job->chosen = true;
    }
    read_custom(job->custom);
    job->done = true;
  });
  // An owner destroyed meanwhile ends the dialog and the wait.
  QObject::connect(dlg, &QObject::destroyed, [job] {
    if (!job->done) {
      read_custom(job->custom);
      job->done = true;
    }
  });
  g_dialogs.push_back(QPointer<QColorDialog>(dlg));
  zpq_show_owned(dlg, owner);
}

// The "#rrggbb" field of a dialog.
QLineEdit* html_field(QColorDialog* dlg) {
  for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
    if (e->text().startsWith(u'#')) return e;
  return nullptr;
}

}  // namespace

bool ZP_RunColorDialog(ZpWindow owner, ZpColorDialog* d) {
  if (!d) return false;
  if (auto hook = zp_colordialog_hook.load()) return hook(d);
  if (zp_autoanswer() || !zpq_can_show()) return false;
  ZpColorDialog in = *d;
  auto job = std::make_shared<Job>();
  zpq_post_gui([owner, in, job] { show_dialog(owner, in, job); });
  zp_wait_pumping(job->done);
  std::memcpy(d->custom, job->custom, sizeof d->custom);
  if (!job->chosen) return false;
  d->colour = job->colour;
  return true;
}

bool ZP_TestAnswerColorDialog(bool accept, ZpColor colour, bool add_custom, ZpColor* shown,
                              ZpColor* custom) {
  char hex[8];
  static const char digits[] = "0123456789abcdef";
  hex[0] = '#';
  for (int i = 0; i < 6; i++) hex[1 + i] = digits[(colour >> (20 - 4 * i)) & 0xF];
  hex[7] = 0;
  return zpq_answer_newest<QColorDialog>(g_dialogs, [&](QColorDialog* dlg) {
    QDialogButtonBox* buttons = dlg->findChild<QDialogButtonBox*>();
    QLineEdit* edit = html_field(dlg);
    if (!buttons || !edit) return false;
    if (shown) *shown = to_zp(dlg->currentColor());
    if (custom) read_custom(custom);
    // Typed key by key, as from the keyboard, then the buttons clicked;
    // all posted, so they arrive in this order.
    if (accept) {
      edit->setFocus();
      edit->selectAll();
      zpq_post_typing(edit, QString::fromLatin1(hex));
      if (add_custom)
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
          if (b->text().contains(QStringLiteral("Custom"))) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    }
    QPushButton* b = buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    if (b) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    return true;
  });
}
