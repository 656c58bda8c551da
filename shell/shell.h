// Internal interface of the runtime shell: the main window, the user thread,
// the request mailbox between the two threads and window snapping.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "zeflib.h"

// ------------------------------------------------------------ command ids of the main window
enum : int {
  IDM_START = 1001,
  IDM_EXIT = 1002,
  IDM_STOP = 1003,
  IDM_PASTE = 1026,
  IDM_IMAGE_WINDOW = 1027,
  IDM_TEXT_WINDOW = 1028,
  IDM_INPUT_BOX = 1044,
  IDM_WINDOW_INFO = 1045,
  IDM_BUTTON_BOX = 1051,
  IDC_STATUS = 2001,
};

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
extern RequestMailbox zef_mailbox;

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

// Main thread: dispatches the calling thread's messages until its queue is empty.
void PumpMessages();
// Set on the main thread once its quit message has been taken out of the queue
// by a nested pump; the main loop then ends.
extern std::atomic<int> zef_quit_seen;

// ------------------------------------------------------------ main window and start-up
extern ZpWindow zef_status_window;      // the status line
extern ZpMenu zef_menu_bar;
extern int zef_display_bits;            // colour depth read when the main window was made
extern ZpThread zef_user_thread;
extern double ms_per_tick;
// UTF-16 copies of the three start-up folders.
extern char16_t open_directory_w[260];
extern char16_t save_directory_w[260];
extern char16_t log_directory_w[260];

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

// Counter ticks to the millisecond clock: floor(ticks * ms_per_tick), low 32 bits.
int ZEF_TicksToMilliseconds(uint64_t ticks, double ms_per_tick);
// The status text padded for rough centring: max(0, 18 - L/2) blanks, then the
// text cut to 63 characters.  out holds at least ZEF_STATUS_MAX bytes.
enum : int { ZEF_STATUS_TEXT_MAX = 63, ZEF_STATUS_MAX = 18 + ZEF_STATUS_TEXT_MAX + 1 };
void ZEF_FormatStatusText(const char* text, char* out);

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
