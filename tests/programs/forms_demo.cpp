// Opens an input box and a button box beside a console and reports on the
// console (and on stdout) every button press with the current input values.
// FORMS_DEMO_SECONDS (default 0 = until Exit) says how long it stays before
// it ends itself through the main window.
#include <cstdio>
#include <cstdlib>

#include "runtime/runtime.h"

void ZEF_Setup() {
  ZEF_OpenTextWindow(0, 420, 40, 400, 300);
  ZEF_OpenInputBox(40, 380, 3);
  ZEF_SetInputBoxTitle(0, "Speed");
  ZEF_SetInputBoxTitle(1, "Gain");
  ZEF_SetInputBoxTitle(2, "Name");
  ZEF_OpenButtonBox(40, 40, 2, 3);
  ZEF_SetButtonBoxTitle(0, "make>");
  ZEF_SetButtonBoxTitle(1, "two\nlines");
  ZEF_SetButtonBoxTitle(5, "last");
  zef_start = 1;
}

void ZEF_Main() {
  const char* env = getenv("FORMS_DEMO_SECONDS");
  int seconds = env ? atoi(env) : 0;
  ZEF_SelectTextWindow(0);
  ZEF_Printf("Press buttons or digit keys; type values and press Enter or Tab.\n");
  printf("forms_demo: ready\n");
  fflush(stdout);
  int t0 = ZEF_GetMilliseconds();
  while (!zef_exit.load()) {
    ZEF_DoEvents();
    for (int i = 0; i < 6; i++) {
      int n = ZEF_ButtonPressed(i);
      if (n == 0) continue;
      const char* v0 = ZEF_InputBoxValue[0] ? ZEF_InputBoxValue[0] : "-";
      const char* v1 = ZEF_InputBoxValue[1] ? ZEF_InputBoxValue[1] : "-";
      const char* v2 = ZEF_InputBoxValue[2] ? ZEF_InputBoxValue[2] : "-";
      ZEF_Printf("button %d x%d: %s / %s / %s\n", i, n, v0, v1, v2);
      printf("forms_demo: button %d x%d values %s %s %s\n", i, n, v0, v1, v2);
      fflush(stdout);
    }
    if (seconds > 0 && (unsigned)(ZEF_GetMilliseconds() - t0) >= (unsigned)seconds * 1000u) break;
    ZP_Sleep(2);
  }
  if (!zef_exit.load()) ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
  while (!zef_exit.load()) {
    ZEF_DoEvents();
    ZP_Sleep(1);
  }
}
