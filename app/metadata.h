// The record of a composition as JSON: the movie, the marks, the frame and
// presentation time of every view in output order, the layout and the files.
#pragma once
#include <cstdint>
#include <string>

#include "compose.h"

enum : int { ZEF_RECORD_MAX_OUTPUTS = 8 };

struct ZefComposeRecord {
  const char* movie;
  int width, height;
  double fps;
  long long frames;
  int left, right, reverse;
  double dt;
  int views;
  int frame[ZEF_MAX_VIEWS];     // 1-based, output order
  double time_ms[ZEF_MAX_VIEWS];  // presentation time from the first frame
  const char* layout;           // "row" or "grid"
  int columns, rows;
  const char* order;            // "top-left" or "bottom-left"
  int gap;
  uint32_t background;          // 0x00RRGGBB
  int view_width, view_height;
  int outputs;
  const char* output_kind[ZEF_RECORD_MAX_OUTPUTS];  // "image", "animation", ...
  const char* output_path[ZEF_RECORD_MAX_OUTPUTS];
};

// Appends text as a JSON string with its quotes.  Bytes that are not UTF-8
// (file names are bytes) become \udc80..\udcff, the escapes that Python's
// "surrogateescape" reads back to the same bytes.
void ZEF_AppendJsonString(std::string* out, const char* text);
// The record as a JSON object ending in a newline.
std::string ZEF_ComposeRecordJson(const ZefComposeRecord& record);
