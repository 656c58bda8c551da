// Helpers of the text-window suite: slot snapshots, backing-bitmap pixels,
// reference renderings and a line input run on a helper thread.
#pragma once
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "textwin/textwin.h"

namespace tw {

inline TextSlot Slot(int i) {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  return ZEF_TextTable[i];
}

inline int Current() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  return ZEF_CurrentText;
}

struct Pos {
  int x, y;
  bool operator==(const Pos& o) const { return x == o.x && y == o.y; }
};
inline std::ostream& operator<<(std::ostream& os, const Pos& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

inline Pos CursorOf(int i) {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  return {ZEF_TextTable[i].cursor_x, ZEF_TextTable[i].cursor_y};
}

// A copy of the backing bitmap of slot i (0x00RRGGBB, width * height).
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[(size_t)y * width + x]; }
  // Pixels in the rectangle that differ from colour c.
  int CountOther(int x, int y, int w, int h, uint32_t c) const {
    int n = 0;
    for (int j = y; j < y + h && j < height; j++)
      for (int i = x; i < x + w && i < width; i++)
        if (at(i, j) != c) n++;
    return n;
  }
  int CountColour(int x, int y, int w, int h, uint32_t c) const {
    int n = 0;
    for (int j = y; j < y + h && j < height; j++)
      for (int i = x; i < x + w && i < width; i++)
        if (at(i, j) == c) n++;
    return n;
  }
};

inline Pixels Backing(int i) {
  Pixels p;
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  const TextSlot& s = ZEF_TextTable[i];
  ZpBitmapInfo info = {};
  if (!s.in_use || !s.bitmap || !ZP_GetBitmapInfo(s.bitmap, &info)) return p;
  p.width = info.width;
  p.height = info.height;
  p.px.resize((size_t)info.width * info.height);
  for (int y = 0; y < info.height; y++)
    memcpy(&p.px[(size_t)y * info.width], (const uint8_t*)info.pixels + (size_t)y * info.stride,
           (size_t)info.width * 4);
  return p;
}

// True when a glyph left ink in the cell (colour other than the background).
inline bool Inked(const Pixels& p, int x, int y, int cells = 1, uint32_t back = 0) {
  return p.CountOther(x, y, 8 * cells, 16, back) > 0;
}

// Closes every text window and clears the line-input state left by a test.
inline void ResetTextWindows() {
  ZEF_ResetText();
  ZEF_DoEvents();
}

// The pixels that printing `text` produces in a fresh window of the given size
// (used as the reference for what a console run must have shown).
inline Pixels Render(const char* text, int width, int height, int slot = 200) {
  int prev = Current();
  EXPECT_EQ(ZEF_OpenTextWindow(slot, 0, 0, width, height), 0);
  ZEF_Printf("%s", text);
  Pixels p = Backing(slot);
  ZEF_DestroyTextWindow(slot);
  ZEF_SelectTextWindow(prev);
  return p;
}

// Number of differing pixels between two renderings of the same size.
inline int Diff(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i < a.px.size(); i++)
    if (a.px[i] != b.px[i]) n++;
  return n;
}

// ZEF_Input on a helper thread, as the main thread runs it for its prompts,
// while the test's user thread keeps pumping the text windows.
struct AsyncInput {
  std::thread thread;
  std::atomic<bool> done{false};
  char buffer[256];

  void Start() {
    memset(buffer, '?', sizeof buffer);
    buffer[255] = 0;
    done = false;
    thread = std::thread([this] {
      ZEF_Input(buffer);
      done = true;
    });
  }
  // Waits until the input runs (the input owner is set).
  bool Running() {
    return PumpUntil([] { return zef_text.input_owner.load() != 0; });
  }
  bool Finish(int ms = 5000) {
    bool ok = PumpUntil([this] { return done.load(); }, ms);
    if (ok && thread.joinable()) thread.join();
    return ok;
  }
  ~AsyncInput() {
    if (thread.joinable()) {
      zef_text.input_owner = 0;
      PumpUntil([this] { return done.load(); }, 5000);
      thread.join();
    }
  }
};

// Types text as committed text (character messages only).
inline void Type(ZpWindow w, const char16_t* text) { ZP_TestText(w, text); }
inline void Backspace(ZpWindow w) { ZP_TestKey(w, ZP_KEY_BACK, u"\b", 0); }
inline void Enter(ZpWindow w) { ZP_TestKey(w, ZP_KEY_RETURN, u"\r", 0); }

// Types text from a helper thread as soon as a line input runs (for inputs
// that start inside a message handler, after the test has started pumping).
struct TypeWhenInputRuns {
  std::thread thread;
  TypeWhenInputRuns(ZpWindow w, std::u16string text)
      : thread([w, text] {
          for (int i = 0; i < 5000 && zef_text.input_owner.load() == 0; i++) ZP_Sleep(1);
          ZP_TestText(w, text.c_str());
        }) {}
  ~TypeWhenInputRuns() { thread.join(); }
};

// Waits until the cursor of slot i is at p.
inline ::testing::AssertionResult CursorReaches(int i, Pos p) {
  if (PumpUntil([&] { return CursorOf(i) == p; })) return ::testing::AssertionSuccess();
  Pos c = CursorOf(i);
  return ::testing::AssertionFailure() << "cursor (" << c.x << ", " << c.y << "), expected ("
                                       << p.x << ", " << p.y << ")";
}

// Holds Ctrl (as ZP_IsKeyDown sees it) while it exists.
struct CtrlHeld {
  CtrlHeld() { ZP_TestSetModifiers(ZP_MOD_CONTROL); }
  ~CtrlHeld() { ZP_TestSetModifiers(0); }
};

inline void PressCtrl(ZpWindow w, int key) {
  CtrlHeld ctrl;
  ZP_TestKey(w, key, nullptr, ZP_MOD_CONTROL);
  // The key is handled while Ctrl is still held.
  ZEF_DoEvents();
}

}  // namespace tw

class TextWin : public ::testing::Test {
 protected:
  void SetUp() override { tw::ResetTextWindows(); }
  void TearDown() override { tw::ResetTextWindows(); }
};
