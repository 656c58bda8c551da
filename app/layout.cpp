/*
 * Turns cell sizes and gaps into pixels, with gaps only between cells: three 100-pixel columns
 * with gap 10 span 320.
 */
#include "layout.h"

void ZEF_LayoutSize(const ZefLayout& l, int64_t* width, int64_t* height) {
  *width = (int64_t)l.columns * l.cell_width + (int64_t)(l.columns - 1) * l.gap;
  *height = (int64_t)l.rows * l.cell_height + (int64_t)(l.rows - 1) * l.gap;
}

void ZEF_CellOrigin(const ZefLayout& l, int k, int64_t* x, int64_t* y) {
  int column = k % l.columns, row = k / l.columns;
  // With 3 rows, cell 0 lands in row 2.
  if (l.order == ZEF_ORDER_BOTTOM_LEFT) row = l.rows - 1 - row;
  *x = (int64_t)column * (l.cell_width + (int64_t)l.gap);
  *y = (int64_t)row * (l.cell_height + (int64_t)l.gap);
}
