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
#include <vector>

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
// process ends, also when it crashes.  Every folder of the chain that we make
// or rely on must be ours, mode 0700 and no symbolic link, as the descriptor
// opened without following links shows; the folder above the chain (/tmp,
// or the parent of ZEFLIB_RUNTIME_DIR) is the user's choice.
static void say(char* why, int max, const char* format, const std::string& a, const char* b = "") {
  if (why && max > 0) snprintf(why, (size_t)max, format, a.c_str(), b);
}

// Opens (making it when missing) the folder `name` inside the folder parent.
static int open_private(int parent, const std::string& name, const std::string& full, char* why, int max) {
  bool made = mkdirat(parent, name.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    say(why, max, "the folder %s cannot be made (%s)", full, strerror(errno));
    return -1;
  }
  int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && made) fchmod(fd, 0700);  // ours from the start, whatever the umask took away
  if (fd < 0) {
    struct stat st;
    if (errno == ELOOP || (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
      say(why, max, "the folder %s is a symbolic link", full);
    else if (errno == ENOTDIR)
      say(why, max, "%s is not a folder", full);
    else
      say(why, max, "the folder %s cannot be opened (%s)", full, strerror(errno));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) {
    char detail[64];
    snprintf(detail, sizeof detail, "owner %u, mode %04o", (unsigned)st.st_uid, (unsigned)(st.st_mode & 07777));
    say(why, max, "the folder %s is not private (%s)", full, detail);
    close(fd);
    return -1;
  }
  return fd;
}

// A folder's path, trailing slashes aside, as its parent ("." for a bare
// name) and its last name.
static void split_dir(std::string dir, std::string* parent, std::string* name) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  size_t slash = dir.rfind('/');
  *parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  *name = slash == std::string::npos ? dir : dir.substr(slash + 1);
}

// The lock folder: the chain of folders to make or trust, below a start folder.
static int open_instance_dir(char* why, int max) {
  std::string start, name;
  std::vector<std::string> chain;
  if (const char* d = getenv("ZEFLIB_RUNTIME_DIR"); d && *d) {
    split_dir(d, &start, &name);
    chain.push_back(name);
  } else if (const char* x = getenv("XDG_RUNTIME_DIR"); x && *x && x[0] == '/') {
    split_dir(x, &start, &name);
    chain.push_back(name);
    chain.push_back("zeflib");
  } else {
    start = "/tmp";
    chain.push_back("zeflib-" + std::to_string(geteuid()));
  }
  std::string display = "default";
  if (const char* d = getenv("DISPLAY"); d && *d) display = d;
  else if (const char* w = getenv("WAYLAND_DISPLAY"); w && *w) display = w;
  for (char& c : display)
    if (c == '/' || c == ':') c = '_';
  chain.push_back(display);

  int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    say(why, max, "the folder %s cannot be opened (%s)", start, strerror(errno));
    return -1;
  }
  std::string full = start == "/" ? "" : start;
  for (const std::string& name : chain) {
    full += "/" + name;
    int next = open_private(fd, name, full, why, max);
    close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

int ZP_AcquireInstance(char* why, int max) {
  if (why && max > 0) why[0] = 0;
  int dir = open_instance_dir(why, max);
  if (dir < 0) return -1;
  for (int n = 0; n < 10; n++) {
    std::string file = "instance" + std::to_string(n) + ".lock";
    int fd = openat(dir, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      say(why, max, "the lock file %s in the lock folder cannot be used (%s)", file,
          fd < 0 ? strerror(errno) : "not a file of ours");
      if (fd >= 0) close(fd);
      close(dir);
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {  // fd stays open for the process's life
      close(dir);
      return n;
    }
    close(fd);
  }
  close(dir);
  say(why, max, "%s", "Over instance limit!");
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
