// Helpers of the image-window suite: a fixture that frees every slot, pixel
// access, window grabs, ImageMagick for independent files, and a helper
// thread that types into the console while a prompt waits for a line.
#pragma once
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "support.h"
#include "imagewin/imagewin.h"
#include "textwin/textwin.h"

namespace iw {

inline ImageSlot& Slot(int i) { return ZEF_ImageTable[i]; }

inline uint32_t& Px32(int i, int x, int y) {
  return ZEF_Image32[i][(size_t)y * Slot(i).width + x];
}
inline uint8_t& Px8(int i, int x, int y) {
  return ZEF_Image8[i][(size_t)y * (((size_t)Slot(i).width + 3) & ~(size_t)3) + x];
}

// The client area as the GUI thread presents it.
struct Grab {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[(size_t)y * width + x] & 0xFFFFFFu; }
};
inline Grab GrabClient(ZpWindow w) {
  Grab g;
  ZpRect r = {0, 0, 0, 0};
  ZP_GetClientRect(w, &r);
  g.width = r.right;
  g.height = r.bottom;
  g.px.assign((size_t)g.width * g.height, 0);
  if (g.width > 0 && g.height > 0) ZP_TestGrabClient(w, g.px.data(), g.width, g.height);
  return g;
}

inline std::string Caption(ZpWindow w) {
  char16_t t[256] = {};
  ZP_GetWindowText(w, t, 256);
  char n[512] = {};
  ZP_WideToNarrow(t, n, sizeof n);
  return n;
}

inline std::string Narrow(const char16_t* t) {
  char n[512] = {};
  ZP_WideToNarrow(t, n, sizeof n);
  return n;
}

// A menu hook for the test seam: keeps the last popup menu as it was about
// to be shown, counts the menus, and chooses menu_choice (0 = dismissed).
inline ZpMenuView menu_seen;
inline std::atomic<int> menus_seen{0};
inline uint32_t menu_choice = 0;
inline uint32_t RecordMenu(const ZpMenuView* m) {
  menu_seen = *m;
  menus_seen++;
  return menu_choice;
}

inline std::string NativeCaption(ZpWindow w) {
  char16_t t[256] = {};
  ZP_TestNativeTitle(w, t, 256);
  char n[512] = {};
  ZP_WideToNarrow(t, n, sizeof n);
  return n;
}

// A scratch folder for the test's own files, removed at the end.
inline std::string ScratchDir() { return zt::ProgramTempDir("zef_iw_"); }

inline int Shell(const std::string& cmd) { return zt::Shell(cmd); }
// Output of a shell command.
inline std::string Capture(const std::string& cmd) { return zt::RunOutput(cmd); }

// A picture file decoded by ImageMagick as packed 8-bit RGB.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint32_t> px;  // 0x00RRGGBB
  uint32_t at(int x, int y) const { return px[(size_t)y * width + x]; }
};
inline Decoded DecodeWithMagick(const std::string& path) {
  Decoded d;
  std::string dims = Capture("identify -format '%w %h' '" + path + "[0]' 2>/dev/null");
  if (sscanf(dims.c_str(), "%d %d", &d.width, &d.height) != 2) return Decoded();
  std::string raw = Capture("convert '" + path + "[0]' -depth 8 rgb:- 2>/dev/null");
  if (raw.size() != (size_t)d.width * d.height * 3) return Decoded();
  d.px.resize((size_t)d.width * d.height);
  for (size_t i = 0; i < d.px.size(); i++)
    d.px[i] = (uint32_t)(uint8_t)raw[3 * i] << 16 | (uint32_t)(uint8_t)raw[3 * i + 1] << 8 |
              (uint8_t)raw[3 * i + 2];
  return d;
}

inline bool FileExists(const std::string& p) { return zt::FileExists(p); }

// Types lines into text window 0 from a helper thread once a line input runs
// there, so that a prompt on the user thread gets its answers.  All lines go
// in at once: what follows an Enter stays queued for the next input.
struct Typist {
  std::thread thread;
  std::atomic<int> lines_done{0};
  std::atomic<bool> quit{false};

  void Start(std::vector<std::u16string> lines) {
    thread = std::thread([this, lines] {
      int t0 = ZEF_GetMilliseconds();
      while (zef_text.input_owner.load() == 0 && !quit) {
        if ((unsigned)(ZEF_GetMilliseconds() - t0) > 10000u) return;
        usleep(1000);
      }
      if (quit) return;
      ZpWindow w;
      {
        std::lock_guard<std::recursive_mutex> lock(TextLock());
        w = ZEF_TextTable[0].window;
      }
      std::u16string all;
      for (const std::u16string& l : lines) all += l + u"\r";
      ZP_TestText(w, all.c_str());
      lines_done = (int)lines.size();
    });
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  ~Typist() {
    quit = true;
    Join();
  }
};

}  // namespace iw

// Frees every image slot before and after each test and resets the shared state.
class ImageWin : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ZP_TestSetMenuHook(nullptr);
    ZP_TestSetFileDialogHook(nullptr);
    ZP_TestSetMessageBoxHook(nullptr);
    ZP_TestSetModifiers(0);
    ZEF_ResetPick();
    ZEF_ResetImages();
    ZEF_DoEvents();
  }
};
