// The user-program thread: ZEF_Setup, the idle loop that serves the mailbox,
// ZEF_Main; and the exit procedure that ends it.
#include "shell/shell.h"
#include "textwin/textwin.h"

int UserThreadProc(void*) {
  ZEF_Setup();
  RebuildSnapRects();  // the setup may have opened windows
  while (zef_exit.load() == 0) {
    ZEF_IdlePass();
    if (zef_start.load() != 0 && zef_running.load() == 0) {
      if (zef_runtime.main_window) ZP_DragAcceptFiles(zef_runtime.main_window, false);
      zef_running = 1;
      zef_start = 0;
      zef_stop = 0;
      ZEF_Main();
      // A user main that returns leaves its windows working until Exit.
      while (zef_exit.load() == 0) {
        ZP_Sleep(1);
        ZEF_DoEvents();
      }
      break;
    }
  }
  zef_exit = 2;
  ZEF_DoEvents();
  return 0;
}

void ZEF_ExitProgram() {
  if (zef_shell.exiting) return;  // a second Exit queued behind the first does nothing
  zef_shell.exiting = true;
  zef_text.input_owner = 0;  // cancels a running line input
  zef_stop = 1;
  zef_exit = 1;
  ZEF_CloseAllLogs();
  int t0 = ZEF_GetMilliseconds();
  while (zef_shell.user_thread && ZP_ThreadIsRunning(zef_shell.user_thread) &&
         ((unsigned)ZEF_GetMilliseconds() - (unsigned)t0) <= 2000u)
    ZP_Sleep(0);
  // A thread still running now cannot be ended safely on its own: it is left
  // running and ends with the process once the main thread has shut down.
  int expected = 1;
  zef_exit.compare_exchange_strong(expected, 2);
  if (zef_shell.user_thread && !ZP_ThreadIsRunning(zef_shell.user_thread)) {
    ZP_CloseThread(zef_shell.user_thread);
    zef_shell.user_thread = nullptr;
  }
  if (zef_runtime.main_window) ZP_DestroyWindow(zef_runtime.main_window);
}
