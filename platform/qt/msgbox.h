// Message boxes shown by the backend's own dialogs (prompts of the file
// dialogs), kept where the test seam finds them.
#pragma once
#include <QMessageBox>

// Opens box without blocking (window-modal to its parent) and keeps it in the
// list of open boxes until it closes.  GUI thread only.
void zpq_open_box(QMessageBox* box);
// Whether the GUI thread runs an application that can show windows (any
// thread; without one, dialogs could never be answered).
bool zpq_can_show();
