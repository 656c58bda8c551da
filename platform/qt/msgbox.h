// Message boxes shown by the backend's own dialogs (prompts of the file
// dialogs), kept where the test seam finds them.  GUI thread only.
#pragma once
#include <QMessageBox>

// Opens box without blocking (window-modal to its parent) and keeps it in the
// list of open boxes until it closes.
void zpq_open_box(QMessageBox* box);
