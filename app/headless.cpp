#include "headless.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "compose.h"
#include "movie_index.h"
#include "video_capture.h"
#include "runtime/runtime.h"

#ifndef ZEF_VERSION
#define ZEF_VERSION "0"
#endif

static const char kUsage[] =
    "usage: zefmv [MOVIE]\n"
    "       zefmv --compose MOVIE --output FILE [--views N] [--left L] [--right R] [--reverse] [--verbose]\n";

static bool ParseInt(const char* text, int* out) {
  if (text == nullptr || *text == 0) return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
  *out = (int)v;
  return true;
}

const char16_t* ZEF_MimeOfPath(const char* path) {
  if (path == nullptr) return nullptr;
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  if (dot == nullptr || (slash != nullptr && dot < slash)) return nullptr;
  dot++;
  if (strcasecmp(dot, "bmp") == 0) return u"image/bmp";
  if (strcasecmp(dot, "jpg") == 0 || strcasecmp(dot, "jpeg") == 0) return u"image/jpeg";
  if (strcasecmp(dot, "gif") == 0) return u"image/gif";
  if (strcasecmp(dot, "png") == 0) return u"image/png";
  if (strcasecmp(dot, "tif") == 0 || strcasecmp(dot, "tiff") == 0) return u"image/tiff";
  return nullptr;
}

bool ZEF_IsHeadlessCommand(int argc, char** argv) {
  for (int i = 1; i < argc; i++)
    if (argv[i][0] == '-' && argv[i][1] == '-') return true;
  return argc > 2;  // more than one plain argument is a mistake the parser reports
}

static int Fail(char* error, int max, const char* text, const char* arg) {
  if (error != nullptr && max > 0) snprintf(error, (size_t)max, "%s%s", text, arg ? arg : "");
  return ZEF_HEADLESS_BAD_ARGUMENTS;
}

int ZEF_ParseHeadlessArgs(int argc, char** argv, HeadlessArgs* a, char* error, int max) {
  *a = HeadlessArgs{nullptr, nullptr, ZEF_DEFAULT_VIEWS, 0, 0, 0, 0, 0, 0};
  if (error != nullptr && max > 0) error[0] = 0;
  bool have_left = false, have_right = false;
  for (int i = 1; i < argc; i++) {
    const char* o = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (strcmp(o, "--help") == 0 || strcmp(o, "-h") == 0) { a->help = 1; continue; }
    if (strcmp(o, "--version") == 0) { a->version = 1; continue; }
    if (strcmp(o, "--reverse") == 0) { a->reverse = 1; continue; }
    if (strcmp(o, "--verbose") == 0) { a->verbose = 1; continue; }
    bool takes = strcmp(o, "--compose") == 0 || strcmp(o, "--output") == 0 || strcmp(o, "--views") == 0 ||
                 strcmp(o, "--left") == 0 || strcmp(o, "--right") == 0;
    if (!takes) return Fail(error, max, "unknown argument: ", o);
    // "--compose --help" asks for the help, not for a movie of that name.
    if (v != nullptr && (strcmp(v, "--help") == 0 || strcmp(v, "-h") == 0)) {
      a->help = 1;
      i++;
      continue;
    }
    if (v == nullptr) return Fail(error, max, "missing value after ", o);
    i++;
    if (strcmp(o, "--compose") == 0) {
      a->movie = v;
    } else if (strcmp(o, "--output") == 0) {
      a->output = v;
    } else if (strcmp(o, "--views") == 0) {
      if (!ParseInt(v, &a->views) || a->views < ZEF_MIN_VIEWS || a->views > ZEF_MAX_VIEWS)
        return Fail(error, max, "--views takes a number from 2 to 32: ", v);
    } else if (strcmp(o, "--left") == 0) {
      if (!ParseInt(v, &a->left) || a->left < 1) return Fail(error, max, "--left takes a frame number from 1: ", v);
      have_left = true;
    } else {
      if (!ParseInt(v, &a->right) || a->right < 1)
        return Fail(error, max, "--right takes a frame number from 1: ", v);
      have_right = true;
    }
  }
  if (a->help || a->version) return 0;
  if (a->movie == nullptr) return Fail(error, max, "--compose MOVIE is required", nullptr);
  if (a->output == nullptr) return Fail(error, max, "--output FILE is required", nullptr);
  if (ZEF_MimeOfPath(a->output) == nullptr)
    return Fail(error, max, "the output must end in .bmp, .jpg, .gif, .png or .tif: ", a->output);
  if (have_left && have_right && a->left > a->right)
    return Fail(error, max, "--left must not be after --right", nullptr);
  return 0;
}

static void PrintToStdout(const char* text) { fputs(text, stdout); }

// The index is built with one line on stderr: its start, then "done".
static int zef_index_line = 0;
static void IndexProgress(long long done, long long total) {
  if (!zef_index_line) {
    fputs("zefmv: indexing the movie...", stderr);
    zef_index_line = 1;
  }
  if (done >= total && zef_index_line == 1) {
    fputs(" done\n", stderr);
    zef_index_line = 2;
  }
  fflush(stderr);
}

struct ViewLines { int views, failed; };
static void PrintView(void* user, int view, int frame, const uint32_t* pixels) {
  ViewLines* v = (ViewLines*)user;
  if (pixels != nullptr) {
    fprintf(stderr, "view %d/%d: frame %d\n", view + 1, v->views, frame);
  } else {
    fprintf(stderr, "zefmv: view %d/%d: frame %d cannot be decoded\n", view + 1, v->views, frame);
    v->failed++;
  }
}

int ZEF_HeadlessCompose(const HeadlessArgs& a, uint32_t** pixels, int* width, int* height) {
  *pixels = nullptr;
  zef_capture_verbose = a.verbose;
  zef_index_line = 0;
  zef_index_progress = IndexProgress;
  ZefCapture* cap = ZEF_CaptureOpen(a.movie);
  zef_index_progress = nullptr;
  if (zef_index_line == 1) fputs(" failed\n", stderr);
  if (cap == nullptr) {
    fprintf(stderr, "zefmv: cannot open the movie %s\n", a.movie);
    return ZEF_HEADLESS_NO_MOVIE;
  }
  double count = ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_COUNT);
  int w = (int)ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_WIDTH);
  int h = (int)ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_HEIGHT);
  int n = a.views;
  if (w <= 0 || h <= 0 || count < 1.0) {  // no frame: nothing that can be composed
    fprintf(stderr, "zefmv: the movie %s holds no frame that can be decoded\n", a.movie);
    ZEF_CaptureRelease(cap);
    return ZEF_HEADLESS_NO_MOVIE;
  }
  int frames = count < (double)INT_MAX ? (int)count : INT_MAX;
  int left = a.left > 0 ? a.left : 1;
  int right = a.right > 0 ? a.right : frames;
  if (a.left > 0 && a.right == 0 && right < left) right = left;
  if (left > frames || right > frames) {
    fprintf(stderr, "zefmv: --%s %d lies outside the movie's frames 1..%d\n", left > frames ? "left" : "right",
            left > frames ? left : right, frames);
    ZEF_CaptureRelease(cap);
    return ZEF_HEADLESS_BAD_ARGUMENTS;
  }
  // An image larger than the output format can hold cannot be written, so
  // it is not composed either.
  if (ZP_CheckPictureSize(ZEF_MimeOfPath(a.output), (int64_t)w * n, h, 32) != ZP_FILE_OK) {
    fprintf(stderr, "zefmv: an image of %lld x %d pixels is too large to be written as %s\n", (long long)w * n, h,
            a.output);
    ZEF_CaptureRelease(cap);
    return ZEF_HEADLESS_NOT_WRITTEN;
  }
  ZefPrintFunc saved = zef_composer_print;
  zef_composer_print = PrintToStdout;
  ComputeViewPositions(left, right, n);
  zef_composer_print = saved;
  fflush(stdout);

  uint32_t* image = (uint32_t*)calloc((size_t)w * n * h, 4);
  if (image == nullptr) {
    fprintf(stderr, "zefmv: not enough memory for the image\n");
    ZEF_CaptureRelease(cap);
    return ZEF_HEADLESS_NOT_WRITTEN;
  }
  ZefViewPlan plan;
  ZEF_PlanViews(left, right, n, a.reverse, &plan);
  ViewLines lines = {n, 0};
  ZEF_FillViews(cap, plan, image, w * n, h, 0, PrintView, &lines);
  ZEF_CaptureRelease(cap);
  if (lines.failed > 0) {  // never a black view reported as written
    free(image);
    return ZEF_HEADLESS_NO_MOVIE;
  }
  *pixels = image;
  *width = w * n;
  *height = h;
  return 0;
}

// Writes the image in the format of the output's extension.
static int SaveImage(const HeadlessArgs& a, char** argv, const uint32_t* pixels, int w, int h) {
  // The encoders live in the platform layer; start it without a screen.
  int zargc = 1;
  ZP_Init(&zargc, argv, ZP_INIT_NO_DISPLAY);
  if (strlen(a.output) >= 260) return ZP_FILE_BAD_NAME;
  return ZP_SavePicture(a.output, ZEF_MimeOfPath(a.output), w, h, 32, pixels, w * 4, nullptr, ZEF_JpegQuality);
}

int ZEF_HeadlessMain(int argc, char** argv) {
  HeadlessArgs a;
  char error[512];
  if (ZEF_ParseHeadlessArgs(argc, argv, &a, error, sizeof error) != 0) {
    fprintf(stderr, "zefmv: %s\n%s", error, kUsage);
    return ZEF_HEADLESS_BAD_ARGUMENTS;
  }
  if (a.help) {
    fputs(kUsage, stdout);
    fputs("Without arguments the desktop interface starts; a MOVIE alone is offered by its first\n"
          "file dialog.  --compose writes the multi-view image of \"make>\" (\"make<\" with --reverse)\n"
          "without windows: --views 2..32 (10), --left and --right as 1-based frame numbers\n"
          "(1 and the frame count); --verbose lets FFmpeg and Qt print their own messages.\n"
          "Exit codes: 0 written, 2 bad arguments or marks outside the movie, 3 movie cannot be\n"
          "opened or a view cannot be decoded, 4 image cannot be written.\n",
          stdout);
    return 0;
  }
  if (a.version) {
    printf("zefmv %s\n", ZEF_VERSION);
    return 0;
  }
  // Only our own lines on stderr unless --verbose: Qt's messages are silenced
  // here, FFmpeg's by the frame source.
  if (!a.verbose) setenv("QT_LOGGING_RULES", "*=false", 1);
  uint32_t* pixels = nullptr;
  int w = 0, h = 0;
  int rc = ZEF_HeadlessCompose(a, &pixels, &w, &h);
  if (rc != 0) {  // the reason is printed already
    if (rc == ZEF_HEADLESS_NOT_WRITTEN) fprintf(stderr, "zefmv: cannot write the image %s\n", a.output);
    return rc;
  }
  int saved = SaveImage(a, argv, pixels, w, h);
  free(pixels);
  if (saved != ZP_FILE_OK) {
    fprintf(stderr, "zefmv: cannot write the image %s: %s\n", a.output, ZP_FileResultText(saved));
    return ZEF_HEADLESS_NOT_WRITTEN;
  }
  printf("%s\n", a.output);
  return 0;
}
