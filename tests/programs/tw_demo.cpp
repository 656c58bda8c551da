// Fills two text windows with ASCII and Japanese text in a few colours and
// keeps them scrolling.  TW_DEMO_SECONDS (default 0) says how long it stays
// before it ends itself through the main window.  With TW_DEMO_INPUT=1 it then
// reads lines in window 1 and echoes them until "quit" or Exit, with a
// two-line text on the clipboard for Ctrl+V.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime.h"

void ZEF_Setup() {
  ZEF_OpenTextWindow(0, 40, 40, 400, 300);
  ZEF_OpenTextWindow(1, 470, 40, 320, 200);
  zef_start = 1;
}

static const char* const kLines[] = {
    "ZEFLIB text window: ASCII and \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E (Japanese)\n",
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF, world! 0123456789\n",
    "Mixed: abc\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86xyz \xE6\xBC\xA2\xE5\xAD\x97 and kana \xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\n",
    "A long line that wraps at the right edge of the window because it is longer than fifty cells\n",
};

void ZEF_Main() {
  const char* env = getenv("TW_DEMO_SECONDS");
  int seconds = env ? atoi(env) : 0;
  const int colours[][2] = {{0xFFFFFF, 0x000000}, {0x50FF50, 0x505050}, {0xFFFF00, 0x000080},
                            {0xFF8080, 0x000000}};
  // Enough lines to scroll window 0 several times.
  for (int i = 0; i < 40; i++) {
    ZEF_SelectTextWindow(0);
    ZEF_PushColor(colours[i % 4][0], colours[i % 4][1]);
    ZEF_Printf("%02d ", i);
    ZEF_Printf("%s", kLines[i % 4]);
    ZEF_PopColor();
  }
  ZEF_SelectTextWindow(1);
  for (int i = 0; i < 30; i++) ZEF_Printf("line %d \xE8\xA1\x8C %d\n", i, i * i);
  ZEF_Printf("\xE6\x9C\x80\xE5\xBE\x8C\xE3\x81\xAE\xE8\xA1\x8C (last)");
  printf("tw_demo: printed\n");
  fflush(stdout);
  const char* input = getenv("TW_DEMO_INPUT");
  if (input && atoi(input) == 1) {
    // Text for Ctrl+V: two lines, of which only the first is pasted.
    ZP_OpenClipboard();
    ZP_EmptyClipboard();
    const char16_t clip[] = u"pasted \u65e5\u672c\r\nsecond line";
    ZP_SetClipboardData(ZP_CF_UNICODETEXT, clip, sizeof clip);
    ZP_CloseClipboard();
    char line[256];
    for (;;) {
      ZEF_Printf("\n> ");
      ZEF_Input(line);
      if (zef_exit.load()) break;
      ZEF_Printf("got [%s]", line);
      printf("tw_demo: got [%s]\n", line);
      fflush(stdout);
      if (strcmp(line, "quit") == 0) break;
    }
  }
  int t0 = ZEF_GetMilliseconds();
  while ((unsigned)(ZEF_GetMilliseconds() - t0) < (unsigned)seconds * 1000u && !zef_exit.load()) {
    ZEF_DoEvents();
    ZP_Sleep(5);
  }
  if (!zef_exit.load()) ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
  while (!zef_exit.load()) {
    ZEF_DoEvents();
    ZP_Sleep(1);
  }
}
