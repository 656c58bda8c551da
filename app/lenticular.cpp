// Column interlacing for lens sheets and the pitch calibration sheet.
#include "lenticular.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/font8x14.h"

// At 60 lpi and 600 dpi a lens covers ten columns. With n = 5, column 3 has t = 0.35, and 0.35 * 5
// = 1.75 gives view 1, or view 3 for right-left.
int ZEF_InterlaceView(int x, int n, double lpi, int dpi, int right_to_left) {
  if (n <= 1 || dpi <= 0 || lpi <= 0) return 0;
  double t = ((double)x + 0.5) * lpi / (double)dpi;
  double phase = t - std::floor(t);
  int v = (int)(phase * n);
  // ZEF_Interlace indexes its views with this result unchecked, so it has to stay within 0..n-1.
  if (v >= n) v = n - 1;
  if (v < 0) v = 0;
  return right_to_left ? n - 1 - v : v;
}

void ZEF_Interlace(const uint32_t* const* views, int n, int width, int height, double lpi, int dpi,
                   int right_to_left, uint32_t* out) {
  if (!views || !out || n <= 0 || width <= 0 || height <= 0) return;
  // The view depends on the column alone, so it is worked out once and reused for every row.
  std::vector<int> view((size_t)width);
  for (int x = 0; x < width; x++) view[(size_t)x] = ZEF_InterlaceView(x, n, lpi, dpi, right_to_left);
  for (int y = 0; y < height; y++) {
    size_t row = (size_t)y * (size_t)width;
    for (int x = 0; x < width; x++) out[row + x] = views[view[(size_t)x]][row + x];
  }
}

// ---------------------------------------------------------------- the pitch sheet
namespace {

struct Sheet {
  int margin, scale, label_width, lines_width, band_height, band_step;
};

// Derives every size, in pixels, from dpi alone, so that ZEF_PitchTestSize and ZEF_PitchTestBand
// agree. At 600 dpi the margin is 150 and the lines are 2400 wide.
Sheet sheet_of(int dpi) {
  Sheet s;
  if (dpi < 1) dpi = 1;
  s.margin = (int)std::lround(0.25 * dpi);
  s.scale = (int)std::lround(0.12 * dpi / (double)ZEF_FONT_ROWS);  // labels about 0.12 inch tall
  if (s.scale < 1) s.scale = 1;
  s.label_width = 7 * 8 * s.scale;                        // "100.25" and a space
  s.lines_width = 4 * dpi;
  s.band_height = (int)std::lround(0.3 * dpi);
  // A band is at least as tall as its label; otherwise the centring offset in ZEF_PitchTestBand
  // would go negative.
  if (s.band_height < ZEF_FONT_ROWS * s.scale) s.band_height = ZEF_FONT_ROWS * s.scale;
  s.band_step = s.band_height + (int)std::lround(0.06 * dpi);
  return s;
}

// The pitch with as many decimals as it needs (one at least, three at most).
void format_pitch(double pitch, char* out, size_t size) {
  // Trailing zeros are cut until one digit is left after the point: "60.300" becomes "60.3" and
  // "60.000" becomes "60.0".
  snprintf(out, size, "%.3f", pitch);
  size_t len = strlen(out);
  while (len > 0 && out[len - 1] == '0' && len >= 2 && out[len - 2] != '.') out[--len] = 0;
}

// Clips to the picture on all four sides, so draw_text and the line drawing need no bounds checks
// of their own.
void fill(uint32_t* out, int width, int height, int x, int y, int w, int h, uint32_t colour) {
  for (int r = y < 0 ? 0 : y; r < y + h && r < height; r++)
    for (int c = x < 0 ? 0 : x; c < x + w && c < width; c++) out[(size_t)r * (size_t)width + c] = colour;
}

void draw_text(uint32_t* out, int width, int height, int x, int y, int scale, const char* text) {
  for (; *text; text++, x += 8 * scale) {
    int ch = (unsigned char)*text;
    // A character outside the font draws nothing but still takes up its 8 * scale columns.
    if (ch < ZEF_FONT_FIRST || ch >= ZEF_FONT_FIRST + ZEF_FONT_GLYPHS) continue;
    const unsigned char* glyph = font8x14 + (ch - ZEF_FONT_FIRST) * ZEF_FONT_ROWS;
    for (int gy = 0; gy < ZEF_FONT_ROWS; gy++)
      for (int gx = 0; gx < 8; gx++)
        if (glyph[gy] & (0x80 >> gx)) fill(out, width, height, x + gx * scale, y + gy * scale, scale, scale, 0);
  }
}

}  // namespace

// Band 10 is the middle one and has lpi itself; with lpi = 60, band 13 gets 60.3.
void ZEF_PitchTestBand(double lpi, int dpi, int i, ZefPitchBand* band) {
  Sheet s = sheet_of(dpi);
  // Whole tenths from the pitch itself, so that the labels carry no rounding noise.
  band->pitch = std::round((lpi + (i - ZEF_PITCH_BANDS / 2) * 0.1) * 1000.0) / 1000.0;
  format_pitch(band->pitch, band->label, sizeof band->label);
  band->top = s.margin + i * s.band_step;
  band->height = s.band_height;
  band->scale = s.scale;
  band->label_x = s.margin;
  band->label_y = band->top + (s.band_height - ZEF_FONT_ROWS * s.scale) / 2;
  band->lines_x = s.margin + s.label_width;
  band->lines_width = s.lines_width;
}

void ZEF_PitchTestSize(double lpi, int dpi, int* width, int* height) {
  (void)lpi;
  Sheet s = sheet_of(dpi);
  *width = 2 * s.margin + s.label_width + s.lines_width;
  *height = 2 * s.margin + (ZEF_PITCH_BANDS - 1) * s.band_step + s.band_height;
}

void ZEF_DrawPitchTest(double lpi, int dpi, uint32_t* out, int width, int height) {
  if (!out || width <= 0 || height <= 0 || dpi <= 0) return;
  for (size_t i = 0; i < (size_t)width * (size_t)height; i++) out[i] = 0xFFFFFF;
  for (int i = 0; i < ZEF_PITCH_BANDS; i++) {
    ZefPitchBand b;
    ZEF_PitchTestBand(lpi, dpi, i, &b);
    draw_text(out, width, height, b.label_x, b.label_y, b.scale, b.label);
    // A small lpi can take the lower bands to zero or below; these keep their label but get no
    // lines.
    if (b.pitch <= 0) continue;
    // One line a lens: the first 30 % of each lens, and never less than a
    // column, measured from the column's centre like the interlace itself.
    double step = b.pitch / dpi;
    // At pitch 60 and 600 dpi, step is 0.1 and three columns in ten are black. At 150 dpi, step is
    // 0.4, and a duty of 0.3 could miss a lens altogether, so the duty rises to one column's
    // share.
    double duty = step > 0.3 ? step : 0.3;
    for (int u = 0; u < b.lines_width; u++) {
      double t = (u + 0.5) * step;
      if (t - std::floor(t) < duty) fill(out, width, height, b.lines_x + u, b.top, 1, b.height, 0);
    }
  }
}
