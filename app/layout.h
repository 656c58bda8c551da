// Where the views of a composition go: one row, or a grid of C x R cells
// filled row by row from the top-left cell, or from the bottom-left cell
// upwards (the order light-field displays expect), with a gap between cells.
#pragma once
#include <cstdint>

enum : int { ZEF_ORDER_TOP_LEFT = 0, ZEF_ORDER_BOTTOM_LEFT = 1 };

struct ZefLayout {
  int columns, rows;  // a row of n views is n x 1
  int order;          // ZEF_ORDER_*
  int gap;            // pixels between cells
  int cell_width, cell_height;
};

// The picture's size (64-bit: callers check it against the format's limits).
void ZEF_LayoutSize(const ZefLayout& layout, int64_t* width, int64_t* height);
// The top-left pixel of cell k (0-based, in output order).
void ZEF_CellOrigin(const ZefLayout& layout, int k, int64_t* x, int64_t* y);
