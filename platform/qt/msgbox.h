// Message boxes shown by the backend's own dialogs (prompts of the file
// dialogs), kept where the test seam finds them, and what the dialogs of the
// layer share.
#pragma once
#include <QMessageBox>

#include "../platform.h"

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
