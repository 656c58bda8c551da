#include "player.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "movie_index.h"
#include "runtime/runtime.h"

const char* const zef_panel_labels[ZEF_PANEL_BUTTONS] = {
    "play", "pause", "prop", "", "<", ">", "< 10", "> 10", "<<", ">>", "",
    "break", "View_num-", "View_num+", "mark<", "goto<", "mark>", "goto>", "make<", "make>", "clear", ""};

char zef_movie_path[260];
char zef_initial_movie[260];
ZefCapture* capture = nullptr;
double frame_count = 0.0;
int frame_width = 0, frame_height = 0;
int paused = 0;
std::atomic<int> zef_composer_quit{0};

int zef_first_dialog_done = 0;

const char16_t zef_movie_patterns[] =
    u"*.avi;*.mp4;*.m4v;*.mov;*.qt;*.mkv;*.mk3d;*.webm;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.vob;*.ts;*.m2ts;"
    u"*.mts;*.m2t;*.wmv;*.asf;*.flv;*.f4v;*.3gp;*.3g2;*.ogv;*.ogg;*.mxf;*.dv;*.nut;*.y4m;*.ivf;*.h264;"
    u"*.264;*.h265;*.265;*.hevc;*.obu;*.rm;*.rmvb;*.divx";

// Indexing progress in the main window's status line.
static void StatusProgress(long long done, long long total) {
  static int shown = -1;
  int percent = total > 0 ? (int)(done * 100 / total) : 0;
  if (done >= total) {
    ZEF_SetStatusText("Ready");
    shown = -1;
    return;
  }
  if (percent == shown) return;
  shown = percent;
  char text[64];
  snprintf(text, sizeof text, "Indexing %d%%", percent);
  ZEF_SetStatusText(text);
}

void ZEF_ComposerSetup() {
  ZEF_OpenTextWindow(0, 672, 0, 152, 469);
  ZP_SetForegroundWindow(zef_runtime.main_window);
  ZEF_OpenButtonBox(0, 0, ZEF_PANEL_COLUMNS, ZEF_PANEL_ROWS);
  // Labels beyond the box's button count are ignored by the box itself.
  for (int i = 0; i < ZEF_PANEL_BUTTONS; i++) ZEF_SetButtonBoxTitle(i, zef_panel_labels[i]);
  zef_start = 1;
}

static bool Leaving() { return zef_exit.load() != 0 || zef_composer_quit.load() != 0; }

// The movie window can take a frame: open, 32-bit, and its buffer holds at
// least frame_width x frame_height pixels.
static bool MovieWindowFits() {
  const ImageSlot& s = ZEF_ImageTable[0];
  if (!s.in_use || s.bits != 32 || ZEF_Image32[0] == nullptr) return false;
  if (frame_width <= 0 || frame_height <= 0) return false;
  return (long long)s.width * s.height >= (long long)frame_width * frame_height;
}

// Reads a frame and draws it into the movie window: the decoder's output is
// converted straight into the window's buffer (packed frame_width pixels a
// row).  Returns false when the capture delivered none (the image is left as
// it was).
static bool ReadAndShow() {
  if (!MovieWindowFits()) return ZEF_CaptureQueryFrame(capture) != nullptr;
  if (!ZEF_CaptureReadFrame(capture, ZEF_Image32[0], frame_width)) return false;
  ZEF_ShowImage(0);
  return true;
}

static double Position() { return ZEF_CaptureGetProperty(capture, ZEF_CAP_POS_FRAMES); }
static void Seek(double p) { ZEF_CaptureSetProperty(capture, ZEF_CAP_POS_FRAMES, p); }

// The movie's frame count as an int mark, kept inside the int range.
static int CountAsMark(double count) {
  if (!(count >= 0.0)) return 0;
  if (count > (double)INT_MAX) return INT_MAX;
  return (int)count;
}

// Every movie dialog: "Movie files" first, starting in the folder of the last
// movie; the first one offers the file name given on the command line.
static int RunMovieDialog(char* out) {
  static const ZpFileFilter filters[] = {
      {u"Movie files", zef_movie_patterns},
      {u"All files (*.*)", u"*.*"},
  };
  ZpFileDialog d = {};
  d.save = false;
  d.filters = filters;
  d.filter_count = 2;
  d.filter_index = 1;
  char16_t folder[260];
  folder[0] = 0;
  const char* slash = strrchr(zef_movie_path, '/');
  if (slash != nullptr) {
    char dir[260];
    size_t n = slash == zef_movie_path ? 1 : (size_t)(slash - zef_movie_path);
    memcpy(dir, zef_movie_path, n);
    dir[n] = 0;
    ZP_NarrowToWide(dir, folder, 260);
    d.initial_dir = folder;
  }
  if (!zef_first_dialog_done && zef_initial_movie[0] != 0) ZP_NarrowToWide(zef_initial_movie, d.file, 260);
  zef_first_dialog_done = 1;
  d.flags = ZP_OFN_FILEMUSTEXIST | ZP_OFN_PATHMUSTEXIST | ZP_OFN_HIDEREADONLY;
  if (!ZP_RunFileDialog(&d)) return 1;
  d.file[259] = 0;
  // A name too long for the 260-byte path buffer counts as no choice, as in
  // the library's dialog: a cut name would be another file.
  char narrow[1024];
  int n = ZP_WideToNarrow(d.file, narrow, sizeof narrow);
  if (n <= 0 || n >= 260) return 1;
  memcpy(out, narrow, (size_t)n + 1);
  return 0;
}

static void ReleaseMovie() {
  if (capture != nullptr) ZEF_CaptureRelease(capture);
  capture = nullptr;
}

int ZEF_ComposerSelectMovie() {
  ReleaseMovie();
  for (;;) {
    if (Leaving()) return 1;
    char chosen[260];
    chosen[0] = 0;
    if (RunMovieDialog(chosen) == 0) {
      strncpy(zef_movie_path, chosen, sizeof zef_movie_path - 1);
      zef_movie_path[sizeof zef_movie_path - 1] = 0;
    }
    if (Leaving()) return 1;
    zef_index_progress = StatusProgress;
    capture = ZEF_CaptureOpen(zef_movie_path);
    zef_index_progress = nullptr;
    if (capture != nullptr) break;
    ZEF_ComposerPrintf("[%s] : Can't load .\n", zef_movie_path);
  }
  frame_count = ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_COUNT);
  ZEF_CaptureQueryFrame(capture);  // the first frame is read and discarded
  frame_width = (int)ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_WIDTH);
  frame_height = (int)ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_HEIGHT);
  ZEF_CreateImageEx(100, 0, "ZEFLIB window", 0, 250, frame_width, frame_height, 32);
  paused = 0;
  mark_left = 1;
  mark_right = CountAsMark(frame_count);
  ComputeViewPositions(mark_left, mark_right, view_num);
  return 0;
}

static void DestroyIfOpen(int index) {
  if (ZEF_ImageTable[index].in_use) ZEF_DestroyImage(index);
}

static void Break() {
  DestroyIfOpen(0);
  DestroyIfOpen(1);
  ReleaseMovie();
}

// Each view, as it is decoded, is shown in the movie window too; the frame
// of the last step (read last, shown last) is kept until the end, and the
// first view that cannot be decoded is kept for the message.
struct MakeReport {
  int views, view, frame;
  std::vector<uint32_t> last;  // the last step's frame, empty when it cannot be decoded
};
static void ShowView(void* user, int view, int frame, const uint32_t* pixels) {
  MakeReport* r = (MakeReport*)user;
  size_t px = (size_t)frame_width * frame_height;
  if (view == r->views) {
    if (pixels != nullptr) r->last.assign(pixels, pixels + px);
    return;
  }
  if (pixels == nullptr && (r->view < 0 || view < r->view)) {
    r->view = view;
    r->frame = frame;
  }
  if (pixels == nullptr || !MovieWindowFits()) return;
  memcpy(ZEF_Image32[0], pixels, px * 4);
  ZEF_ShowImage(0);
}

void ZEF_ComposerMake(int reverse) {
  int n = view_num, w = frame_width, h = frame_height;
  if (capture == nullptr || w <= 0 || h <= 0 || n < ZEF_MIN_VIEWS || n > ZEF_MAX_VIEWS) return;
  DestroyIfOpen(1);
  ZEF_CreateImageEx(100, 1, "Multi View", 0, 300, w * n, h, 32);
  const ImageSlot& s = ZEF_ImageTable[1];
  if (!s.in_use || s.bits != 32 || ZEF_Image32[1] == nullptr) {
    ZEF_ComposerPrintf("make: an image of %lld x %d pixels cannot be created\n", (long long)w * n, h);
    return;
  }
  ZEF_PushImage(1);
  ZefViewPlan plan;
  ZEF_PlanViews(mark_left, mark_right, n, reverse, &plan);
  MakeReport bad = {n, -1, 0, {}};
  int failed = ZEF_FillViews(capture, plan, ZEF_Image32[1], s.width, s.height, 1, ShowView, &bad);
  if (failed > 0)
    ZEF_ComposerPrintf("make: %d of %d views cannot be decoded, the first is view %d (frame %d; the movie has %d "
                       "frames); they are left black\n",
                       failed, n, bad.view + 1, bad.frame,
                       CountAsMark(ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_COUNT)));
  // The last step's frame (the opposite mark) is the one shown, and play
  // continues after it.
  if (!bad.last.empty()) {
    if (MovieWindowFits()) {
      memcpy(ZEF_Image32[0], bad.last.data(), bad.last.size() * 4);
      ZEF_ShowImage(0);
    }
    Seek((double)plan.step_frame[n]);
  } else {
    Seek((double)plan.step_frame[n] - 1.0);
    ReadAndShow();
  }
  ZEF_ShowImage(1);
}

int ZEF_ComposerAction(int i) {
  double p;
  switch (i) {
    case ZEF_BUTTON_PLAY:
      ZEF_ComposerPrintf("play\n");
      paused = 0;
      break;
    case ZEF_BUTTON_PROP: {
      static const char* const names[8] = {"POS_MSEC",    "POS_FRAMES", "POS_AVI_RATIO", "FRAME_WIDTH",
                                           "FRAME_HEIGHT", "FPS",        "FOURCC",        "FRAME_COUNT"};
      for (int id = 0; id < 8; id++)
        ZEF_ComposerPrintf("%s: %f\n", names[id], ZEF_CaptureGetProperty(capture, id));
      break;
    }
    case ZEF_BUTTON_BACK:
      p = Position() - 2.0;
      Seek(p > 0.0 ? p : 0.0);
      ReadAndShow();
      break;
    case ZEF_BUTTON_FORWARD:
      if (!ReadAndShow()) {
        Seek(frame_count - 1.0);
        ReadAndShow();
      }
      break;
    case ZEF_BUTTON_BACK10:
      p = Position() - 11.0;
      Seek(p > 0.0 ? p : 0.0);
      ReadAndShow();
      break;
    case ZEF_BUTTON_FORWARD10:
      p = Position() + 9.0;
      Seek(p < frame_count - 1.0 ? p : frame_count - 1.0);
      ReadAndShow();
      break;
    case ZEF_BUTTON_FIRST:
      Seek(1.0);
      ReadAndShow();
      break;
    case ZEF_BUTTON_LAST:
      Seek(frame_count - 1.0);
      ReadAndShow();
      break;
    case ZEF_BUTTON_BREAK:
      Break();
      return 1;
    case ZEF_BUTTON_VIEWS_DOWN:
      if (view_num > ZEF_MIN_VIEWS) view_num--;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    case ZEF_BUTTON_VIEWS_UP:
      if (view_num < ZEF_MAX_VIEWS) view_num++;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    case ZEF_BUTTON_MARK_LEFT: {
      int q = (int)Position();
      if (q < mark_right) mark_left = q;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    }
    case ZEF_BUTTON_GOTO_LEFT:
      Seek((double)mark_left - 1.0);
      ReadAndShow();
      break;
    case ZEF_BUTTON_MARK_RIGHT: {
      int q = (int)Position();
      if (q > mark_left) mark_right = q;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    }
    case ZEF_BUTTON_GOTO_RIGHT:
      Seek((double)mark_right - 1.0);
      ReadAndShow();
      break;
    case ZEF_BUTTON_MAKE_REVERSE:
      ZEF_ComposerMake(1);
      break;
    case ZEF_BUTTON_MAKE:
      ZEF_ComposerMake(0);
      break;
    case ZEF_BUTTON_CLEAR:
      DestroyIfOpen(1);
      break;
    default:  // 1 "pause" acts during playback only; 3, 10 and 21 have no action
      break;
  }
  return 0;
}

int ZEF_ComposerStep() {
  static int empty_reads = 0;
  if (!paused) {
    ZEF_DoEvents();
    if (!zef_stop.load()) {
      if (ReadAndShow()) {
        empty_reads = 0;
      } else {
        Seek(0.0);  // end of the movie: play it again from the start
        // A movie that yields no frame even from the start would never reach
        // the polls below: after a second empty read in a row they run anyway.
        if (++empty_reads < 2) return 0;
      }
      if (ZEF_ButtonPressed(ZEF_BUTTON_PAUSE) != 0) {
        paused = 1;
        ZEF_ComposerPrintf("pause\n");
      }
      if (ZEF_ButtonPressed(ZEF_BUTTON_BREAK) != 0) {
        Break();
        return 1;
      }
      return 0;
    }
  }
  for (int i = 0; i < ZEF_PANEL_BUTTONS; i++) {
    ZEF_DoEvents();
    if (ZEF_ButtonPressed(i) != 0 && i <= ZEF_BUTTON_CLEAR && ZEF_ComposerAction(i)) return 1;
  }
  return 0;
}

void ZEF_ComposerMain() {
  view_num = ZEF_DEFAULT_VIEWS;
  for (;;) {
    if (ZEF_ComposerSelectMovie() != 0) return;
    while (!Leaving())
      if (ZEF_ComposerStep() != 0) break;
    if (Leaving()) return;
  }
}
