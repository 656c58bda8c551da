// Composer benchmarks: figures and ratios only, no pass or fail.
//
//   bench_composer [WORK_DIR] [--quick] [--part playback|make|compose|grid]
//
// Makes H.264 movies with build/zef-sample-movie (a key frame every 250
// frames, B-frames, grain so that they do not compress trivially): 60 s at
// 1920 x 1080, 20 s at 3840 x 2160 and 10 minutes at 1920 x 1080 (--quick:
// 2 minutes), kept in WORK_DIR for later runs.  Each measurement runs in a
// process of its own so that its peak memory can be read; the index cache
// lives in WORK_DIR/cache.
//   - playback (read, convert, show at zoom 100 in the real runtime,
//     offscreen, one message pump a frame) against the bare sequential decode
//     of the same source and against `ffmpeg -f null`;
//   - "make>" with 32 views against one forward decode and 32 exact seeks;
//   - `zefmv --compose` of 10 and 32 views, first open (index built) and
//     second open (index cached), against ffmpeg's select-and-tile chain and
//     against separate `ffmpeg -ss` seeks joined by ImageMagick;
//   - (--part grid) a 32-view 4 x 8 grid, one run each, against the ffmpeg
//     command a user would write for it (select + tile=4x8) on the same
//     frames, written as PNG and as JPEG by both.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "compose.h"
#include "movie_decoder.h"
#include "movie_index.h"
#include "player.h"
#include "video_capture.h"
#include "runtime/runtime.h"

static double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the calling thread (its own work, without waits).
static double ThreadCpu() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

static int Cores() { return (int)std::max(1L, std::min(64L, sysconf(_SC_NPROCESSORS_ONLN))); }

// ------------------------------------------------------------ modes run in a child
static std::string g_mode, g_movie;
static int g_views = 32;
static char** g_argv;

static bool LoadIndex(ZefMovieIndex* x) {
  if (ZEF_ReadIndexCache(g_movie.c_str(), x)) return true;
  if (!ZEF_BuildMovieIndex(g_movie.c_str(), x)) return false;
  ZEF_TrimMovieIndex(g_movie.c_str(), x, Cores());
  ZEF_WriteIndexCache(g_movie.c_str(), *x);
  return true;
}

// The source's bare sequential decode: every frame in order, no conversion.
static int BareDecode() {
  ZefMovieIndex x;
  ZefDecoder d;
  if (!LoadIndex(&x) || !ZEF_DecoderOpen(&d, g_movie.c_str(), &x, Cores())) return 1;
  AVFrame* f = av_frame_alloc();
  double t0 = Now();
  long long n = 0;
  while (n < x.frames() && ZEF_DecoderGet(&d, n, f)) n++;
  double t = Now() - t0;
  printf("frames %lld seconds %.3f fps %.1f\n", n, t, n / t);
  av_frame_free(&f);
  ZEF_DecoderClose(&d);
  return 0;
}

// Exact seeks: each view on a decoder of its own, from its key frame.
static int Seeks() {
  ZefMovieIndex x;
  if (!LoadIndex(&x)) return 1;
  int positions[ZEF_MAX_VIEWS + 1];
  ZEF_ViewPositions(1, (int)x.frames(), g_views, positions);
  AVFrame* f = av_frame_alloc();
  double t0 = Now();
  int got = 0;
  for (int s = 0; s <= g_views; s++) {
    ZefDecoder d;
    if (!ZEF_DecoderOpen(&d, g_movie.c_str(), &x, Cores())) return 1;
    got += ZEF_DecoderGet(&d, positions[s] - 1, f) ? 1 : 0;
    ZEF_DecoderClose(&d);
  }
  printf("seeks %d frames %d seconds %.3f\n", g_views + 1, got, Now() - t0);
  av_frame_free(&f);
  return 0;
}

static void NoPrint(const char*) {}

// The headless command's work without the image write: open (index from the
// cache), plan, fill.
static int Fill() {
  double t0 = Now();
  ZefCapture* c = ZEF_CaptureOpen(g_movie.c_str());
  if (c == nullptr) return 1;
  int w = (int)ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_WIDTH), h = (int)ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_HEIGHT);
  ZefViewPlan plan;
  ZEF_PlanViews(1, (int)ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_COUNT), g_views, 0, &plan);
  std::vector<uint32_t> image((size_t)w * g_views * h);
  int failed = ZEF_FillViews(c, plan, image.data(), w * g_views, h, 0, nullptr, nullptr);
  ZefCaptureStats st = ZEF_CaptureStats(c);
  ZEF_CaptureRelease(c);
  printf("views %d failed %d seconds %.3f; %lld seeks, %lld frames decoded, %d sources at once\n", g_views, failed,
         Now() - t0, st.seeks, st.decoded, st.sources);
  return 0;
}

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
    if (g_mode == "playback") {
      // The player's loop: read and show (ReadAndShow), then one pump.
      ZEF_CaptureReadFrame(capture, ZEF_Image32[0], frame_width);
      ZEF_ShowImage(0);
      ZEF_DoEvents();
      int n = 0;
      double t_read = 0, t_show = 0, t0 = Now(), cpu0 = ThreadCpu();
      for (;;) {
        double a = Now();
        if (!ZEF_CaptureReadFrame(capture, ZEF_Image32[0], frame_width)) break;
        double b = Now();
        ZEF_ShowImage(0);
        ZEF_DoEvents();
        t_read += b - a;
        t_show += Now() - b;
        n++;
      }
      double t = Now() - t0, cpu = ThreadCpu() - cpu0;
      printf("frames %d seconds %.3f fps %.1f zoom %d; read+convert %.3f ms, show+pump %.3f ms, user thread's own work "
             "%.3f ms per frame\n",
             n + 1, t, n / t, zoom, 1000 * t_read / n, 1000 * t_show / n, 1000 * cpu / n);
    } else {  // make
      mark_left = 1;
      mark_right = (int)frame_count;
      view_num = g_views;
      ComputeViewPositions(mark_left, mark_right, view_num);
      double t0 = Now();
      ZEF_ComposerMake(0);
      double t = Now() - t0;
      ZefCaptureStats st = ZEF_CaptureStats(capture);
      printf("views %d seconds %.3f; %lld seeks, %lld frames decoded, %d sources at once\n", g_views, t, st.seeks,
             st.decoded, st.sources);
    }
  }
  fflush(stdout);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
}

static int InRuntime() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ZEFLIB_SCREEN", "8000x5000", 0);  // room for 3840 x 2160 at zoom 100, unless set
  char* argv[] = {g_argv[0], nullptr};
  return ZEF_Run(1, argv);
}

// ------------------------------------------------------------ the driver
struct Figure {
  double wall = 0, peak_mib = 0;
  std::string line;
};

// Runs a command line; its last output line, wall time and peak memory.
static Figure Measure(const std::vector<std::string>& args, const std::string& shell = "") {
  fflush(stdout);
  int pipefd[2];
  Figure fig;
  if (pipe(pipefd) != 0) return fig;
  double t0 = Now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(pipefd[0]);
    if (!shell.empty()) {
      execl("/bin/sh", "sh", "-c", shell.c_str(), (char*)nullptr);
      _exit(127);
    }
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
  fig.wall = Now() - t0;
  fig.peak_mib = ru.ru_maxrss / 1024.0;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  size_t last = out.rfind('\n');
  fig.line = last == std::string::npos ? out : out.substr(last + 1);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) fig.line += " (exit " + std::to_string(WEXITSTATUS(st)) + ")";
  return fig;
}

// The best of three runs (the machine is shared: the least disturbed run).
static Figure Best(const std::vector<std::string>& args, const std::string& shell = "", bool before = false,
                   const std::string& remove = "") {
  Figure best;
  for (int i = 0; i < 3; i++) {
    if (before && !remove.empty()) unlink(remove.c_str());
    Figure f = Measure(args, shell);
    if (i == 0 || f.wall < best.wall) best = f;
  }
  return best;
}

static void Row(const char* label, const Figure& f, const std::string& extra = "") {
  printf("  %-46s %8.3f s  peak %7.1f MiB  %s%s\n", label, f.wall, f.peak_mib, f.line.c_str(), extra.c_str());
  fflush(stdout);
}

static double Fps(const Figure& f) {
  const char* p = strstr(f.line.c_str(), "fps ");
  return p ? atof(p + 4) : 0.0;
}
static double Seconds(const Figure& f) {
  const char* p = strstr(f.line.c_str(), "seconds ");
  return p ? atof(p + 8) : f.wall;
}

static std::string g_build;

static bool MakeMovie(const std::string& path, int frames, int w, int h) {
  struct stat s;
  if (stat(path.c_str(), &s) == 0 && s.st_size > 0) return true;
  std::string cmd = g_build + "/zef-sample-movie '" + path + "' " + std::to_string(frames) + " " + std::to_string(w) +
                    " " + std::to_string(h) + " --h264 --gop 250 --noise 4 >/dev/null";
  printf("making %s (%d frames of %d x %d)...\n", path.c_str(), frames, w, h);
  fflush(stdout);
  return std::system(cmd.c_str()) == 0;
}

static long long FrameCount(const std::string& movie) {
  ZefMovieIndex x;
  std::string saved = g_movie;
  g_movie = movie;
  bool ok = LoadIndex(&x);
  g_movie = saved;
  return ok ? x.frames() : 0;
}

static void Playback(const std::string& self, const std::string& m) {
  Figure bare = Best({self, "--bare-decode", m});
  Figure ff = Best({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", m, "-f", "null", "-"});
  long long frames = FrameCount(m);
  char fps[64];
  snprintf(fps, sizeof fps, "fps %.1f", frames / ff.wall);
  ff.line = "frames " + std::to_string(frames) + " " + fps;
  Figure play = Best({self, "--playback", m});
  Row("bare sequential decode (our source)", bare);
  Row("ffmpeg -f null (default threads)", ff);
  char r[128];
  snprintf(r, sizeof r, "  => %.2f of the bare decode, %.2f of ffmpeg", Fps(play) / Fps(bare), Fps(play) / Fps(ff));
  Row("playback (read, convert, show, pump)", play, r);
}

static void Make(const std::string& self, const std::string& m) {
  Figure scan = Best({self, "--bare-decode", m});
  Figure seeks = Best({self, "--seeks", m, "32"});
  Figure make = Best({self, "--make", m, "32"});
  double cheaper = std::min(Seconds(scan), Seconds(seeks));
  char r[160];
  snprintf(r, sizeof r, "  => %.2f x one forward decode, %.2f x 32 seeks, %.2f x the cheaper", Seconds(make) / Seconds(scan),
           Seconds(make) / Seconds(seeks), Seconds(make) / cheaper);
  Row("one forward decode", scan);
  Row("32 exact seeks (33 views, each from its key)", seeks);
  Row("make> with 32 views", make, r);
}

// ffmpeg's select expression for the 1-based frames positions[0..views).
static std::string SelectFrames(const int* positions, int views) {
  std::string sel;
  for (int i = 0; i < views; i++) {
    if (i) sel += "+";
    sel += "eq(n\\," + std::to_string(positions[i] - 1) + ")";
  }
  return sel;
}

// ImageMagick's mean absolute difference of two pictures, as it prints it.
static std::string Mae(const std::string& a, const std::string& b) {
  std::string cmd = "compare -metric MAE '" + a + "' '" + b + "' null: 2>&1";
  char line[256] = {0};
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (fgets(line, sizeof line, p) == nullptr) line[0] = 0;
    pclose(p);
  }
  line[strcspn(line, "\n")] = 0;
  return line;
}

static void Compose(const std::string& self, const std::string& m, const std::string& dir, int views,
                    const std::string& zefmv) {
  long long frames = FrameCount(m);
  int positions[ZEF_MAX_VIEWS + 1];
  ZEF_ViewPositions(1, (int)frames, views, positions);
  std::string cache = ZEF_IndexCacheFile(m.c_str());
  std::string ours = dir + "/ours_" + std::to_string(views) + ".png";
  Figure first = Best({zefmv, "--compose", m, "--output", ours, "--views", std::to_string(views)}, "", true, cache);
  Figure second = Best({zefmv, "--compose", m, "--output", ours, "--views", std::to_string(views)});
  Figure bmp = Best({zefmv, "--compose", m, "--output", dir + "/ours_" + std::to_string(views) + ".bmp", "--views",
                     std::to_string(views)});
  std::string sel = SelectFrames(positions, views);
  std::string tiled = dir + "/tile_" + std::to_string(views) + ".png";
  Figure fill = Best({self, "--fill", m, std::to_string(views)});
  Figure tile = Best({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", m, "-vf",
                         "select=" + sel + ",tile=" + std::to_string(views) + "x1", "-frames:v", "1", tiled});
  // Separate seeks: a time half a frame before each frame's own (25 per second).
  std::string shell = "set -e; cd '" + dir + "'; rm -f ss_*.png; ";
  std::string list;
  for (int i = 0; i < views; i++) {
    char t[64];
    snprintf(t, sizeof t, "%.4f", std::max(0.0, (positions[i] - 1 - 0.5) / 25.0));
    char name[32];
    snprintf(name, sizeof name, "ss_%02d.png", i);
    shell += "ffmpeg -hide_banner -loglevel error -y -ss " + std::string(t) + " -i '" + m + "' -frames:v 1 " + name + "; ";
    list += std::string(" ") + name;
  }
  shell += "convert" + list + " +append joined_" + std::to_string(views) + ".png";
  Figure joined = Best({}, shell);
  char r[256];
  printf(" %d views:\n", views);
  snprintf(r, sizeof r, "  => %.2f x faster than select-and-tile, %.2f x faster than the seeks", tile.wall / first.wall,
           joined.wall / first.wall);
  Row("zefmv --compose, first open (index built), PNG", first, r);
  snprintf(r, sizeof r, "  => %.2f x faster than select-and-tile, %.2f x faster than the seeks", tile.wall / second.wall,
           joined.wall / second.wall);
  Row("zefmv --compose, second open (index cached), PNG", second, r);
  snprintf(r, sizeof r, "  => %.2f x faster than select-and-tile", tile.wall / bmp.wall);
  Row("zefmv --compose, second open, BMP (no PNG encoder)", bmp, r);
  snprintf(r, sizeof r, "  => %.2f x faster than select-and-tile; output image %.1f MiB",
           tile.wall / fill.wall, (double)views * 1920 * 1080 * 4 / (1 << 20));
  Row("the same without the image write (open, plan, fill)", fill, r);
  // The same frames: mean difference of each image against ours.
  Row("ffmpeg select + tile", tile, "  difference from ours (MAE): " + Mae(ours, tiled));
  Row("ffmpeg -ss per view + ImageMagick +append", joined,
      "  difference from ours (MAE): " + Mae(ours, dir + "/joined_" + std::to_string(views) + ".png"));
}

// The 4 x 8 grid of 32 views: one run of each side per output type.
static void Grid(const std::string& m, const std::string& dir, const std::string& zefmv) {
  long long frames = FrameCount(m);
  int positions[ZEF_MAX_VIEWS + 1];
  ZEF_ViewPositions(1, (int)frames, 32, positions);
  std::string sel = SelectFrames(positions, 32);
  printf(" 32 views, grid 4 x 8 (7680 x 8640), one run each, index cached:\n");
  Measure({zefmv, "--compose", m, "--meta", dir + "/grid_warm.json"});  // the index, once
  for (const char* ext : {"png", "jpg"}) {
    std::string ours = dir + "/grid_ours." + ext, theirs = dir + "/grid_ffmpeg." + ext;
    Figure z = Measure({zefmv, "--compose", m, "--output", ours, "--layout", "grid:4x8"});
    Figure f = Measure({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", m, "-vf",
                        "select=" + sel + ",tile=4x8", "-frames:v", "1", "-q:v", "2", theirs});
    char r[128];
    snprintf(r, sizeof r, "  => %.2f x faster than select + tile", f.wall / z.wall);
    std::string label = std::string("zefmv --compose --layout grid:4x8, ") + ext;
    Row(label.c_str(), z, r);
    std::string mae = Mae(ours, theirs);
    label = std::string("ffmpeg select + tile=4x8, ") + ext;
    Row(label.c_str(), f, "  difference from ours (MAE): " + mae);
  }
}

int main(int argc, char** argv) {
  g_argv = argv;
  if (argc >= 3 && argv[1][0] == '-' && argv[1][1] == '-') {
    g_mode = argv[1] + 2;
    g_movie = argv[2];
    if (argc >= 4) g_views = atoi(argv[3]);
    if (g_mode == "bare-decode") return BareDecode();
    if (g_mode == "seeks") return Seeks();
    if (g_mode == "fill") return Fill();
    if (g_mode == "playback" || g_mode == "make") return InRuntime();
    return 2;
  }
  std::string dir = "/tmp/zef_bench_composer", part;
  bool quick = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--quick") == 0) quick = true;
    else if (strcmp(argv[i], "--part") == 0 && i + 1 < argc) part = argv[++i];
    else dir = argv[i];
  }
  mkdir(dir.c_str(), 0755);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  // ImageMagick's default policy refuses images wider than 16384 pixels;
  // the joined views are wider.
  std::string magick = dir + "/magick";
  mkdir(magick.c_str(), 0755);
  if (FILE* f = fopen((magick + "/policy.xml").c_str(), "w")) {
    fputs("<policymap>\n  <policy domain=\"resource\" name=\"width\" value=\"256KP\"/>\n"
          "  <policy domain=\"resource\" name=\"height\" value=\"256KP\"/>\n"
          "  <policy domain=\"resource\" name=\"area\" value=\"8GP\"/>\n"
          "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
          "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n</policymap>\n",
          f);
    fclose(f);
  }
  setenv("MAGICK_CONFIGURE_PATH", magick.c_str(), 1);
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  self[len] = 0;
  std::string me = self;
  g_build = me.substr(0, me.rfind('/'));
  g_build = g_build.substr(0, g_build.rfind('/'));
  std::string zefmv = g_build + "/zefmv";

  std::string m1080 = dir + "/hd_60s.mp4", m2160 = dir + "/uhd_20s.mp4";
  std::string mlong = dir + (quick ? "/hd_2min.mp4" : "/hd_10min.mp4");
  bool short_movies = part.empty() || part == "playback" || part == "make";
  if (!(short_movies ? MakeMovie(m1080, 1500, 1920, 1080) && MakeMovie(m2160, 500, 3840, 2160) : true) ||
      !MakeMovie(mlong, quick ? 3000 : 15000, 1920, 1080)) {
    fprintf(stderr, "the movies could not be made\n");
    return 1;
  }
  printf("bench_composer: %d cores; H.264 (libx264 veryfast), key frame every 250, 3 B-frames, grain\n", Cores());
  for (const std::string& m : {m1080, m2160}) {
    if (!short_movies) break;
    if (part.empty() || part == "playback") {
      printf("-- %s: playback\n", m.c_str());
      Playback(me, m);
    }
    if (part.empty() || part == "make") {
      printf("-- %s: make> with 32 views\n", m.c_str());
      Make(me, m);
    }
  }
  if (part.empty() || part == "compose") {
    printf("-- %s: --compose\n", mlong.c_str());
    for (int views : {10, 32}) Compose(me, mlong, dir, views, zefmv);
  }
  if (part.empty() || part == "grid") {
    printf("-- %s: --compose --layout grid:4x8\n", mlong.c_str());
    Grid(mlong, dir, zefmv);
  }
  return 0;
}
