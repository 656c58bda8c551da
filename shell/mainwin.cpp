// The main window: Start, Stop and Exit, the status line, the drop-in
// animation, the popup menu and the keys.
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"
#include "textwin/textwin.h"

const int zef_drop_offsets[ZEF_DROP_STEPS] = {1,  2,  3,  4,  5,  6,  7, 8, 9, 10, -6, -5, -4, -3,
                                              -2, -1, 1,  2,  3,  4,  5, 6, -3, -2, -1, 1, 2,  3};

void ZEF_StartCommand() {
  if (zef_running.load() == 0) zef_start = 1;
}

void ZEF_StopCommand() { zef_stop = 1; }

// Spins on the clock until at least ms have passed since t0.
static void SpinUntil(int t0, unsigned ms) {
  while (((unsigned)ZEF_GetMilliseconds() - (unsigned)t0) < ms) {
  }
}

// ZEFLIB_NO_ANIMATION=1 takes the drop-in steps without their pauses (for
// test processes, which would otherwise wait a second each).
static bool AnimationSkipped() {
  const char* e = getenv("ZEFLIB_NO_ANIMATION");
  return e && *e && strcmp(e, "0") != 0;
}

static void CreateMainWindow(ZpWindow w) {
  zef_runtime.main_window = w;
  zef_runtime.status_window = ZP_CreateWindow(0, ZP_CLASS_STATIC, u"Ready", ZP_WS_CHILD | ZP_WS_VISIBLE,
                                              0, 6, 234, 20, w, IDC_STATUS, nullptr);
  ZEF_RegisterWindow(ZEF_KIND_MAIN, 0, w);
  ZP_CloseOnTerminate(w);  // SIGTERM and Ctrl+C close the main window: Exit
  // Drop into place from 55 pixels above the final position.
  bool pauses = !AnimationSkipped();
  int t0 = ZEF_GetMilliseconds();
  for (int i = 0; i < ZEF_DROP_STEPS; i++) {
    ZpRect r;
    if (ZP_GetWindowRect(w, &r))
      ZP_SetWindowPos(w, r.left, r.top + zef_drop_offsets[i], 0, 0,
                      ZP_SWP_NOSIZE | ZP_SWP_NOZORDER | ZP_SWP_SHOWWINDOW);
    if (pauses) SpinUntil(t0, 20);
    t0 = ZEF_GetMilliseconds();
  }
  if (pauses) SpinUntil(t0, 500);
  ZpDC dc = ZP_GetDC(w);
  zef_shell.display_bits = dc ? ZP_GetDeviceBits(dc) : ZP_GetScreenDepth();
  if (dc) ZP_ReleaseDC(w, dc);
  zef_shell.user_thread = ZP_CreateThread(UserThreadProc, nullptr);
}

static void ShowPopup(ZpWindow w) {
  if (zef_pick.active) return;  // a pick tool waits for its click
  int guarded = (zef_running.load() == 1 || zef_text.input_owner.load() != 0) ? (int)ZP_MF_GRAYED : 0;
  ZpMenu m = ZP_CreatePopupMenu();
  if (!m) return;
  MenuInsertItem(m, 0, guarded, IDM_PASTE, "Paste\tCtrl+V");
  MenuInsertSeparator(m, 1);
  MenuInsertItem(m, 2, guarded, IDM_START, "Start");
  MenuInsertItem(m, 3, 0, IDM_STOP, "Stop");
  MenuInsertItem(m, 4, 0, IDM_EXIT, "E&xit");
  MenuInsertSeparator(m, 5);
  MenuInsertItem(m, 6, guarded, IDM_IMAGE_WINDOW, "Image Window");
  MenuInsertItem(m, 7, guarded, IDM_TEXT_WINDOW, "Text Window");
  MenuInsertItem(m, 8, guarded, IDM_INPUT_BOX, "Input Box");
  MenuInsertItem(m, 9, guarded, IDM_BUTTON_BOX, "Button Box");
  MenuInsertSeparator(m, 10);
  MenuInsertItem(m, 11, guarded, IDM_WINDOW_INFO, "&Window Info.\tCtrl+W");
  ZpPoint p = {0, 0};
  ZP_GetCursorPos(&p);
  ZP_TrackPopupMenu(m, p.x, p.y, w);
  ZP_DestroyMenu(m);
}

static void KeyDown(ZpWindow w, int key) {
  if (ZP_IsKeyDown(ZP_KEY_CONTROL)) {
    if (key == 'V') ZP_PostMessage(w, ZP_MSG_COMMAND, IDM_PASTE, 0);
    else if (key == 'W') ZP_PostMessage(w, ZP_MSG_COMMAND, IDM_WINDOW_INFO, 0);
    return;
  }
  if (key == 'X' || key == ZP_KEY_ESCAPE) ZEF_ExitProgram();
  else if (key == 'S') ZEF_StartCommand();
  else if (key == 'C') ZEF_StopCommand();
}

static void Command(int id) {
  switch (id) {
    case IDM_START: ZEF_StartCommand(); break;
    case IDM_EXIT: ZEF_ExitProgram(); break;
    case IDM_STOP: ZEF_StopCommand(); break;
    default: ZEF_MainWindowCommand(id); break;
  }
}

intptr_t MainWindowProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case ZP_MSG_CREATE: CreateMainWindow(w); return 0;
    case ZP_MSG_DESTROY:
      ZEF_RegisterWindow(ZEF_KIND_MAIN, 0, 0);
      ZP_CloseOnTerminate(0);
      ZP_PostQuitMessage(0);
      return 0;
    case ZP_MSG_MOVE: RebuildSnapRects(); return 0;
    case ZP_MSG_MOVING: SnapMovingRect((ZpRect*)lparam, w); return 0;
    case ZP_MSG_SIZING:
      if (lparam) ZP_GetWindowRect(w, (ZpRect*)lparam);  // the frame never resizes it
      return 0;
    case ZP_MSG_CLOSE:
      // No close box; a close asked for by the window system takes the Exit path,
      // so the user thread and the logs are ended properly.
      ZEF_ExitProgram();
      return 0;
    case ZP_MSG_RBUTTONDOWN:
    case ZP_MSG_NCRBUTTONDOWN: ShowPopup(w); return 0;
    case ZP_MSG_KEYDOWN: KeyDown(w, (int)wparam); return 0;
    case ZP_MSG_COMMAND: Command(ZP_LoWord(wparam)); return 0;
    case ZP_MSG_DROPFILES: ZEF_DropFilesOnMain((ZpDrop)wparam); return 0;
  }
  return ZP_DefWindowProc(w, msg, wparam, lparam);
}
