// Qt backend start-up, the GUI thread's request queue, the service thread for
// fonts and codecs, and the native side of waiting and waking.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>

#include "../testseam.h"
#include "qt_internal.h"

// Runs closures on the thread that owns Qt and, separately, on one background service thread.
// Requests for the GUI thread go into g_ops and one posted event gets them drained;
// zpb_pump_native and zpb_wait_native also drain the queue around their event processing. The
// synchronous calls post a closure and block until it has run, so their captured references stay
// valid. ZP_Init must run first, on the thread that is to be the GUI thread, since it records that
// thread and creates the objects the queue and the waits rely on.
static QApplication* g_app = nullptr;
// Zero until ZP_Init stores its caller's id, so before that no thread counts as the GUI thread.
static std::atomic<uint64_t> g_gui_thread{0};

bool ZP_IsGuiThread() {
  uint64_t g = g_gui_thread.load();
  return g != 0 && g == ZP_CurrentThreadId();
}

// ---------------------------------------------------------------- GUI request queue
namespace {
class OpPump : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      zpq_drain_gui();
      return true;
    }
    return QObject::event(e);
  }
};
std::mutex g_ops_mutex;
std::deque<std::function<void()>> g_ops;
// True while a wake-up event is outstanding, so a burst of requests posts one event instead of one
// each. Guarded by g_ops_mutex, like the deque.
bool g_ops_signalled = false;
OpPump* g_pump = nullptr;
QTimer* g_wait_timer = nullptr;
// Follows the modifier keys for the whole application, so a release that goes
// to a window destroyed meanwhile still clears Ctrl or Shift.
class ModifierWatch : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        uint32_t m = 0;
        if (k->modifiers() & Qt::ShiftModifier) m |= ZP_MOD_SHIFT;
        if (k->modifiers() & Qt::ControlModifier) m |= ZP_MOD_CONTROL;
        if (k->modifiers() & Qt::AltModifier) m |= ZP_MOD_ALT;
        bool press = e->type() == QEvent::KeyPress;
        // The event's own key is applied by hand, because modifiers() need not yet reflect the
        // change this event makes. Releasing Ctrl with Shift still held thus leaves just
        // ZP_MOD_SHIFT.
        if (k->key() == Qt::Key_Control) m = press ? (m | ZP_MOD_CONTROL) : (m & ~(uint32_t)ZP_MOD_CONTROL);
        if (k->key() == Qt::Key_Shift) m = press ? (m | ZP_MOD_SHIFT) : (m & ~(uint32_t)ZP_MOD_SHIFT);
        if (k->key() == Qt::Key_Alt) m = press ? (m | ZP_MOD_ALT) : (m & ~(uint32_t)ZP_MOD_ALT);
        zp_modifiers = m;
        break;
      }
      case QEvent::ApplicationDeactivate:
        zp_modifiers = 0;  // keys released while another program has the keyboard
        break;
      default:
        break;
    }
    // The base filter returns false, so the keys still reach their widgets.
    return QObject::eventFilter(o, e);
  }
};
ModifierWatch* g_modifier_watch = nullptr;
}  // namespace

void zpq_drain_gui() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lk(g_ops_mutex);
      if (g_ops.empty()) {
        // Cleared under the same lock that saw the queue empty: a request pushed later finds false
        // and posts a new event, so none is stranded.
        g_ops_signalled = false;
        return;
      }
      fn = std::move(g_ops.front());
      g_ops.pop_front();
    }
    // Called without the lock, so the closure may itself post or drain requests.
    fn();
  }
}

void zpq_post_gui(std::function<void()> fn) {
  if (ZP_IsGuiThread()) {
    // Older requests from other threads run first, which keeps the order of posting.
    zpq_drain_gui();
    fn();
    return;
  }
  bool signal = false;
  {
    std::lock_guard<std::mutex> lk(g_ops_mutex);
    g_ops.push_back(std::move(fn));
    if (!g_ops_signalled) signal = g_ops_signalled = true;
  }
  if (signal && g_pump) QCoreApplication::postEvent(g_pump, new QEvent(QEvent::User));
}

void zpq_run_gui_sync(const std::function<void()>& fn) {
  // Queuing from the GUI thread would wait on itself; without an application nothing would serve
  // the queue, so the caller runs the closure.
  if (ZP_IsGuiThread() || !g_app) {
    zpq_drain_gui();
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  zpq_post_gui([&] {
    fn();
    // Notifying under the lock keeps the waiter from returning and destroying m and cv while they
    // are still in use here.
    std::lock_guard<std::mutex> lk(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lk(m);
  cv.wait(lk, [&] { return done; });
}

void zpb_wake_gui() {
  // Makes a processEvents call blocked in zpb_wait_native return, even with no event to deliver.
  if (auto* d = QAbstractEventDispatcher::instance(g_app ? g_app->thread() : nullptr)) d->wakeUp();
}

void zpb_pump_native() {
  if (!g_app) return;
  zpq_drain_gui();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void zpb_wait_native(int ms) {
  if (!g_app) return;
  // The timer has no slot; its expiry is just an event that ends the wait below. With ms of zero
  // or less the wait has no time limit.
  if (ms > 0 && g_wait_timer) g_wait_timer->start(ms);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  zpq_drain_gui();
}

// ---------------------------------------------------------------- service thread
namespace {
// Never destroyed: the service thread still waits on them while the process
// runs its exit handlers, and destroying a waited-on condition blocks forever.
std::mutex& g_svc_mutex = *new std::mutex;
std::condition_variable& g_svc_cv = *new std::condition_variable;
std::deque<std::function<void()>*> g_svc_jobs;
std::thread* g_svc_thread = nullptr;
thread_local bool t_on_service = false;

void service_loop() {
  t_on_service = true;
  for (;;) {
    std::function<void()>* job;
    {
      std::unique_lock<std::mutex> lk(g_svc_mutex);
      g_svc_cv.wait(lk, [] { return !g_svc_jobs.empty(); });
      job = g_svc_jobs.front();
      g_svc_jobs.pop_front();
    }
    (*job)();
  }
}
}  // namespace

void zpq_run_service(const std::function<void()>& fn) {
  // A job that asks for the service again runs in place, as the single service thread can't wait
  // for itself.
  if (t_on_service) {
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::function<void()> job = [&] {
    fn();
    std::lock_guard<std::mutex> lk(m);
    done = true;
    cv.notify_all();
  };
  {
    std::lock_guard<std::mutex> lk(g_svc_mutex);
    // The thread starts with the first request; the check is under the lock, so two callers can't
    // both start one.
    if (!g_svc_thread) {
      g_svc_thread = new std::thread(service_loop);
      g_svc_thread->detach();
    }
    // The queue holds a pointer to this stack object, which is valid because the caller doesn't
    // leave before done is set.
    g_svc_jobs.push_back(&job);
  }
  g_svc_cv.notify_all();
  std::unique_lock<std::mutex> lk(m);
  cv.wait(lk, [&] { return done; });
}

// ---------------------------------------------------------------- screen
static void read_screen() {
  QScreen* s = QGuiApplication::primaryScreen();
  ZpScreen z;
  if (s) {
    QRect g = s->geometry(), a = s->availableGeometry();
    z.width = g.width();
    z.height = g.height();
    // Right and bottom are exclusive: left 0 and width 1920 give 1920, where QRect::right() would
    // give 1919.
    z.work = {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    z.depth = s->depth();
  }
  zp_set_screen(z);
}

// ---------------------------------------------------------------- start and end
bool ZP_Init(int* argc, char** argv, uint32_t flags) {
  // A repeated call succeeds without looking at its flags.
  if (g_app) return true;
  // Without a screen Qt runs on its off-screen platform.
  if (flags & ZP_INIT_NO_DISPLAY) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const char* qpa = getenv("QT_QPA_PLATFORM");
  // QApplication ends the process when it can't reach a display, so this case is reported as false
  // beforehand. The off-screen setting above passes the test.
  if ((!qpa || !*qpa) && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) return false;
  g_gui_thread = ZP_CurrentThreadId();
  static int s_argc = 1;
  static char s_name[] = "zeflib";
  static char* s_argv[] = {s_name, nullptr};
  (void)argc;
  (void)argv;
  // Qt keeps references to argc/argv for the application's life.
  g_app = new QApplication(s_argc, s_argv);
  // Closing the last window must not end the event loop by itself.
  QApplication::setQuitOnLastWindowClosed(false);
  g_pump = new OpPump;
  g_modifier_watch = new ModifierWatch;
  g_app->installEventFilter(g_modifier_watch);
  zpq_watch_presses();
  g_wait_timer = new QTimer;
  g_wait_timer->setSingleShot(true);
  g_wait_timer->setTimerType(Qt::PreciseTimer);
  zp_queue()->gui = true;
  read_screen();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QObject::connect(s, &QScreen::geometryChanged, [] { read_screen(); });
    QObject::connect(s, &QScreen::availableGeometryChanged, [] { read_screen(); });
  }
  return true;
}

// Runs what is still queued before the queues are released. The application object stays, so a
// later ZP_Init returns true at once.
void ZP_Shutdown() {
  if (!g_app) return;
  zpq_drain_gui();
  QCoreApplication::processEvents();
  zp_release_queues();
}

// ---------------------------------------------------------------- test seam
void ZP_TestSyncGui() { zpq_run_gui_sync([] { QCoreApplication::processEvents(); }); }
