#include "compose.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zeflib.h"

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

void ComputeViewPositions(int left, int right, int num) {
  if (num < ZEF_MIN_VIEWS) num = ZEF_MIN_VIEWS;
  if (num > ZEF_MAX_VIEWS) num = ZEF_MAX_VIEWS;
  view_positions[0] = left;
  view_positions[num] = right;
  for (int i = 1; i < num; i++)
    view_positions[i] = left + (int)(((double)i * ((double)right - (double)left) + 0.5) / (double)num);
  ZEF_ComposerPrintf("L:%d R:%d\n", left, right);
  ZEF_ComposerPrintf("num:%d\n", num);
  ZEF_ComposerPrintf("dt:%f\n", ((double)right - (double)left) / (double)num);
}

void ConvertBgrToRgb32(int count, uint32_t* destination, const uint8_t* source) {
  int i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four pixels (12 bytes) at a time as three little-endian words: about
  // twice as fast as the byte loop on a full-HD frame.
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
  long long j0 = x < 0 ? -(long long)x : 0;
  long long j1 = (long long)image_width - x;
  if (j1 > width) j1 = width;
  if (j0 >= j1) return;
  int rows = height < image_height ? height : image_height;
  for (int r = 0; r < rows; r++)
    memcpy(image + (size_t)r * image_width + (size_t)(x + j0), source + (size_t)r * width + (size_t)j0,
           (size_t)(j1 - j0) * 4);
}
