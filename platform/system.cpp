// System services: threads, clock, conversions, directories, instance numbers,
// key state, cursor position and screen metrics.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iconv.h>

#include <chrono>
#include <clocale>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "testseam.h"

// ---------------------------------------------------------------- threads
struct ZpThreadRec {
  std::thread th;
  std::atomic<bool> running{true};
  std::atomic<int> code{0};
};

ZpThread ZP_CreateThread(ZpThreadFunc fn, void* arg) {
  ZpThreadRec* t = new ZpThreadRec;
  t->th = std::thread([t, fn, arg] {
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
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}
uint64_t ZP_CounterFrequency() { return 1000000000ull; }

[[noreturn]] void ZP_ExitProcess(int code) {
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

// ---------------------------------------------------------------- conversions
// Narrow strings are in the locale's code page; UTF-8 when the locale names none.
static bool narrow_is_utf8(const char** codeset) {
  static const char* cs = [] {
    setlocale(LC_CTYPE, "");
    const char* c = nl_langinfo(CODESET);
    if (!c || !*c || !strcmp(c, "ANSI_X3.4-1968") || !strcmp(c, "ASCII") ||
        !strcasecmp(c, "UTF-8") || !strcasecmp(c, "utf8"))
      return (const char*)nullptr;
    return (const char*)strdup(c);
  }();
  *codeset = cs;
  return cs == nullptr;
}

int ZP_WideLength(const char16_t* s) {
  int n = 0;
  if (s)
    while (s[n]) n++;
  return n;
}

static int utf8_to_utf16(const char* in, char16_t* out, int out_max) {
  const unsigned char* p = (const unsigned char*)in;
  int n = 0;
  auto put = [&](char16_t u) {
    if (n < out_max - 1) { out[n++] = u; return true; }
    return false;
  };
  while (*p) {
    uint32_t c = *p, need = 0;
    if (c < 0x80) { need = 0; }
    else if ((c & 0xE0) == 0xC0) { need = 1; c &= 0x1F; }
    else if ((c & 0xF0) == 0xE0) { need = 2; c &= 0x0F; }
    else if ((c & 0xF8) == 0xF0) { need = 3; c &= 0x07; }
    else { p++; if (!put(0xFFFD)) break; continue; }
    const unsigned char* q = p + 1;
    uint32_t i = 0;
    for (; i < need; i++) {
      if ((q[i] & 0xC0) != 0x80) break;
      c = (c << 6) | (q[i] & 0x3F);
    }
    if (i < need) { p = q + i; if (!put(0xFFFD)) break; continue; }
    p = q + need;
    if (c >= 0x10000) {
      if (n >= out_max - 2) break;
      c -= 0x10000;
      put((char16_t)(0xD800 + (c >> 10)));
      put((char16_t)(0xDC00 + (c & 0x3FF)));
    } else if (!put((char16_t)c)) {
      break;
    }
  }
  out[n] = 0;
  return n;
}

static int utf16_to_utf8(const char16_t* in, char* out, int out_max) {
  int n = 0;
  for (int i = 0; in[i]; i++) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c < 0xDC00 && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    char b[4];
    int k;
    if (c < 0x80) { b[0] = (char)c; k = 1; }
    else if (c < 0x800) { b[0] = (char)(0xC0 | (c >> 6)); b[1] = (char)(0x80 | (c & 0x3F)); k = 2; }
    else if (c < 0x10000) {
      b[0] = (char)(0xE0 | (c >> 12)); b[1] = (char)(0x80 | ((c >> 6) & 0x3F));
      b[2] = (char)(0x80 | (c & 0x3F)); k = 3;
    } else {
      b[0] = (char)(0xF0 | (c >> 18)); b[1] = (char)(0x80 | ((c >> 12) & 0x3F));
      b[2] = (char)(0x80 | ((c >> 6) & 0x3F)); b[3] = (char)(0x80 | (c & 0x3F)); k = 4;
    }
    if (n + k > out_max - 1) break;  // cut at a character boundary
    memcpy(out + n, b, k);
    n += k;
  }
  out[n] = 0;
  return n;
}

static int iconv_convert(const char* from, const char* to, const char* in, size_t in_len, char* out,
                         size_t out_bytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return -1;
  bool wide_in = strcmp(from, "UTF-16LE") == 0;
  char* ip = (char*)in;
  char* op = out;
  size_t il = in_len, ol = out_bytes;
  while (il > 0) {
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1) {
      if (errno == EILSEQ || errno == EINVAL) {
        // skip the character the target lacks: one byte of narrow text, or a
        // whole UTF-16 unit (a surrogate pair together), never half a unit
        size_t skip = 1;
        if (wide_in) {
          uint16_t u = (uint16_t)((uint8_t)ip[0] | ((il > 1 ? (uint8_t)ip[1] : 0) << 8));
          uint16_t next = il >= 4 ? (uint16_t)((uint8_t)ip[2] | ((uint8_t)ip[3] << 8)) : 0;
          skip = (u >= 0xD800 && u < 0xDC00 && next >= 0xDC00 && next < 0xE000) ? 4 : 2;
          if (skip > il) skip = il;
        }
        ip += skip;
        il -= skip;
        continue;
      }
      break;  // output full
    }
  }
  iconv_close(cd);
  return (int)(op - out);
}

int ZP_NarrowToWide(const char* in, char16_t* out, int out_max) {
  if (!out || out_max <= 0) return 0;
  if (!in) { out[0] = 0; return 0; }
  const char* cs;
  if (narrow_is_utf8(&cs)) return utf8_to_utf16(in, out, out_max);
  int bytes = iconv_convert(cs, "UTF-16LE", in, strlen(in), (char*)out, (size_t)(out_max - 1) * 2);
  int n = bytes < 0 ? 0 : bytes / 2;
  out[n] = 0;
  return n;
}

int ZP_WideToNarrow(const char16_t* in, char* out, int out_max) {
  if (!out || out_max <= 0) return 0;
  if (!in) { out[0] = 0; return 0; }
  const char* cs;
  if (narrow_is_utf8(&cs)) return utf16_to_utf8(in, out, out_max);
  int bytes = iconv_convert("UTF-16LE", cs, (const char*)in, (size_t)ZP_WideLength(in) * 2, out,
                            (size_t)out_max - 1);
  int n = bytes < 0 ? 0 : bytes;
  out[n] = 0;
  return n;
}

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

// The lock folder: the chain of folders to make or trust, below a start folder.
static int open_instance_dir(char* why, int max) {
  std::string start;
  std::vector<std::string> chain;
  if (const char* d = getenv("ZEFLIB_RUNTIME_DIR"); d && *d) {
    std::string dir = d;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    size_t slash = dir.rfind('/');
    start = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    chain.push_back(slash == std::string::npos ? dir : dir.substr(slash + 1));
  } else if (const char* x = getenv("XDG_RUNTIME_DIR"); x && *x && x[0] == '/') {
    std::string dir = x;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    size_t slash = dir.rfind('/');
    start = slash == 0 ? "/" : dir.substr(0, slash);
    chain.push_back(dir.substr(slash + 1));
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

bool zp_thread_key_state(uint32_t* mods);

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
