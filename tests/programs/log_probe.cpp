// Window logs in a real process, in the current folder.  LOG_PROBE says what
// it does:
//   kill  logs text window 0, prints, and kills itself with SIGKILL at once
//   exit  logs text windows 0 and 3 (3 stopped half-way), prints and reads a
//         typed line, then ends through Esc in the main window while it
//         keeps printing
//   copy  copies the log of window 0 without starting one, writes the
//         clipboard's text to clip.txt and ends
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/testseam.h"
#include "wi_dump.h"

static const char* Mode() {
  const char* mode = getenv("LOG_PROBE");
  return mode ? mode : "exit";
}

void ZEF_Setup() {
  ZEF_OpenTextWindow(3, 420, 0, 300, 200);
  ZEF_OpenTextWindow(0, 0, 0, 400, 200);
  printf("log_probe: instance %d\n", zef_runtime.instance);
  fflush(stdout);
  zef_start = 1;
}

static void Kill() {
  ZEF_StartLog(0);
  ZEF_Printf("printed before the kill\n");
  ZEF_Printf("%s", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E without a line end");
  kill(getpid(), SIGKILL);
}

static void Exit() {
  ZEF_StartLog(0);
  ZEF_StartLog(3);
  for (int i = 0; i < 300; i++) {
    ZEF_SelectTextWindow(0);
    ZEF_Printf("zero %d\n", i);
    ZEF_SelectTextWindow(3);
    ZEF_Printf("three %d\n", i);
    if (i == 149) ZEF_StopLog(3);
  }
  ZEF_SelectTextWindow(0);
  ZEF_Printf("Cmd>");
  ZP_TestText(ZEF_TextTable[0].window, u"typed \u65e5\r");
  char line[256];
  ZEF_Input(line);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
  // Output after Exit has begun is no longer logged.
  for (int i = 0; !zef_exit.load(); i++) ZEF_Printf("late %d\n", i);
}

static void Copy() {
  int result = ZEF_CopyLog(0);
  printf("log_probe: copy %d\n", result);
  fflush(stdout);
  WiWriteFile("clip.txt", WiClipboardText());
  WiExit();
}

void ZEF_Main() {
  if (strcmp(Mode(), "kill") == 0) Kill();
  else if (strcmp(Mode(), "copy") == 0) Copy();
  else Exit();
}
