// System services: directories, instance numbers, key state, cursor position
// and screen metrics.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"

// ---------------------------------------------------------------- directories
int ZP_GetCurrentDirectory(char16_t* buffer, int max) {
  char path[PATH_MAX];
  if (!getcwd(path, sizeof path)) path[0] = 0;
  return ZP_NarrowToWide(path, buffer, max);
}

int ZP_GetFullPathName(const char16_t* name, char16_t* buffer, int max) {
  char n[PATH_MAX * 2];
  ZP_WideToNarrow(name, n, sizeof n);
  std::string full;
  if (n[0] == '/') {
    full = n;
  } else {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    full = std::string(cwd) + "/" + n;
  }
  return ZP_NarrowToWide(full.c_str(), buffer, max);
}

// ---------------------------------------------------------------- instance numbers
// Each running copy holds an exclusive flock on one of ten lock files in a
// private folder of the user (per display); the kernel frees it when the
// process ends, also when it crashes.
static std::string instance_dir() {
  std::string base;
  if (const char* d = getenv("ZEFLIB_RUNTIME_DIR"); d && *d) base = d;
  else if (const char* x = getenv("XDG_RUNTIME_DIR"); x && *x) base = std::string(x) + "/zeflib";
  else base = "/tmp/zeflib-" + std::to_string(getuid());
  std::string display = "default";
  if (const char* d = getenv("DISPLAY"); d && *d) display = d;
  else if (const char* w = getenv("WAYLAND_DISPLAY"); w && *w) display = w;
  for (char& c : display)
    if (c == '/' || c == ':') c = '_';
  return base + "/" + display;
}

static bool make_private_dir(const std::string& path) {
  // Creates each component; the folder must be ours and not a symbolic link.
  for (size_t i = 1; i <= path.size(); i++) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  return true;
}

int ZP_AcquireInstance() {
  std::string dir = instance_dir();
  if (!make_private_dir(dir)) return -1;
  for (int n = 0; n < 10; n++) {
    std::string file = dir + "/instance" + std::to_string(n) + ".lock";
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return n;  // fd stays open for the process's life
    close(fd);
  }
  return -1;
}

// ---------------------------------------------------------------- input state and metrics
std::atomic<uint32_t> zp_modifiers{0};
std::atomic<int> zp_cursor_x{0}, zp_cursor_y{0};
std::atomic<ZpWindow> zp_foreground{0};
std::atomic<ZpWindow> zp_focus{0};

bool ZP_IsKeyDown(int key) {
  uint32_t m;
  if (!zp_thread_key_state(&m)) m = zp_modifiers.load();
  if (key == ZP_KEY_CONTROL) return m & ZP_MOD_CONTROL;
  if (key == ZP_KEY_SHIFT) return m & ZP_MOD_SHIFT;
  if (key == ZP_KEY_ALT) return m & ZP_MOD_ALT;
  return false;
}

bool ZP_GetCursorPos(ZpPoint* p) {
  if (!p) return false;
  p->x = zp_cursor_x.load();
  p->y = zp_cursor_y.load();
  return true;
}

static std::mutex g_screen_mutex;
static ZpScreen g_screen;

ZpScreen zp_screen() {
  std::lock_guard<std::mutex> lk(g_screen_mutex);
  return g_screen;
}

void zp_set_screen(const ZpScreen& s) {
  std::lock_guard<std::mutex> lk(g_screen_mutex);
  g_screen = s;
  // ZEFLIB_SCREEN=WxH fixes the reported screen (and work area) size, for tests.
  if (const char* e = getenv("ZEFLIB_SCREEN")) {
    int w = 0, h = 0;
    if (sscanf(e, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
      g_screen.width = w;
      g_screen.height = h;
      g_screen.work = {0, 0, w, h};
    }
  }
}

ZpRect ZP_GetWorkArea() { return zp_screen().work; }
int ZP_GetScreenDepth() { return zp_screen().depth; }

int ZP_GetSystemMetrics(int which) {
  ZpScreen s = zp_screen();
  switch (which) {
    case ZP_SM_CXSCREEN: return s.width;
    case ZP_SM_CYSCREEN: return s.height;
    case ZP_SM_CXFULLSCREEN: return s.work.right - s.work.left;
    case ZP_SM_CYFULLSCREEN: return s.work.bottom - s.work.top - ZP_CAPTION_H;
    case ZP_SM_CYCAPTION: return ZP_CAPTION_H;
    case ZP_SM_CYMENU: return ZP_MENU_H;
    case ZP_SM_CXFRAME: case ZP_SM_CYFRAME: return ZP_FRAME_W;
    case ZP_SM_CXBORDER: case ZP_SM_CYBORDER: return ZP_BORDER_W;
    case ZP_SM_CXMIN: return ZP_MIN_W;
    case ZP_SM_CYMIN: return ZP_MIN_H;
  }
  return 0;
}
