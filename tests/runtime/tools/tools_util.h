// Helpers of the image-tools suite: a fixture that frees every slot and
// restores the drawing state, pixel access and snapshots, the status line,
// and a helper thread that works a waiting pick with real mouse input.
#pragma once
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../imagewin/iw_util.h"
#include "tools/tools.h"

namespace tl {

using iw::Px32;
using iw::Px8;
using iw::Slot;
inline size_t Stride(int i) {
  return Slot(i).bits == 32 ? (size_t)Slot(i).width * 4 : (((size_t)Slot(i).width + 3) & ~(size_t)3);
}
// The value at (x, y) whatever the depth.
inline uint32_t Px(int i, int x, int y) { return Slot(i).bits == 32 ? Px32(i, x, y) : Px8(i, x, y); }

// The whole pixel buffer of a slot, row padding included.
inline std::vector<uint8_t> Snapshot(int i) {
  const uint8_t* p = (const uint8_t*)ZEF_Image32[i];
  return std::vector<uint8_t>(p, p + Stride(i) * (size_t)Slot(i).height);
}

typedef std::set<std::pair<int, int>> Points;
// The points whose value differs from `background`.
inline Points Changed(int i, uint32_t background = 0) {
  Points out;
  for (int y = 0; y < Slot(i).height; y++)
    for (int x = 0; x < Slot(i).width; x++)
      if (Px(i, x, y) != background) out.insert({x, y});
  return out;
}

// Fills a 32-bit slot with a pattern in which neighbouring pixels differ.
inline void Pattern(int i) {
  for (int y = 0; y < Slot(i).height; y++)
    for (int x = 0; x < Slot(i).width; x++) Px32(i, x, y) = (uint32_t)(x * 0x010203 + y * 0x030201) & 0xFFFFFF;
}

// The status line's text without the padding that centres it.
inline std::string Status() {
  char16_t w[256] = {};
  ZP_GetWindowText(zef_runtime.status_window, w, 256);
  char n[512] = {};
  ZP_WideToNarrow(w, n, sizeof n);
  std::string s = n;
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}
inline std::string DepthStatus() {
  char t[32];
  snprintf(t, sizeof t, "%d-bit color", zef_runtime.display_bits);
  return t;
}

// Waits on a helper thread (up to 10 s) until cond() holds.
template <class F>
bool WaitFor(F cond, int ms = 10000) {
  int t0 = ZEF_GetMilliseconds();
  while (!cond()) {
    if ((unsigned)(ZEF_GetMilliseconds() - t0) > (unsigned)ms) return cond();
    usleep(500);
  }
  return true;
}

// What a helper thread does to a waiting pick, one step at a time; each step
// waits until the pick has taken its input (or, with a prompt, until the
// status line shows it) before the next one goes in.
struct Step {
  enum Kind { CLICK, RIGHT, MOVE, OTHER_RIGHT, OTHER_CLICK, STOP, CLOSE, SEE } kind;
  int x = 0, y = 0;
  const char* prompt = nullptr;    // the status line after the step
  bool inverted = false;           // SEE: the window shows (x, y) inverted, or as it was
  int cx = 0, cy = 0;              // the client point of (x, y), set by the driver
};
inline Step Click(int x, int y, const char* prompt = nullptr) { return {Step::CLICK, x, y, prompt}; }
inline Step Right(const char* prompt = nullptr) { return {Step::RIGHT, 2, 2, prompt}; }
inline Step Move(int x, int y) { return {Step::MOVE, x, y}; }
inline Step OtherRight() { return {Step::OTHER_RIGHT, 5, 5}; }
inline Step OtherClick() { return {Step::OTHER_CLICK, 5, 5}; }
inline Step Stop() { return {Step::STOP}; }
inline Step Close() { return {Step::CLOSE}; }  // the target's close box
inline Step See(int x, int y, bool inverted) { return {Step::SEE, x, y, nullptr, inverted}; }

// Runs the steps on a helper thread once a pick waits on `target`'s window;
// other is a second image window for the steps that go elsewhere.  The
// coordinates are image pixels of the target (the client pixel at the middle
// of an image pixel where the window shows it larger); SEE compares with the
// target's 32-bit pixels as they were at the start.
struct Driver {
  std::thread thread;
  std::atomic<bool> started{false};
  std::atomic<int> done{0};
  std::string failure;             // written by the helper, read after Join
  std::atomic<bool> ended{false};   // the helper has returned

  void Start(int target, std::vector<Step> steps, int other = -1) {
    // Small images are shown larger; a smaller zoom would lose image pixels.
    int zoom = Slot(target).zoom;
    EXPECT_GE(zoom, 100) << "the driver's target must be shown at 100 % or more";
    for (Step& s : steps)
      if (s.kind != Step::OTHER_RIGHT && s.kind != Step::OTHER_CLICK) {
        s.cx = (int)(((int64_t)s.x * zoom + zoom / 2) / 100);
        s.cy = (int)(((int64_t)s.y * zoom + zoom / 2) / 100);
      } else {
        s.cx = s.x;
        s.cy = s.y;
      }
    ZpWindow w = Slot(target).window;
    ZpWindow o = other >= 0 ? Slot(other).window : 0;
    int wd = 0, ht = 0;
    {
      ZpRect r = {0, 0, 0, 0};
      ZP_GetClientRect(w, &r);
      wd = r.right;
      ht = r.bottom;
    }
    std::vector<uint32_t> before;
    if (Slot(target).bits == 32) before.assign(ZEF_Image32[target], ZEF_Image32[target] + (size_t)Slot(target).width * Slot(target).height);
    int iw = Slot(target).width;
    thread = std::thread([this, w, o, wd, ht, steps, before, iw] {
      struct Ended {
        std::atomic<bool>& flag;
        ~Ended() { flag = true; }
      } ended_on_return{ended};
      if (!WaitFor([] { return zef_pick.active.load() == 1; })) {
        failure = "no pick started";
        return;
      }
      started = true;
      for (const Step& s : steps) {
        bool ok = true;
        switch (s.kind) {
          case Step::CLICK:
            ZP_TestClick(w, 1, s.cx, s.cy, 0);
            ZP_TestSyncWindow(w);
            ok = WaitFor([] { return zef_pick.clicked == 0 || zef_pick.active == 0; });
            break;
          case Step::RIGHT:
            ZP_TestClick(w, 2, s.cx, s.cy, 0);
            ZP_TestSyncWindow(w);
            ok = WaitFor([] { return zef_pick.cancel == 0 || zef_pick.active == 0; });
            break;
          case Step::MOVE:
            ZP_TestMouse(w, ZP_TEST_MOVE, 0, s.cx, s.cy, 0);
            ZP_TestSyncWindow(w);
            ok = WaitFor([] { return zef_pick.moved == 0 || zef_pick.active == 0; });
            break;
          case Step::OTHER_RIGHT:
          case Step::OTHER_CLICK:
            ZP_TestClick(o, s.kind == Step::OTHER_RIGHT ? 2 : 1, s.cx, s.cy, 0);
            ok = ZP_TestSyncWindow(o);
            break;
          case Step::STOP:  // the main window's C key, as the user stops a program
            ZP_TestKey(zef_runtime.main_window, 'C', u"c", 0);
            ok = WaitFor([] { return zef_pick.active == 0; });
            break;
          case Step::CLOSE:
            ZP_TestClickFrame(w, ZP_HT_CLOSE, 1, 0);
            ok = WaitFor([] { return zef_pick.active == 0; });
            break;
          case Step::SEE: {
            std::vector<uint32_t> px((size_t)wd * ht);
            uint32_t want = (before[(size_t)s.y * iw + s.x] ^ (s.inverted ? 0xFFFFFFu : 0u)) & 0xFFFFFF;
            ok = WaitFor([&] {
              return ZP_TestGrabClient(w, px.data(), wd, ht) && (px[(size_t)s.cy * wd + s.cx] & 0xFFFFFF) == want;
            }, 5000);
            break;
          }
        }
        if (ok && s.prompt) ok = WaitFor([&] { return Status() == s.prompt; });
        if (!ok) {
          char t[160];
          snprintf(t, sizeof t, "step %d (kind %d at %d,%d) not taken; status \"%s\"", done.load(), (int)s.kind,
                   s.x, s.y, Status().c_str());
          failure = t;
          // Leave the pick as a user would: Stop ends it.
          ZP_TestKey(zef_runtime.main_window, 'C', u"c", 0);
          return;
        }
        done++;
      }
    });
  }
  // Pumps the user thread's messages until the helper has ended: its last
  // step may still wait for the target's owner to dispatch a sync message
  // after the pick has ended, which would otherwise take its full 10 s.
  void Join() {
    if (!thread.joinable()) return;
    while (!ended.load()) {
      ZEF_DoEvents();
      ZP_Sleep(1);
    }
    thread.join();
  }
  ~Driver() { Join(); }
};

}  // namespace tl

// The image-window fixture (every slot freed, the pick idle), and the
// drawing and colour state of the start and no Stop pending, before and after each test.
class Tools : public ImageWin {
 protected:
  void SetUp() override {
    ImageWin::SetUp();
    Reset();
  }
  void TearDown() override {
    ImageWin::TearDown();
    Reset();
  }
  static void Reset() {
    ZP_TestSetColorDialogHook(nullptr);
    ZP_TestSetFontDialogHook(nullptr);
    ZEF_ResetDrawing();
    zef_stop = 0;
  }
};

// The processing menu opened as the user opens it, through the menu hook.
class Menu : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    iw::menus_seen = 0;
    iw::menu_choice = 0;
    ZP_TestSetMenuHook(iw::RecordMenu);
  }
  // Opens the menu on the slot's window as the user does; true when one was tracked.
  bool Open(int index, int button = 2, uint32_t mods = ZP_MOD_CONTROL) {
    int before = iw::menus_seen.load();
    ZP_TestClick(iw::Slot(index).window, button, 10, 10, mods);
    WaitHandled();
    return iw::menus_seen.load() != before;
  }
  // Chooses `id` from the slot's processing menu while the steps work the
  // pick it starts; pumps until the command has ended.
  void Choose(int index, uint32_t id, std::vector<tl::Step> steps = {}) {
    tl::Driver driver;
    if (!steps.empty()) driver.Start(index, steps);
    iw::menu_choice = id;
    ASSERT_TRUE(Open(index));
    iw::menu_choice = 0;
    if (!steps.empty()) {
      EXPECT_TRUE(PumpUntil([&] { return driver.started.load() && zef_pick.active == 0; }, 15000));
      driver.Join();
      EXPECT_EQ(driver.failure, "");
    }
    WaitHandled();
  }
};
