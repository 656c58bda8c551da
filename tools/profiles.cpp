// Line profiles and colour-area analysis: a picked row (or rectangle) read
// from an image and drawn as curves 128 pixels high, or as paths in the
// Cr/Cb plane, into a new graph window, which is the current image afterwards.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/tools.h"

// One row is a rectangle one pixel high from column 0: entries past the image
// (and every entry of a row outside it) are 0.
void ZEF_ReadRow(void* buffer, int y, int n) { ZEF_ReadImageRect(buffer, 0, y, n, 1); }

// ------------------------------------------------------------ curves
namespace {

// One channel of a profile: its bit, its maximum and its value of a pixel.
struct Channel {
  int bit;
  int max;
  int (*value)(int pixel);
};
const Channel kChannels[] = {
    {ZEF_PLOT_R, 255, [](int p) { return (p >> 16) & 0xFF; }},
    {ZEF_PLOT_G, 255, [](int p) { return (p >> 8) & 0xFF; }},
    {ZEF_PLOT_B, 255, [](int p) { return p & 0xFF; }},
    {ZEF_PLOT_H, 359, ZEF_HueOf},
    {ZEF_PLOT_S, 255, ZEF_SaturationOf},
    {ZEF_PLOT_V, 255, ZEF_ValueOf},
    {ZEF_PLOT_Y, 255, ZEF_LuminanceOf},
    {ZEF_PLOT_CR, 255, [](int p) { return ZEF_CrOf(p) + 128; }},
    {ZEF_PLOT_CB, 255, [](int p) { return ZEF_CbOf(p) + 128; }},
    {ZEF_PLOT_BYTES, 255, nullptr},  // data is a row of bytes
};

// Joins points in one colour: the first is set, every later one is reached
// by a line from the one before.
struct Path {
  bool started = false;
  int x = 0, y = 0;
  void To(int colour, int nx, int ny) {
    if (started)
      ZEF_DrawLine(colour, x, y, nx, ny);
    else
      ZEF_SetPixel(nx, ny, colour);
    started = true;
    x = nx;
    y = ny;
  }
};

}  // namespace

void ZEF_PlotProfile(const void* data, int x0, int n, int flags, int colour) {
  if (!data || n <= 0 || !(flags & (ZEF_PLOT_DOTS | ZEF_PLOT_LINES))) return;
  const Channel* ch = nullptr;
  for (const Channel& c : kChannels)
    if (flags & c.bit) {
      ch = &c;
      break;
    }
  if (!ch) return;
  bool dots = (flags & ZEF_PLOT_DOTS) != 0;
  Path path;
  for (int i = 0; i < n; i++) {
    int64_t x = (int64_t)x0 + i;
    if (x > INT32_MAX) break;
    int v = ch->value ? ch->value((int)((const uint32_t*)data)[i]) : ((const uint8_t*)data)[i];
    // 0 on the bottom row 127, the maximum on the top row 0.
    int y = 127 - v * 127 / ch->max;
    if (dots)
      ZEF_SetPixel((int)x, y, colour);
    else
      path.To(colour, (int)x, y);
  }
}

// ------------------------------------------------------------ the Cr/Cb plane
namespace {

// A label of the built-in font; the text globals keep its values afterwards.
void Label(const char* text, int x, int baseline, int colour) {
  zef_text_x = zef_text_left = x;
  zef_text_y = baseline;
  zef_tc = colour;
  ZEF_DrawString(text);
}

// The grey axes through (128, 128) and their labels.
void Axes() {
  ZEF_DrawLine(0x808080, 0, 128, 256, 128);
  ZEF_DrawLine(0x808080, 128, 0, 128, 256);
  Label("Cr", 110, 16, 0xFF8888);
  Label("Cb", 238, 144, 0x8888FF);
}

void CrCbPoint(uint32_t pixel, int* x, int* y) {
  *x = 128 + ZEF_CbOf((int)pixel);
  *y = 128 - ZEF_CrOf((int)pixel);
}

}  // namespace

void ZEF_PlotCrCbLine(const uint32_t* data, int n) {
  Axes();
  if (!data) return;
  // White first point, then segments alternately magenta and white, so the
  // direction along the row shows.
  int k = 0xFFFFFF;
  Path path;
  for (int i = 0; i < n; i++) {
    int x, y;
    CrCbPoint(data[i], &x, &y);
    path.To(k, x, y);
    k ^= 0x00FF00;
  }
}

void ZEF_PlotCrCbArea(int h, const uint32_t* data, int w) {
  Axes();
  if (!data || w <= 0) return;
  for (int r = 0; r < h; r++) {
    Path path;  // rows are not joined to each other
    for (int i = 0; i < w; i++) {
      int x, y;
      CrCbPoint(data[(size_t)r * (size_t)w + (size_t)i], &x, &y);
      path.To(0xFFFFFF, x, y);
    }
  }
}

// ------------------------------------------------------------ the commands
namespace {

struct Curve {
  int channel, colour;
};
struct GraphLabel {
  const char* text;
  int x, baseline, colour;
};
// A row graph: its command, title, left margin, curves in drawing order and
// labels; no curves for the Cr/Cb path, which has a 256 x 256 plane instead.
struct RowGraph {
  int id;
  const char* title;
  int margin;
  Curve curves[3];
  GraphLabel labels[3];
};
const RowGraph kRowGraphs[] = {
    {IDM_LINE_RGB, "RGB(Y=%d)", 12,
     {{ZEF_PLOT_R, 0xFF0000}, {ZEF_PLOT_G, 0x00FF00}, {ZEF_PLOT_B, 0x0000FF}},
     {{"R", 2, 40, 0xFF0000}, {"G", 2, 72, 0x00FF00}, {"B", 2, 104, 0x0000FF}}},
    {IDM_LINE_HSV, "HSV(Y=%d)", 12,
     {{ZEF_PLOT_H, 0xFFFF00}, {ZEF_PLOT_S, 0xFF00FF}, {ZEF_PLOT_V, 0x00FFFF}},
     {{"H", 2, 40, 0xFFFF00}, {"S", 2, 72, 0xFF00FF}, {"V", 2, 104, 0x00FFFF}}},
    {IDM_LINE_YCRCB, "YCrCb(Y=%d)", 20,
     {{ZEF_PLOT_Y, 0xFFFFFF}, {ZEF_PLOT_CR, 0xFF8888}, {ZEF_PLOT_CB, 0x8888FF}},
     {{"Y", 4, 40, 0xFFFFFF}, {"Cr", 2, 72, 0xFF8888}, {"Cb", 2, 104, 0x8888FF}}},
    {IDM_LINE_LUMI, "Luminance(Y=%d)", 12, {{ZEF_PLOT_BYTES, 0xFFFFFF}}, {{"L", 2, 40, 0xFFFFFF}}},
    {IDM_LINE_CRCB, "CrCb(Y=%d)", 0, {}, {}},
};

}  // namespace

bool ZEF_LineProfile(int index, ZpWindow, int id) {
  const RowGraph* g = nullptr;
  for (const RowGraph& r : kRowGraphs)
    if (r.id == id) g = &r;
  int x, y;
  if (!g || ZEF_PickRow(index, &x, &y) != ZEF_PICK_DONE || !ZEF_ImageLive(index)) return false;
  char title[64];
  snprintf(title, sizeof title, g->title, y);
  int width = ZEF_ImageTable[index].width;
  // Room for words whatever the depth, so a command sent to a window of the
  // other depth reads nothing past the buffer.
  uint32_t* row = (uint32_t*)calloc((size_t)width, 4);
  if (!row) return false;
  ZEF_ReadRow(row, y, width);
  bool plane = g->margin == 0;
  int graph = plane ? ZEF_CreateInFreeSlot(title, 256, 256, 32)
                    : ZEF_CreateInFreeSlot(title, (int64_t)width + g->margin, 128, 32);
  if (graph >= 0) {
    if (plane) ZEF_PlotCrCbLine(row, width);
    for (const Curve& c : g->curves)
      if (c.channel) ZEF_PlotProfile(row, g->margin, width, c.channel | ZEF_PLOT_LINES, c.colour);
    for (const GraphLabel& l : g->labels)
      if (l.text) Label(l.text, l.x, l.baseline, l.colour);
  }
  free(row);
  return graph >= 0;
}

bool ZEF_AreaCrCb(int index, ZpWindow) {
  int x0, y0, x1, y1;
  if (ZEF_PickRect(index, &x0, &y0, &x1, &y1) != ZEF_PICK_DONE || !ZEF_ImageLive(index)) return false;
  char title[80];
  snprintf(title, sizeof title, "CrCb(%d,%d)-(%d,%d)", x0, y0, x1, y1);
  // A pick ended by Stop may leave the corners unsorted: one pixel then.
  int w = (int)std::max<int64_t>(1, (int64_t)x1 - x0 + 1), h = (int)std::max<int64_t>(1, (int64_t)y1 - y0 + 1);
  uint32_t* area = (uint32_t*)calloc((size_t)w * (size_t)h, 4);
  if (!area) return false;
  ZEF_ReadImageRect(area, x0, y0, w, h);
  int graph = ZEF_CreateInFreeSlot(title, 256, 256, 32);
  if (graph >= 0) {
    ZEF_PlotCrCbArea(h, area, w);
    ZEF_ShowImage(graph);
  }
  free(area);
  return false;
}
