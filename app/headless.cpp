/*
 * Runs the command line without windows: it checks the arguments, composes the views of a movie in
 * memory and writes the files asked for. ZEF_HeadlessMain takes the parsed HeadlessArgs to
 * Compose, which opens the movie, checks the output sizes and fills the buffers of a Made from a
 * single pass of decoding. WriteFiles then turns those buffers into pictures, an animation or a
 * JSON record, and commits the files only after their contents have been produced. A pitch test
 * alone needs no movie and skips Compose. Paths in HeadlessArgs are pointers into argv, so argv
 * must outlive the run.
 */
#include "headless.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compose.h"
#include "layout.h"
#include "lenticular.h"
#include "metadata.h"
#include "movie_index.h"
#include "resample.h"
#include "stereo.h"
#include "video_encode.h"
#include "video_capture.h"
#include "runtime/runtime.h"

#ifndef ZEF_VERSION
#define ZEF_VERSION "0"
#endif

// Follows the error text on stderr when the arguments are refused, and comes before kHelp on
// stdout for --help.
static const char kUsage[] =
    "usage: zefmv [MOVIE]\n"
    "       zefmv --compose MOVIE [--output FILE] [--views N] [--left L] [--right R] [--reverse]\n"
    "             [--layout row|grid:CxR] [--order top-left|bottom-left] [--gap PIXELS]\n"
    "             [--background RRGGBB] [--view-size WxH | --view-width W | --view-height H]\n"
    "             [--animate FILE.gif|FILE.mp4|FILE.webm [--delay MS] [--bounce]]\n"
    "             [--stereo FILE --pair A,B [--mode sbs|cross|anaglyph]]\n"
    "             [--lenticular FILE --lpi L --dpi D --print-width INCHES\n"
    "              [--lens-order left-right|right-left]]\n"
    "             [--pitch-test FILE --lpi L --dpi D] [--meta FILE.json] [--verbose]\n"
    "       zefmv --pitch-test FILE --lpi L --dpi D\n";

static const char kHelp[] =
    "Without arguments the desktop interface starts; a MOVIE alone is offered by its first\n"
    "file dialog.  --compose takes the views of \"make>\" (\"make<\" with --reverse) without\n"
    "windows and writes each file asked for:\n"
    "  --output FILE        the views laid out (.bmp, .jpg, .gif, .png or .tif)\n"
    "  --views N            2..32 views (10; a grid's cell count)\n"
    "  --left L, --right R  the marks as 1-based frame numbers (1 and the frame count)\n"
    "  --layout row|grid:CxR  one row (default) or C columns by R rows, empty cells black\n"
    "  --order top-left|bottom-left  a grid filled row by row from the top-left cell or\n"
    "                       from the bottom-left one upwards (light-field displays)\n"
    "  --gap PIXELS, --background RRGGBB  space between cells and its colour (0, 000000)\n"
    "  --view-size WxH, --view-width W, --view-height H  each view resized first (area\n"
    "                       averaging when shrinking, bicubic when enlarging; aspect kept\n"
    "                       when one side is given)\n"
    "  --stereo FILE --pair A,B [--mode sbs|cross|anaglyph]  views A and B (from 1) side by\n"
    "                       side, swapped for cross-eyed viewing, or a red-cyan anaglyph\n"
    "  --animate FILE.gif|FILE.mp4|FILE.webm [--delay MS] [--bounce]  the views as a\n"
    "                       looping GIF or a movie, MS apart (100; a GIF keeps hundredths);\n"
    "                       --bounce goes back again without repeating the end views\n"
    "  --lenticular FILE --lpi L --dpi D --print-width INCHES  the views interlaced column\n"
    "                       by column for a sheet of L lenses an inch printed at D dots an\n"
    "                       inch (D stored in the file); --lens-order right-left mirrors\n"
    "  --pitch-test FILE --lpi L --dpi D  the calibration sheet: lines at pitches L - 1 to\n"
    "                       L + 1 in steps of 0.1, each band labelled (no movie needed)\n"
    "  --meta FILE.json     the movie, marks, frames and times of the views, layout, files\n"
    "  --verbose            FFmpeg's and Qt's own messages on stderr too\n"
    "All files are written, or none.  Exit codes: 0 written, 2 bad arguments or marks outside\n"
    "the movie, 3 movie cannot be opened or a view cannot be decoded, 4 a file cannot be\n"
    "written (also when a picture is larger than its format holds: checked before any work).\n";

static bool ParseInt(const char* text, int* out) {
  if (text == nullptr || *text == 0) return false;
  errno = 0;
  char* end = nullptr;
  // Text without digits leaves end at its start, so the *end test refuses it along with trailing
  // characters such as "12px". The range test matters where long is wider than int. On failure
  // *out keeps its old value.
  long v = strtol(text, &end, 10);
  if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
  *out = (int)v;
  return true;
}

// The extension of the file name (after its last dot), or null.
static const char* ExtensionOf(const char* path) {
  const char* dot = path ? strrchr(path, '.') : nullptr;
  const char* slash = path ? strrchr(path, '/') : nullptr;
  // A dot before the last slash belongs to a directory: "clips.old/movie" has no extension. A name
  // that ends in a dot gives an empty string, not null.
  if (dot == nullptr || (slash != nullptr && dot < slash)) return nullptr;
  return dot + 1;
}

// Chooses the picture format by the extension, whatever its case. Null means "not a picture",
// which later code uses to tell a movie animation (.mp4, .webm) from a GIF.
const char16_t* ZEF_MimeOfPath(const char* path) {
  const char* dot = ExtensionOf(path);
  if (dot == nullptr) return nullptr;
  if (strcasecmp(dot, "bmp") == 0) return u"image/bmp";
  if (strcasecmp(dot, "jpg") == 0 || strcasecmp(dot, "jpeg") == 0) return u"image/jpeg";
  if (strcasecmp(dot, "gif") == 0) return u"image/gif";
  if (strcasecmp(dot, "png") == 0) return u"image/png";
  if (strcasecmp(dot, "tif") == 0 || strcasecmp(dot, "tiff") == 0) return u"image/tiff";
  return nullptr;
}

bool ZEF_IsHeadlessCommand(int argc, char** argv) {
  // A single plain argument, as in "zefmv clip.mp4", gives false here.
  for (int i = 1; i < argc; i++)
    if (argv[i][0] == '-' && argv[i][1] == '-') return true;
  return argc > 2;  // more than one plain argument is a mistake the parser reports
}

// Returns the bad-arguments code itself, so that the parser can report and leave in one statement.
// Text longer than the buffer is cut; arg may be null when the message needs no value.
static int Fail(char* error, int max, const char* text, const char* arg) {
  if (error != nullptr && max > 0) snprintf(error, (size_t)max, "%s%s", text, arg ? arg : "");
  return ZEF_HEADLESS_BAD_ARGUMENTS;
}

static bool ParseReal(const char* text, double* out) {
  if (text == nullptr || *text == 0) return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod(text, &end);
  // NaN is the one value unequal to itself, so v == v filters it out; the two limits refuse the
  // infinities.
  if (errno != 0 || *end != 0 || !(v == v) || v > 1e300 || v < -1e300) return false;
  *out = v;
  return true;
}

// "AxB" or "A,B" with whole numbers on both sides.
static bool ParsePair(const char* text, char sep, int* a, int* b) {
  // Splits at the first separator, so "4x8x2" leaves "8x2" for the right side and ParseInt refuses
  // it. The left side is copied because it needs its own terminator. When only the right side is
  // bad, *a has already been changed, so callers must not use the numbers after a false.
  const char* mid = text ? strchr(text, sep) : nullptr;
  if (mid == nullptr || mid == text) return false;
  char left[32];
  size_t n = (size_t)(mid - text);
  if (n >= sizeof left) return false;
  memcpy(left, text, n);
  left[n] = 0;
  return ParseInt(left, a) && ParseInt(mid + 1, b);
}

static bool ParseColour(const char* text, uint32_t* out) {
  if (text != nullptr && *text == '#') text++;
  if (text == nullptr || strlen(text) != 6) return false;
  // Shifts in four bits a digit, first digit highest, so "FF8000" becomes 0x00FF8000, the layout
  // of the image words. A leading '#' has been skipped, and upper and lower case are both
  // accepted.
  uint32_t v = 0;
  for (int i = 0; i < 6; i++) {
    char c = text[i];
    int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1));
    if (d < 0) return false;
    v = v << 4 | (uint32_t)d;
  }
  *out = v;
  return true;
}

// The list of extensions must end in a null pointer.
static bool HasExtension(const char* path, const char* const* extensions) {
  const char* dot = ExtensionOf(path);
  if (dot == nullptr) return false;
  for (; *extensions; extensions++)
    if (strcasecmp(dot, *extensions) == 0) return true;
  return false;
}

// The options and whether each takes a value.
struct OptionName { const char* name; int takes; };
// A new option needs an entry here and also its own branch in ZEF_ParseHeadlessArgs. The last else
// of each chain there assumes what is left: a flag without a branch would be taken as --bounce,
// and an option with a value as --meta.
static const OptionName kOptions[] = {
    {"--compose", 1},  {"--output", 1},      {"--views", 1},       {"--left", 1},        {"--right", 1},
    {"--reverse", 0},  {"--verbose", 0},     {"--help", 0},        {"-h", 0},            {"--version", 0},
    {"--layout", 1},   {"--order", 1},       {"--gap", 1},         {"--background", 1},  {"--view-size", 1},
    {"--view-width", 1}, {"--view-height", 1}, {"--animate", 1},   {"--delay", 1},       {"--bounce", 0},
    {"--stereo", 1},   {"--pair", 1},        {"--mode", 1},        {"--lenticular", 1},  {"--lpi", 1},
    {"--dpi", 1},      {"--print-width", 1}, {"--lens-order", 1},  {"--pitch-test", 1},  {"--meta", 1},
};

static const int kMaxViewSide = 32768;  // a view of 32768 x 32768 is 4 GiB already

// Works in two stages. The loop checks each option by itself and stores it; the checks that
// involve several options come after it, so the order on the command line doesn't matter to them.
// Returns 0, or the bad-arguments code with the reason in error, in which case *a may be half
// filled and must not be used.
int ZEF_ParseHeadlessArgs(int argc, char** argv, HeadlessArgs* a, char* error, int max) {
  *a = HeadlessArgs{};
  a->views = ZEF_DEFAULT_VIEWS;
  a->delay_ms = 100;
  a->stereo_mode = ZEF_STEREO_SBS;
  if (error != nullptr && max > 0) error[0] = 0;
  // These tell an option that was given from one left at its default, which the value can't always
  // show: --views 10 equals the default but still overrides a grid's cell count.
  bool have_left = false, have_right = false, have_views = false, have_view_size = false;
  bool have_delay = false, have_pair = false, have_mode = false, have_lpi = false, have_dpi = false;
  bool have_print_width = false, have_lens_order = false;
  for (int i = 1; i < argc; i++) {
    const char* o = argv[i];
    const OptionName* opt = nullptr;
    for (const OptionName& k : kOptions)
      if (strcmp(o, k.name) == 0) opt = &k;
    if (opt == nullptr) return Fail(error, max, "unknown argument: ", o);
    if (!opt->takes) {
      if (strcmp(o, "--help") == 0 || strcmp(o, "-h") == 0) a->help = 1;
      else if (strcmp(o, "--version") == 0) a->version = 1;
      else if (strcmp(o, "--reverse") == 0) a->reverse = 1;
      else if (strcmp(o, "--verbose") == 0) a->verbose = 1;
      else a->bounce = 1;
      continue;
    }
    // The next argument is taken as the value even if it starts with dashes; only --help and -h
    // are treated differently.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    // "--compose --help" asks for the help, not for a movie of that name.
    if (v != nullptr && (strcmp(v, "--help") == 0 || strcmp(v, "-h") == 0)) {
      a->help = 1;
      i++;
      continue;
    }
    if (v == nullptr) return Fail(error, max, "missing value after ", o);
    i++;
    int x = 0, y = 0;
    double d = 0.0;
    if (strcmp(o, "--compose") == 0) {
      a->movie = v;
    } else if (strcmp(o, "--output") == 0) {
      a->output = v;
    } else if (strcmp(o, "--views") == 0) {
      // ParseInt stores straight into the result before the range is checked; that is harmless to
      // callers because a refusal ends the parse.
      if (!ParseInt(v, &a->views) || a->views < ZEF_MIN_VIEWS || a->views > ZEF_MAX_VIEWS)
        return Fail(error, max, "--views takes a number from 2 to 32: ", v);
      have_views = true;
    } else if (strcmp(o, "--left") == 0) {
      if (!ParseInt(v, &a->left) || a->left < 1) return Fail(error, max, "--left takes a frame number from 1: ", v);
      have_left = true;
    } else if (strcmp(o, "--right") == 0) {
      if (!ParseInt(v, &a->right) || a->right < 1)
        return Fail(error, max, "--right takes a frame number from 1: ", v);
      have_right = true;
    } else if (strcmp(o, "--layout") == 0) {
      // Columns and rows are settled for a row only after the loop, since --views may still
      // follow.
      if (strcmp(v, "row") == 0) {
        a->layout = ZEF_LAYOUT_ROW;
      } else if (strncmp(v, "grid:", 5) == 0 && ParsePair(v + 5, 'x', &x, &y) && x >= 1 && x <= ZEF_MAX_VIEWS &&
                 y >= 1 && y <= ZEF_MAX_VIEWS) {
        a->layout = ZEF_LAYOUT_GRID;
        a->columns = x;
        a->rows = y;
      } else {
        return Fail(error, max, "--layout takes row or grid:CxR with C and R from 1 to 32: ", v);
      }
    } else if (strcmp(o, "--order") == 0) {
      if (strcmp(v, "top-left") == 0) a->order = ZEF_ORDER_TOP_LEFT;
      else if (strcmp(v, "bottom-left") == 0) a->order = ZEF_ORDER_BOTTOM_LEFT;
      else return Fail(error, max, "--order takes top-left or bottom-left: ", v);
    } else if (strcmp(o, "--gap") == 0) {
      if (!ParseInt(v, &a->gap) || a->gap < 0 || a->gap > 4096)
        return Fail(error, max, "--gap takes pixels from 0 to 4096: ", v);
    } else if (strcmp(o, "--background") == 0) {
      if (!ParseColour(v, &a->background)) return Fail(error, max, "--background takes a colour RRGGBB: ", v);
    } else if (strcmp(o, "--view-size") == 0) {
      if (!ParsePair(v, 'x', &x, &y) || x < 1 || x > kMaxViewSide || y < 1 || y > kMaxViewSide)
        return Fail(error, max, "--view-size takes WxH with W and H from 1 to 32768: ", v);
      // The conflict is caught in both orders: here when a single side came first, and through
      // have_view_size when --view-size did. A second --view-size is refused too, as the sides are
      // no longer 0.
      if (a->view_width || a->view_height) return Fail(error, max, "--view-size replaces --view-width and --view-height", nullptr);
      a->view_width = x;
      a->view_height = y;
      have_view_size = true;
    } else if (strcmp(o, "--view-width") == 0 || strcmp(o, "--view-height") == 0) {
      if (!ParseInt(v, &x) || x < 1 || x > kMaxViewSide)
        return Fail(error, max, strcmp(o, "--view-width") == 0 ? "--view-width takes pixels from 1 to 32768: "
                                                               : "--view-height takes pixels from 1 to 32768: ", v);
      if (have_view_size) return Fail(error, max, "--view-size replaces --view-width and --view-height", nullptr);
      (strcmp(o, "--view-width") == 0 ? a->view_width : a->view_height) = x;
    } else if (strcmp(o, "--animate") == 0) {
      static const char* const kinds[] = {"gif", "mp4", "webm", nullptr};
      // The extension is checked here because --animate is not among the pictures tested at the
      // end, and it also admits movie formats.
      if (!HasExtension(v, kinds)) return Fail(error, max, "the animation must end in .gif, .mp4 or .webm: ", v);
      a->animate = v;
    } else if (strcmp(o, "--delay") == 0) {
      if (!ParseInt(v, &a->delay_ms) || a->delay_ms < 10 || a->delay_ms > 60000)
        return Fail(error, max, "--delay takes milliseconds from 10 to 60000: ", v);
      have_delay = true;
    } else if (strcmp(o, "--stereo") == 0) {
      a->stereo = v;
    } else if (strcmp(o, "--pair") == 0) {
      if (!ParsePair(v, ',', &a->pair_a, &a->pair_b) || a->pair_a < 1 || a->pair_b < 1)
        return Fail(error, max, "--pair takes two view numbers A,B counted from 1: ", v);
      // Only that the two differ can be checked now; whether both views exist depends on the final
      // view count, so that waits until after the loop.
      if (a->pair_a == a->pair_b) return Fail(error, max, "--pair takes two different views: ", v);
      have_pair = true;
    } else if (strcmp(o, "--mode") == 0) {
      if (strcmp(v, "sbs") == 0) a->stereo_mode = ZEF_STEREO_SBS;
      else if (strcmp(v, "cross") == 0) a->stereo_mode = ZEF_STEREO_CROSS;
      else if (strcmp(v, "anaglyph") == 0) a->stereo_mode = ZEF_STEREO_ANAGLYPH;
      else return Fail(error, max, "--mode takes sbs, cross or anaglyph: ", v);
      have_mode = true;
    } else if (strcmp(o, "--lenticular") == 0) {
      a->lenticular = v;
    } else if (strcmp(o, "--pitch-test") == 0) {
      a->pitch_test = v;
    } else if (strcmp(o, "--lpi") == 0) {
      if (!ParseReal(v, &a->lpi) || !(a->lpi >= 2.0) || a->lpi > 1000.0)
        return Fail(error, max, "--lpi takes lenses an inch from 2 to 1000: ", v);
      have_lpi = true;
    } else if (strcmp(o, "--dpi") == 0) {
      if (!ParseInt(v, &a->dpi) || a->dpi < 1 || a->dpi > 10000)
        return Fail(error, max, "--dpi takes dots an inch from 1 to 10000: ", v);
      have_dpi = true;
    } else if (strcmp(o, "--print-width") == 0) {
      if (!ParseReal(v, &d) || !(d > 0.0) || d > 1000.0)
        return Fail(error, max, "--print-width takes inches above 0, at most 1000: ", v);
      a->print_width = d;
      have_print_width = true;
    } else if (strcmp(o, "--lens-order") == 0) {
      if (strcmp(v, "left-right") == 0) a->right_to_left = 0;
      else if (strcmp(v, "right-left") == 0) a->right_to_left = 1;
      else return Fail(error, max, "--lens-order takes left-right or right-left: ", v);
      have_lens_order = true;
    } else {
      a->meta = v;
    }
  }
  // Leaves before the checks across options, so --help and --version work without a movie or an
  // output. An invalid option ahead of them has still ended the parse in the loop.
  if (a->help || a->version) return 0;
  // The views a grid holds: its cells, or fewer with --views.
  if (a->layout == ZEF_LAYOUT_GRID) {
    // Both factors are at most 32, so the product can't overflow. grid:4x3 alone gives 12 views;
    // with --views 10 it keeps two empty cells. grid:8x8 has 64 cells and so needs --views.
    int cells = a->columns * a->rows;
    if (!have_views && (cells < ZEF_MIN_VIEWS || cells > ZEF_MAX_VIEWS))
      return Fail(error, max, "--layout grid:CxR without --views needs 2 to 32 cells", nullptr);
    if (!have_views) a->views = cells;
    if (a->views > cells) return Fail(error, max, "--views is more than the grid's cells", nullptr);
  } else {
    // A row is stored as a grid of one line, so the layout code below needs no separate case for
    // it.
    a->columns = a->views;
    a->rows = 1;
  }
  if (have_delay && a->animate == nullptr) return Fail(error, max, "--delay needs --animate", nullptr);
  if (a->bounce && a->animate == nullptr) return Fail(error, max, "--bounce needs --animate", nullptr);
  if ((have_pair || have_mode) && a->stereo == nullptr) return Fail(error, max, "--pair and --mode need --stereo", nullptr);
  if (a->stereo != nullptr) {
    if (!have_pair) return Fail(error, max, "--stereo needs --pair A,B", nullptr);
    // The view count is final by now: grid:3x2 gives 6 views, so --pair 2,7 is refused here.
    if (a->pair_a > a->views || a->pair_b > a->views) {
      char text[96];
      snprintf(text, sizeof text, "--pair names a view beyond the %d views: ", a->views);
      // Looks the option up again only to quote its text, since the numbers alone were kept.
      for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], "--pair") == 0) return Fail(error, max, text, argv[i + 1]);
    }
  }
  if (a->lenticular == nullptr && a->pitch_test == nullptr && (have_lpi || have_dpi))
    return Fail(error, max, "--lpi and --dpi need --lenticular or --pitch-test", nullptr);
  if (a->lenticular == nullptr && (have_print_width || have_lens_order))
    return Fail(error, max, "--print-width and --lens-order need --lenticular", nullptr);
  if (a->lenticular != nullptr || a->pitch_test != nullptr) {
    if (!have_lpi || !have_dpi) return Fail(error, max, "--lenticular and --pitch-test need --lpi and --dpi", nullptr);
    // Two columns a lens at the least; the pitch test goes up to L + 1.
    double most = a->lpi + (a->pitch_test != nullptr ? 1.0 : 0.0);
    // At 60 lenses an inch a lenticular print passes with 120 dots, while the pitch test, whose
    // finest band is 61, needs 122.
    if ((double)a->dpi < 2.0 * most) return Fail(error, max, "--dpi must give each lens two dots at the least", nullptr);
  }
  if (a->lenticular != nullptr && !have_print_width) return Fail(error, max, "--lenticular needs --print-width", nullptr);
  // The pitch test is left out on purpose of this sum: it needs no movie, so it can't justify
  // opening one. Naming a movie with nothing but --pitch-test is therefore refused below.
  bool any_output = a->output || a->animate || a->stereo || a->lenticular || a->meta;
  if (a->movie == nullptr && (any_output || a->pitch_test == nullptr))
    return Fail(error, max, "--compose MOVIE is required", nullptr);
  if (a->movie != nullptr && !any_output)
    return Fail(error, max, "--output FILE (or --animate, --stereo, --lenticular, --meta) is required", nullptr);
  struct Named { const char* option; const char* path; };
  const Named pictures[] = {{"--output", a->output}, {"--stereo", a->stereo}, {"--lenticular", a->lenticular},
                            {"--pitch-test", a->pitch_test}};
  // Tested before any work starts, because the extension is the only thing that selects the
  // format. --animate was tested at its option, and --meta may have any extension.
  for (const Named& p : pictures)
    if (p.path != nullptr && ZEF_MimeOfPath(p.path) == nullptr) {
      char text[96];
      snprintf(text, sizeof text, "%s must end in .bmp, .jpg, .gif, .png or .tif: ", p.option);
      return Fail(error, max, text, p.path);
    }
  const Named files[] = {{"--output", a->output},         {"--stereo", a->stereo},
                         {"--lenticular", a->lenticular}, {"--pitch-test", a->pitch_test},
                         {"--animate", a->animate},       {"--meta", a->meta}};
  for (size_t i = 0; i < sizeof files / sizeof files[0]; i++) {
    // In practice this concerns --meta: an empty name has no extension, so the other options have
    // refused it already.
    if (files[i].path != nullptr && files[i].path[0] == 0) return Fail(error, max, "empty file name after ", files[i].option);
    // Each name is compared as typed with those before it, so that two outputs given the same name
    // are not begun as two files.
    for (size_t j = 0; j < i; j++)
      if (files[i].path != nullptr && files[j].path != nullptr && strcmp(files[i].path, files[j].path) == 0) {
        char text[96];
        snprintf(text, sizeof text, "%s and %s name the same file: ", files[j].option, files[i].option);
        return Fail(error, max, text, files[i].path);
      }
  }
  // Needs both marks. With one missing, the other end comes from the movie, and Compose checks it
  // once the frame count is known.
  if (have_left && have_right && a->left > a->right)
    return Fail(error, max, "--left must not be after --right", nullptr);
  return 0;
}

static void PrintToStdout(const char* text) { fputs(text, stdout); }

// The index is built with one line on stderr: its start, then "done".
static int zef_index_line = 0;
// May be called many times; the state lets each half of the line appear once. If the first call
// already has done equal to total, both halves are printed at once.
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

namespace {

// Everything a composition makes, held until the files are written.
struct Made {
  int frame_width, frame_height, frames;
  double fps;
  // The marks after defaults are applied, both within 1..frames.
  int left, right;
  int view_width, view_height;
  ZefLayout layout;
  // 64 bits wide, so that a size beyond the range of int can still be compared with the format's
  // limit and refused.
  int64_t image_width, image_height;
  // This vector and the ones below stay empty unless their output was asked for, and TakeView
  // decides by that emptiness what to copy.
  std::vector<uint32_t> image;       // the multi-view picture (--output)
  std::vector<uint32_t> views;       // every view at the view size (--animate)
  std::vector<uint32_t> pair[2];     // the stereo pair's views
  int print_width, print_height;     // --lenticular's picture
  std::vector<uint32_t> print_views; // every view at the print size
  ZefViewPlan plan;
  // Indexed by step, like plan.step_frame, so in reverse the first entry belongs to the right
  // mark.
  double time_ms[ZEF_MAX_VIEWS];
};

struct Filling {
  const HeadlessArgs* a;
  Made* m;
  // Allocated only when the view size differs from the frame size; otherwise the decoded pixels
  // are used directly.
  std::vector<uint32_t> scratch;  // one view at the view size
  // Counted apart because they end in different exit codes: a view that can't be decoded is a
  // movie error, a failed resize a file that can't be written.
  int failed, resample_failed;
};

void TakeView(void* user, int s, int frame, const uint32_t* pixels) {
  // ZEF_FillViews calls this for each step as it is decoded. The pixels are valid only during the
  // call, so whatever is needed later is copied now. Each copy goes to a place worked out from s,
  // so views may arrive in any order.
  Filling* f = (Filling*)user;
  Made& m = *f->m;
  const HeadlessArgs& a = *f->a;
  if (s >= m.plan.views) return;  // the frame read last is not a view here
  if (pixels == nullptr) {
    fprintf(stderr, "zefmv: view %d/%d: frame %d cannot be decoded\n", s + 1, m.plan.views, frame);
    // Counts and carries on, so that each view that fails is named on stderr before Compose gives
    // up.
    f->failed++;
    return;
  }
  fprintf(stderr, "view %d/%d: frame %d\n", s + 1, m.plan.views, frame);
  size_t view_size = (size_t)m.view_width * m.view_height;
  const uint32_t* view = pixels;
  if (m.view_width != m.frame_width || m.view_height != m.frame_height) {
    if (!ZEF_Resample(pixels, m.frame_width, m.frame_height, f->scratch.data(), m.view_width, m.view_height)) {
      f->resample_failed++;
      return;
    }
    view = f->scratch.data();
  }
  if (!m.image.empty()) {
    int64_t x, y;
    ZEF_CellOrigin(m.layout, s, &x, &y);
    // Copied row by row because a cell is narrower than the image whenever there is more than one
    // column.
    for (int r = 0; r < m.view_height; r++)
      memcpy(m.image.data() + (size_t)(y + r) * (size_t)m.image_width + (size_t)x, view + (size_t)r * m.view_width,
             (size_t)m.view_width * 4);
  }
  if (!m.views.empty()) memcpy(m.views.data() + (size_t)s * view_size, view, view_size * 4);
  // Entry 0 takes view A and entry 1 view B. The option counts views from 1 and the steps from 0,
  // hence the - 1: --pair 2,5 copies steps 1 and 4.
  for (int e = 0; e < 2; e++)
    if (!m.pair[e].empty() && s == (e == 0 ? a.pair_a : a.pair_b) - 1)
      memcpy(m.pair[e].data(), view, view_size * 4);
  // Resized from the decoded frame and not from view, so that a print doesn't go through two
  // resizings when --view-size is given as well.
  if (!m.print_views.empty()) {
    size_t print_size = (size_t)m.print_width * m.print_height;
    if (!ZEF_Resample(pixels, m.frame_width, m.frame_height, m.print_views.data() + (size_t)s * print_size,
                      m.print_width, m.print_height))
      f->resample_failed++;
  }
}

// Checks that a width x height picture fits its file's format: the reason on
// stderr and false when it does not.
bool Fits(const char* path, int64_t width, int64_t height) {
  // The path must have a picture extension; for an animation the callers test that first, as a
  // movie has no picture type.
  if (ZP_CheckPictureSize(ZEF_MimeOfPath(path), width, height, 32) == ZP_FILE_OK) return true;
  fprintf(stderr, "zefmv: cannot write %s: an image of %lld x %lld pixels is too large for its format\n", path,
          (long long)width, (long long)height);
  return false;
}

template <class T>
bool Allocate(std::vector<T>* v, int64_t count, T fill) {
  try {
    // Sets each element to fill, which is how the gaps between cells get their background colour.
    v->assign((size_t)count, fill);
    return true;
  } catch (...) {
    // An exception from the vector, for lack of memory or an impossible length, becomes a message
    // and false, so Compose can return an exit code.
    fputs("zefmv: not enough memory for the images\n", stderr);
    return false;
  }
}

}  // namespace

// Opens the movie, checks the marks and the sizes of every output, then fills
// them all from one pass over the views.  0, or the exit code with its reason
// printed.
static int Compose(const HeadlessArgs& a, Made* m) {
  // Verbosity and the progress callback are globals of the frame source, so both are set before
  // the movie is opened. The callback is cleared right after.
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
  // Releases the capture on each return below, of which there are many.
  struct Closer {
    ZefCapture* c;
    ~Closer() { ZEF_CaptureRelease(c); }
  } closer{cap};
  double count = ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_COUNT);
  int w = (int)ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_WIDTH);
  int h = (int)ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_HEIGHT);
  int n = a.views;
  if (w <= 0 || h <= 0 || count < 1.0) {  // no frame: nothing that can be composed
    fprintf(stderr, "zefmv: the movie %s holds no frame that can be decoded\n", a.movie);
    return ZEF_HEADLESS_NO_MOVIE;
  }
  // Limited before the cast, since converting a double outside the range of int is undefined.
  int frames = count < (double)INT_MAX ? (int)count : INT_MAX;
  int left = a.left > 0 ? a.left : 1;
  int right = a.right > 0 ? a.right : frames;
  if (a.left > 0 && a.right == 0 && right < left) right = left;
  // Past this test left <= right also holds when just one mark was given, because the missing one
  // is 1 or the last frame.
  if (left > frames || right > frames) {
    fprintf(stderr, "zefmv: --%s %d lies outside the movie's frames 1..%d\n", left > frames ? "left" : "right",
            left > frames ? left : right, frames);
    return ZEF_HEADLESS_BAD_ARGUMENTS;
  }
  m->frame_width = w;
  m->frame_height = h;
  m->frames = frames;
  m->fps = ZEF_CaptureGetProperty(cap, ZEF_CAP_FPS);
  m->left = left;
  m->right = right;
  // The view size: as given, the other side from the frame's aspect, or the frame's.
  int vw = a.view_width, vh = a.view_height;
  if (vw == 0 && vh == 0) {
    vw = w;
    vh = h;
  } else if (vh == 0) {
    // A 1920 x 1080 frame with --view-width 640 gives 640 * 1080 / 1920 = 360. The result is kept
    // within 1..32768, so that a very flat frame still has one row. The product is computed in
    // double, where it can't overflow.
    vh = (int)std::max(1.0, std::min((double)kMaxViewSide, std::round((double)vw * h / w)));
  } else if (vw == 0) {
    vw = (int)std::max(1.0, std::min((double)kMaxViewSide, std::round((double)vh * w / h)));
  }
  m->view_width = vw;
  m->view_height = vh;
  m->layout = ZefLayout{a.columns, a.rows, a.order, a.gap, vw, vh};
  ZEF_LayoutSize(m->layout, &m->image_width, &m->image_height);
  // A picture larger than its format can hold cannot be written, so nothing
  // is composed either.
  int sw = 0, sh = 0;
  ZEF_StereoSize(a.stereo_mode, vw, vh, &sw, &sh);
  if (a.lenticular) {  // print-width x dpi columns, the height by the views' aspect
    // 4 inches at 300 dots give 1200 columns, and views of 1920 x 1080 then give 675 rows. The
    // fields are capped at INT_MAX, but the size check gets the uncapped values, so a size that
    // was cut can't pass for the real one.
    double pw = std::round(a.print_width * a.dpi);
    double ph = std::max(1.0, std::round(pw * vh / vw));
    m->print_width = (int)std::min(pw, (double)INT_MAX);
    m->print_height = (int)std::min(ph, (double)INT_MAX);
    if (!Fits(a.lenticular, (int64_t)pw, (int64_t)ph)) return ZEF_HEADLESS_NOT_WRITTEN;
  }
  if ((a.output && !Fits(a.output, m->image_width, m->image_height)) || (a.stereo && !Fits(a.stereo, sw, sh)) ||
      (a.animate && ZEF_MimeOfPath(a.animate) != nullptr && !Fits(a.animate, vw, vh)))
    return ZEF_HEADLESS_NOT_WRITTEN;
  if (a.animate && ZEF_MimeOfPath(a.animate) == nullptr && (vw > ZEF_VIDEO_MAX_SIDE || vh > ZEF_VIDEO_MAX_SIDE)) {
    fprintf(stderr, "zefmv: cannot write %s: views of %d x %d pixels are too large for a movie (%d a side)\n",
            a.animate, vw, vh, (int)ZEF_VIDEO_MAX_SIDE);
    return ZEF_HEADLESS_NOT_WRITTEN;
  }
  // Sends the composer's L, R, num and dt lines to stdout for this one call and then puts the
  // earlier target back. The flush gets them out before the views are reported on stderr.
  ZefPrintFunc saved = zef_composer_print;
  zef_composer_print = PrintToStdout;
  ComputeViewPositions(left, right, n);
  zef_composer_print = saved;
  fflush(stdout);

  // Allocated before decoding, so that a lack of memory shows up early. The buffers hold all views
  // at once: 10 views of 1920 x 1080 for an animation take about 83 MB.
  int64_t view_pixels = (int64_t)vw * vh;
  if ((a.output && !Allocate(&m->image, m->image_width * m->image_height, a.background)) ||
      (a.animate && !Allocate(&m->views, view_pixels * n, 0u)) ||
      (a.stereo && (!Allocate(&m->pair[0], view_pixels, 0u) || !Allocate(&m->pair[1], view_pixels, 0u))) ||
      (a.lenticular && !Allocate(&m->print_views, (int64_t)m->print_width * m->print_height * n, 0u)))
    return ZEF_HEADLESS_NOT_WRITTEN;
  // Cells where no view lands are black (the views fill their own cells).
  if (!m->image.empty())
    for (int k = n; k < a.columns * a.rows; k++) {
      int64_t x, y;
      ZEF_CellOrigin(m->layout, k, &x, &y);
      for (int r = 0; r < vh; r++)
        std::fill_n(m->image.data() + (size_t)(y + r) * (size_t)m->image_width + (size_t)x, (size_t)vw, 0u);
    }
  ZEF_PlanViews(left, right, n, a.reverse, &m->plan);
  // The plan counts frames from 1 and the capture from 0.
  for (int s = 0; s < n; s++) m->time_ms[s] = ZEF_CaptureFrameTime(cap, (long long)m->plan.step_frame[s] - 1);
  Filling f{&a, m, {}, 0, 0};
  if (vw != w || vh != h) {
    if (!Allocate(&f.scratch, view_pixels, 0u)) return ZEF_HEADLESS_NOT_WRITTEN;
  }
  // With a null image the strip writer returns at once, so TakeView alone places the pixels. The
  // last step is not asked for, and the returned count is ignored because TakeView keeps its own.
  ZEF_FillViews(cap, m->plan, nullptr, 0, 0, 0, TakeView, &f);
  if (f.failed > 0) return ZEF_HEADLESS_NO_MOVIE;  // never a black view reported as written
  if (f.resample_failed > 0) {
    fputs("zefmv: not enough memory to resize the views\n", stderr);
    return ZEF_HEADLESS_NOT_WRITTEN;
  }
  return 0;
}

// The JSON record of what was made.
static std::string RecordJson(const HeadlessArgs& a, const Made& m) {
  // Starts zeroed, which the output list below needs, as r.outputs is both its count and the next
  // free index.
  ZefComposeRecord r{};
  r.movie = a.movie;
  r.width = m.frame_width;
  r.height = m.frame_height;
  r.fps = m.fps;
  r.frames = m.frames;
  r.left = m.left;
  r.right = m.right;
  r.reverse = a.reverse;
  // The same spacing that ComputeViewPositions prints: marks 1 and 10 with 4 views give 2.25, a
  // fraction even though the frames are whole numbers.
  r.dt = ((double)m.right - (double)m.left) / (double)m.plan.views;
  r.views = m.plan.views;
  for (int s = 0; s < m.plan.views; s++) {
    r.frame[s] = m.plan.step_frame[s];
    r.time_ms[s] = m.time_ms[s];
  }
  r.layout = a.layout == ZEF_LAYOUT_GRID ? "grid" : "row";
  r.columns = a.columns;
  r.rows = a.rows;
  r.order = a.order == ZEF_ORDER_BOTTOM_LEFT ? "bottom-left" : "top-left";
  r.gap = a.gap;
  r.background = a.background;
  r.view_width = m.view_width;
  r.view_height = m.view_height;
  const char* kinds[] = {"image", "animation", "stereo", "lenticular", "pitch-test"};
  // Matched with kinds by index, so the two lists must keep the same order. The record doesn't
  // list its own file.
  const char* paths[] = {a.output, a.animate, a.stereo, a.lenticular, a.pitch_test};
  for (int i = 0; i < 5; i++)
    if (paths[i] != nullptr) {
      r.output_kind[r.outputs] = kinds[i];
      r.output_path[r.outputs++] = paths[i];
    }
  return ZEF_ComposeRecordJson(r);
}

// One file of the job: begun before any is written, committed only when
// every file of the job could be written, else none is.
struct Job {
  const char* path;
  // Null until the file is begun. It stays null for a movie and for a file that could not be
  // begun, and the later loops skip those.
  ZpSaveFile file;
  // Starts as OK, so a movie's job, which is never begun here, doesn't hold the others back.
  int result;
};

static int WritePicture(Job* j, const std::vector<uint32_t>& pixels, int64_t w, int64_t h, int dpi) {
  // The row length in bytes is w * 4 because the pixels are packed 32-bit words. A dpi of 0 is
  // passed for pictures that aren't made for a printed size.
  return ZP_WritePicture(j->file, ZEF_MimeOfPath(j->path), (int)w, (int)h, 32, pixels.data(), (int)w * 4, nullptr,
                         ZEF_JpegQuality, dpi);
}

// The steps of the animation: the views forwards, with --bounce backwards
// again without repeating the end views.
static std::vector<int> Sequence(int n, int bounce) {
  std::vector<int> s;
  for (int i = 0; i < n; i++) s.push_back(i);
  // Five views give 0 1 2 3 4 3 2 1, and the loop leads back to 0 without showing an end view
  // twice in a row. With two views nothing is added.
  if (bounce)
    for (int i = n - 2; i >= 1; i--) s.push_back(i);
  return s;
}

// Writes the job's pictures, from the composition (null for a pitch test alone).
static int WriteFiles(const HeadlessArgs& a, const Made* m) {
  // The order here is also the order in which the names are printed at the end. jobs must have
  // room for each entry.
  const char* paths[] = {a.output, a.stereo, a.lenticular, a.pitch_test, a.animate, a.meta};
  Job jobs[6];
  int count = 0;
  for (const char* p : paths)
    if (p != nullptr) jobs[count++] = Job{p, nullptr, ZP_FILE_OK};
  // A movie is written by its encoder, whole or not at all, once the
  // pictures are ready; the pictures are committed only after it.
  const char* movie = a.animate != nullptr && ZEF_MimeOfPath(a.animate) == nullptr ? a.animate : nullptr;
  for (int i = 0; i < count; i++) {
    // Compares pointers, not text, as do the branches below. That works because each path points
    // at its own argument in argv.
    if (jobs[i].path == movie) continue;
    if (strlen(jobs[i].path) >= 260) jobs[i].result = ZP_FILE_BAD_NAME;
    else jobs[i].file = ZP_SaveFileBegin(jobs[i].path, &jobs[i].result);
  }
  // Produces the contents of each file that was begun, while nothing is committed yet. m is null
  // only for a pitch test alone; the parser demands a movie for the other outputs, so their
  // branches can use it.
  for (int i = 0; i < count; i++) {
    Job& j = jobs[i];
    if (j.file == nullptr) continue;
    const char* p = j.path;
    // The buffers made here can run out of memory. Catching that per file records a result, so the
    // loop below still cancels what was begun.
    try {
      if (p == a.output) {
        j.result = WritePicture(&j, m->image, m->image_width, m->image_height, 0);
      } else if (p == a.stereo) {
        int sw = 0, sh = 0;
        ZEF_StereoSize(a.stereo_mode, m->view_width, m->view_height, &sw, &sh);
        std::vector<uint32_t> pair((size_t)sw * sh);
        ZEF_ComposeStereo(a.stereo_mode, m->pair[0].data(), m->pair[1].data(), m->view_width, m->view_height,
                          pair.data());
        j.result = WritePicture(&j, pair, sw, sh, 0);
      } else if (p == a.lenticular) {
        size_t size = (size_t)m->print_width * m->print_height;
        // ZEF_Interlace takes one pointer a view; they point into the single block that TakeView
        // filled, one print-sized picture after another.
        std::vector<const uint32_t*> views;
        for (int v = 0; v < m->plan.views; v++) views.push_back(m->print_views.data() + (size_t)v * size);
        std::vector<uint32_t> print(size);
        ZEF_Interlace(views.data(), m->plan.views, m->print_width, m->print_height, a.lpi, a.dpi, a.right_to_left,
                      print.data());
        j.result = WritePicture(&j, print, m->print_width, m->print_height, a.dpi);
      } else if (p == a.pitch_test) {
        int w = 0, h = 0;
        // The size has to come from the same lpi and dpi as in ZEF_HeadlessMain, where it was
        // checked against the format.
        ZEF_PitchTestSize(a.lpi, a.dpi, &w, &h);
        std::vector<uint32_t> sheet((size_t)w * h);
        ZEF_DrawPitchTest(a.lpi, a.dpi, sheet.data(), w, h);
        j.result = WritePicture(&j, sheet, w, h, a.dpi);
      } else if (p == a.animate) {
        // Only a GIF gets here, since a movie has no file to write to. The delay is rounded to
        // hundredths of a second: 104 ms become 10 and 105 ms become 11.
        std::vector<int> seq = Sequence(m->plan.views, a.bounce);
        j.result = ZP_WriteAnimatedGif(j.file, m->view_width, m->view_height, m->views.data(), m->plan.views,
                                       seq.data(), (int)seq.size(), std::max(1, (a.delay_ms + 5) / 10));
      } else {
        // Built from the plan and the arguments, so it can be written before the files it names
        // are committed.
        std::string json = RecordJson(a, *m);
        j.result = ZP_SaveFileWrite(j.file, json.data(), json.size());
      }
    } catch (...) {
      j.result = ZP_FILE_NO_MEMORY;
    }
  }
  bool all = true;
  for (int i = 0; i < count; i++) all = all && jobs[i].result == ZP_FILE_OK;
  char reason[256] = "";
  // Encoded only when the other contents are ready, because the encoder writes its file directly
  // and there is no job to cancel afterwards.
  if (movie != nullptr && all) {
    std::vector<int> seq = Sequence(m->plan.views, a.bounce);
    if (ZEF_WriteVideo(movie, m->views.data(), m->plan.views, m->view_width, m->view_height, seq.data(),
                       (int)seq.size(), a.delay_ms, reason, sizeof reason) != 0)
      all = false;
  }
  // Reported here because the movie's job keeps its OK result and so prints nothing in the loop
  // below.
  if (movie != nullptr && reason[0] != 0) fprintf(stderr, "zefmv: cannot write %s: %s\n", movie, reason);
  for (int i = 0; i < count; i++) {
    Job& j = jobs[i];
    // Each file that was begun is ended here, by a commit or by a cancel. Once a commit fails, all
    // turns false and the files after it are cancelled.
    if (j.file != nullptr) {
      if (all) j.result = ZP_SaveFileCommit(j.file);
      else ZP_SaveFileCancel(j.file);
    }
    if (j.result != ZP_FILE_OK) {
      fprintf(stderr, "zefmv: cannot write %s: %s\n", j.path, ZP_FileResultText(j.result));
      all = false;
    }
  }
  if (!all) {
    fputs("zefmv: no file was written\n", stderr);
    return ZEF_HEADLESS_NOT_WRITTEN;
  }
  // The names go to stdout only on success, so a script can read the output files from there,
  // after the composer's lines.
  for (int i = 0; i < count; i++) printf("%s\n", jobs[i].path);
  return 0;
}

// Returns the process exit code. Arguments are settled first, then the pitch sheet's size, then
// the composition, and files are begun last, so an error in an earlier stage leaves the disk
// untouched.
int ZEF_HeadlessMain(int argc, char** argv) {
  HeadlessArgs a;
  char error[512];
  if (ZEF_ParseHeadlessArgs(argc, argv, &a, error, sizeof error) != 0) {
    fprintf(stderr, "zefmv: %s\n%s", error, kUsage);
    return ZEF_HEADLESS_BAD_ARGUMENTS;
  }
  if (a.help) {
    fputs(kUsage, stdout);
    fputs(kHelp, stdout);
    return 0;
  }
  if (a.version) {
    printf("zefmv %s\n", ZEF_VERSION);
    return 0;
  }
  // Only our own lines on stderr unless --verbose: Qt's messages are silenced
  // here, FFmpeg's by the frame source.
  if (!a.verbose) setenv("QT_LOGGING_RULES", "*=false", 1);
  // Checked before Compose, so that a sheet too large for its format is refused before a movie is
  // opened and decoded.
  if (a.pitch_test != nullptr) {
    int w = 0, h = 0;
    ZEF_PitchTestSize(a.lpi, a.dpi, &w, &h);
    if (!Fits(a.pitch_test, w, h)) return ZEF_HEADLESS_NOT_WRITTEN;
  }
  Made m{};
  if (a.movie != nullptr) {
    int rc = Compose(a, &m);
    if (rc != 0) return rc;  // the reason is printed already
  }
  // The encoders live in the platform layer; start it without a screen.
  int zargc = 1;
  ZP_Init(&zargc, argv, ZP_INIT_NO_DISPLAY);
  // Null tells WriteFiles that nothing was composed; m itself would only hold zeros and empty
  // buffers then.
  return WriteFiles(a, a.movie != nullptr ? &m : nullptr);
}
