// Primitives of the Qt backend shared by its files.  Only platform/qt/ includes this.
#pragma once
#include <atomic>
#include <functional>

#include "../internal.h"

class QWidget;

// Runs fn later on the GUI thread, in the order of the calls.
void zpq_post_gui(std::function<void()> fn);
// Runs fn on the GUI thread and waits for it (runs at once on the GUI thread,
// after everything posted before).  The waiting thread handles no messages:
// use it only for short work, never for something that waits for the user.
void zpq_run_gui_sync(const std::function<void()>& fn);
// Runs fn on the backend's service thread (fonts, image codecs) and waits.
void zpq_run_service(const std::function<void()>& fn);
// Runs everything posted to the GUI thread so far (GUI thread only).
void zpq_drain_gui();
// The native widget of a window (GUI thread only); null before it exists.
QWidget* zpq_widget(ZpWindow w);
// Makes a press in any library window raise and activate it (GUI thread, once).
void zpq_watch_presses();

// Waits until done is true, pumping the calling thread's message queue
// (procedures of its windows keep running).  Used by menus and dialogs.
void zp_wait_pumping(const std::atomic<bool>& done);

// Test hooks (testseam.h), read by the backend.
struct ZpMenuView;
extern std::atomic<uint32_t (*)(const ZpMenuView*)> zp_menu_hook;
extern std::atomic<int (*)(const char16_t*, const char16_t*, uint32_t)> zp_msgbox_hook;
extern std::atomic<bool (*)(ZpFileDialog*)> zp_filedialog_hook;
// ZEFLIB_AUTOANSWER=1 in the environment: message boxes print to stderr and
// return at once, file dialogs cancel (for test processes that cannot click).
bool zp_autoanswer();
