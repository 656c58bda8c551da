// Composer benchmarks: figures only, no pass or fail.
//
//   bench_composer [WORK_DIR]
//
// Makes 640 x 480 and 1920 x 1080 movies of 300 frames (H.264) and a long
// 640 x 480 movie of 3000 frames, then measures, each in a process of its own
// so that its peak memory can be read:
//   - a bare OpenCV read loop against the composer's playback loop (read,
//     convert, show at zoom 100 in the real runtime, offscreen), with the cost
//     of convert + show per frame and the allocations per frame;
//   - "make>" with 32 views against 32 bare seek-and-read calls and one
//     forward scan;
//   - the headless command against ffmpeg's select-and-tile filter chain for
//     the same 10 views.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#pragma GCC diagnostic pop

#include "compose.h"
#include "player.h"
#include "video_capture.h"
#include "runtime/runtime.h"

// ------------------------------------------------------------ allocation counter
static std::atomic<long long> g_allocs{0};
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return 12;
  *out = p;
  return 0;
}
void* aligned_alloc(size_t align, size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(align, n);
}
}

static double Now() {
  return (double)ZP_QueryCounter() / (double)ZP_CounterFrequency();
}

// ------------------------------------------------------------ modes run in a child
static int g_argc;
static char** g_argv;
static std::string g_mode, g_movie;
static int g_views = 32;

static int BareRead() {
  cv::VideoCapture cap(g_movie, cv::CAP_FFMPEG);
  cv::Mat m;
  int n = 0;
  double t0 = Now();
  while (cap.read(m)) n++;
  double t = Now() - t0;
  printf("frames %d seconds %.3f fps %.1f\n", n, t, n / t);
  return 0;
}

static int BareSeeks() {
  cv::VideoCapture cap(g_movie, cv::CAP_FFMPEG);
  cv::Mat m;
  double count = cap.get(cv::CAP_PROP_FRAME_COUNT);
  ComputeViewPositions(1, (int)count, g_views);
  double t0 = Now();
  for (int s = 0; s <= g_views; s++) {
    cap.set(cv::CAP_PROP_POS_FRAMES, view_positions[s] - 1.0);
    cap.read(m);
  }
  printf("seeks %d seconds %.3f\n", g_views + 1, Now() - t0);
  return 0;
}

static void NoPrint(const char*) {}

// Runs inside the runtime (offscreen): the playback loop or a make.
void ZEF_Setup() { zef_start = 1; }
void ZEF_Main() {
  zef_composer_print = NoPrint;
  capture = ZEF_CaptureOpen(g_movie.c_str());
  if (capture == nullptr) {
    printf("cannot open %s\n", g_movie.c_str());
  } else {
    frame_count = ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_COUNT);
    frame_width = (int)ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_WIDTH);
    frame_height = (int)ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_HEIGHT);
    ZEF_CreateImageEx(100, 0, "ZEFLIB window", 0, 250, frame_width, frame_height, 32);
    int zoom = ZEF_ImageTable[0].zoom;
    int px = frame_width * frame_height;
    if (g_mode == "playback") {
      // Warm up on the first frame, then the loop of the player.
      const uint8_t* f = ZEF_CaptureQueryFrame(capture);
      ConvertBgrToRgb32(px, ZEF_Image32[0], f);
      ZEF_ShowImage(0);
      ZEF_DoEvents();
      int n = 0;
      double t_read = 0, t_rest = 0, t_convert = 0, t_show = 0;
      long long a0 = g_allocs.load();
      long long a_rest = 0;
      double t0 = Now();
      for (;;) {
        double a = Now();
        f = ZEF_CaptureQueryFrame(capture);
        double b = Now();
        if (f == nullptr) break;
        long long c0 = g_allocs.load();
        ConvertBgrToRgb32(px, ZEF_Image32[0], f);
        double c = Now();
        ZEF_ShowImage(0);
        double d = Now();
        ZEF_DoEvents();
        a_rest += g_allocs.load() - c0;
        t_read += b - a;
        t_convert += c - b;
        t_show += d - c;
        t_rest += Now() - b;
        n++;
      }
      double t = Now() - t0;
      long long allocs = g_allocs.load() - a0;
      printf("frames %d seconds %.3f fps %.1f zoom %d read %.3f ms/frame convert+show+pump %.3f ms/frame "
             "(convert %.3f, show %.3f) allocations/frame %.2f (convert+show+pump %.2f)\n",
             n, t, n / t, zoom, 1000 * t_read / n, 1000 * t_rest / n, 1000 * t_convert / n, 1000 * t_show / n,
             (double)allocs / n, (double)a_rest / n);
    } else {  // make
      mark_left = 1;
      mark_right = (int)frame_count;
      view_num = g_views;
      ComputeViewPositions(mark_left, mark_right, view_num);
      ZEF_CaptureQueryFrame(capture);
      double t0 = Now();
      ZEF_ComposerMake(0);
      double t = Now() - t0;
      ZefCaptureStats st = ZEF_CaptureStats(capture);
      printf("views %d seconds %.3f backend seeks %lld frames decoded %lld\n", g_views, t, st.seeks, st.skips);
    }
  }
  fflush(stdout);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
}

static int InRuntime() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ZEFLIB_SCREEN", "4000x3000", 1);  // room for 1920 x 1080 at zoom 100
  char* argv[] = {g_argv[0], nullptr};
  return ZEF_Run(1, argv);
}

// ------------------------------------------------------------ the driver
static std::string g_self;

// Runs a command line; prints its output after the label with its peak memory.
static void Measure(const char* label, const std::vector<std::string>& args) {
  fflush(stdout);
  int pipefd[2];
  if (pipe(pipefd) != 0) return;
  double t0 = Now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(pipefd[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back((char*)a.c_str());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(pipefd[0]);
  int st = 0;
  struct rusage ru {};
  wait4(pid, &st, 0, &ru);
  double t = Now() - t0;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Keep only the figure line of a child that printed more (the headless positions).
  size_t last = out.rfind('\n');
  std::string fig = last == std::string::npos ? out : out.substr(last + 1);
  printf("%-44s wall %7.3f s  peak %7.1f MiB  %s\n", label, t, ru.ru_maxrss / 1024.0, fig.c_str());
}

static bool MakeMovie(const std::string& path, const char* size, int frames) {
  struct stat s;
  if (stat(path.c_str(), &s) == 0 && s.st_size > 0) return true;
  std::string cmd = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=") + size +
                    ":rate=25 -frames:v " + std::to_string(frames) +
                    " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

int main(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  if (argc >= 3 && argv[1][0] == '-' && argv[1][1] == '-') {
    g_mode = argv[1] + 2;
    g_movie = argv[2];
    if (argc >= 4) g_views = atoi(argv[3]);
    if (g_mode == "bare-read") return BareRead();
    if (g_mode == "bare-seeks") return BareSeeks();
    if (g_mode == "playback" || g_mode == "make") return InRuntime();
    return 2;
  }
  std::string dir = argc >= 2 ? argv[1] : "/tmp/zef_bench_composer";
  mkdir(dir.c_str(), 0755);
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  self[len] = 0;
  g_self = self;
  std::string zefmv = g_self.substr(0, g_self.rfind('/'));
  zefmv = zefmv.substr(0, zefmv.rfind('/')) + "/zefmv";

  std::string m480 = dir + "/m640x480.mp4", m1080 = dir + "/m1920x1080.mp4", mlong = dir + "/long640x480.mp4";
  if (!MakeMovie(m480, "640x480", 300) || !MakeMovie(m1080, "1920x1080", 300) || !MakeMovie(mlong, "640x480", 3000)) {
    fprintf(stderr, "ffmpeg could not make the movies\n");
    return 1;
  }
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  printf("bench_composer: %ld cores, movies H.264 (libx264 ultrafast, key frame every 25)\n", cores);
  for (const std::string& m : {m480, m1080}) {
    printf("-- %s, 300 frames\n", m.c_str());
    Measure("bare OpenCV read loop", {g_self, "--bare-read", m});
    Measure("composer playback loop (read, convert, show)", {g_self, "--playback", m});
    Measure("32 bare seek-and-read calls", {g_self, "--bare-seeks", m, "32"});
    Measure("one forward scan (bare read loop)", {g_self, "--bare-read", m});
    Measure("make> with 32 views", {g_self, "--make", m, "32"});
  }
  printf("-- %s, 3000 frames, 10 views\n", mlong.c_str());
  Measure("zefmv --compose (headless)", {zefmv, "--compose", mlong, "--output", dir + "/headless.png", "--views", "10"});
  // ffmpeg's own chain for the same positions: 1 + trunc((i * 2999 + 0.5) / 10).
  std::string sel;
  for (int i = 0; i < 10; i++) {
    int p = 1 + (int)((i * 2999.0 + 0.5) / 10.0);
    if (i) sel += "+";
    sel += "eq(n\\," + std::to_string(p - 1) + ")";
  }
  Measure("ffmpeg select + tile=10x1", {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", mlong, "-vf",
                                        "select=" + sel + ",tile=10x1", "-frames:v", "1", dir + "/ffmpeg.png"});
  return 0;
}
