// The commands of the processing menu that read or set colours: pixel
// information in every colour model, the colour dialog and the colour of a
// clicked pixel.
#include <cstring>

#include "tools/tools.h"

bool ZEF_PixelInformation(int index, ZpWindow) {
  int x, y;
  if (ZEF_PickPoint(index, &x, &y) != ZEF_PICK_DONE || !ZEF_ImageLive(index)) return false;
  int v = ZEF_GetPixel(x, y);
  bool depth32 = ZEF_ImageTable[index].bits == 32;
  ZEF_EnsureTextWindow();
  ZEF_Printf("(X,Y)=(%d,%d)\n", x, y);
  if (!depth32) {
    // An index is shown as it is, whatever the colour table holds.
    ZEF_Printf("(Luminance)=(%d)\n\n", v);
    return false;
  }
  int h, s, val;
  ZEF_RgbToHsv(v, &h, &s, &val);
  int lum = ZEF_LuminanceOf(v);
  ZEF_Printf("(R,G,B)=(%d,%d,%d)\n", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  ZEF_Printf("(H,S,V)=(%d,%d,%d)\n", h, s, val);
  ZEF_Printf("(Y,Cr,Cb)=(%d,%d,%d)\n", lum, ZEF_CrOf(v), ZEF_CbOf(v));
  ZEF_Printf("(Y,u,v)=(%d,%d,%d)\n", lum, ZEF_UOf(v), ZEF_VOf(v));
  ZEF_Printf("(Y,I,Q)=(%d,%d,%d)\n\n", lum, ZEF_IOf(v), ZEF_QOf(v));
  return false;
}

bool ZEF_ChangeColour(int, ZpWindow window) {
  ZpColorDialog d;
  d.colour = (ZpColor)zef_color & 0xFFFFFFu;
  memcpy(d.custom, zef_drawing.custom_colours, sizeof d.custom);
  // A cancel leaves the starting colour, which is then stored all the same.
  ZP_RunColorDialog(window, &d);
  memcpy(zef_drawing.custom_colours, d.custom, sizeof d.custom);
  zef_color = zef_tttc = zef_tc = (int)(d.colour & 0xFFFFFFu);
  return false;
}

bool ZEF_PickColour(int index, ZpWindow) {
  int x, y;
  if (ZEF_PickPoint(index, &x, &y) != ZEF_PICK_DONE || !ZEF_ImageLive(index)) return false;
  ZEF_PushImage(index);
  int v = ZEF_GetPixel(x, y);
  zef_color = v;
  ZEF_PopImage();
  if (ZEF_ImageTable[index].bits == 32) {
    zef_tttc = v;
  } else {
    // TrueType text gets the colour the index shows; the primitives keep the index.
    ZpColor table[256];
    ZP_GetColorTable(ZEF_ImageTable[index].memory_dc, 0, 256, table);
    zef_tttc = (int)(table[v & 0xFF] & 0xFFFFFFu);
  }
  return false;
}
