// Message pumps of the two threads.
#include "forms/forms.h"
#include "shell/shell.h"

// Takes the next waiting message; false when the queue is empty or the quit
// message was taken (which the main loop must then see).
static bool TakeMessage(ZpMsg* m) {
  if (!ZP_PeekMessage(m, ZP_PM_NOREMOVE)) return false;
  if (!ZP_GetMessage(m)) {
    if (ZP_IsGuiThread()) zef_quit_seen = 1;
    return false;
  }
  return true;
}

void ZEF_DoEvents() {
  ZpMsg m;
  while (TakeMessage(&m)) {
    ZpWindow ib = zef_input_box_window;
    if (ib != 0 && ZP_IsDialogMessage(ib, &m)) continue;
    ZpWindow bb = zef_button_box_window;
    if (bb != 0 && ZP_IsDialogMessage(bb, &m)) continue;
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
