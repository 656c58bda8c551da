// The row and column conventions of the built-in 8 x 14 font, over the whole table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/font8x14.h"

namespace {

const unsigned char* Glyph(int code) { return font8x14 + (code - ZEF_FONT_FIRST) * ZEF_FONT_ROWS; }

bool InkInRow(int code, int row) { return Glyph(code)[row] != 0; }

bool InkInColumn(int code, int column) {
  for (int row = 0; row < ZEF_FONT_ROWS; ++row)
    if (Glyph(code)[row] & (0x80 >> column)) return true;
  return false;
}

// First and last inked row, -1 for a blank glyph.
int TopRow(int code) {
  for (int row = 0; row < ZEF_FONT_ROWS; ++row)
    if (InkInRow(code, row)) return row;
  return -1;
}
int BottomRow(int code) {
  for (int row = ZEF_FONT_ROWS - 1; row >= 0; --row)
    if (InkInRow(code, row)) return row;
  return -1;
}

// The printable codes (0x21..0x7E) for which pred holds, as a string.
template <class Pred>
std::string CodesWhere(Pred pred) {
  std::string codes;
  for (int code = 0x21; code <= 0x7E; ++code)
    if (pred(code)) codes += static_cast<char>(code);
  return codes;
}

std::string Label(int code) { return std::string("'") + static_cast<char>(code) + "'"; }

TEST(Font8x14, TableCoversTheAsciiRangeInFourteenRowGlyphs) {
  EXPECT_EQ(sizeof font8x14, 1344u);
  EXPECT_EQ(ZEF_FONT_GLYPHS * ZEF_FONT_ROWS, 1344);
}

TEST(Font8x14, SpaceAndDeleteAreBlankAndEveryOtherGlyphHasInk) {
  EXPECT_EQ(TopRow(0x20), -1);
  EXPECT_EQ(TopRow(0x7F), -1);
  EXPECT_EQ(CodesWhere([](int code) { return TopRow(code) < 0; }), "");
}

TEST(Font8x14, CapitalsAndDigitsFillRowsTwoToTen) {
  for (const char* set : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"})
    for (const char* p = set; *p; ++p) {
      SCOPED_TRACE(Label(*p));
      EXPECT_EQ(TopRow(*p), 2);
      EXPECT_EQ(BottomRow(*p), 10);
    }
}

TEST(Font8x14, LowerCaseStandsOnTheBaselineOrDescendsToRowThirteen) {
  struct Case {
    const char* letters;
    int top, bottom;
  };
  const Case cases[] = {
      {"acemnorsuvwxz", 5, 10},  // x-height
      {"bdfhkl", 2, 10},         // ascenders
      {"it", 3, 10},             // dot or short stem
      {"gpqy", 5, 13},           // descenders
      {"j", 3, 13},
  };
  std::string seen;
  for (const Case& c : cases)
    for (const char* p = c.letters; *p; ++p) {
      SCOPED_TRACE(Label(*p));
      EXPECT_EQ(TopRow(*p), c.top);
      EXPECT_EQ(BottomRow(*p), c.bottom);
      seen += *p;
    }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, "abcdefghijklmnopqrstuvwxyz");  // every letter has its case above
}

TEST(Font8x14, OnlyDescendersBracketsAndUnderscoreReachBelowTheBaseline) {
  auto below = [](int code) { return BottomRow(code) > 10; };
  EXPECT_EQ(CodesWhere(below), "(),;[]_gjpqy{|}");
}

TEST(Font8x14, TopRowsAndSideColumnsStayEmptyExceptTheUnderscore) {
  // Glyphs set side by side at 8-pixel steps and 16-pixel lines never touch;
  // only '_' runs across the whole cell, so that a row of them makes one line.
  EXPECT_EQ(CodesWhere([](int code) { return InkInRow(code, 0) || InkInRow(code, 1); }), "");
  EXPECT_EQ(CodesWhere([](int code) { return InkInColumn(code, 0) || InkInColumn(code, 7); }),
            "_");
  for (int column = 0; column < 8; ++column) EXPECT_TRUE(Glyph('_')[12] & (0x80 >> column));
}

TEST(Font8x14, PrintableGlyphsAreAllDistinct) {
  for (int a = 0x21; a <= 0x7E; ++a)
    for (int b = a + 1; b <= 0x7E; ++b)
      EXPECT_NE(std::memcmp(Glyph(a), Glyph(b), ZEF_FONT_ROWS), 0) << Label(a) << " " << Label(b);
}

TEST(Font8x14, BitSevenIsTheLeftmostColumn) {
  // 'L' has its stem on the left and its foot running right from it.
  EXPECT_TRUE(InkInColumn('L', 1));
  EXPECT_FALSE(InkInColumn('L', 6));
  for (int row = 2; row <= 9; ++row) EXPECT_EQ(Glyph('L')[row], 0x40) << row;
  EXPECT_EQ(Glyph('L')[10], 0x7C);
}

}  // namespace
