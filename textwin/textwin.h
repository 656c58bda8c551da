// Internal interface of the text-window subsystem for the rest of the library.
#pragma once
#include <atomic>
#include <mutex>

#include "zeflib.h"

// Number of the text window that reads a line, plus 1; 0 while no line input runs.
extern std::atomic<int> zef_input_owner;
// Action requested by a text window for the running line input:
// 0 none, 1 replay the last line, 2 paste the first clipboard line.
extern std::atomic<int> zef_input_action;
// The recursive lock of the text subsystem (table, device contexts, line input).
// Never held across a wait for the other thread: pumping messages, sending to a
// window of another thread, clipboard reads, menus and dialogs.
std::recursive_mutex& TextLock();

// Window style and class of a text window.
enum : uint32_t {
  ZEF_TEXT_STYLE = ZP_WS_VISIBLE | ZP_WS_CAPTION | ZP_WS_SYSMENU | ZP_WS_THICKFRAME,
};
extern const char16_t ZEF_TEXT_CLASS[];   // u"zef_twi"

// Menu commands of a text window.
enum {
  IDM_TW_ABOUT = 1020,
  IDM_TW_START_LOG = 1024,
  IDM_TW_STOP_LOG = 1025,
  IDM_TW_COMMAND = 1029,
  IDM_TW_COPY_LOG = 1030,
  IDM_TW_DESTROY = 1006,
  IDM_TW_WINDOW_INFO = 1045,
  IDM_TW_SELECT = 1069,
};

// The window procedure of the class zef_twi.
intptr_t TextWindowProc(ZpWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Rebuilds the backing bitmap of an open slot for a new client size (empties
// the window, puts the cursor at the top-left, keeps the colours).
void TextRebuildBacking(int index, int width, int height);

// Line-break step on a slot (caller holds TextLock): new line, then the scroll
// step.  Returns 1 when the window scrolled.
int TextLineBreak(TextSlot* slot);
// Scroll step on a slot (caller holds TextLock): moves the text up one line
// when the current line does not fit.  Returns 1 when it scrolled.
int TextScroll(TextSlot* slot);

// The key queue of the line input (256 UTF-16 units).  Put returns false when
// the queue is full and the unit was dropped; Take returns 0 when it is empty.
bool TextQueuePut(char16_t unit);
char16_t TextQueueTake();

// The popup menu of a text window and its commands.
void TextPopupMenu(ZpWindow window, int index);
void TextCommand(ZpWindow window, int index, int id);
// The library banner in light green on dark grey (command 1020).
void TextAbout(int index);

// Window-information listing of text window `index` (command 1045).
void ZEF_PrintWindowInfo(int index);

// The command console: prints "Cmd>", reads a line in the current text window
// and performs it.  0 for a known command, 1 otherwise.
int RunConsoleCommand();
