// The composition without windows: zefmv --compose MOVIE --output FILE ...
#pragma once
#include <cstdint>

enum : int {
  ZEF_HEADLESS_WRITTEN = 0,
  ZEF_HEADLESS_BAD_ARGUMENTS = 2,
  ZEF_HEADLESS_NO_MOVIE = 3,
  ZEF_HEADLESS_NOT_WRITTEN = 4,
};

struct HeadlessArgs {
  const char* movie;      // null when not given
  const char* output;
  int views;              // 2..32
  int left, right;        // 1-based marks; 0 = the movie's defaults (1 and its frame count)
  int reverse;            // 1 = right mark first ("make<")
  int help, version;
  int verbose;            // 1 = FFmpeg's and Qt's own messages too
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
// Composes into a 32-bit buffer of frame_width * views x frame_height, without
// saving: returns 0; 2 when a mark lies outside the movie's frames; 3 when the
// movie cannot be opened or a view cannot be decoded; 4 when the image is too
// large (the reason always printed on stderr).  *pixels is malloc'ed (free it).
// Lines of the view positions go to stdout, progress to stderr.
int ZEF_HeadlessCompose(const HeadlessArgs& args, uint32_t** pixels, int* width, int* height);
// The whole command: exit code 0, 2, 3 or 4.
int ZEF_HeadlessMain(int argc, char** argv);
