// The runtime floor: what the window subsystems share above the platform
// layer.  The control flags, the message pump with its dialog registry, the
// status line, the clock, narrow window texts and menu items, the registry of
// library windows with their default procedure, the hooks the shell installs
// at start-up, and the pick state.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "runtime/ids.h"
#include "zeflib/zeflib.h"

// ------------------------------------------------------------ runtime state
// Written by the main thread during start-up, before the user thread exists;
// afterwards both threads read it.  main_window and status_window are set by
// the main window's creation handler (main thread) before the user thread
// starts, and so is display_bits; quit_seen is written by the main thread's
// pumps and read by both.
struct ZefRuntime {
  int instance;                    // instance number 0..9
  double ms_per_tick;              // 1000 / counter frequency; 0 before start-up
  ZpWindow main_window;            // owner of every library window
  ZpWindow status_window;          // the main window's status line
  int display_bits;                // the screen's colour depth, read when the main window was made
  std::atomic<int> quit_seen;      // the main thread's quit message was taken by a nested pump
};
extern ZefRuntime zef_runtime;
// Back to the state before start-up (main thread, no library window open).
void ZEF_ResetRuntime();

// ------------------------------------------------------------ clock and texts
// Counter ticks to the millisecond clock: floor(ticks * ms_per_tick), low 32 bits.
int ZEF_TicksToMilliseconds(uint64_t ticks, double ms_per_tick);
// The status text padded for rough centring: max(0, 18 - L/2) blanks, then the
// text cut to 63 characters.  out holds at least ZEF_STATUS_MAX bytes.
enum : int { ZEF_STATUS_TEXT_MAX = 63, ZEF_STATUS_MAX = 18 + ZEF_STATUS_TEXT_MAX + 1 };
void ZEF_FormatStatusText(const char* text, char* out);
// The status line at rest: "%d-bit color" with the display's depth.
void ZEF_ShowColorDepth();
void GetWindowTextNarrow(ZpWindow window, char* buffer, int max);
void SetWindowTextNarrow(ZpWindow window, const char* text);
void MenuInsertItem(ZpMenu menu, int position, int state, int id, const char* text);
void MenuInsertSeparator(ZpMenu menu, int position);
void MenuInsertSubmenu(ZpMenu menu, ZpMenu submenu, int position, const char* text);
// Reads the current folder into a UTF-16 and a narrow copy of 260 units / bytes;
// with_separator appends a final '/' when there is room and it is missing.
void ZEF_ReadCurrentDirectory(char16_t* wide, char* narrow, bool with_separator);

// ------------------------------------------------------------ pumps
// Dialog windows whose messages ZEF_DoEvents offers to the platform's dialog
// navigation first (the input box and the button box register theirs).
// Owner thread of the windows only.
enum : int { ZEF_MAX_DIALOGS = 4 };
void ZEF_RegisterDialog(ZpWindow window);
void ZEF_UnregisterDialog(ZpWindow window);
// Main thread: dispatches the calling thread's messages until its queue is empty.
void PumpMessages();

// ------------------------------------------------------------ library windows
// Every library window is registered under its kind and slot while it is open,
// so that snapping and listings walk one table instead of each subsystem's.
// Written by the owner thread; any thread may read (entries are atomic).
enum ZefWindowKind : int {
  ZEF_KIND_IMAGE, ZEF_KIND_TEXT, ZEF_KIND_INPUT_BOX, ZEF_KIND_BUTTON_BOX, ZEF_KIND_MAIN, ZEF_KINDS,
};
enum : int { ZEF_KIND_SLOTS = 256 };
// window 0 removes the entry.
void ZEF_RegisterWindow(int kind, int slot, ZpWindow window);
// The open library windows in kind order, then slot order; returns the count.
int ZEF_ListWindows(ZpWindow* out, int max);
// The window registered under kind and slot, or 0.
ZpWindow ZEF_RegisteredWindow(int kind, int slot);

// What the window-information listing reads of one library window.  Each
// subsystem installs the describer of its kinds, so that the listing (on the
// text-window floor) reads the boxes and image windows above it.  Describers
// run on the user thread, which owns the windows they read.
struct ZefWindowDescription {
  int x, y;                        // outer top-left corner on the screen
  int width, height;               // image size, or client size (text windows, button box)
  int bits, fit_to_screen, zoom;   // image windows
  int columns, rows;               // button box; rows of the input box
  int label_width, field_width;    // input box
  int texts;                       // 1 title of an image window, one label per row or button
};
struct ZefDescriber {
  // Fills d but x and y (which ZEF_DescribeWindow reads from the registered
  // window) for the open window of the kind in slot; false when there is none.
  bool (*describe)(int slot, ZefWindowDescription* d);
  // Text i of that window (title, row label, button label): at most max - 1
  // bytes of it and a zero in out (the listing cuts it at a whole character).
  void (*text)(int slot, int i, char* out, int max);
};
void ZEF_SetDescriber(int kind, ZefDescriber describer);
// false when the kind has no describer or the slot no open window.
bool ZEF_DescribeWindow(int kind, int slot, ZefWindowDescription* d);
void ZEF_DescribeText(int kind, int slot, int i, char* out, int max);

// Hooks the shell installs at start-up; null hooks do nothing.
//   moved:   the layout of the windows changed (rebuild the snapping table)
//   moving:  a window is dragged; may shift the proposed outer rectangle
//   console: Space in a text window (the command console)
struct ZefHooks {
  void (*moved)();
  void (*moving)(ZpRect* rect, ZpWindow window);
  int (*console)();
};
extern ZefHooks zef_hooks;
void ZEF_LayoutChanged();                     // calls the moved hook
int ZEF_RunConsole();                         // calls the console hook; 1 without one

// The default procedure of the library windows: move notifications go to the
// hooks, X, Esc, S and C are forwarded to the main window, everything else to
// the platform's default (a close destroys the window).
intptr_t ZEF_LibraryWindowProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam);

// ------------------------------------------------------------ pick state
// Written by the pick tools and the image window procedure (user thread),
// read by the other windows' procedures, which stay quiet while a pick waits.
// The pointer fields are image coordinates of the target window.
struct ZefPick {
  std::atomic<int> active;         // a pick tool waits for a click
  std::atomic<int> target;         // the image it listens to; -1 when none
  std::atomic<int> moved, move_x, move_y;  // the pointer moved over the target (position kept between picks)
  std::atomic<int> clicked, x, y, shift;   // left press in the target, Shift held (0 or 1)
  std::atomic<int> cancel;         // right or middle press in the target
};
extern ZefPick zef_pick;
// Idle: no pick, no target, every field 0.
void ZEF_ResetPick();
