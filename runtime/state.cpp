// The runtime's state: the control flags, the runtime record and the pick state.
#include "runtime/runtime.h"

// Defines the flags and records that the threads share and returns them to idle; the static values
// serve until ZEF_ResetRuntime measures the clock.
std::atomic<int> zef_start{0};
std::atomic<int> zef_running{0};
std::atomic<int> zef_stop{0};
std::atomic<int> zef_exit{0};

ZefRuntime zef_runtime = {0, 0.0, 0, 0, 0, {0}};
ZefPick zef_pick = {};

void ZEF_ResetRuntime() {
  zef_start = 0;
  zef_running = 0;
  zef_stop = 0;
  zef_exit = 0;
  zef_runtime.instance = 0;
  uint64_t frequency = ZP_CounterFrequency();
  // A 10 MHz counter gives 0.0001 ms per tick; 0 makes ZEF_GetMilliseconds work out its own
  // factor.
  zef_runtime.ms_per_tick = frequency ? 1000.0 / (double)frequency : 0.0;
  zef_runtime.main_window = 0;
  zef_runtime.status_window = 0;
  zef_runtime.display_bits = 0;
  zef_runtime.quit_seen = 0;
  ZEF_ResetPick();
}

void ZEF_ResetPick() {
  zef_pick.active = 0;
  zef_pick.target = -1;
  zef_pick.moved = zef_pick.move_x = zef_pick.move_y = 0;
  zef_pick.clicked = zef_pick.x = zef_pick.y = zef_pick.shift = 0;
  zef_pick.cancel = 0;
}
