/*
 * Works out which movie frames make up a multi-view picture and copies their pixels into a plain
 * 32-bit buffer. ZEF_PlanViews spaces positions between two marks and puts them in step order;
 * ZEF_FillViews hands those steps to the capture reader, whose callback places a decoded frame as
 * a strip and then reports it. View counts are clamped to 2..32 wherever positions are computed,
 * which is what keeps the arrays of 33 entries large enough. The BGR conversion stands apart from
 * this and picks its path at run time.
 */
#include "compose.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "video_capture.h"
#include "zeflib/zeflib.h"

int view_num = ZEF_DEFAULT_VIEWS;
int mark_left = 1, mark_right = 1;
int view_positions[ZEF_MAX_VIEWS + 1];

static void PrintToConsole(const char* text) { ZEF_Printf("%s", text); }
ZefPrintFunc zef_composer_print = PrintToConsole;

void ZEF_ComposerPrintf(const char* format, ...) {
  char buffer[4096];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  if (zef_composer_print != nullptr) zef_composer_print(buffer);
}

static int ClampViews(int num) {
  return num < ZEF_MIN_VIEWS ? ZEF_MIN_VIEWS : (num > ZEF_MAX_VIEWS ? ZEF_MAX_VIEWS : num);
}

void ZEF_ViewPositions(int left, int right, int num, int* positions) {
  num = ClampViews(num);
  positions[0] = left;
  positions[num] = right;
  // The half is added before the division, so a position is cut down rather than rounded to the
  // nearest frame: marks 1 and 10 with 4 views give 1, 3, 5, 7, 10. Doubles keep i * (right -
  // left) from overflowing an int.
  for (int i = 1; i < num; i++)
    positions[i] = left + (int)(((double)i * ((double)right - (double)left) + 0.5) / (double)num);
}

void ZEF_PlanViews(int left, int right, int num, int reverse, ZefViewPlan* plan) {
  num = ClampViews(num);
  plan->views = num;
  plan->reverse = reverse ? 1 : 0;
  ZEF_ViewPositions(left, right, num, plan->positions);
  for (int s = 0; s <= num; s++) plan->step_frame[s] = plan->positions[ZEF_MakeIndex(num, s, plan->reverse)];
}

namespace {
struct Fill {
  const ZefViewPlan* plan;
  uint32_t* image;
  int image_width, image_height, width, height, failed;
  ZefViewReport report;
  void* user;
};

void FillOne(void* user, int s, const uint32_t* pixels) {
  Fill* f = (Fill*)user;
  // Step n of an image exactly n frames wide starts at its right edge and is clipped away whole,
  // so a failure there is not counted. The report runs for a missing frame too.
  if (pixels != nullptr)
    ZEF_WriteStripToBuffer(f->image, f->image_width, f->image_height, pixels, s * f->width, f->width, f->height);
  else if (s < f->plan->views)
    f->failed++;
  if (f->report != nullptr) f->report(f->user, s, f->plan->step_frame[s], pixels);
}
}  // namespace

int ZEF_FillViews(ZefCapture* capture, const ZefViewPlan& plan, uint32_t* image, int image_width, int image_height,
                  int read_last, ZefViewReport report, void* user) {
  Fill f = {&plan, image, image_width, image_height, (int)ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_WIDTH),
            (int)ZEF_CaptureGetProperty(capture, ZEF_CAP_FRAME_HEIGHT), 0, report, user};
  long long frames[ZEF_MAX_VIEWS + 1];
  int steps = plan.views + (read_last ? 1 : 0);
  // The plan counts frames from 1, the reader from 0. The array relies on plan.views having been
  // clamped by ZEF_PlanViews.
  for (int s = 0; s < steps; s++) frames[s] = (long long)plan.step_frame[s] - 1;
  ZEF_CaptureReadFrames(capture, frames, steps, FillOne, &f);
  return f.failed;
}

void ComputeViewPositions(int left, int right, int num) {
  // Clamped here as well, so that the printed num and dt agree with the positions.
  num = ClampViews(num);
  ZEF_ViewPositions(left, right, num, view_positions);
  ZEF_ComposerPrintf("L:%d R:%d\n", left, right);
  ZEF_ComposerPrintf("num:%d\n", num);
  ZEF_ComposerPrintf("dt:%f\n", ((double)right - (double)left) / (double)num);
}

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Sixteen pixels (48 bytes) a step with byte shuffles; used where the processor
// has them (checked once at run time).
__attribute__((target("ssse3"))) static int ConvertBgrToRgb32Ssse3(int count, uint32_t* destination,
                                                                  const uint8_t* source) {
  // An index of -1 makes the shuffle write a zero byte, which clears the top byte of each word.
  const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i a = _mm_loadu_si128((const __m128i*)source);         // pixels 0..5 and a third
    __m128i b = _mm_loadu_si128((const __m128i*)(source + 16));  // ..10 and two thirds
    __m128i c = _mm_loadu_si128((const __m128i*)(source + 32));  // ..15
    __m128i p0 = _mm_shuffle_epi8(a, shuffle);
    // Joins the last 4 bytes of a to the first 12 of b, giving bytes 12..27, which are pixels
    // 4..7.
    __m128i p1 = _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), shuffle);
    __m128i p2 = _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), shuffle);
    __m128i p3 = _mm_shuffle_epi8(_mm_srli_si128(c, 4), shuffle);
    _mm_storeu_si128((__m128i*)(destination + i), p0);
    _mm_storeu_si128((__m128i*)(destination + i + 4), p1);
    _mm_storeu_si128((__m128i*)(destination + i + 8), p2);
    _mm_storeu_si128((__m128i*)(destination + i + 12), p3);
    source += 48;
  }
  // The count done is a multiple of 16; the caller finishes the rest, such as 3 of 35 pixels.
  return i;
}
#endif

void ConvertBgrToRgb32(int count, uint32_t* destination, const uint8_t* source) {
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3 && count >= 16) {
    i = ConvertBgrToRgb32Ssse3(count, destination, source);
    source += (size_t)i * 3;
  }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four pixels (12 bytes) at a time as three little-endian words.
  for (; i + 4 <= count; i += 4) {
    uint32_t a, b, c;
    memcpy(&a, source, 4);
    memcpy(&b, source + 4, 4);
    memcpy(&c, source + 8, 4);
    destination[i] = a & 0xFFFFFFu;
    destination[i + 1] = ((a >> 24) | (b << 8)) & 0xFFFFFFu;
    destination[i + 2] = ((b >> 16) | (c << 16)) & 0xFFFFFFu;
    destination[i + 3] = c >> 8;
    source += 12;
  }
#endif
  for (; i < count; i++) {
    destination[i] = ((uint32_t)source[2] << 16) | ((uint32_t)source[1] << 8) | (uint32_t)source[0];
    source += 3;
  }
}

void ZEF_WriteStripToBuffer(uint32_t* image, int image_width, int image_height, const uint32_t* source,
                            int x, int width, int height) {
  if (image == nullptr || source == nullptr || width <= 0 || height <= 0) return;
  // Columns j0..j1-1 of the block fall inside the image: x = -5 skips the first 5, and x = 80 in
  // an image 100 wide keeps 20. The 64-bit type keeps the subtraction from overflowing.
  long long j0 = x < 0 ? -(long long)x : 0;
  long long j1 = (long long)image_width - x;
  if (j1 > width) j1 = width;
  if (j0 >= j1) return;
  int rows = height < image_height ? height : image_height;
  for (int r = 0; r < rows; r++)
    memcpy(image + (size_t)r * image_width + (size_t)(x + j0), source + (size_t)r * width + (size_t)j0,
           (size_t)(j1 - j0) * 4);
}
