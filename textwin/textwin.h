// Internal interface of the text-window subsystem for the rest of the library.
#pragma once
#include <atomic>
#include <cstdio>
#include <mutex>

#include "runtime/runtime.h"

// ------------------------------------------------------------ text table
struct TextSlot {
  int in_use;
  int width, height;
  int cursor_x, cursor_y;
  int char_width, line_height;
  int text_colour, back_colour;        // 0x00RRGGBB
  int text_colour_stack[8];
  int back_colour_stack[8];
  ZpWindow window;
  ZpDC memory_dc;
  ZpDC window_dc;
  ZpBitmap bitmap;
  ZpBitmap previous_bitmap;
  int log_state;                       // 0 none, 1 logging, 2 stopped
  FILE* log_file;
};
// The table and the current window are used by both threads (the main
// thread's prompts print and read through the current text window): every
// access holds TextLock().  The windows belong to the user thread.
extern TextSlot ZEF_TextTable[256];
extern int ZEF_CurrentText;

// ------------------------------------------------------------ line input and log state
// input_owner and input_action are read and written by both threads without
// the lock; the key queue and the last line are used under TextLock(); the
// log folder is written at start-up (main thread) and read afterwards.
struct ZefText {
  // Number of the text window that reads a line, plus 1; 0 while no line input runs.
  std::atomic<int> input_owner;
  // Action requested by a text window for the running line input:
  // 0 none, 1 replay the last line, 2 paste the first clipboard line.
  std::atomic<int> input_action;
  char16_t key_queue[256];             // ring of typed units; read index -1 while empty
  int key_read, key_write;
  char16_t last_line[256];             // the most recently entered line
  char log_directory[260];             // start-up folder with a final separator
};
extern ZefText zef_text;
// Closes every text window and clears the line input, the key queue and the
// last line; reads the start-up folder (user thread, or the main thread
// before any text window exists).
void ZEF_ResetText();
// Registers the class zef_twi and installs the describer of text windows.
bool ZEF_RegisterTextClass();

// The live slot whose window is `window`, or -1.
int ZEF_FindTextWindow(ZpWindow window);
// Closes every open window log (the exit procedure).
void ZEF_CloseAllLogs();

// The recursive lock of the text subsystem (table, device contexts, line input).
// Never held across a wait for the other thread: pumping messages, sending to a
// window of another thread, clipboard reads, menus and dialogs.
std::recursive_mutex& TextLock();

// Window style and class of a text window.
enum : uint32_t {
  ZEF_TEXT_STYLE = ZP_WS_VISIBLE | ZP_WS_CAPTION | ZP_WS_SYSMENU | ZP_WS_THICKFRAME,
};
extern const char16_t ZEF_TEXT_CLASS[];   // u"zef_twi"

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

// The colours of a slot with its whole colour stack.
struct TextColours {
  int text_colour, back_colour;
  int text_stack[8], back_stack[8];
};
// false when the window is not open.
bool TextSaveColours(int index, TextColours* out);
void TextRestoreColours(int index, const TextColours& colours);

// The popup menu of a text window and its commands.
void TextPopupMenu(ZpWindow window, int index);
void TextCommand(ZpWindow window, int index, int id);
// The library banner in light green on dark grey (command 1020).
void TextAbout(int index);

// Window-information listing of text window `index` (command 1045): prints
// the open windows in it and puts the source that re-creates them on the
// clipboard.
void ZEF_PrintWindowInfo(int index);
// Buffer sizes of the generated source and of each of its lines, zero included.
enum : int { ZEF_INFO_SOURCE_SIZE = 30000, ZEF_INFO_LINE_SIZE = 512 };
// Installs the describer of the text windows (the listing reads every kind
// of window through its describer).
void ZEF_InstallTextDescriber();

// The largest length k <= len (len below 4096) at which the narrow text can be
// cut without splitting a multibyte character; len when no such cut is found
// within three bytes (the text holds bytes of no character there).
size_t TextWholeCharacters(const char* text, size_t len);

// ------------------------------------------------------------ window log
// The log file name of window index: "<log folder>ZEFLIB<instance><index>.LOG".
// false when it does not fit max bytes.
bool TextLogFileName(int index, char* out, int max);
// Writes text to the slot's log while it is on, a carriage return before each
// line feed, and flushes it (caller holds TextLock()).
void TextLogWrite(TextSlot* slot, const char* text);
// Closes the slot's log file and sets its state to none (caller holds TextLock()).
void TextCloseLog(TextSlot* slot);
