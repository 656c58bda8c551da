// Message boxes shown by the backend's own dialogs (prompts of the file
// dialogs), kept where the test seam finds them, and what the dialogs of the
// layer share.
#pragma once
#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <functional>

#include "../platform.h"
#include "qt_internal.h"

// The widget a dialog owned by `owner` takes as its parent: the top level of
// the owner's widget, or null without an owner.  GUI thread only.
QWidget* zpq_dialog_parent(ZpWindow owner);
// Shows a dialog made with that parent: modal to the owner's window only (to
// nothing without an owner), and rejected once the owner window is gone from
// the window table (its widget may go only later).  GUI thread only.
void zpq_show_owned(QDialog* dlg, ZpWindow owner);

// Opens box without blocking (window-modal to its parent) and keeps it in the
// list of open boxes until it closes.  GUI thread only.
void zpq_open_box(QMessageBox* box);
// Whether the GUI thread runs an application that can show windows (any
// thread; without one, dialogs could never be answered).
bool zpq_can_show();
// Posts the key presses and releases that type text into w character by
// character, as the keyboard does (GUI thread only).
void zpq_post_typing(QWidget* w, const QString& text);
// Offers the visible dialogs of the list, newest first, to `answer` on the
// GUI thread until it takes one (returns true), waiting up to 5 s for one;
// false when none was taken.  For the test seam: call it from a thread
// other than the GUI thread.
template <class D>
bool zpq_answer_newest(const QList<QPointer<D>>& dialogs, const std::function<bool(D*)>& answer) {
  for (int waited = 0; waited < 5000; waited += 5) {
    bool found = false;
    zpq_run_gui_sync([&] {
      for (int i = (int)dialogs.size() - 1; i >= 0 && !found; i--) {
        D* dlg = dialogs[i];
        if (dlg && dlg->isVisible()) found = answer(dlg);
      }
    });
    if (found) return true;
    ZP_Sleep(5);
  }
  return false;
}
