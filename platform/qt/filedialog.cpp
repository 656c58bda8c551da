// Open and save dialogs: Qt's own QFileDialog (not the desktop's), shown
// without blocking the GUI thread; the calling thread waits pumping its queue.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstring>
#include <string>
#include <vector>

#include "../testseam.h"
#include "msgbox.h"
#include "qt_internal.h"

namespace {

enum : int { FILE_UNITS = 260 };   // ZpFileDialog::file, terminating zero included

// Dialogs on screen now, newest last (GUI thread only).
QList<QPointer<QFileDialog>> g_dialogs;

// "*.BMP;*.DIB " -> "*.[bB][mM][pP] *.[dD][iI][bB]": blanks trimmed, ASCII
// letters matched in either case, "*.*" meaning every file.
QString pattern_list(const std::u16string& pattern) {
  QStringList out;
  for (const QString& raw : QString::fromStdU16String(pattern).split(u';')) {
    QString p = raw.trimmed();
    if (p.isEmpty()) continue;
    if (p == u"*.*") {
      out << QStringLiteral("*");
      continue;
    }
    QString q;
    for (QChar c : p) {
      char16_t u = c.unicode();
      if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) {
        q += u'[';
        q += c.toLower();
        q += c.toUpper();
        q += u']';
      } else if (u == u' ') {
        q += u'?';  // a blank inside a pattern would split it
      } else {
        q += c;
      }
    }
    out << q;
  }
  if (out.isEmpty()) out << QStringLiteral("*");
  return out.join(u' ');
}

// The dialog takes a name typed into the file-name field as it stands, and
// checks it as asked: the file must exist, its folder must exist, an existing
// file is replaced only when the user agrees.  Its prompts never block the
// GUI thread (Qt's own prompts would run a nested modal loop there).
class ZpFileDialogWidget : public QFileDialog {
 public:
  uint32_t zp_flags = 0;
  bool zp_save = false;
  bool zp_confirmed = false;         // the user agreed to replace the file

 protected:
  void prompt(QMessageBox::Icon icon, const QString& text, bool question, const QString& path) {
    QMessageBox* box = new QMessageBox(icon, windowTitle(), text,
                                       question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, this);
    if (question) {
      box->setDefaultButton(QMessageBox::No);
      QObject::connect(box, &QMessageBox::finished, this, [this, box, path](int) {
        if (box->clickedButton() != box->button(QMessageBox::Yes)) return;
        QLineEdit* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit) edit->setText(path);
        zp_confirmed = true;
        accept();
      });
    }
    zpq_open_box(box);
  }

  void accept() override {
    bool confirmed = zp_confirmed;
    zp_confirmed = false;
    QLineEdit* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QString typed = edit ? edit->text().trimmed() : QString();
    if (!typed.isEmpty() && !typed.contains(u'"')) {
      // A pattern such as the proposed "*.AVI" names no file: Enter lists the
      // files it matches instead (in either case, like the filters).
      if (typed.contains(u'*') || typed.contains(u'?')) {
        if (QFileSystemModel* m = findChild<QFileSystemModel*>())
          m->setNameFilters(pattern_list(typed.toStdU16String()).split(u' ', Qt::SkipEmptyParts));
        return;
      }
      QString full = QDir(directory().absolutePath()).absoluteFilePath(typed);
      if (QFileInfo(full).isDir()) {
        setDirectory(full);
        edit->clear();
        return;
      }
      // Typing a path unit by unit can leave a folder on the way selected in
      // the list; the typed name is what counts.
      QString keep = edit->text();
      for (QAbstractItemView* v : findChildren<QAbstractItemView*>())
        if (v->selectionModel() && (v->objectName() == u"listView" || v->objectName() == u"treeView"))
          v->selectionModel()->clear();
      if (edit->text() != keep) edit->setText(keep);
    }
    QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      QFileInfo fi(files.first());
      QString shown = QDir::toNativeSeparators(fi.absoluteFilePath());
      if (!fi.isDir()) {
        if ((zp_flags & ZP_OFN_PATHMUSTEXIST) && !QFileInfo(fi.absolutePath()).isDir()) {
          prompt(QMessageBox::Warning, shown + QStringLiteral("\nThe folder does not exist."), false, QString());
          return;
        }
        if (!zp_save && (zp_flags & ZP_OFN_FILEMUSTEXIST) && !fi.exists()) {
          prompt(QMessageBox::Warning, shown + QStringLiteral("\nFile not found.\nCheck the file name and try again."),
                 false, QString());
          return;
        }
        if (zp_save && (zp_flags & ZP_OFN_OVERWRITEPROMPT) && fi.exists() && !confirmed) {
          prompt(QMessageBox::Warning, shown + QStringLiteral(" already exists.\nDo you want to replace it?"), true,
                 files.first());
          return;
        }
      }
    }
    QFileDialog::accept();
  }
};

// What the caller waits for; written on the GUI thread before done is set.
struct Job {
  std::atomic<bool> done{false};
  bool chosen = false;
  char16_t file[FILE_UNITS] = {};
  int filter_index = 0;
};

struct Request {
  bool save = false;
  bool has_title = false;
  std::u16string title, initial_dir, file;
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  int filter_index = 0;
  uint32_t flags = 0;
};

void show_dialog(const Request& r, Job* job) {
  ZpFileDialogWidget* dlg = new ZpFileDialogWidget;
  dlg->zp_flags = r.flags;
  dlg->zp_save = r.save;
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setOption(QFileDialog::DontUseNativeDialog, true);
  dlg->setOption(QFileDialog::HideNameFilterDetails, true);
  dlg->setOption(QFileDialog::DontConfirmOverwrite, true);  // the dialog asks on its own
  dlg->setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg->setFileMode(!r.save && (r.flags & ZP_OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
  if (r.has_title) dlg->setWindowTitle(QString::fromStdU16String(r.title));
  if (!r.initial_dir.empty()) dlg->setDirectory(QString::fromStdU16String(r.initial_dir));

  // Each filter shows its description as given; the patterns behind it are
  // appended in parentheses (hidden by HideNameFilterDetails).
  QStringList names, shown;
  for (const auto& f : r.filters) {
    names << QString::fromStdU16String(f.first) + QStringLiteral(" (") + pattern_list(f.second) + u')';
    shown << QString::fromStdU16String(f.first).simplified();  // as the dialog shows it
  }
  if (!names.isEmpty()) {
    dlg->setNameFilters(names);
    int i = r.filter_index >= 1 && r.filter_index <= names.size() ? r.filter_index - 1 : 0;
    dlg->selectNameFilter(names[i]);
  }
  if (!r.file.empty()) dlg->selectFile(QString::fromStdU16String(r.file));

  QObject::connect(dlg, &QDialog::finished, dlg, [dlg, job, names, shown](int result) {
    QObject::disconnect(dlg, &QDialog::finished, nullptr, nullptr);
    g_dialogs.removeAll(QPointer<QFileDialog>(dlg));
    if (result == QDialog::Accepted) {
      QStringList files = dlg->selectedFiles();
      std::u16string path = files.isEmpty() ? std::u16string() : QDir::toNativeSeparators(files.first()).toStdU16String();
      // A path that does not fit the caller's buffer is a failure, not a cut name.
      if (!path.empty() && path.size() < FILE_UNITS) {
        std::memcpy(job->file, path.c_str(), (path.size() + 1) * sizeof(char16_t));
        int k = (int)names.indexOf(dlg->selectedNameFilter());
        // With the details hidden, the dialog reports the filter a user
        // picked by its shown text, without the patterns.
        if (k < 0) k = (int)shown.indexOf(dlg->selectedNameFilter());
        job->filter_index = k >= 0 ? k + 1 : 0;
        job->chosen = true;
      }
    }
    job->done = true;  // the caller may return at once: job is not touched again
  });
  g_dialogs.push_back(QPointer<QFileDialog>(dlg));
  dlg->setWindowModality(Qt::NonModal);  // no owner: the other windows keep working
  dlg->show();
  dlg->raise();
  dlg->activateWindow();
  if (QLineEdit* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    edit->setFocus();
    edit->selectAll();  // typing replaces the proposed name
  }
}

std::u16string bounded(const char16_t* s, size_t max) {
  if (!s) return std::u16string();
  size_t n = 0;
  while (n < max && s[n]) n++;
  return std::u16string(s, n);
}

}  // namespace

bool ZP_RunFileDialog(ZpFileDialog* d) {
  if (!d) return false;
  if (auto hook = zp_filedialog_hook.load()) return hook(d);
  if (zp_autoanswer() || !zpq_can_show()) return false;
  Request r;
  r.save = d->save;
  r.has_title = d->title != nullptr;
  r.title = bounded(d->title, 4096);
  r.initial_dir = bounded(d->initial_dir, 4096);
  r.file = bounded(d->file, FILE_UNITS - 1);
  for (int i = 0; d->filters && i < d->filter_count; i++)
    r.filters.emplace_back(bounded(d->filters[i].description, 4096), bounded(d->filters[i].pattern, 4096));
  r.filter_index = d->filter_index;
  r.flags = d->flags;
  Job job;
  zpq_post_gui([r, &job] { show_dialog(r, &job); });
  zp_wait_pumping(job.done);
  if (!job.chosen) return false;
  std::memcpy(d->file, job.file, sizeof job.file);
  if (job.filter_index > 0) d->filter_index = job.filter_index;
  return true;
}

bool ZP_TestAnswerFileDialog(const char16_t* path) {
  bool cancel = path == nullptr;
  QString text = QString::fromStdU16String(bounded(path, 4096));
  for (int waited = 0; waited < 5000; waited += 5) {
    bool found = false;
    zpq_run_gui_sync([&] {
      for (int i = (int)g_dialogs.size() - 1; i >= 0 && !found; i--) {
        QFileDialog* dlg = g_dialogs[i];
        if (!dlg || !dlg->isVisible()) continue;
        QLineEdit* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) continue;
        found = true;
        edit->setFocus();
        // Typed unit by unit, as from the keyboard; posted, so a prompt the
        // dialog may open does not hold this request.
        if (!cancel) {
          edit->clear();
          for (QChar c : text) {
            char16_t u = c.unicode();
            int k = u < 128 ? QChar(u).toUpper().unicode() : (int)Qt::Key_unknown;
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier, QString(c)));
          }
        }
        int key = cancel ? Qt::Key_Escape : Qt::Key_Return;
        QString typed = cancel ? QStringLiteral("\x1b") : QStringLiteral("\r");
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, typed));
        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, typed));
      }
    });
    if (found) return true;
    ZP_Sleep(5);
  }
  return false;
}

int ZP_TestFileDialogNames(char16_t* out, int max) {
  if (!out || max <= 0) return -1;
  out[0] = 0;
  int count = -1;
  zpq_run_gui_sync([&] {
    for (int i = (int)g_dialogs.size() - 1; i >= 0; i--) {
      QFileDialog* dlg = g_dialogs[i];
      if (!dlg || !dlg->isVisible()) continue;
      QListView* view = dlg->findChild<QListView*>(QStringLiteral("listView"));
      if (!view || !view->model()) return;
      QAbstractItemModel* m = view->model();
      QModelIndex root = view->rootIndex();
      QStringList names;
      for (int r = 0; r < m->rowCount(root); r++) {
        QModelIndex ix = m->index(r, 0, root);
        if (m->flags(ix) & Qt::ItemIsEnabled) names << ix.data().toString();
      }
      names.sort();
      std::u16string all = names.join(u'\n').toStdU16String();
      if ((int)all.size() >= max) all.resize((size_t)max - 1);
      std::memcpy(out, all.c_str(), (all.size() + 1) * sizeof(char16_t));
      count = (int)names.size();
      return;
    }
  });
  return count;
}

bool ZP_TestChooseFileDialogFilter(int index) {
  for (int waited = 0; waited < 5000; waited += 5) {
    bool found = false, ok = false;
    zpq_run_gui_sync([&] {
      for (int i = (int)g_dialogs.size() - 1; i >= 0 && !found; i--) {
        QFileDialog* dlg = g_dialogs[i];
        if (!dlg || !dlg->isVisible()) continue;
        QComboBox* box = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (!box) continue;
        found = true;
        if (index < 1 || index > box->count()) return;
        // As a user's pick: the dialog follows the combo box's activation.
        box->setCurrentIndex(index - 1);
        Q_EMIT box->activated(index - 1);
        ok = true;
      }
    });
    if (found) return ok;
    ZP_Sleep(5);
  }
  return false;
}
