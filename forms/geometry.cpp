// Layout rules of the button box and the input box, kept free of windows so
// that they can be checked on their own.
#include "forms/forms.h"

// ------------------------------------------------------------ button box
void ZEF_ButtonBoxClientSize(int columns, int rows, int bw, int bh, int* width, int* height) {
  *width = (bw + 4) * columns + 4;
  *height = (bh + 4) * rows + 4;
}

// Buttons fill the grid row by row with a gap of 4 before each. With 3 columns of 98 x 26, button
// 5 is in row 1, column 2, and its rectangle is (208, 34, 306, 60).
ZpRect ZEF_ButtonRect(int i, int columns, int bw, int bh) {
  if (columns < 1) columns = 1;
  int r = i / columns, k = i % columns;
  int x = k * (bw + 4) + 4, y = r * (bh + 4) + 4;
  return ZpRect{x, y, x + bw, y + bh};
}

// Inverse of ZEF_ButtonBoxClientSize: 3 columns in a width of 310 give (310 - 16) / 3 = 98.
// Division rounds down, so spare pixels stay at the right and bottom, and a very small area can
// give size 0.
void ZEF_ButtonSizeRule(int width, int height, int columns, int rows, int* bw, int* bh) {
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  int w = width - (4 * columns + 4);
  if (w < 1) w = 1;
  int h = height - (4 * rows + 4);
  if (h < 1) h = 1;
  *bw = w / columns;
  *bh = h / rows;
}

int ZEF_ButtonCellAt(int x, int y, int columns, int rows, int bw, int bh) {
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  unsigned ux = (unsigned)(uint16_t)x, uy = (unsigned)(uint16_t)y;
  // Button sizes are never negative; the +4 keeps the divisor positive.
  unsigned k = ux / (unsigned)((bw < 0 ? 0 : bw) + 4);
  unsigned r = uy / (unsigned)((bh < 0 ? 0 : bh) + 4);
  // Points past the grid go to the last column or row, so the result is always an existing cell. A
  // coordinate of -1 reads as 65535 and ends there too.
  if (k > (unsigned)(columns - 1)) k = (unsigned)(columns - 1);
  if (r > (unsigned)(rows - 1)) r = (unsigned)(rows - 1);
  return (int)(r * (unsigned)columns + k);
}

// ------------------------------------------------------------ input box
void ZEF_InputBoxClientSize(int rows, int label_width, int field_width, int* width, int* height) {
  *width = label_width + field_width + 12;
  *height = ZEF_IB_ROW_HEIGHT * rows + 2;
}

ZpRect ZEF_InputLabelRect(int row, int label_width) {
  int y = ZEF_IB_ROW_HEIGHT * row + 7;
  return ZpRect{4, y, 4 + label_width, y + 24};
}

ZpRect ZEF_InputFieldRect(int row, int label_width, int field_width) {
  int x = label_width + 8, y = ZEF_IB_ROW_HEIGHT * row + 4;
  return ZpRect{x, y, x + field_width, y + 24};
}

// Only one width changes. At width 200 with label 80 and field 70, a left-hand edge makes the
// label 118, while another edge makes the field 108.
void ZEF_InputSizeRule(int width, int edge, int* label_width, int* field_width) {
  if (edge == ZP_EDGE_LEFT || edge == ZP_EDGE_TOPLEFT || edge == ZP_EDGE_BOTTOMLEFT) {
    int lw = width - *field_width - 12;
    *label_width = lw < 1 ? 1 : lw;
  } else {
    int fw = width - *label_width - 12;
    *field_width = fw < 1 ? 1 : fw;
  }
}

// The row has no upper limit here, so callers must compare it with the row count.
int ZEF_InputRowAt(int y) { return (int)((unsigned)(uint16_t)y / (unsigned)ZEF_IB_ROW_HEIGHT); }

int ZEF_InputClampItems(int items) {
  if (items < 1) return 1;
  if (items > ZEF_IB_MAX_ROWS) return ZEF_IB_MAX_ROWS;
  return items;
}
