// Per-thread message queues: posting, sending across threads, the message
// pump (peek, get, dispatch), paint messages and dialog navigation.
#include <algorithm>
#include <chrono>

#include "backend.h"

static thread_local ZpQueue* t_queue = nullptr;
// Every queue made, so that shutdown can free those of ended threads.
static std::mutex g_queues_mutex;
static std::vector<ZpQueue*> g_queues;

static void finish_sent(ZpSent* s, intptr_t result);

// Marks the thread's queue ended when the thread exits: messages sent to its
// windows, queued or later, return 0 instead of waiting for a pump that
// never comes.
struct ZpQueueEnd {
  ~ZpQueueEnd() {
    ZpQueue* q = t_queue;
    if (!q) return;
    std::deque<ZpSent*> waiting;
    {
      std::lock_guard<std::mutex> lk(q->m);
      q->ended = true;
      waiting.swap(q->sent);
    }
    for (ZpSent* s : waiting) finish_sent(s, 0);
  }
};

ZpQueue* zp_queue() {
  if (!t_queue) {
    static thread_local ZpQueueEnd t_end;
    (void)t_end;
    t_queue = new ZpQueue;  // window records point at it: kept until shutdown
    t_queue->thread = ZP_CurrentThreadId();
    t_queue->gui = ZP_IsGuiThread();
    std::lock_guard<std::mutex> lk(g_queues_mutex);
    g_queues.push_back(t_queue);
  }
  return t_queue;
}

void zp_release_queues() {
  std::vector<ZpQueue*> all, gone;
  {
    std::lock_guard<std::mutex> lk(g_queues_mutex);
    all = g_queues;
  }
  // Checked without the list's lock: zp_queue() takes it under the table lock.
  for (ZpQueue* q : all) {
    bool ended;
    {
      std::lock_guard<std::mutex> ql(q->m);
      ended = q->ended;
    }
    // A thread that has ended can no longer use its queue; one that no
    // window record names can no longer be found by another thread.
    if (ended && !zp_queue_named(q)) gone.push_back(q);
  }
  {
    std::lock_guard<std::mutex> lk(g_queues_mutex);
    for (ZpQueue* q : gone) g_queues.erase(std::find(g_queues.begin(), g_queues.end(), q));
  }
  for (ZpQueue* q : gone) delete q;
}

void zp_queue_wake(ZpQueue* q) {
  q->cv.notify_all();
  if (q->gui) zpb_wake_gui();
}

static ZpQueue* queue_of(ZpWindow w) {
  std::lock_guard<std::mutex> lk(zp_table_lock());
  ZpWindowRec* r = zp_rec(w);
  return r ? r->queue : nullptr;
}

static bool is_order_sensitive_input(uint32_t m) {
  return (m >= ZP_MSG_KEYDOWN && m <= ZP_MSG_CHAR) || (m >= ZP_MSG_LBUTTONDOWN && m <= ZP_MSG_NCRBUTTONDOWN) ||
         m == ZP_MSG_I_FRAME;
}

// Pointer moves coalesce like the screen's own: a new move replaces an earlier
// unhandled move of the same window unless other input came in between.
static bool post_to(ZpQueue* q, const ZpMsg& m, bool coalesce) {
  {
    std::lock_guard<std::mutex> lk(q->m);
    if (coalesce) {
      for (auto it = q->posted.rbegin(); it != q->posted.rend(); ++it) {
        if (it->window == m.window && it->message == m.message &&
            (m.message != ZP_MSG_I_FRAME || (it->wparam >> 8) == ZP_FRAME_MOVE)) {
          q->posted.erase(std::next(it).base());
          break;
        }
        if (is_order_sensitive_input(it->message)) break;
      }
    }
    q->posted.push_back(m);
  }
  zp_queue_wake(q);
  return true;
}

bool ZP_PostMessage(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  ZpQueue* q = queue_of(w);
  if (!q) return false;
  return post_to(q, ZpMsg{w, msg, wparam, lparam}, false);
}

bool zp_post_input(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  ZpQueue* q = queue_of(w);
  if (!q) return false;
  bool coalesce = msg == ZP_MSG_MOUSEMOVE ||
                  (msg == ZP_MSG_I_FRAME && (wparam >> 8) == ZP_FRAME_MOVE);
  ZpMsg m{w, msg, wparam, lparam};
  m.key_state = zp_modifiers.load() | 0x80000000u;  // the keys as they are now, for ZP_IsKeyDown
  return post_to(q, m, coalesce);
}

// Key state of the last input message this thread took from its queue.
static thread_local uint32_t t_key_state = 0;
static thread_local uint32_t t_key_epoch = 0;
std::atomic<uint32_t> zp_key_epoch{1};

bool zp_thread_key_state(uint32_t* mods) {
  if (!(t_key_state & 0x80000000u) || t_key_epoch != zp_key_epoch.load()) return false;
  *mods = t_key_state & 0x7FFFFFFFu;
  return true;
}

void ZP_PostQuitMessage(int code) {
  ZpQueue* q = zp_queue();
  std::lock_guard<std::mutex> lk(q->m);
  q->quit = true;
  q->quit_code = code;
}

static intptr_t call_proc(const ZpMsg& m) {
  ZpWindowProc proc = nullptr;
  {
    std::lock_guard<std::mutex> lk(zp_table_lock());
    ZpWindowRec* r = zp_rec(m.window);
    if (r) proc = r->proc;
  }
  if (!proc) return 0;
  return proc(m.window, m.message, m.wparam, m.lparam);
}

void zp_handle_sent(ZpQueue* q) {
  for (;;) {
    ZpSent* s;
    {
      std::lock_guard<std::mutex> lk(q->m);
      if (q->sent.empty()) return;
      s = q->sent.front();
      q->sent.pop_front();
    }
    finish_sent(s, call_proc(s->msg));
  }
}

// Hands the result back; the sender may return (and s go) once done is set.
static void finish_sent(ZpSent* s, intptr_t result) {
  s->result = result;
  ZpQueue* sender = s->sender;
  {
    std::lock_guard<std::mutex> lk(sender->m);
    s->done = true;
  }
  zp_queue_wake(sender);
}

intptr_t ZP_SendMessage(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  ZpQueue* target = queue_of(w);
  if (!target) return 0;
  ZpQueue* me = zp_queue();
  if (target == me) return call_proc(ZpMsg{w, msg, wparam, lparam});
  ZpSent s;
  s.msg = ZpMsg{w, msg, wparam, lparam};
  s.sender = me;
  {
    std::lock_guard<std::mutex> lk(target->m);
    if (target->ended) return 0;  // the window's thread is gone
    target->sent.push_back(&s);
  }
  zp_queue_wake(target);
  // While waiting, messages sent to this thread are handled, so two threads
  // sending to each other cannot deadlock.
  while (!s.done.load()) {
    zp_handle_sent(me);
    if (me->gui) {
      zpb_pump_native();
      if (!s.done.load()) zpb_wait_native(1);
    } else {
      std::unique_lock<std::mutex> lk(me->m);
      me->cv.wait_for(lk, std::chrono::milliseconds(5),
                      [&] { return s.done.load() || !me->sent.empty(); });
    }
  }
  return s.result;
}

// Takes the next message for the calling thread: posted messages first, then
// quit, then a paint message for a window with an invalid rectangle.
static bool take(ZpQueue* q, ZpMsg* out, bool remove) {
  std::lock_guard<std::mutex> lk(q->m);
  if (!q->posted.empty()) {
    *out = q->posted.front();
    if (remove) {
      q->posted.pop_front();
      if (out->key_state & 0x80000000u) {
        t_key_state = out->key_state;
        t_key_epoch = zp_key_epoch.load();
      }
    }
    return true;
  }
  if (q->quit) {
    *out = ZpMsg{0, ZP_MSG_QUIT, (uintptr_t)q->quit_code, 0};
    if (remove) q->quit = false;
    return true;
  }
  while (!q->paint.empty()) {
    ZpWindow w = q->paint.front();
    bool live;
    {
      std::lock_guard<std::mutex> tl(zp_table_lock());
      ZpWindowRec* r = zp_rec(w);
      live = r && r->has_invalid;
    }
    if (!live) {
      q->paint.erase(q->paint.begin());
      continue;
    }
    *out = ZpMsg{w, ZP_MSG_PAINT, 0, 0};
    return true;  // stays until the window is validated
  }
  return false;
}

bool ZP_PeekMessage(ZpMsg* msg, uint32_t remove) {
  ZpQueue* q = zp_queue();
  if (q->gui) zpb_pump_native();
  zp_handle_sent(q);
  return take(q, msg, remove == ZP_PM_REMOVE);
}

bool ZP_GetMessage(ZpMsg* msg) {
  ZpQueue* q = zp_queue();
  for (;;) {
    if (q->gui) zpb_pump_native();
    zp_handle_sent(q);
    if (take(q, msg, true)) return msg->message != ZP_MSG_QUIT;
    if (q->gui) {
      zpb_wait_native(100);
    } else {
      std::unique_lock<std::mutex> lk(q->m);
      q->cv.wait_for(lk, std::chrono::milliseconds(100), [&] {
        return !q->posted.empty() || !q->sent.empty() || !q->paint.empty() || q->quit;
      });
    }
  }
}

void ZP_TranslateMessage(const ZpMsg*) {}

intptr_t ZP_DispatchMessage(const ZpMsg* msg) {
  if (!msg || !msg->window) return 0;
  if (msg->message >= ZP_MSG_INTERNAL && msg->message < ZP_MSG_USER) {
    zp_handle_internal(msg);
    return 0;
  }
  return call_proc(*msg);
}

void zp_wait_pumping(const std::atomic<bool>& done) {
  ZpQueue* q = zp_queue();
  while (!done.load()) {
    ZpMsg m;
    while (!done.load() && ZP_PeekMessage(&m, ZP_PM_REMOVE)) {
      if (m.message == ZP_MSG_QUIT) {  // keep it for the caller's own loop
        ZP_PostQuitMessage((int)m.wparam);
        break;
      }
      ZP_TranslateMessage(&m);
      ZP_DispatchMessage(&m);
    }
    if (done.load()) break;
    if (q->gui) {
      zpb_wait_native(5);
    } else {
      std::unique_lock<std::mutex> lk(q->m);
      q->cv.wait_for(lk, std::chrono::milliseconds(5));
    }
  }
}

// ---------------------------------------------------------------- dialog navigation
static bool is_descendant(ZpWindow dlg, ZpWindow w) {
  std::lock_guard<std::mutex> lk(zp_table_lock());
  for (int depth = 0; w && depth < 16; depth++) {
    if (w == dlg) return true;
    ZpWindowRec* r = zp_rec(w);
    if (!r) return false;
    w = r->parent;
  }
  return false;
}

bool ZP_IsDialogMessage(ZpWindow dlg, const ZpMsg* msg) {
  if (!dlg || !msg || !msg->window || !is_descendant(dlg, msg->window)) return false;
  if (msg->message == ZP_MSG_KEYDOWN && msg->wparam == ZP_KEY_TAB) {
    std::vector<ZpWindow> stops;
    for (ZpWindow c : zp_children(dlg))
      if ((ZP_GetStyle(c) & (ZP_WS_TABSTOP | ZP_WS_VISIBLE)) == (ZP_WS_TABSTOP | ZP_WS_VISIBLE))
        stops.push_back(c);
    if (!stops.empty()) {
      ZpWindow cur = ZP_GetFocus();
      int at = -1;
      for (size_t i = 0; i < stops.size(); i++)
        if (stops[i] == cur) at = (int)i;
      bool back = ZP_IsKeyDown(ZP_KEY_SHIFT);
      int n = (int)stops.size();
      int next = at < 0 ? (back ? n - 1 : 0) : (at + (back ? n - 1 : 1)) % n;
      ZP_SetFocus(stops[next]);
      ZP_SendMessage(stops[next], ZP_MSG_EM_SETSEL, 0, -1);
    }
    return true;
  }
  if (msg->message == ZP_MSG_KEYDOWN && msg->wparam == ZP_KEY_RETURN) {
    ZP_SendMessage(dlg, ZP_MSG_COMMAND, ZP_IDOK, 0);
    return true;
  }
  ZP_TranslateMessage(msg);
  ZP_DispatchMessage(msg);
  return true;
}
