// The seam between the backend-independent core of the platform layer
// (platform/*.cpp) and its backend (platform/qt/*.cpp): the window records and
// per-thread queues both sides share, and every call between them.  Only
// platform/ includes this; the core includes nothing of a backend.
//
// A backend provides (checklist for a new one):
//   start-up      ZP_Init, ZP_Shutdown (freeing ended threads' queues with
//                 zp_release_queues), ZP_IsGuiThread
//   GUI thread    zpb_wake_gui, zpb_pump_native, zpb_wait_native
//   windows       zpb_window_created, zpb_window_destroyed, zpb_window_geometry,
//                 zpb_window_visible, zpb_window_text, zpb_window_present,
//                 zpb_window_raise, zpb_window_focus, zpb_window_drops,
//                 zpb_window_menu, zpb_window_frame, zpb_edit_select
//   menus         zpb_track_popup
//   fonts         ZP_GetStockFont, ZP_CreateFont, ZP_DeleteFont, ZP_GetFontDesc,
//                 zp_font_glyphs (internal.h)
//   dialogs       ZP_MessageBox, ZP_RunFileDialog, ZP_RunColorDialog, ZP_RunFontDialog
//   clipboard     ZP_OpenClipboard, ZP_EmptyClipboard, ZP_SetClipboardData,
//                 ZP_IsClipboardFormatAvailable, ZP_GetClipboardData,
//                 ZP_CloseClipboard (bitmap blocks: dib.h)
//   codecs        ZP_LoadPicture, ZP_GetEncoderCount, ZP_GetEncoderMime, ZP_SavePicture,
//                 ZP_WritePicture
//                 (the core's formats, codecs and save files: codecs.h, platform.h)
//   test seam     the input injection, answering and reading calls of
//                 testseam.h except the hook setters and ZP_TestSetModifiers
// It feeds native input to the core with zp_post_input, zp_set_focus_from_native
// and zp_drop_new, keeps zp_modifiers, zp_cursor_*, zp_foreground and the
// screen (zp_set_screen) up to date, paints from the screen surfaces through
// zp_lock_surface, and reads the test hooks below.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

// ---------------------------------------------------------------- frame metrics
enum : int {
  ZP_CAPTION_H = 20,     // caption bar height
  ZP_FRAME_W = 4,        // sizing border
  ZP_BORDER_W = 1,       // thin border of a caption without sizing border
  ZP_MENU_H = 20,        // menu bar height
  ZP_MIN_W = 112, ZP_MIN_H = 36,  // smallest outer size a drag can make
};
int zp_border_of(uint32_t style);                 // border width for a style
// Offset of the client area inside the outer rectangle.
ZpPoint zp_client_offset(uint32_t style, bool has_menu);
// Hit test of a point in outer coordinates of a window of size w x h.
int zp_frame_hit(uint32_t style, bool has_menu, int w, int h, int x, int y);
// The outer rectangle a drag of `hit` by (dx, dy) proposes, from start.
ZpRect zp_frame_drag_rect(int hit, const ZpRect& start, int dx, int dy);
int zp_edge_of_hit(int hit);                      // ZP_EDGE_* for a sizing hit, 0 otherwise

// ---------------------------------------------------------------- queues
struct ZpQueue;
struct ZpSent {
  ZpMsg msg;
  intptr_t result = 0;
  std::atomic<bool> done{false};
  ZpQueue* sender = nullptr;
};
struct ZpQueue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<ZpMsg> posted;
  std::deque<ZpSent*> sent;
  std::vector<ZpWindow> paint;     // windows with an invalid rectangle
  bool quit = false;
  int quit_code = 0;
  bool gui = false;
  uint64_t thread = 0;
  bool ended = false;              // the thread has exited (guarded by m): sends to it fail
};
ZpQueue* zp_queue();                          // the calling thread's queue
// At shutdown: frees the queues of ended threads that no window record names.
void zp_release_queues();
bool zp_queue_named(ZpQueue* q);              // a window record (live or not) names q
void zp_queue_wake(ZpQueue* q);
// Handles messages sent to the calling thread by other threads.
void zp_handle_sent(ZpQueue* q);

// ---------------------------------------------------------------- windows
struct ZpClass {
  std::u16string name;
  ZpWindowProc proc = nullptr;
  uint32_t style = 0;
  ZpColor background = 0;
  int kind = 0;                    // 0 program class, 1 static, 2 edit, 3 button
};
enum : int { ZP_KIND_WINDOW = 0, ZP_KIND_STATIC = 1, ZP_KIND_EDIT = 2, ZP_KIND_BUTTON = 3 };

struct ZpMenuItem {
  uint32_t flags = 0, id = 0;
  bool separator = false;
  std::u16string text;
  ZpMenu sub = nullptr;
};
struct ZpMenuRec {
  bool bar = false;
  std::vector<ZpMenuItem> items;
};

struct ZpWindowRec {
  bool used = false;
  uint32_t gen = 0;
  ZpWindow handle = 0;
  ZpClass* cls = nullptr;
  ZpWindowProc proc = nullptr;
  uint32_t style = 0, ex_style = 0;
  int id = 0;
  ZpWindow parent = 0, owner = 0;
  ZpQueue* queue = nullptr;
  ZpRect rect = {0, 0, 0, 0};      // top-level: outer rect on screen; child: in parent's client
  int client_w = 0, client_h = 0;
  std::u16string text;
  bool visible = false;
  ZpMenu menu = nullptr;
  bool accept_drops = false;
  bool destroying = false;
  int creation_order = 0;
  // painting
  ZpRect invalid = {0, 0, 0, 0};
  bool has_invalid = false;
  ZpBitmapRec surface;             // client-area screen surface (top-level windows)
  std::mutex surface_mutex;
  ZpDCRec dc;                      // the window's own device context
  ZpRect dirty = {0, 0, 0, 0};     // surface area not yet presented
  bool present_pending = false;
  // frame drag on the owner thread
  int drag_hit = 0;
  ZpPoint drag_start = {0, 0};
  ZpRect drag_rect = {0, 0, 0, 0};
};

// The global lock of the window table (short sections only; never held while
// calling a window procedure or waiting).
std::mutex& zp_table_lock();
ZpWindowRec* zp_rec(ZpWindow w);               // live record or null (lock held or not: read only)
std::vector<ZpWindow> zp_children(ZpWindow w); // in creation order
ZpWindow zp_top_level_of(ZpWindow w);
bool zp_on_owner_thread(ZpWindow w);
// Internal messages handled by ZP_DispatchMessage.
enum : uint32_t {
  ZP_MSG_I_FRAME = ZP_MSG_INTERNAL,   // wparam = phase << 8 | hit, lparam = screen point
  ZP_MSG_I_FOCUS,                     // the native focus moved to window wparam
  ZP_MSG_I_MENUBAR,                   // wparam = menu bar item index clicked
  ZP_MSG_I_SYNC,                      // lparam = sequence number, passed to zp_sync_handled (test seam)
};
enum : int { ZP_FRAME_BEGIN = 0, ZP_FRAME_MOVE = 1, ZP_FRAME_END = 2 };
void zp_handle_internal(const ZpMsg* m);
bool zp_post_input(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam);  // coalesces moves
// The screen surface of window w, locked for reading, or null (nothing locked)
// when w is gone or has none; zp_unlock_surface(w) releases it.
const ZpBitmapRec* zp_lock_surface(ZpWindow w);
void zp_unlock_surface(ZpWindow w);
// Window positions by the owner thread's frame logic and ZP_SetWindowPos.
void zp_apply_rect(ZpWindow w, const ZpRect& outer);
void zp_set_focus_from_native(ZpWindow w);

// Input state kept for any thread.
extern std::atomic<uint32_t> zp_modifiers;     // ZP_MOD_* of the last input event
extern std::atomic<int> zp_cursor_x, zp_cursor_y;
extern std::atomic<ZpWindow> zp_foreground;
extern std::atomic<ZpWindow> zp_focus;

// Screen metrics (written by the backend at start and on changes).
struct ZpScreen { int width = 1280, height = 1024; ZpRect work = {0, 0, 1280, 1024}; int depth = 24; };
ZpScreen zp_screen();
void zp_set_screen(const ZpScreen& s);

// ---------------------------------------------------------------- backend calls
// All are asynchronous requests to the GUI thread unless said otherwise.
void zpb_window_created(ZpWindow w);
void zpb_window_destroyed(ZpWindow w);
void zpb_window_geometry(ZpWindow w);
void zpb_window_visible(ZpWindow w);
void zpb_window_text(ZpWindow w);
void zpb_window_present(ZpWindow w);
void zpb_window_raise(ZpWindow w, bool activate);
void zpb_window_focus(ZpWindow w);
void zpb_window_drops(ZpWindow w);
void zpb_window_menu(ZpWindow w);
void zpb_window_frame(ZpWindow w);             // caption state changed (redraw the frame)
void zpb_edit_select(ZpWindow w, int from, int to);
void zpb_wake_gui();                          // the GUI thread's queue got a message
void zpb_pump_native();                       // GUI thread: handle pending native events
void zpb_wait_native(int ms);                 // GUI thread: wait up to ms for native events
// Shows a popup menu; sets *chosen and then *done when it closes.
void zpb_track_popup(ZpMenu m, int x, int y, std::atomic<bool>* done, std::atomic<uint32_t>* chosen);

// ---------------------------------------------------------------- core calls for the backend
// Waits until done is true, pumping the calling thread's message queue
// (procedures of its windows keep running).  Used by menus and dialogs.
void zp_wait_pumping(const std::atomic<bool>& done);
// A list of dropped files for ZP_MSG_DROPFILES (freed by ZP_DragFinish).
ZpDrop zp_drop_new(const std::vector<std::u16string>& files);
// Modifier keys of the last input message the calling thread took; false when
// it took none since ZP_TestSetModifiers.
bool zp_thread_key_state(uint32_t* mods);
extern std::atomic<uint32_t> zp_key_epoch;     // bumped by ZP_TestSetModifiers

// ---------------------------------------------------------------- test hooks
// Set through testseam.h; the core's menu tracking and the backend's dialogs
// and message boxes call them instead of showing anything.
struct ZpMenuView;
extern std::atomic<uint32_t (*)(const ZpMenuView*)> zp_menu_hook;
extern std::atomic<int (*)(const char16_t*, const char16_t*, uint32_t)> zp_msgbox_hook;
extern std::atomic<bool (*)(ZpFileDialog*)> zp_filedialog_hook;
extern std::atomic<bool (*)(ZpColorDialog*)> zp_colordialog_hook;
extern std::atomic<bool (*)(ZpFontDesc*)> zp_fontdialog_hook;
// Asks the menu hook about m when one is set: true and *chosen filled, else false.
bool zp_menu_hook_answer(ZpMenu m, int x, int y, ZpWindow owner, uint32_t* chosen);
// ZEFLIB_AUTOANSWER=1 in the environment: message boxes print to stderr and
// return at once, file, colour and font dialogs cancel (for test processes that cannot click).
bool zp_autoanswer();
// Test seam: a sync marker of ZP_TestSyncWindow was dispatched (its token).
void zp_sync_handled(intptr_t token);
