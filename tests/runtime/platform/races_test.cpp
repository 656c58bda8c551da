// The platform layer under two threads: drawing through a window's device
// context while its owner destroys the window; sending to a window whose
// thread has ended.
#include <atomic>
#include <memory>
#include <thread>

#include "harness.h"

namespace {

intptr_t PlainProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) { return ZP_DefWindowProc(w, msg, wp, lp); }

void RegisterPlain() { ZP_RegisterClass(u"pt_plain", PlainProc, 0, 0x000000); }

// Runs body on a helper thread and waits for it with the user thread pumping.
// A body stuck on a lock it can never get leaves the helper behind and fails.
bool RunsToTheEnd(void (*body)(), int ms) {
  // Shared with the helper, which may outlive this call.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t([body, done] {
    body();
    *done = true;
  });
  bool ok = PumpUntil([done] { return done->load(); }, ms);
  if (ok) t.join();
  else t.detach();  // the helper stays blocked; the process ends without it
  return ok;
}

// One owner thread creates a window, a second thread fills through its DC
// without pause, and the owner destroys the window in the middle of that.
// The window slot is reused on the next round, so a surface lock left held
// by a fill that raced the destruction blocks that round's creation.
void DrawWhileDestroyedRounds() {
  for (int round = 0; round < 40; round++) {
    ZpWindow w = ZP_CreateWindow(0, u"pt_plain", u"race", ZP_WS_CAPTION, 0, 0, 64, 64, 0, 0, nullptr);
    if (!w) return;
    ZpDC dc = ZP_GetDC(w);
    std::atomic<bool> stop{false};
    std::thread painter([dc, &stop] {
      while (!stop) ZP_PatBlt(dc, 0, 0, 16, 16);
    });
    ZP_Sleep(2);
    ZP_DestroyWindow(w);
    ZP_Sleep(2);  // the painter keeps drawing through the dead window's DC
    stop = true;
    painter.join();
  }
}

TEST(PlatformRaces, DrawingThroughADcWhileItsWindowIsDestroyedLeavesNoLockBehind) {
  RegisterPlain();
  EXPECT_TRUE(RunsToTheEnd(DrawWhileDestroyedRounds, 30000));
}

// A thread that made a window and ended without pumping: a message sent to
// that window, before or after the thread is gone, returns 0 instead of
// waiting for ever.
std::atomic<ZpWindow> g_orphan{0};

void SendToAnEndedThreadsWindows() {
  std::thread gone([] { g_orphan = ZP_CreateWindow(0, u"pt_plain", u"orphan", 0, 0, 0, 20, 20, 0, 0, nullptr); });
  gone.join();
  if (ZP_SendMessage(g_orphan, ZP_MSG_USER, 1, 0) != 0) return;

  std::atomic<bool> made{false};
  std::thread later([&made] {
    g_orphan = ZP_CreateWindow(0, u"pt_plain", u"orphan", 0, 0, 0, 20, 20, 0, 0, nullptr);
    made = true;
    ZP_Sleep(100);  // the send below is queued meanwhile and never served here
  });
  while (!made) ZP_Sleep(1);
  ZP_SendMessage(g_orphan, ZP_MSG_USER, 2, 0);
  later.join();
}

TEST(PlatformRaces, SendingToAWindowWhoseThreadHasEndedReturns) {
  RegisterPlain();
  EXPECT_TRUE(RunsToTheEnd(SendToAnEndedThreadsWindows, 10000));
}

}  // namespace
