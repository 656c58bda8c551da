// Lenticular prints: the views interlaced column by column under a lens
// sheet, and the calibration sheet that finds a printer's true lens pitch.
#pragma once
#include <cstdint>

// The view (0-based) column x shows under a sheet of lpi lenses an inch
// printed at dpi: the lens and the place within it are taken from the
// column's centre, t = (x + 0.5) * lpi / dpi (lens floor(t), phase t - floor(t)),
// never accumulated, so the fraction of dpi / lpi columns a lens covers is
// spread over the width without drift.  View floor(phase * n) for left-right
// (view 1 under the lens's left edge), n - 1 minus that for right-left.
int ZEF_InterlaceView(int x, int n, double lpi, int dpi, int right_to_left);

// views: n pictures of width x height 0x00RRGGBB, already resampled to the
// print size; out: width x height, each column taken from its view's column.
void ZEF_Interlace(const uint32_t* const* views, int n, int width, int height, double lpi, int dpi,
                   int right_to_left, uint32_t* out);

// The calibration sheet: 21 bands of black lines at pitches from lpi - 1 to
// lpi + 1 in steps of 0.1, each labelled with its pitch in the built-in font,
// on white, sized for printing at dpi (a quarter-inch margin, four-inch bands).
enum : int { ZEF_PITCH_BANDS = 21 };
struct ZefPitchBand {
  double pitch;                  // lenses an inch
  char label[16];                // the pitch as printed ("60.3")
  int top, height;               // rows of the band
  int label_x, label_y, scale;   // the label's top-left and its font scale
  int lines_x, lines_width;      // columns of the lines
};
// Band i (0..20) of the sheet for lpi and dpi.
void ZEF_PitchTestBand(double lpi, int dpi, int i, ZefPitchBand* band);
void ZEF_PitchTestSize(double lpi, int dpi, int* width, int* height);
// Draws the sheet into out (width x height, as ZEF_PitchTestSize gives).
void ZEF_DrawPitchTest(double lpi, int dpi, uint32_t* out, int width, int height);
