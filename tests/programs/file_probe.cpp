// A user program for the process tests of image files.  It runs one file
// operation through the public interface and reports on stdout:
//
//   file_probe save PATH FORMAT WIDTH HEIGHT   ->  "save=<result>"
//   file_probe load PATH WIDTH HEIGHT          ->  "peak-before=<KiB>" then
//       "load=<result> peak-after=<KiB> first=<RRGGBB> last=<RRGGBB> ms=<load time>"
//   file_probe copy WIDTH HEIGHT MIB           ->  "copy text=<0|1> picture=<0|1>"
//       the image copied to the clipboard (which held a text) while the
//       address space may grow by MIB MiB only; what the clipboard holds after
//
// The image is a WIDTH x HEIGHT 32-bit window; a saved one holds a pattern,
// one to be loaded into is filled first.
// Peaks are the process's largest resident size so far.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/runtime.h"

static int g_argc = 0;
static char** g_argv = nullptr;

static long PeakKiB() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The process's address space in bytes (0 when unknown).
static unsigned long long VirtualBytes() {
  unsigned long long pages = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f) {
    if (fscanf(f, "%llu", &pages) != 1) pages = 0;
    fclose(f);
  }
  return pages * (unsigned long long)sysconf(_SC_PAGESIZE);
}

void ZEF_Setup() { zef_start = 1; }

void ZEF_Main() {
  const char* mode = g_argc > 1 ? g_argv[1] : "";
  if (!strcmp(mode, "save") && g_argc == 6) {
    int w = atoi(g_argv[4]), h = atoi(g_argv[5]);
    if (ZEF_CreateImage(0, "probe", -1, -1, w, h, 100) == 0) {
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          ZEF_Image32[0][(size_t)y * w + x] = (uint32_t)(x * 2654435761u ^ y * 40503u) & 0xFFFFFFu;
    }
    printf("save=%d\n", ZEF_SaveImage(g_argv[2], atoi(g_argv[3]), w, h));
  } else if (!strcmp(mode, "load") && g_argc == 5) {
    int w = atoi(g_argv[3]), h = atoi(g_argv[4]);
    int made = ZEF_CreateImage(0, "probe", -1, -1, w, h, 100);
    if (made == 0)  // the slot's own memory is in use before the load
      for (size_t i = 0; i < (size_t)w * h; i++) ZEF_Image32[0][i] = 0x123456;
    printf("peak-before=%ld\n", PeakKiB());
    fflush(stdout);
    int t0 = ZEF_GetMilliseconds();
    int r = made == 0 ? ZEF_LoadImage(g_argv[2], 0, 0) : -1;
    int ms = ZEF_GetMilliseconds() - t0;
    uint32_t first = made == 0 ? ZEF_Image32[0][0] & 0xFFFFFFu : 0;
    uint32_t last = made == 0 ? ZEF_Image32[0][(size_t)w * h - 1] & 0xFFFFFFu : 0;
    printf("load=%d peak-after=%ld first=%06x last=%06x ms=%d\n", r, PeakKiB(), first, last, ms);
  } else if (!strcmp(mode, "copy") && g_argc == 5) {
    int w = atoi(g_argv[2]), h = atoi(g_argv[3]);
    if (ZEF_CreateImage(0, "probe", -1, -1, w, h, 100) == 0 && ZP_OpenClipboard()) {
      ZP_EmptyClipboard();
      ZP_SetClipboardData(ZP_CF_TEXT, "before", 7);
      ZP_CloseClipboard();
      rlimit old;
      getrlimit(RLIMIT_AS, &old);
      rlimit tight = old;
      tight.rlim_cur = (rlim_t)VirtualBytes() + (rlim_t)atoi(g_argv[4]) * 1048576;
      setrlimit(RLIMIT_AS, &tight);
      ZEF_CopyToClipboard(0);
      setrlimit(RLIMIT_AS, &old);
      printf("copy text=%d picture=%d\n", ZP_IsClipboardFormatAvailable(ZP_CF_TEXT) ? 1 : 0,
             ZP_IsClipboardFormatAvailable(ZP_CF_DIB) ? 1 : 0);
    }
  } else {
    printf("usage\n");
  }
  fflush(stdout);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
}

int main(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  return ZEF_Run(argc, argv);
}
