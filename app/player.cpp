#include "player.h"

#include <climits>
#include <cstring>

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

// Queries a frame and draws it into the movie window.  Returns false when the
// capture delivered none (the image is left as it was).
static bool ReadAndShow() {
  const uint8_t* frame = ZEF_CaptureQueryFrame(capture);
  if (frame == nullptr) return false;
  if (MovieWindowFits()) {
    ConvertBgrToRgb32(frame_width * frame_height, ZEF_Image32[0], frame);
    ZEF_ShowImage(0);
  }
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

// The first dialog offers the file name given on the command line.
static int RunMovieDialog(char* out) {
  if (!zef_first_dialog_done && zef_initial_movie[0] != 0) {
    zef_first_dialog_done = 1;
    static const ZpFileFilter filters[] = {
        {u"Movie files", u"*.avi;*.mp4;*.mkv;*.webm;*.mov;*.mpg;*.mpeg;*.wmv;*.m4v"},
        {u"All files (*.*)", u"*.*"},
    };
    ZpFileDialog d = {};
    d.save = false;
    d.filters = filters;
    d.filter_count = 2;
    d.filter_index = 1;
    d.initial_dir = nullptr;
    ZP_NarrowToWide(zef_initial_movie, d.file, 260);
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
  zef_first_dialog_done = 1;
  return ZEF_OpenFileDialog(nullptr, out);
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
    capture = ZEF_CaptureOpen(zef_movie_path);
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

void ZEF_ComposerMake(int reverse) {
  int n = view_num, w = frame_width, h = frame_height;
  // The frames pass through the movie window's buffer: without a fitting one
  // there is nothing to compose from.
  if (!MovieWindowFits() || n < ZEF_MIN_VIEWS || n > ZEF_MAX_VIEWS) return;
  DestroyIfOpen(1);
  ZEF_CreateImageEx(100, 1, "Multi View", 0, 300, w * n, h, 32);
  if (ZEF_ImageTable[1].in_use) ZEF_PushImage(1);
  int x = 0;
  for (int s = 0; s <= n; s++) {
    int k = ZEF_MakeIndex(n, s, reverse);
    Seek((double)view_positions[k] - 1.0);
    bool read = ReadAndShow();
    if (ZEF_ImageTable[1].in_use) ZEF_PushImage(1);
    // A frame the movie does not have leaves its strip as it was.
    if (read && MovieWindowFits()) ZEF_WriteImageStrip(ZEF_Image32[0], x, w, h);
    x += w;
  }
  ZEF_ShowImage(1);
}

int ZEF_ComposerAction(int i) {
  double p;
  switch (i) {
    case 0:
      ZEF_ComposerPrintf("play\n");
      paused = 0;
      break;
    case 2: {
      static const char* const names[8] = {"POS_MSEC",    "POS_FRAMES", "POS_AVI_RATIO", "FRAME_WIDTH",
                                           "FRAME_HEIGHT", "FPS",        "FOURCC",        "FRAME_COUNT"};
      for (int id = 0; id < 8; id++)
        ZEF_ComposerPrintf("%s: %f\n", names[id], ZEF_CaptureGetProperty(capture, id));
      break;
    }
    case 4:
      p = Position() - 2.0;
      Seek(p > 0.0 ? p : 0.0);
      ReadAndShow();
      break;
    case 5:
      if (!ReadAndShow()) {
        Seek(frame_count - 1.0);
        ReadAndShow();
      }
      break;
    case 6:
      p = Position() - 11.0;
      Seek(p > 0.0 ? p : 0.0);
      ReadAndShow();
      break;
    case 7:
      p = Position() + 9.0;
      Seek(p < frame_count - 1.0 ? p : frame_count - 1.0);
      ReadAndShow();
      break;
    case 8:
      Seek(1.0);
      ReadAndShow();
      break;
    case 9:
      Seek(frame_count - 1.0);
      ReadAndShow();
      break;
    case 11:
      Break();
      return 1;
    case 12:
      if (view_num > ZEF_MIN_VIEWS) view_num--;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    case 13:
      if (view_num < ZEF_MAX_VIEWS) view_num++;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    case 14: {
      int q = (int)Position();
      if (q < mark_right) mark_left = q;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    }
    case 15:
      Seek((double)mark_left - 1.0);
      ReadAndShow();
      break;
    case 16: {
      int q = (int)Position();
      if (q > mark_left) mark_right = q;
      ComputeViewPositions(mark_left, mark_right, view_num);
      break;
    }
    case 17:
      Seek((double)mark_right - 1.0);
      ReadAndShow();
      break;
    case 18:
      ZEF_ComposerMake(1);
      break;
    case 19:
      ZEF_ComposerMake(0);
      break;
    case 20:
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
      if (ZEF_ButtonPressed(1) != 0) {
        paused = 1;
        ZEF_ComposerPrintf("pause\n");
      }
      if (ZEF_ButtonPressed(11) != 0) {
        Break();
        return 1;
      }
      return 0;
    }
  }
  for (int i = 0; i < ZEF_PANEL_BUTTONS; i++) {
    ZEF_DoEvents();
    if (ZEF_ButtonPressed(i) != 0 && i <= 20 && ZEF_ComposerAction(i)) return 1;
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
