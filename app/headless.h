// The composition without windows: zefmv --compose MOVIE --output FILE ...
#pragma once
#include <cstdint>

enum : int {
  ZEF_HEADLESS_WRITTEN = 0,
  ZEF_HEADLESS_BAD_ARGUMENTS = 2,
  ZEF_HEADLESS_NO_MOVIE = 3,
  ZEF_HEADLESS_NOT_WRITTEN = 4,
};

enum : int { ZEF_LAYOUT_ROW = 0, ZEF_LAYOUT_GRID = 1 };

struct HeadlessArgs {
  const char* movie;      // null when not given
  const char* output;     // the multi-view image; null when not asked for
  int views;              // 2..32 (a grid without --views: its cell count)
  int left, right;        // 1-based marks; 0 = the movie's defaults (1 and its frame count)
  int reverse;            // 1 = right mark first ("make<")
  int help, version;
  int verbose;            // 1 = FFmpeg's and Qt's own messages too
  int layout, columns, rows;  // ZEF_LAYOUT_*; a row is views x 1
  int order;              // ZEF_ORDER_* (layout.h)
  int gap;                // pixels between cells, 0..4096
  uint32_t background;    // 0x00RRGGBB of the gaps
  int view_width, view_height;  // 0 = from the frame (aspect kept when one is given)
  const char* animate;    // .gif, .mp4 or .webm
  int delay_ms;           // 1..65535, default 100
  int bounce;
  const char* stereo;
  int pair_a, pair_b;     // 1-based views
  int stereo_mode;        // ZEF_STEREO_* (stereo.h)
  const char* lenticular;
  const char* pitch_test;
  double lpi;             // lenses an inch
  int dpi;                // dots an inch, 1..10000
  double print_width;     // inches
  int right_to_left;      // --lens-order right-left
  const char* meta;       // JSON record
};

// Parses the command line (argv[0] is the program).  0 when valid, else 2
// with the reason in error (at most error_max bytes).
int ZEF_ParseHeadlessArgs(int argc, char** argv, HeadlessArgs* args, char* error, int error_max);
// The MIME type for the output file's extension (bmp, jpg/jpeg, gif, png,
// tif/tiff, any case), or null.
const char16_t* ZEF_MimeOfPath(const char* path);
// True when the command line asks for the headless command (--compose, --help,
// --version or any other option) rather than the desktop interface.
bool ZEF_IsHeadlessCommand(int argc, char** argv);
// The whole command: exit code 0, 2, 3 or 4.
int ZEF_HeadlessMain(int argc, char** argv);
