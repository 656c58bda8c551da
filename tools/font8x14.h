// The built-in 8 x 14 bitmap font: glyphs for the codes 0x20..0x7F in code order,
// 14 bytes a glyph, one byte a row from the top, bit 7 the leftmost column.
#pragma once

enum : int { ZEF_FONT_FIRST = 0x20, ZEF_FONT_GLYPHS = 96, ZEF_FONT_ROWS = 14 };

extern const unsigned char font8x14[1344];
