// The command console of the text windows: one command line per run.
#include <cstring>

#include "shell/shell.h"
#include "textwin/textwin.h"

// Matches the typed line exactly, case and blanks included, then prints or posts a message, so
// exit and start take effect later in MainWindowProc.
int RunConsoleCommand() {
  char line[256];
  line[0] = 0;
  ZEF_Printf("Cmd>");
  ZEF_Input(line);
  if (strcmp(line, "exit") == 0) {
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
    ZP_Sleep(1);
    return 0;
  }
  if (strcmp(line, "start") == 0) {
    // Arrives as the S key, which KeyDown ignores while Ctrl is held.
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, 'S', 0);
    return 0;
  }
  if (strcmp(line, "help") == 0) {
    ZEF_Printf("Command list:exit help start ver color\n");
    return 0;
  }
  if (strcmp(line, "ver") == 0) {
    ZpWindow w = 0;
    {
      // The slot's check and handle read share one lock, released before posting.
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      int cur = ZEF_CurrentText;
      if (cur >= 0 && cur < 256 && ZEF_TextTable[cur].in_use) w = ZEF_TextTable[cur].window;
    }
    if (w) ZP_PostMessage(w, ZP_MSG_COMMAND, IDM_TW_ABOUT, 0);
    return 0;
  }
  if (strcmp(line, "color") == 0) {
    // Red is the high byte: 0xFF8000 prints 255, 128 and 0.
    ZEF_Printf("Red  :%3d\n", (zef_color >> 16) & 0xFF);
    ZEF_Printf("Green:%3d\n", (zef_color >> 8) & 0xFF);
    ZEF_Printf("Blue :%3d\n", zef_color & 0xFF);
    ZEF_Printf("zef_tttc=%06x\n", zef_tttc);
    ZEF_Printf("zef_tc=%06x\n", zef_tc);
    return 0;
  }
  ZEF_Printf("Invalid command\n");
  return 1;
}
