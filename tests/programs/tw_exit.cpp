// Ends the program from a text window: TW_EXIT_WAY=x or esc presses that key
// in the window, console types "exit" into the console opened with Space.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <thread>

#include "platform/testseam.h"
#include "textwin/textwin.h"

void ZEF_Setup() {
  ZEF_OpenTextWindow(0, 10, 10, 400, 200);
  zef_start = 1;
}

void ZEF_Main() {
  const char* way = getenv("TW_EXIT_WAY");
  if (!way) way = "x";
  ZpWindow w = ZEF_TextTable[0].window;
  ZEF_Printf("ending by %s\n", way);
  if (strcmp(way, "esc") == 0) {
    ZP_TestKey(w, ZP_KEY_ESCAPE, u"\x1b", 0);
  } else if (strcmp(way, "console") == 0) {
    // The console's line input starts inside the Space key's handler; the
    // command is typed once it runs.
    std::thread([w] {
      for (int i = 0; i < 10000 && zef_text.input_owner.load() == 0; i++) ZP_Sleep(1);
      ZP_TestText(w, u"exit\r");
    }).detach();
    ZP_TestKey(w, ZP_KEY_SPACE, u" ", 0);
  } else {
    ZP_TestKey(w, 'X', u"x", 0);
  }
  int t0 = ZEF_GetMilliseconds();
  while (!zef_exit.load()) {
    ZEF_DoEvents();
    ZP_Sleep(1);
    if ((unsigned)(ZEF_GetMilliseconds() - t0) > 20000u) {
      printf("tw_exit: no exit\n");
      fflush(stdout);
      ZP_ExitProcess(3);
    }
  }
  printf("tw_exit: exit requested\n");
  fflush(stdout);
}
