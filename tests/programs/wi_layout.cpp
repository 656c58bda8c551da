// Lays out every kind of library window: image windows of both depths with
// both flags, two text windows, an input box and a button box with labels
// that need escapes.  WI_MODE=auto (the default) then moves and resizes some
// of them with real frame drags, runs the window-information command in text
// window 0, writes first.source and first.listing (wi_dump.h) and ends.
// WI_MODE=manual logs text window 0, prints "wi_layout: ready" and waits for
// the user (Ctrl+W in the main window, Ctrl+C in text window 0, Esc).
// WI_MODE=bare opens one image window and no text window, stays idle and
// presses Ctrl+W in the main window from another thread; it writes the
// clipboard's text to bare.source and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "forms/forms.h"
#include "platform/testseam.h"
#include "wi_dump.h"

static bool Mode(const char* name) {
  const char* mode = getenv("WI_MODE");
  return mode && strcmp(mode, name) == 0;
}

static bool Manual() { return Mode("manual"); }

// Ctrl+W as the user presses it in the main window, then the clipboard read
// once the source is there (at most 20 s) and Esc.
static void PressCtrlWInMain() {
  ZP_TestSetModifiers(ZP_MOD_CONTROL);
  ZP_TestKey(zef_runtime.main_window, 'W', nullptr, ZP_MOD_CONTROL);
  ZP_TestSetModifiers(0);
  std::string source;
  for (int i = 0; i < 20000 && (source = WiClipboardText()).empty(); i++) ZP_Sleep(1);
  WiWriteFile("bare.source", source);
  ZP_TestKey(zef_runtime.main_window, ZP_KEY_ESCAPE, u"\x1b", 0);
}

void ZEF_Setup() {
  if (Mode("bare")) {
    ZEF_CreateImage(0, "alone", 10, 10, 160, 120, 100);
    std::thread(PressCtrlWInMain).detach();
    return;
  }
  ZEF_CreateImage(0, "camera \"A\"", 20, 30, 320, 240, 100);
  ZEF_CreateImage8(1, "grey\\8", 360, 30, 400, 300, 50);
  ZEF_CreateImageFL(2, "wide", 20, 330, 1600, 100, 25);
  ZEF_CreateImage8FL(5, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 600, 330, 64, 48, 200);
  ZEF_OpenTextWindow(3, 820, 300, 200, 150);
  ZEF_OpenInputBox(40, 500, 4);
  ZEF_ResizeInputBox(100, 80);
  ZEF_SetInputBoxTitle(0, "Width");
  ZEF_SetInputBoxTitle(1, "say \"hi\"");
  ZEF_SetInputBoxTitle(3, "");
  ZEF_OpenButtonBox(400, 560, 3, 2);
  ZEF_ResizeButtonBox(330, 70);
  ZEF_SetButtonBoxTitle(0, "two\nlines");
  ZEF_SetButtonBoxTitle(1, "C:\\dir\\");
  ZEF_SetButtonBoxTitle(2, "");
  ZEF_SetButtonBoxTitle(4, "\xE3\x81\x82");
  ZEF_OpenTextWindow(0, 800, 20, 300, 200);
  if (Manual()) {
    ZEF_StartLog(0);
    ZEF_Printf("window log of text window 0\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E line\n");
    printf("wi_layout: ready instance %d\n", zef_runtime.instance);
    fflush(stdout);
    return;
  }
  zef_start = 1;
}

void ZEF_Main() {
  // The arrangement a user makes with the mouse: moves and a resize.
  ZP_TestDragFrame(ZEF_TextTable[3].window, ZP_HT_CAPTION, 37, -11, 0);
  ZP_TestDragFrame(ZEF_TextTable[0].window, ZP_HT_BOTTOMRIGHT, 40, 24, 0);
  ZP_TestDragFrame(zef_forms.button_box_window, ZP_HT_CAPTION, -25, 13, 0);
  ZP_TestDragFrame(ZEF_ImageTable[1].window, ZP_HT_CAPTION, 15, 16, 0);
  ZEF_DoEvents();
  WiDump(0, "first");
  WiExit();
}
