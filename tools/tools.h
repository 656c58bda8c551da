// Internal interface of the image tools for the rest of the library.
#pragma once
#include "runtime/runtime.h"

// ------------------------------------------------------------ drawing state
// The public colours and text position (zef_color, zef_tc, zef_tttc,
// zef_text_x, zef_text_y, zef_text_left) and this record belong to the user
// thread; the shell's start-up sets them before the user thread exists.
struct ZefDrawing {
  ZpFont font;                         // TrueType font for text drawn into images
};
extern ZefDrawing zef_drawing;
// The colours and the text position of the start, and the text-drawing font
// created afresh: 16 pixels high, 8 wide, face "ＭＳ ゴシック".
void ZEF_ResetDrawing();
// Deletes the text-drawing font (shutdown).
void ZEF_FreeDrawing();
