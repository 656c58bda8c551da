// The popup menu of a text window and its commands.
#include <cstdio>

#include "textwin/textwin.h"

// Shows the right-click menu of a text window and carries out the commands chosen from it. The
// current index and the log state are copied under the lock first, so the check marks are set from
// the copies and the lock is not held while the menu is open. The window procedure turns a chosen
// command into a call of TextCommand with the slot's index. The Ctrl shortcuts post the same
// command ids, so menu and keyboard share one switch.
void TextPopupMenu(ZpWindow w, int index) {
  int current, log_state;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    current = ZEF_CurrentText;
    log_state = ZEF_TextTable[index].log_state;
  }
  char copy_text[256];
  // Built from the same two numbers as TextLogFileName, without the directory: instance 1 and
  // index 12 show ZEFLIB112.LOG.
  snprintf(copy_text, sizeof copy_text, "&Copy ZEFLIB%d%d.LOG\tCtrl+C", zef_runtime.instance, index);

  ZpMenu menu = ZP_CreatePopupMenu();
  MenuInsertItem(menu, 0, current == index ? (int)ZP_MF_CHECKED : 0, IDM_TW_SELECT, "&Select\tCtrl+S");
  MenuInsertItem(menu, 1, 0, IDM_WINDOW_INFO, "&Window Info.\tCtrl+W");
  MenuInsertItem(menu, 2, 0, IDM_TW_COMMAND, "Command");
  MenuInsertSeparator(menu, 3);
  // State 1 is a running log and 2 a stopped one, so at most one of the two items is checked, and
  // neither at state 0.
  MenuInsertItem(menu, 4, log_state == 1 ? (int)ZP_MF_CHECKED : 0, IDM_TW_START_LOG, "Start Log");
  MenuInsertItem(menu, 5, log_state == 2 ? (int)ZP_MF_CHECKED : 0, IDM_TW_STOP_LOG, "Stop Log");
  MenuInsertItem(menu, 6, 0, IDM_TW_COPY_LOG, copy_text);
  MenuInsertSeparator(menu, 7);
  MenuInsertItem(menu, 8, 0, IDM_TW_ABOUT, "&About ZEFLIB\tCtrl+A");
  MenuInsertSeparator(menu, 9);
  MenuInsertItem(menu, 10, 0, IDM_TW_DESTROY, "&Destroy\tCtrl+Q");

  ZpPoint at = {0, 0};
  ZP_GetCursorPos(&at);
  // The chosen command comes back as a command message to this window.
  ZP_TrackPopupMenu(menu, at.x, at.y, w);
  ZP_DestroyMenu(menu);
}

void TextAbout(int index) {
  // Printing and the colour stack act on the current window, so this one is selected first; it
  // stays selected afterwards.
  ZEF_SelectTextWindow(index);
  ZEF_PushColor(0x50FF50, 0x505050);
  ZEF_Printf("ZEFLIB %s\n", ZEFLIB_VERSION);
  ZEF_Printf("Runtime for small image-processing programs\n");
  ZEF_Printf("(c) 2026 ZEFLIB developers\n");
  ZEF_PopColor();
}

void TextCommand(ZpWindow, int index, int id) {
  switch (id) {
    case IDM_TW_SELECT:
      ZEF_SelectTextWindow(index);
      break;
    case IDM_WINDOW_INFO:
      ZEF_SelectTextWindow(index);
      ZEF_PrintWindowInfo(index);
      break;
    case IDM_TW_COMMAND:
      ZEF_RunConsole();
      break;
    case IDM_TW_START_LOG:
      ZEF_StartLog(index);
      break;
    case IDM_TW_STOP_LOG:
      ZEF_StopLog(index);
      break;
    case IDM_TW_COPY_LOG:
      ZEF_CopyLog(index);
      break;
    case IDM_TW_ABOUT:
      TextAbout(index);
      break;
    case IDM_TW_DESTROY:
      ZEF_DestroyTextWindow(index);
      break;
    default:
      break;
  }
}
