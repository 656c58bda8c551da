// Message pumps of the two threads, and the dialog windows the user thread's
// pump offers its messages to first.
#include "runtime/runtime.h"

// Written and read by the owner thread of the dialogs only (the user thread).
static ZpWindow dialogs[ZEF_MAX_DIALOGS];

void ZEF_RegisterDialog(ZpWindow window) {
  for (ZpWindow& d : dialogs)
    if (d == window) return;
  for (ZpWindow& d : dialogs)
    if (d == 0) {
      d = window;
      return;
    }
}

void ZEF_UnregisterDialog(ZpWindow window) {
  for (ZpWindow& d : dialogs)
    if (d == window) d = 0;
}

// Takes the next waiting message; false when the queue is empty or the quit
// message was taken (which the main loop must then see).
static bool TakeMessage(ZpMsg* m) {
  if (!ZP_PeekMessage(m, ZP_PM_NOREMOVE)) return false;
  if (!ZP_GetMessage(m)) {
    if (ZP_IsGuiThread()) zef_runtime.quit_seen = 1;
    return false;
  }
  return true;
}

// A message that a registered dialog's navigation has handled.
static bool DialogMessage(const ZpMsg* m) {
  if (ZP_IsGuiThread()) return false;  // the dialogs belong to the user thread
  for (ZpWindow d : dialogs)
    if (d != 0 && ZP_IsDialogMessage(d, m)) return true;
  return false;
}

void ZEF_DoEvents() {
  ZpMsg m;
  while (TakeMessage(&m)) {
    if (DialogMessage(&m)) continue;
    ZP_TranslateMessage(&m);
    ZP_DispatchMessage(&m);
  }
}

void PumpMessages() {
  ZpMsg m;
  while (TakeMessage(&m)) {
    ZP_TranslateMessage(&m);
    ZP_DispatchMessage(&m);
  }
}
