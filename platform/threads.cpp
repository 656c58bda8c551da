// Threads, sleeping, the high-resolution clock and the immediate process exit.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "backend.h"

// ---------------------------------------------------------------- threads
struct ZpThreadRec {
  std::thread th;
  std::atomic<bool> running{true};
  std::atomic<int> code{0};
};

ZpThread ZP_CreateThread(ZpThreadFunc fn, void* arg) {
  ZpThreadRec* t = new ZpThreadRec;
  t->th = std::thread([t, fn, arg] {
    // The code is stored before running is cleared, so a caller that sees the thread stopped also
    // reads its final code.
    t->code = fn(arg);
    t->running = false;
  });
  return t;
}

bool ZP_ThreadIsRunning(ZpThread t) { return t && t->running.load(); }
int ZP_ThreadExitCode(ZpThread t) { return t ? t->code.load() : 0; }

void ZP_CloseThread(ZpThread t) {
  if (!t) return;
  if (t->running.load()) {
    t->th.detach();  // the record stays with the running thread
    return;
  }
  // The thread may still be leaving its lambda here, so it is joined first; destroying a joinable
  // std::thread would terminate the process.
  if (t->th.joinable()) t->th.join();
  delete t;
}

uint64_t ZP_CurrentThreadId() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t id = next++;
  return id;
}

void ZP_Sleep(int ms) {
  if (ZP_IsGuiThread()) {
    zpb_pump_native();
    if (ms > 0) zpb_wait_native(ms);
    return;
  }
  if (ms <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------- clock
uint64_t ZP_QueryCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // A reading of 2 s and 5 ns becomes 2000000005, in the unit ZP_CounterFrequency reports.
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}
uint64_t ZP_CounterFrequency() { return 1000000000ull; }

[[noreturn]] void ZP_ExitProcess(int code) {
  // _exit flushes no stdio buffers and runs no atexit handlers, so pending output must be written
  // out here.
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

