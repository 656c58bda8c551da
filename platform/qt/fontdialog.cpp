// The font dialog: Qt's own QFontDialog (not the desktop's), owned by a window
// and shown without blocking the GUI thread; the calling thread waits pumping
// its queue.  The dialog works in points, descriptions in pixels: the two are
// converted at the screen's logical resolution.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QList>
#include <QListView>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cmath>
#include <memory>

#include "../testseam.h"
#include "msgbox.h"
#include "qt_internal.h"

namespace {

// Dialogs on screen now, newest last (GUI thread only).
QList<QPointer<QFontDialog>> g_dialogs;

// What the caller waits for; written on the GUI thread before done is set.
struct Job {
  std::atomic<bool> done{false};
  bool chosen = false;
  ZpFontDesc desc = {};
};

qreal dots_per_inch() {
  QScreen* s = QGuiApplication::primaryScreen();
  qreal dpi = s ? s->logicalDotsPerInchY() : 96;
  return dpi > 0 ? dpi : 96;
}

// The font the dialog opens at: the description's face, style and effects,
// its character size in points.
QFont dialog_font(const ZpFontDesc& d) {
  QFont f = zpq_qfont(d);
  qreal points = f.pixelSize() * 72.0 / dots_per_inch();
  f.setPointSizeF(points > 0 ? points : 12);
  f.setStretch(QFont::Unstretched);
  return f;
}

// The description of a font the dialog holds: the face's name (cut to the
// description's 31 units), the character size in pixels as a negative
// height, the face's natural width.
ZpFontDesc desc_of(const QFont& f) {
  ZpFontDesc d = {};
  qreal px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * dots_per_inch() / 72.0;
  d.height = -std::max(1, (int)std::lround(px));
  d.width = 0;
  d.weight = f.weight();
  d.italic = f.italic();
  d.underline = f.underline();
  d.strike_out = f.strikeOut();
  QString face = f.family().left(31);
  for (int i = 0; i < face.size(); i++) d.face[i] = face.at(i).unicode();
  return d;
}

void show_dialog(ZpWindow owner, const ZpFontDesc& in, std::shared_ptr<Job> job) {
  QFontDialog* dlg = new QFontDialog(zpq_dialog_parent(owner));
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setOption(QFontDialog::DontUseNativeDialog, true);
  dlg->setCurrentFont(dialog_font(in));
  QObject::connect(dlg, &QDialog::finished, dlg, [dlg, job](int result) {
    QObject::disconnect(dlg, &QDialog::finished, nullptr, nullptr);
    g_dialogs.removeAll(QPointer<QFontDialog>(dlg));
    if (result == QDialog::Accepted) {
      job->desc = desc_of(dlg->selectedFont());
      job->chosen = true;
    }
    job->done = true;
  });
  // An owner destroyed meanwhile ends the dialog and the wait.
  QObject::connect(dlg, &QObject::destroyed, [job] { job->done = true; });
  g_dialogs.push_back(QPointer<QFontDialog>(dlg));
  zpq_show_owned(dlg, owner);
}

}  // namespace

bool ZP_RunFontDialog(ZpWindow owner, ZpFontDesc* d) {
  if (!d) return false;
  if (auto hook = zp_fontdialog_hook.load()) return hook(d);
  if (zp_autoanswer() || !zpq_can_show()) return false;
  ZpFontDesc in = *d;
  auto job = std::make_shared<Job>();
  zpq_post_gui([owner, in, job] { show_dialog(owner, in, job); });
  zp_wait_pumping(job->done);
  if (!job->chosen) return false;
  *d = job->desc;
  return true;
}

bool ZP_TestAnswerFontDialog(bool accept, const char16_t* family, int points, bool underline,
                             bool strike_out, ZpFontDesc* shown) {
  QString want = family ? QString::fromUtf16(family, ZP_WideLength(family)) : QString();
  return zpq_answer_newest<QFontDialog>(g_dialogs, [&](QFontDialog* dlg) {
    QDialogButtonBox* buttons = dlg->findChild<QDialogButtonBox*>();
    if (!buttons) return false;
    if (shown) *shown = desc_of(dlg->currentFont());
    if (accept) {
      // The face chosen in its list, as a click on it does.
      if (!want.isEmpty())
        for (QListView* list : dlg->findChildren<QListView*>()) {
          QAbstractItemModel* m = list->model();
          for (int row = 0; m && row < m->rowCount(); row++) {
            QModelIndex at = m->index(row, 0);
            if (m->data(at).toString().compare(want, Qt::CaseInsensitive) != 0) continue;
            list->scrollTo(at);
            list->setCurrentIndex(at);
            m = nullptr;
          }
        }
      // The size typed key by key into its field (the only one that is not read-only).
      if (points > 0)
        for (QLineEdit* e : dlg->findChildren<QLineEdit*>()) {
          if (e->isReadOnly() || e->parentWidget() != dlg) continue;
          e->setFocus();
          e->selectAll();
          zpq_post_typing(e, QString::number(points));
          break;
        }
      // The effects ticked or cleared by clicks.
      for (QCheckBox* box : dlg->findChildren<QCheckBox*>()) {
        QString t = box->text().remove(u'&');
        bool on = t.contains(QStringLiteral("Underline"), Qt::CaseInsensitive)   ? underline
                  : t.contains(QStringLiteral("Strikeout"), Qt::CaseInsensitive) ? strike_out
                                                                                  : box->isChecked();
        if (box->isChecked() != on) QMetaObject::invokeMethod(box, "click", Qt::QueuedConnection);
      }
    }
    QPushButton* b = buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    if (b) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    return true;
  });
}
