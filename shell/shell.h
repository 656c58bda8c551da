// Internal interface of the runtime shell: the main window, the user thread,
// the request mailbox between the two threads, window snapping and the
// command console.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/runtime.h"

// ------------------------------------------------------------ request codes
enum : int {
  REQ_CREATE_IMAGE = 9001,
  REQ_SHOW_IMAGE = 9002,
  REQ_LOAD_IMAGE = 9003,
  REQ_PASTE_BITMAP = 9004,
  REQ_OPEN_TEXT_WINDOW = 9005,
  REQ_OPEN_INPUT_BOX = 9006,
  REQ_OPEN_BUTTON_BOX = 9007,
};
// Result of a request that was withdrawn because nobody will serve it any more
// (the user program runs or the program is ending).
enum : int { REQ_NOT_SERVED = -1 };

// The one-slot mailbox through which the main thread asks the user thread to
// create or fill windows.  `code` is written last with release ordering and
// read with acquire ordering, so the fields are complete when it is seen.
struct RequestMailbox {
  std::atomic<int> code{0};     // 0 = empty, else REQ_*
  std::atomic<int> done{1};     // 1 = the last request has been served
  int index = 0;                // slot, or the item count of an input box
  int x = -1, y = -1;           // -1 = default placement
  int width = -1, height = -1;  // button box: columns and rows
  int zoom = 100;
  const char* title = nullptr;  // owned by the poster
  int bits = 32;
  const char* path = nullptr;   // owned by the poster
  ZpBitmap bitmap = nullptr;    // handed over to the user thread
  int result = 0;
  // Where the poster wants its result: a request served while the poster's
  // wait is interrupted by a nested command would otherwise see the nested
  // request's result in `result`.
  int* reply = nullptr;         // owned by the poster; null for RequestShowImage
};

// How each request code is served on the user thread.
typedef void (*RequestHandler)(RequestMailbox& mb);
struct RequestHandlerEntry { int code; RequestHandler serve; };
enum : int { ZEF_REQUEST_KINDS = 7 };
extern RequestHandlerEntry zef_request_handlers[ZEF_REQUEST_KINDS];

// User thread: performs the pending request, then marks it served.
void ServeRequest();
// User thread: one pass of the idle loop (sleep 1 ms, pump, serve a request).
void ZEF_IdlePass();

// Posters (main thread).  Each waits for the mailbox to be free, publishes its
// request and, except RequestShowImage, pumps until it has been served.
int RequestCreateImage(int index, const char* title, int width, int height, int bits);
void RequestShowImage(int index);
int RequestLoadImage(int index, const char* path);
void RequestPasteBitmap(ZpBitmap bitmap);
void RequestOpenTextWindow(int index);
void RequestOpenInputBox(int items);
void RequestOpenButtonBox(int columns, int rows);

// ------------------------------------------------------------ shell state
// The main window's handles and the user thread, written by the main thread
// (the creation handler, the exit procedure and the shutdown); the user
// thread reads nothing here but the mailbox, which is shared through its
// atomic code and done fields.
struct ZefShell {
  ZpMenu menu_bar;
  ZpThread user_thread;
  bool exiting;                         // the exit procedure has begun
  RequestMailbox mailbox;
};
extern ZefShell zef_shell;
// Back to the state before start-up (main thread, before the user thread exists).
void ZEF_ResetShell();
// Installs the snapping and console hooks of the lower floors.
void ZEF_InstallShellHooks();

// ------------------------------------------------------------ main window and start-up
intptr_t MainWindowProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
int UserThreadProc(void* arg);
// Start, Stop and Exit as the menu, the popup and the keys perform them.
void ZEF_StartCommand();
void ZEF_StopCommand();
// The exit procedure: flags, logs, at most 2000 ms for the user thread, main window.
void ZEF_ExitProgram();
// The main window's popup commands that create or fill library windows.
void ZEF_MainWindowCommand(int id);
void ZEF_DropFilesOnMain(ZpDrop drop);

// Drop-in animation: 28 vertical steps summing to 55 pixels.
enum : int { ZEF_DROP_STEPS = 28, ZEF_DROP_DISTANCE = 55 };
extern const int zef_drop_offsets[ZEF_DROP_STEPS];

// ------------------------------------------------------------ window snapping
enum : int { ZEF_SNAP_CAPACITY = 4 + 256 + 256 + 3 };
struct SnapTable {
  int count;
  int left[ZEF_SNAP_CAPACITY], top[ZEF_SNAP_CAPACITY];
  int right[ZEF_SNAP_CAPACITY], bottom[ZEF_SNAP_CAPACITY];
};
extern SnapTable snap_rects;
std::mutex& SnapLock();
// Appends one rectangle; false when the table is full.
bool SnapTableAppend(SnapTable& t, const ZpRect& r);
// The snapping rule: shifts rect against the table, skipping entries equal to
// current (the moving window itself).  Ctrl is not looked at here.
void SnapRectAgainst(const SnapTable& t, const ZpRect& current, ZpRect* rect);
// Rebuilds the table from the screen edges and the registered library windows.
void RebuildSnapRects();
// Snaps a proposed outer rectangle of a dragged window while Ctrl is held.
void SnapMovingRect(ZpRect* rect, ZpWindow window);

// ------------------------------------------------------------ command console
// Prints "Cmd>", reads a line in the current text window and performs it.
// 0 for a known command, 1 otherwise.
int RunConsoleCommand();
