// Helpers of the forms suite: child rectangles, answering popup menus, and
// answering the console's rename prompt.
#pragma once
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "forms/forms.h"
#include "harness.h"
#include "textwin/textwin.h"

namespace fm {

// Rectangle of a child in its parent's client coordinates.
inline ZpRect ChildRect(ZpWindow parent, ZpWindow child) {
  ZpRect r = {0, 0, 0, 0};
  if (!ZP_GetWindowRect(child, &r)) return ZpRect{-1, -1, -1, -1};
  ZpPoint a = {r.left, r.top}, b = {r.right, r.bottom};
  ZP_ScreenToClient(parent, &a);
  ZP_ScreenToClient(parent, &b);
  return ZpRect{a.x, a.y, b.x, b.y};
}

inline ZpRect ClientOf(ZpWindow w) {
  ZpRect r = {-1, -1, -1, -1};
  ZP_GetClientRect(w, &r);
  return r;
}

inline std::string Text(ZpWindow w) {
  char buffer[256];
  buffer[0] = 0;
  GetWindowTextNarrow(w, buffer, 256);
  return buffer;
}

// What the last popup menu offered, and the id the hook answers with.
struct MenuRecord {
  int calls = 0;
  int count = 0;
  uint32_t first_id = 0;
  std::string first_text;
  ZpWindow owner = 0;
};
inline MenuRecord g_menu;
inline uint32_t g_menu_answer = 0;

inline uint32_t MenuHook(const ZpMenuView* m) {
  g_menu.calls++;
  g_menu.count = m->top_count;
  g_menu.owner = m->owner;
  g_menu.first_id = m->count > 0 ? m->items[0].id : 0;
  char narrow[256];
  ZP_WideToNarrow(m->count > 0 ? m->items[0].text : u"", narrow, 256);
  g_menu.first_text = narrow;
  return g_menu_answer;
}

// Answers every popup menu with `id` while it exists.
struct MenuAnswer {
  explicit MenuAnswer(uint32_t id) {
    g_menu = MenuRecord();
    g_menu_answer = id;
    ZP_TestSetMenuHook(MenuHook);
  }
  ~MenuAnswer() { ZP_TestSetMenuHook(nullptr); }
};

// Types `answer` and Enter into the console once a line input runs there.
// The text window hands typed characters to the line input only while one
// runs, so the answer cannot be typed ahead: a helper thread waits for the
// input to start (the rename runs it inside the box's window procedure, on
// the user thread that the test itself is pumping).
struct ConsoleAnswer {
  std::thread thread;
  std::atomic<bool> typed{false};
  std::atomic<bool> quit{false};
  // The console's cursor when the line input had started (after the prompt).
  std::atomic<int> prompt_end_x{-1}, prompt_end_y{-1};

  // close_first: a window that is closed (and must be gone) before the answer is typed.
  explicit ConsoleAnswer(const std::u16string& answer, ZpWindow close_first = 0) {
    thread = std::thread([this, answer, close_first] {
      int t0 = ZEF_GetMilliseconds();
      while (!quit.load() && (unsigned)(ZEF_GetMilliseconds() - t0) < 5000u) {
        int owner = zef_text.input_owner.load();
        if (owner != 0) {
          ZpWindow w;
          {
            std::lock_guard<std::recursive_mutex> lock(TextLock());
            w = ZEF_TextTable[owner - 1].window;
            prompt_end_x = ZEF_TextTable[owner - 1].cursor_x;
            prompt_end_y = ZEF_TextTable[owner - 1].cursor_y;
          }
          if (close_first != 0) {
            ZP_PostMessage(close_first, ZP_MSG_CLOSE, 0, 0);
            while (ZP_IsWindow(close_first) && !quit.load()) ZP_Sleep(1);
          }
          if (!answer.empty()) ZP_TestText(w, answer.c_str());
          ZP_TestKey(w, ZP_KEY_RETURN, u"\r", 0);
          typed = true;
          return;
        }
        ZP_Sleep(1);
      }
    });
  }
  ~ConsoleAnswer() {
    quit = true;
    if (thread.joinable()) thread.join();
  }
};

// Closes both boxes and every text window, and restores the default sizes.
inline void ResetForms() {
  // Once: lets the start-up of the runtime settle (the main window takes the
  // focus shortly after it appears, and must not take it from a box later).
  static bool settled = false;
  if (!settled) {
    PumpUntil([] { return ZP_GetForegroundWindow() == zef_runtime.main_window; }, 2000);
    WaitHandled();
    settled = true;
  }
  ZP_TestSetMenuHook(nullptr);
  ZP_TestSetModifiers(0);
  ZEF_ResetForms();
  ZEF_ResetText();
  ZEF_DoEvents();
}

}  // namespace fm

class Forms : public ::testing::Test {
 protected:
  void SetUp() override { fm::ResetForms(); }
  void TearDown() override { fm::ResetForms(); }
};
