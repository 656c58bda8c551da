// Drawing colours, the pen, the text position, the custom colours and the
// text-drawing font shared by the image tools.
#include <cstring>

#include "tools/tools.h"

int zef_color = 0xFFFFFF;
int zef_tc = 0x000000;
int zef_tttc = 0xFFFFFF;
int zef_text_x = 0, zef_text_y = 0, zef_text_left = 0;

ZefDrawing zef_drawing = {nullptr, {}, 16, 8, 0, 0, {}};

void ZEF_ResetDrawing() {
  ZpFontDesc font = {};
  font.height = 16;  // the text-drawing defaults: 16 pixels high, 8 wide
  font.width = 8;
  const char16_t face[] = u"ＭＳ ゴシック";
  memcpy(font.face, face, sizeof face);
  zef_drawing.font_height = 16;
  zef_drawing.font_width = 8;
  ZEF_RemakeFont(font);
  zef_color = 0xFFFFFF;
  zef_tc = 0x000000;
  zef_tttc = 0xFFFFFF;
  zef_text_x = zef_text_left = zef_text_y = 0;
  zef_drawing.pen_x = zef_drawing.pen_y = 0;
  for (ZpColor& c : zef_drawing.custom_colours) c = 0x000000;
}

bool ZEF_RemakeFont(const ZpFontDesc& desc) {
  ZEF_FreeDrawing();
  zef_drawing.font_desc = desc;
  zef_drawing.font = ZP_CreateFont(&desc);
  return zef_drawing.font != nullptr;
}

void ZEF_FreeDrawing() {
  if (zef_drawing.font) ZP_DeleteFont(zef_drawing.font);
  zef_drawing.font = nullptr;
}
