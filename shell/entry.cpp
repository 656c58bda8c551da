// Process entry of the runtime: instance number, window kinds, the main
// window and the main thread's message loop.
#include <cstdio>
#include <cstring>

#include "forms/forms.h"
#include "imagewin/imagewin.h"
#include "shell/shell.h"
#include "textwin/textwin.h"

// Reads the current folder into a UTF-16 and a narrow copy; with_separator
// appends a final '/' when there is room and it is missing.
static void ReadDirectory(char16_t* wide, char* narrow, bool with_separator) {
  wide[0] = 0;
  ZP_GetCurrentDirectory(wide, 260);
  if (with_separator) {
    int n = ZP_WideLength(wide);
    if (n < 259 && (n == 0 || wide[n - 1] != u'/')) {
      wide[n] = u'/';
      wide[n + 1] = 0;
    }
  }
  ZP_WideToNarrow(wide, narrow, 260);
  if (with_separator) {
    size_t n = strlen(narrow);
    if (n > 0 && narrow[n - 1] != '/' && n < 259) {  // cut short by the conversion
      narrow[n] = '/';
      narrow[n + 1] = 0;
    }
  }
}

static char16_t main_class[32];  // "zeflib_mw%d" with the instance number

static bool RegisterClasses() {
  char narrow[32];
  snprintf(narrow, sizeof narrow, "zeflib_mw%d", zef_instance);
  ZP_NarrowToWide(narrow, main_class, 32);
  ZpColor face = ZP_ButtonFaceColor();
  return ZP_RegisterClass(main_class, MainWindowProc, ZP_CS_CLASSDC, face) &&
         ZP_RegisterClass(u"zef_iw", ImageWindowProc, ZP_CS_OWNDC, 0x000000) &&
         ZP_RegisterClass(u"zef_twi", TextWindowProc, ZP_CS_OWNDC, 0x000000) &&
         ZP_RegisterClass(u"zef_ib", InputBoxProc, ZP_CS_OWNDC | ZP_CS_DBLCLKS, face) &&
         ZP_RegisterClass(u"zef_bb", ButtonBoxProc, ZP_CS_OWNDC | ZP_CS_DBLCLKS, face);
}

int ZEF_Run(int argc, char** argv) {
  if (!ZP_Init(&argc, argv)) {
    fprintf(stderr, "ZEFLIB: cannot open the display\n");
    return 1;
  }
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
  zef_instance = instance;

  uint64_t frequency = ZP_CounterFrequency();
  ms_per_tick = frequency ? 1000.0 / (double)frequency : 0.0;

  for (int i = 0; i < 256; i++) {
    ZEF_ImageTable[i].in_use = 0;
    ZEF_TextTable[i].in_use = 0;
  }
  ReadDirectory(open_directory_w, open_directory, false);
  ReadDirectory(save_directory_w, save_directory, false);
  ReadDirectory(log_directory_w, log_directory, true);

  if (!RegisterClasses()) {
    ZP_Shutdown();
    return 1;
  }

  zef_menu_bar = ZP_CreateMenu();
  MenuInsertItem(zef_menu_bar, 0, 0, IDM_START, "Start(&S)");
  MenuInsertItem(zef_menu_bar, 1, 0, IDM_STOP, "Stop(&C)");
  MenuInsertItem(zef_menu_bar, 2, 0, IDM_EXIT, "Exit(&X)");

  // The text-drawing font and state exist before the user thread can start.
  ZpFontDesc font = {};
  font.height = 16;  // the text-drawing defaults: 16 pixels high, 8 wide
  font.width = 8;
  const char16_t face[] = u"ＭＳ ゴシック";
  memcpy(font.face, face, sizeof face);
  drawing_font = ZP_CreateFont(&font);
  zef_tttc = 0xFFFFFF;
  zef_text_x = zef_text_left = zef_text_y = 0;

  // The client area holds the menu bar and the 32-pixel status line.
  const uint32_t style = ZP_WS_VISIBLE | ZP_WS_CAPTION | ZP_WS_THICKFRAME;
  ZpRect r = {0, 0, 240, ZP_GetSystemMetrics(ZP_SM_CYMENU) + 32};
  ZP_AdjustWindowRect(&r, style, false);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = (ZP_GetSystemMetrics(ZP_SM_CXFULLSCREEN) - width) / 2;
  int y = ZP_GetSystemMetrics(ZP_SM_CYFULLSCREEN) + ZP_GetSystemMetrics(ZP_SM_CYCAPTION) - height -
          ZEF_DROP_DISTANCE;
  ZpWindow w = ZP_CreateWindow(0, main_class, u"ZEFLIB", style, x, y, width, height, 0, 0,
                               zef_menu_bar);
  if (w == 0) {
    fprintf(stderr, "ZEFLIB: cannot create the main window\n");
    if (drawing_font) ZP_DeleteFont(drawing_font);
    drawing_font = nullptr;
    ZP_DestroyMenu(zef_menu_bar);
    ZP_Shutdown();
    return 1;
  }

  char status[32];
  snprintf(status, sizeof status, "%d-bit color", zef_display_bits);
  ZEF_SetStatusText(status);
  ZP_DragAcceptFiles(w, true);
  ZP_UpdateWindow(w);

  ZpMsg m;
  while (!zef_quit_seen.load() && ZP_GetMessage(&m)) {
    ZP_TranslateMessage(&m);
    ZP_DispatchMessage(&m);
  }

  if (drawing_font) ZP_DeleteFont(drawing_font);
  drawing_font = nullptr;
  if (zef_user_thread && ZP_ThreadIsRunning(zef_user_thread)) {
    // The user program did not end within its grace period: end the process,
    // and the thread with it.
    ZP_ExitProcess(0);
  }
  if (zef_user_thread) ZP_CloseThread(zef_user_thread);
  zef_user_thread = nullptr;
  if (zef_menu_bar) ZP_DestroyMenu(zef_menu_bar);
  zef_menu_bar = nullptr;
  ZP_Shutdown();
  return 0;
}
