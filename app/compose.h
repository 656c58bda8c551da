// Multi-view composition: view positions between the marks, the frame
// conversion, the strip rule for plain buffers, and the one pipeline of both
// make commands and the headless command: a plan of the views and the
// routine that fills an output buffer from the frame source and the plan.
#pragma once
#include <cstdint>

struct ZefCapture;

enum : int { ZEF_MIN_VIEWS = 2, ZEF_MAX_VIEWS = 32, ZEF_DEFAULT_VIEWS = 10 };

extern int view_num;                         // 2..32, kept across movies
extern int mark_left, mark_right;            // 1-based frame numbers
extern int view_positions[ZEF_MAX_VIEWS + 1];

// Where the composer's lines go: the console (ZEF_Printf) unless a program
// without windows sets its own.  Lines end with '\n'.
typedef void (*ZefPrintFunc)(const char* text);
extern ZefPrintFunc zef_composer_print;
// Formats (at most 4095 bytes) and hands the text to zef_composer_print.
void ZEF_ComposerPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The positions P[0..num] between the marks (num kept inside 2..32), without printing.
void ZEF_ViewPositions(int left, int right, int num, int* positions);
// Fills view_positions[0..num] and prints "L:%d R:%d", "num:%d" and "dt:%f".
// num is kept inside 2..32.
void ComputeViewPositions(int left, int right, int num);

// The views of a make: the 1-based frame of each of the n + 1 steps in the
// order of the command (left mark first, or right mark first when reversed).
// Steps 0..n-1 are the views from left to right; step n is the frame read
// last, at the opposite mark, which lands right of the image.
struct ZefViewPlan {
  int views;
  int reverse;
  int positions[ZEF_MAX_VIEWS + 1];
  int step_frame[ZEF_MAX_VIEWS + 1];
};
void ZEF_PlanViews(int left, int right, int num, int reverse, ZefViewPlan* plan);

// Called once per view while the views are filled, in the order they are
// decoded: the view (0-based step), its 1-based frame and its pixels (a
// packed frame, valid during the call), or null when it cannot be decoded.
typedef void (*ZefViewReport)(void* user, int view, int frame, const uint32_t* pixels);
// Fills image (image_width x image_height words) with the views of the plan,
// view s at column s x frame width; a view that cannot be decoded is left as
// it was.  With read_last, step n (the opposite mark, which lands right of
// the image) is decoded and reported too.  Returns the number of views that
// could not be decoded.
int ZEF_FillViews(ZefCapture* capture, const ZefViewPlan& plan, uint32_t* image, int image_width,
                  int image_height, int read_last, ZefViewReport report, void* user);

// count BGR24 pixels to 0x00RRGGBB words.
void ConvertBgrToRgb32(int count, uint32_t* destination, const uint8_t* source);

// The strip rule on a plain 32-bit image of image_width x image_height: the
// packed width x height block goes to column x, row 0, clipped to the image.
void ZEF_WriteStripToBuffer(uint32_t* image, int image_width, int image_height, const uint32_t* source,
                            int x, int width, int height);

// Position index taken at step s (0..n) of a make with n views: left mark
// first (reverse 0) or right mark first (reverse 1).
inline int ZEF_MakeIndex(int n, int s, int reverse) { return reverse ? n - s : s; }
