// Process entry of the runtime: instance number, window kinds, the main
// window and the main thread's message loop.
#include <cstdio>
#include <cstring>

#include "forms/forms.h"
#include "imagewin/imagewin.h"
#include "shell/shell.h"
#include "textwin/textwin.h"
#include "tools/tools.h"

static char16_t main_class[32];  // "zeflib_mw%d" with the instance number

static bool RegisterClasses() {
  char narrow[32];
  snprintf(narrow, sizeof narrow, "zeflib_mw%d", zef_runtime.instance);
  ZP_NarrowToWide(narrow, main_class, 32);
  ZpColor face = ZP_ButtonFaceColor();
  return ZP_RegisterClass(main_class, MainWindowProc, ZP_CS_CLASSDC, face) &&
         ZEF_RegisterImageClass() && ZEF_RegisterTextClass() && ZEF_RegisterFormsClasses();
}

int ZEF_Run(int argc, char** argv) {
  if (!ZP_Init(&argc, argv)) {
    fprintf(stderr, "ZEFLIB: cannot open the display\n");
    return 1;
  }
  // From here a termination request (SIGTERM, Ctrl+C) waits for the main
  // window and then takes the Exit path.
  ZP_CloseOnTerminate(0);
  char why[1024];
  int instance = ZP_AcquireInstance(why, sizeof why);
  if (instance < 0) {
    // Ten running copies, or a lock folder that cannot be trusted: the box says which.
    char16_t text[1024];
    ZP_NarrowToWide(why, text, 1024);
    ZP_MessageBox(0, text, u"ZEFLIB", ZP_MB_OK);
    ZP_Shutdown();
    return 1;
  }
  // Every subsystem's state as at start (tables free, start-up folders read).
  ZEF_ResetRuntime();
  zef_runtime.instance = instance;
  ZEF_ResetShell();
  ZEF_ResetImages();
  ZEF_ResetText();
  ZEF_ResetForms();
  ZEF_InstallShellHooks();
  ZEF_InstallImageTools();

  if (!RegisterClasses()) {
    ZP_Shutdown();
    return 1;
  }

  zef_shell.menu_bar = ZP_CreateMenu();
  MenuInsertItem(zef_shell.menu_bar, 0, 0, IDM_START, "Start(&S)");
  MenuInsertItem(zef_shell.menu_bar, 1, 0, IDM_STOP, "Stop(&C)");
  MenuInsertItem(zef_shell.menu_bar, 2, 0, IDM_EXIT, "Exit(&X)");

  // The text-drawing font and state exist before the user thread can start.
  ZEF_ResetDrawing();

  // The client area holds the menu bar and the 32-pixel status line.
  const uint32_t style = ZP_WS_VISIBLE | ZP_WS_CAPTION | ZP_WS_THICKFRAME;
  ZpRect r = {0, 0, 240, ZP_GetSystemMetrics(ZP_SM_CYMENU) + 32};
  ZP_AdjustWindowRect(&r, style, false);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = (ZP_GetSystemMetrics(ZP_SM_CXFULLSCREEN) - width) / 2;
  int y = ZP_GetSystemMetrics(ZP_SM_CYFULLSCREEN) + ZP_GetSystemMetrics(ZP_SM_CYCAPTION) - height -
          ZEF_DROP_DISTANCE;
  ZpWindow w = ZP_CreateWindow(0, main_class, u"ZEFLIB", style, x, y, width, height, 0, 0,
                               zef_shell.menu_bar);
  if (w == 0) {
    fprintf(stderr, "ZEFLIB: cannot create the main window\n");
    ZEF_FreeDrawing();
    ZP_DestroyMenu(zef_shell.menu_bar);
    ZP_Shutdown();
    return 1;
  }

  ZEF_ShowColorDepth();
  ZP_DragAcceptFiles(w, true);
  ZP_UpdateWindow(w);

  ZpMsg m;
  while (!zef_runtime.quit_seen.load() && ZP_GetMessage(&m)) {
    ZP_TranslateMessage(&m);
    ZP_DispatchMessage(&m);
  }

  ZEF_FreeDrawing();
  if (zef_shell.user_thread && ZP_ThreadIsRunning(zef_shell.user_thread)) {
    // The user program did not end within its grace period: end the process,
    // and the thread with it.
    ZP_ExitProcess(0);
  }
  if (zef_shell.user_thread) ZP_CloseThread(zef_shell.user_thread);
  zef_shell.user_thread = nullptr;
  if (zef_shell.menu_bar) ZP_DestroyMenu(zef_shell.menu_bar);
  zef_shell.menu_bar = nullptr;
  ZP_Shutdown();
  return 0;
}
