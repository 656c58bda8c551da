// Layout rules of the button box and the input box.
#include <gtest/gtest.h>

#include "forms/forms.h"

namespace {

// ------------------------------------------------------------ button box
struct GridCase {
  const char* name;
  int columns, rows, bw, bh;
  int width, height;       // client size
  // Buttons are numbered from 0 along each row, then down: with 2 columns, button 21 is in column
  // 21 % 2 = 1 and row 21 / 2 = 10.
  int button;              // a button to locate
  int x, y;                // its top-left corner
};

// Each button takes its own size plus a 4-pixel gap, and one more gap closes the box: 2 * (98 + 4)
// + 4 = 208 wide, 11 * (26 + 4) + 4 = 334 high. Button 21 thus starts at 4 + 1 * 102 = 106 and 4 +
// 10 * 30 = 304. Zero-wide buttons still keep their gaps.
const GridCase kGrids[] = {
    {"panel_2x11_first", 2, 11, 98, 26, 208, 334, 0, 4, 4},
    {"panel_2x11_second_column", 2, 11, 98, 26, 208, 334, 1, 106, 4},
    {"panel_2x11_last", 2, 11, 98, 26, 208, 334, 21, 106, 304},
    {"one_button", 1, 1, 98, 26, 106, 34, 0, 4, 4},
    {"zero_wide_buttons", 2, 3, 0, 1, 12, 19, 5, 8, 14},
    {"full_16x16_last", 16, 16, 98, 26, 1636, 484, 255, 1534, 454},
};

class ButtonGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(ButtonGrid, ClientSizeAndButtonCorner) {
  const GridCase& c = GetParam();
  int w = 0, h = 0;
  ZEF_ButtonBoxClientSize(c.columns, c.rows, c.bw, c.bh, &w, &h);
  EXPECT_EQ(w, c.width);
  EXPECT_EQ(h, c.height);
  ZpRect r = ZEF_ButtonRect(c.button, c.columns, c.bw, c.bh);
  EXPECT_EQ(r.left, c.x);
  EXPECT_EQ(r.top, c.y);
  EXPECT_EQ(r.right - r.left, c.bw);
  EXPECT_EQ(r.bottom - r.top, c.bh);
}

// The case name becomes part of the test name, so it must be unique within its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, ButtonGrid, ::testing::ValuesIn(kGrids),
                         [](const auto& c) { return std::string(c.param.name); });

struct ButtonSizeCase {
  const char* name;
  int width, height, columns, rows;
  int bw, bh;
};

// The inverse of the client size: the gaps come off first, then the room is divided with the
// remainder dropped. For 300 x 400 that is (300 - 12) / 2 = 144 and (400 - 48) / 11 = 32. Room
// below 1 counts as 1 before the division, so a single column still gets 1 pixel while two get 0.
const ButtonSizeCase kButtonSizes[] = {
    {"panel_300x400", 300, 400, 2, 11, 144, 32},
    {"exact_default", 208, 334, 2, 11, 98, 26},
    {"remainder_dropped", 209, 335, 2, 11, 98, 26},
    {"margins_only_two_columns", 12, 48, 2, 11, 0, 0},   // 1 pixel of room: 1/2 = 0, 1/11 = 0
    {"below_margins", 3, 3, 1, 1, 1, 1},                  // room clamped to 1
    {"zero_client", 0, 0, 2, 11, 0, 0},
};

class ButtonSize : public ::testing::TestWithParam<ButtonSizeCase> {};

TEST_P(ButtonSize, SizeRule) {
  const ButtonSizeCase& c = GetParam();
  // Values no case expects, so a result left unwritten fails.
  int bw = -7, bh = -7;
  ZEF_ButtonSizeRule(c.width, c.height, c.columns, c.rows, &bw, &bh);
  EXPECT_EQ(bw, c.bw);
  EXPECT_EQ(bh, c.bh);
}

INSTANTIATE_TEST_SUITE_P(Forms, ButtonSize, ::testing::ValuesIn(kButtonSizes),
                         [](const auto& c) { return std::string(c.param.name); });

struct CellCase {
  const char* name;
  int x, y;
  int columns, rows, bw, bh;
  int cell;
};

// A gap belongs to the button before it, and the far margins to the last column or row: 332 / 30 =
// 11 is held at row 10, giving cell 10 * 2 + 0 = 20. For -1, 65535 / 102 = 642 is held at column
// 1.
const CellCase kCells[] = {
    {"first_gap", 2, 2, 2, 11, 98, 26, 0},
    {"gap_between_columns", 103, 10, 2, 11, 98, 26, 1},   // 103 / 102 = 1
    {"bottom_margin_last_row", 50, 332, 2, 11, 98, 26, 20},
    {"right_margin_last_column", 207, 5, 2, 11, 98, 26, 1},
    {"far_outside_clamped", 5000, 5000, 2, 11, 98, 26, 21},
    // Negative client coordinates read as unsigned 16-bit values land at the far end.
    {"negative_reads_unsigned", -1, -1, 2, 11, 98, 26, 21},
    {"zero_wide_buttons", 9, 0, 3, 1, 0, 0, 2},
};

class Cell : public ::testing::TestWithParam<CellCase> {};

TEST_P(Cell, UnderTheMouse) {
  const CellCase& c = GetParam();
  EXPECT_EQ(ZEF_ButtonCellAt(c.x, c.y, c.columns, c.rows, c.bw, c.bh), c.cell);
}

INSTANTIATE_TEST_SUITE_P(Forms, Cell, ::testing::ValuesIn(kCells),
                         [](const auto& c) { return std::string(c.param.name); });

// ------------------------------------------------------------ input box
TEST(InputBoxGeometry, ThreeRowsWithDefaultWidths) {
  int w = 0, h = 0;
  // Width is both columns plus three 4-pixel gaps, 80 + 70 + 12 = 162; rows repeat every 28
  // pixels, and 3 * 28 + 2 = 86.
  ZEF_InputBoxClientSize(3, 80, 70, &w, &h);
  EXPECT_EQ(w, 162);
  EXPECT_EQ(h, 86);
  ZpRect f = ZEF_InputFieldRect(2, 80, 70);
  EXPECT_EQ(f.left, 88);
  EXPECT_EQ(f.top, 60);
  EXPECT_EQ(f.right - f.left, 70);
  EXPECT_EQ(f.bottom - f.top, 24);
  // The label starts 3 pixels below its field's top, 60 + 3 = 63, at the same height.
  ZpRect l = ZEF_InputLabelRect(2, 80);
  EXPECT_EQ(l.left, 4);
  EXPECT_EQ(l.top, 63);
  EXPECT_EQ(l.right - l.left, 80);
  EXPECT_EQ(l.bottom - l.top, 24);
}

struct InputSizeCase {
  const char* name;
  int width, edge;
  int lw, fw;           // before
  int new_lw, new_fw;   // after
};

// The dragged edge picks the column that absorbs the change; the other keeps its width. At 182,
// 182 - 12 - 70 = 100 for labels or 182 - 12 - 80 = 90 for fields, never less than 1.
const InputSizeCase kInputSizes[] = {
    {"left_edge_widens_labels", 182, ZP_EDGE_LEFT, 80, 70, 100, 70},
    {"top_left_edge", 182, ZP_EDGE_TOPLEFT, 80, 70, 100, 70},
    {"bottom_left_edge", 182, ZP_EDGE_BOTTOMLEFT, 80, 70, 100, 70},
    {"right_edge_widens_fields", 182, ZP_EDGE_RIGHT, 80, 70, 80, 90},
    {"bottom_right_edge", 182, ZP_EDGE_BOTTOMRIGHT, 80, 70, 80, 90},
    {"no_drag_yet", 182, 0, 80, 70, 80, 90},
    {"fields_at_least_one", 92, ZP_EDGE_RIGHT, 80, 70, 80, 1},
    {"fields_far_below", 20, ZP_EDGE_RIGHT, 80, 70, 80, 1},
    {"labels_at_least_one", 50, ZP_EDGE_LEFT, 80, 70, 1, 70},
};

class InputSize : public ::testing::TestWithParam<InputSizeCase> {};

TEST_P(InputSize, SizeRule) {
  const InputSizeCase& c = GetParam();
  // Both widths go in as the current values and come out updated.
  int lw = c.lw, fw = c.fw;
  ZEF_InputSizeRule(c.width, c.edge, &lw, &fw);
  EXPECT_EQ(lw, c.new_lw);
  EXPECT_EQ(fw, c.new_fw);
}

INSTANTIATE_TEST_SUITE_P(Forms, InputSize, ::testing::ValuesIn(kInputSizes),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(InputBoxGeometry, RowsAndItemCount) {
  EXPECT_EQ(ZEF_InputRowAt(0), 0);
  EXPECT_EQ(ZEF_InputRowAt(27), 0);
  EXPECT_EQ(ZEF_InputRowAt(28), 1);
  // The row is not held to the box's row count: a 3-row box has rows 0 to 2, so callers must check
  // the result.
  EXPECT_EQ(ZEF_InputRowAt(85), 3);          // bottom margin of a 3-row box
  EXPECT_EQ(ZEF_InputRowAt(-1), 65535 / 28);  // read unsigned
  // Item counts are held to 1..30.
  EXPECT_EQ(ZEF_InputClampItems(0), 1);
  EXPECT_EQ(ZEF_InputClampItems(-5), 1);
  EXPECT_EQ(ZEF_InputClampItems(1), 1);
  EXPECT_EQ(ZEF_InputClampItems(30), 30);
  EXPECT_EQ(ZEF_InputClampItems(31), 30);
}

}  // namespace
