// The processing menu of image windows and the table that dispatches its
// commands; the image windows reach both through the hooks installed here.
#include "tools/tools.h"

// ------------------------------------------------------------ the menu
namespace {

// One item of a submenu: a null text is a separator.
struct Item {
  const char* text;
  // Command id that ZEF_ProcessingCommand looks up in kCommands; 0 in a separator row, where
  // Submenu does not read it.
  int id;
};

// Row order is display order, because Submenu uses the array index as the menu position. An id
// added to one of these tables also needs a row in kCommands, or choosing it does nothing here.
const Item kProcess[] = {
    {"Invert", IDM_INVERT},        {nullptr, 0},
    {"R. Rotate", IDM_ROTATE_RIGHT}, {"L. Rotate", IDM_ROTATE_LEFT}, {nullptr, 0},
    {"Horz. Flip", IDM_HFLIP},     {"Vert. Flip", IDM_VFLIP},        {nullptr, 0},
    {"Size 50.0%", IDM_SIZE_50},   {"Size 70.7%", IDM_SIZE_71},
    {"Size 141.4%", IDM_SIZE_141}, {"Size 200.0%", IDM_SIZE_200},
};
const Item kInformation32[] = {
    {"Pixel", IDM_PIXEL},           {"Line(RGB)", IDM_LINE_RGB}, {"Line(HSV)", IDM_LINE_HSV},
    {"Line(YCrCb)", IDM_LINE_YCRCB}, {"Line(CrCb)", IDM_LINE_CRCB}, {nullptr, 0},
    {"Area(CrCb)", IDM_AREA_CRCB},
};
// Shown only for a live 8-bit image. "Pixel" shares its id with the 32-bit list because
// ZEF_PixelInformation checks the depth itself.
const Item kInformation8[] = {{"Pixel", IDM_PIXEL}, {"Line(Lumi)", IDM_LINE_LUMI}};
const Item kPattern[] = {
    {"RGB", IDM_PATTERN_RGB}, {"HSV", IDM_PATTERN_HSV}, {"YCrCb", IDM_PATTERN_YCRCB},
    {"Yuv", IDM_PATTERN_YUV}, {"YIQ", IDM_PATTERN_YIQ}, {"Grey", IDM_PATTERN_GREY},
};
const Item kColour[] = {{"Change", IDM_COLOR_CHANGE}, {"Pick", IDM_COLOR_PICK}};
const Item kLine[] = {{"Normal", IDM_LINE_NORMAL}, {"Horz.", IDM_LINE_HORZ}, {"Vert.", IDM_LINE_VERT}};
const Item kBox[] = {{"Normal", IDM_BOX_NORMAL}, {"Fill", IDM_BOX_FILL}, {"Fill XOR", IDM_BOX_XOR}};
const Item kCircle[] = {
    {"Normal", IDM_CIRCLE_NORMAL}, {"Fill", IDM_CIRCLE_FILL}, {"Fill XOR", IDM_CIRCLE_XOR}};
const Item kTrueType[] = {{"Draw", IDM_TRUETYPE_DRAW}, {"Font Change", IDM_FONT_CHANGE}};

// N is deduced from the array, so a table can grow without a count to update. Separators take up a
// position too: in kProcess "Invert" is 0, the separator 1 and "R. Rotate" 2.
template <size_t N>
ZpMenu Submenu(const Item (&items)[N]) {
  ZpMenu m = ZP_CreatePopupMenu();
  for (size_t i = 0; i < N; i++) {
    if (items[i].text)
      MenuInsertItem(m, (int)i, 0, items[i].id, items[i].text);
    else
      MenuInsertSeparator(m, (int)i);
  }
  return m;
}

}  // namespace

// Positions are written out as 0 to 14, separators included, so an entry added in the middle means
// renumbering those after it. Returns null when the top-level menu cannot be created.
ZpMenu BuildProcessingMenu(int index) {
  // The live test comes first so that the depth is read only from a live slot; any other slot gets
  // the 32-bit information list.
  bool depth8 = ZEF_ImageLive(index) && ZEF_ImageTable[index].bits == 8;
  ZpMenu m = ZP_CreatePopupMenu();
  if (m == nullptr) return nullptr;
  MenuInsertSubmenu(m, Submenu(kProcess), 0, "Process...");
  MenuInsertSeparator(m, 1);
  MenuInsertSubmenu(m, depth8 ? Submenu(kInformation8) : Submenu(kInformation32), 2, "Information...");
  MenuInsertSeparator(m, 3);
  MenuInsertSubmenu(m, Submenu(kPattern), 4, "Test Pattern...");
  MenuInsertSeparator(m, 5);
  MenuInsertItem(m, 6, 0, IDM_CLIPPING, "Clipping\tCtrl+R");
  MenuInsertSeparator(m, 7);
  MenuInsertSubmenu(m, Submenu(kColour), 8, "Color...");
  MenuInsertSubmenu(m, Submenu(kLine), 9, "Draw Line...");
  MenuInsertSubmenu(m, Submenu(kBox), 10, "Draw Box...");
  MenuInsertSubmenu(m, Submenu(kCircle), 11, "Draw Circle...");
  MenuInsertSubmenu(m, Submenu(kTrueType), 12, "TrueType...");
  MenuInsertItem(m, 13, 0, IDM_DRAW_TEXT, "Draw Text");
  MenuInsertItem(m, 14, 0, IDM_PAINT, "Paint");
  return m;
}

// ------------------------------------------------------------ the handlers
namespace {

// The result of a handler tells ZEF_ProcessingCommand whether something was drawn. A pick that did
// not finish returns false, so the window is not invalidated.
bool LineNormal(int index, ZpWindow) {
  int x0, y0, x1, y1;
  if (ZEF_PickLine(index, &x0, &y0, &x1, &y1) != ZEF_PICK_DONE) return false;
  ZEF_DrawLine(zef_color, x0, y0, x1, y1);
  return true;
}

// Only the row of the pick matters; x is discarded. The line runs from column 0 to width - 1, so 0
// to 639 in an image 640 wide. The slot is tested after the pick because its width is read from
// the table next.
bool LineHorizontal(int index, ZpWindow) {
  int x, y;
  if (ZEF_PickRow(index, &x, &y) != ZEF_PICK_DONE || !ZEF_ImageLive(index)) return false;
  ZEF_DrawLine(zef_color, 0, y, ZEF_ImageTable[index].width - 1, y);
  return true;
}

// The counterpart for columns: y is discarded and the line covers rows 0 to height - 1.
bool LineVertical(int index, ZpWindow) {
  int x, y;
  if (ZEF_PickColumn(index, &x, &y) != ZEF_PICK_DONE || !ZEF_ImageLive(index)) return false;
  ZEF_DrawLine(zef_color, x, 0, x, ZEF_ImageTable[index].height - 1);
  return true;
}

// A rectangle command: the picked corners handed to a box primitive.
template <void (*Box)(int, int, int, int)>
bool RectCommand(int index, ZpWindow) {
  int x0, y0, x1, y1;
  if (ZEF_PickRect(index, &x0, &y0, &x1, &y1) != ZEF_PICK_DONE) return false;
  Box(x0, y0, x1, y1);
  return true;
}

// Adapts ZEF_DrawCircle, which wants a colour first, to the three-integer form CircleCommand
// accepts. zef_color is read at the call, so the latest chosen colour applies.
void DrawCircleInColour(int cx, int cy, int r) { ZEF_DrawCircle(zef_color, cx, cy, r); }

template <void (*Circle)(int, int, int)>
bool CircleCommand(int index, ZpWindow) {
  int cx, cy, r;
  if (ZEF_PickCircle(index, &cx, &cy, &r) != ZEF_PICK_DONE) return false;
  Circle(cx, cy, r);
  return true;
}

// ZEF_FloodFill takes no slot and fills the current canvas, which is why this command is listed
// with ZEF_SLOT_SELECT. It returns true even when the fill changes nothing, as when the picked
// pixel already has the drawing colour.
bool Paint(int index, ZpWindow) {
  int x, y;
  if (ZEF_PickPoint(index, &x, &y) != ZEF_PICK_DONE) return false;
  ZEF_FloodFill(x, y);
  return true;
}

// The pattern functions take no slot either, so the arguments are ignored and the dispatcher must
// have pushed the image first.
template <void (*Pattern)()>
bool PatternCommand(int, ZpWindow) {
  Pattern();
  return true;
}

bool Invert(int index, ZpWindow) {
  ZEF_InvertImage(index);
  return false;
}
// A flip or a turn of the window's slot, one way or the other.
template <void (*Op)(int, bool), bool kWay>
bool Reorient(int index, ZpWindow) {
  // The meaning of kWay depends on Op: for ZEF_FlipImage true is vertical, for ZEF_RotateImage
  // true is a right turn.
  Op(index, kWay);
  return false;
}
// The factor is in thousandths, ten times the percentage in the menu: 70.7% is 707 and 141.4% is
// 1414.
template <int kPerMille>
bool Scale(int index, ZpWindow) {
  ZEF_ScaleImage(index, kPerMille);
  return false;
}

// A row graph of the picked row in a new window (which is then current).
template <int kId>
bool Profile(int index, ZpWindow window) {
  return ZEF_LineProfile(index, window, kId);
}

// Every processing command: how it finds its slot, whether the current
// image's window is invalidated after it drew, and its handler.
const ZefToolCommand kCommands[] = {
    {IDM_PIXEL, ZEF_SLOT_LOOKUP, false, ZEF_PixelInformation},
    {IDM_LINE_RGB, ZEF_SLOT_LOOKUP, true, Profile<IDM_LINE_RGB>},
    {IDM_LINE_HSV, ZEF_SLOT_LOOKUP, true, Profile<IDM_LINE_HSV>},
    {IDM_LINE_YCRCB, ZEF_SLOT_LOOKUP, true, Profile<IDM_LINE_YCRCB>},
    {IDM_CLIPPING, ZEF_SLOT_LOOKUP, false, ZEF_ClipImage},
    {IDM_LINE_CRCB, ZEF_SLOT_LOOKUP, true, Profile<IDM_LINE_CRCB>},
    {IDM_AREA_CRCB, ZEF_SLOT_LOOKUP, false, ZEF_AreaCrCb},
    {IDM_COLOR_CHANGE, ZEF_SLOT_NONE, false, ZEF_ChangeColour},
    {IDM_LINE_NORMAL, ZEF_SLOT_SELECT, true, LineNormal},
    {IDM_LINE_HORZ, ZEF_SLOT_SELECT, true, LineHorizontal},
    {IDM_LINE_VERT, ZEF_SLOT_SELECT, true, LineVertical},
    {IDM_BOX_NORMAL, ZEF_SLOT_SELECT, true, RectCommand<ZEF_DrawBox>},
    {IDM_BOX_FILL, ZEF_SLOT_SELECT, true, RectCommand<ZEF_FillBox>},
    {IDM_BOX_XOR, ZEF_SLOT_SELECT, true, RectCommand<ZEF_XorFillBox>},
    {IDM_CIRCLE_NORMAL, ZEF_SLOT_SELECT, true, CircleCommand<DrawCircleInColour>},
    {IDM_CIRCLE_FILL, ZEF_SLOT_SELECT, true, CircleCommand<ZEF_FillCircle>},
    {IDM_CIRCLE_XOR, ZEF_SLOT_SELECT, true, CircleCommand<ZEF_XorFillCircle>},
    {IDM_DRAW_TEXT, ZEF_SLOT_SELECT, true, ZEF_DrawTextCommand},
    {IDM_PAINT, ZEF_SLOT_SELECT, true, Paint},
    {IDM_TRUETYPE_DRAW, ZEF_SLOT_SELECT, true, ZEF_TrueTypeDraw},
    {IDM_FONT_CHANGE, ZEF_SLOT_NONE, false, ZEF_FontChange},
    {IDM_COLOR_PICK, ZEF_SLOT_LOOKUP, false, ZEF_PickColour},
    {IDM_PATTERN_RGB, ZEF_SLOT_SELECT, true, PatternCommand<ZEF_TestPatternRgb>},
    {IDM_PATTERN_HSV, ZEF_SLOT_SELECT, true, PatternCommand<ZEF_TestPatternHsv>},
    {IDM_PATTERN_YCRCB, ZEF_SLOT_SELECT, true, PatternCommand<ZEF_TestPatternYCrCb>},
    {IDM_INVERT, ZEF_SLOT_LOOKUP, false, Invert},
    {IDM_HFLIP, ZEF_SLOT_LOOKUP, false, Reorient<ZEF_FlipImage, false>},
    {IDM_VFLIP, ZEF_SLOT_LOOKUP, false, Reorient<ZEF_FlipImage, true>},
    {IDM_ROTATE_RIGHT, ZEF_SLOT_SELECT, false, Reorient<ZEF_RotateImage, true>},
    {IDM_ROTATE_LEFT, ZEF_SLOT_SELECT, false, Reorient<ZEF_RotateImage, false>},
    {IDM_SIZE_50, ZEF_SLOT_SELECT, false, Scale<500>},
    {IDM_SIZE_71, ZEF_SLOT_SELECT, false, Scale<707>},
    {IDM_SIZE_141, ZEF_SLOT_SELECT, false, Scale<1414>},
    {IDM_SIZE_200, ZEF_SLOT_SELECT, false, Scale<2000>},
    {IDM_PATTERN_YUV, ZEF_SLOT_SELECT, true, PatternCommand<ZEF_TestPatternYuv>},
    {IDM_PATTERN_YIQ, ZEF_SLOT_SELECT, true, PatternCommand<ZEF_TestPatternYiq>},
    {IDM_LINE_LUMI, ZEF_SLOT_LOOKUP, true, Profile<IDM_LINE_LUMI>},
    {IDM_PATTERN_GREY, ZEF_SLOT_SELECT, true, PatternCommand<ZEF_TestPatternGrey>},
};

}  // namespace

// Returns true once the id is found in kCommands, even if the pick was cancelled or the slot is
// not live; false means the id is not a processing command. The first matching row wins, so ids
// must stay unique.
bool ZEF_ProcessingCommand(ZpWindow window, int id) {
  for (const ZefToolCommand& c : kCommands) {
    if (c.id != id) continue;
    // Handlers listed with ZEF_SLOT_NONE receive this -1 and must not use it as a table index.
    int index = -1;
    if (c.slot != ZEF_SLOT_NONE) {
      index = ZEF_FindImageWindow(window);
      // A window whose slot is not live (during its creation or a zoom
      // change) has nothing to work on.
      if (index < 0) return true;
      // Pushed before the handler runs, since drawing calls such as ZEF_FloodFill act on the
      // current image and not on an index.
      if (c.slot == ZEF_SLOT_SELECT) ZEF_PushImage(index);
    }
    // The handler must stay on the left of the test: with the operands swapped, commands whose
    // flag is false would never run. ZEF_CurrentImage is read after the handler, so a row graph
    // refreshes its new window, not the one clicked.
    if (c.handler(index, window) && c.invalidate) ZEF_InvalidateImage(ZEF_CurrentImage);
    return true;
  }
  return false;
}

// Must run before image windows use these hooks, as this is where the menu and its dispatcher,
// otherwise unreferenced here, are connected.
void ZEF_InstallImageTools() {
  zef_image_tools.build_menu = BuildProcessingMenu;
  zef_image_tools.command = ZEF_ProcessingCommand;
  zef_image_tools.pick_place = ZEF_PickPlace;
  zef_image_tools.clear_image = ZEF_ClearImage;
}
