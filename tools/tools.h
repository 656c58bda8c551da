// Internal interface of the image tools for the rest of the library.
#pragma once
#include <cstddef>

#include "imagewin/imagewin.h"

// ------------------------------------------------------------ drawing state
// The public colours and text position (zef_color, zef_tc, zef_tttc,
// zef_text_x, zef_text_y, zef_text_left) and this record belong to the user
// thread; the shell's start-up sets them before the user thread exists.
enum : int { ZEF_CUSTOM_COLOURS = 16 };
struct ZefDrawing {
  ZpFont font;                         // TrueType font for text drawn into images
  ZpFontDesc font_desc;                // what it was made from; every change starts here
  int font_height, font_width;         // the last size set: line pitch and single-byte width
  int pen_x, pen_y;                    // the last point a pixel or line primitive was given
  ZpColor custom_colours[ZEF_CUSTOM_COLOURS];  // the colour dialog's custom colours, kept for the run
};
extern ZefDrawing zef_drawing;
// The colours, the pen and the text position of the start, the custom colours
// black, and the text-drawing font created afresh: 16 pixels high, 8 wide,
// face "ＭＳ ゴシック".
void ZEF_ResetDrawing();
// Replaces the text-drawing font by one made from desc; false when none can be made.
bool ZEF_RemakeFont(const ZpFontDesc& desc);
// Deletes the text-drawing font (shutdown).
void ZEF_FreeDrawing();

// A colour component kept inside 0..255.
inline int ZEF_Clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : (int)v; }

// ------------------------------------------------------------ the current image as a canvas
// Bytes a row of a slot's pixel buffer: width words, or width bytes padded to 4.
inline size_t ZEF_SlotStride(const ImageSlot& s) {
  return s.bits == 32 ? (size_t)s.width * 4 : (((size_t)s.width + 3) & ~(size_t)3);
}
// The pixel buffer of the current image: `depth` 32 (words) or 8 (indexes),
// `stride` bytes a row.  false, and nothing filled, when the slot is free.
struct ZefCanvas {
  uint8_t* pixels;
  int depth;
  int width, height;
  size_t stride;
};
bool ZEF_CurrentCanvas(ZefCanvas* canvas);
// The raw value writing `colour` stores on a canvas: the word, or its lowest byte.
inline uint32_t ZEF_CanvasValue(const ZefCanvas& c, int colour) {
  return c.depth == 32 ? (uint32_t)colour : (uint32_t)(uint8_t)colour;
}

// ------------------------------------------------------------ whole-image operations
// Each works on the slot given (the menu commands pass the window's slot).
void ZEF_InvertImage(int index);                // complements the colour bits, keeps the top byte
void ZEF_FlipImage(int index, bool vertical);   // mirror left-right, or top-bottom
void ZEF_RotateImage(int index, bool clockwise);  // quarter turn (the slot must be current)
void ZEF_ScaleImage(int index, int per_mille);  // rescale by per_mille / 1000, half a pixel up
// Creates a 32- or 8-bit window at (0, 0), zoom 100, in the lowest image
// number whose creation succeeds (it becomes the current image), with the
// wide size limits when no zoom fits the screen's; -1 when none succeeds.
int ZEF_CreateInFreeSlot(const char* title, int64_t width, int64_t height, int bits);
// The quarter turn of a packed w x h picture (pixels of `bytes` 4 or 1) into
// rows of dst_stride bytes of the h x w result, in cache-sized blocks.
void ZEF_TurnPixels(const void* src, int w, int h, int bytes, bool clockwise, void* dst,
                    size_t dst_stride);

// ------------------------------------------------------------ menu commands
// The processing menu of slot `index` (the slot decides the Information submenu).
ZpMenu BuildProcessingMenu(int index);
// How a command finds its slot: not at all, by lookup (the current image stays),
// or by lookup-and-select (the window's slot becomes the current image for good).
enum : int { ZEF_SLOT_NONE, ZEF_SLOT_LOOKUP, ZEF_SLOT_SELECT };
// A command handler gets the window's slot (or -1 with ZEF_SLOT_NONE) and the
// window; it returns true when it drew into the current image, whose window
// is then invalidated for entries that ask for it.
typedef bool (*ZefToolHandler)(int index, ZpWindow window);
struct ZefToolCommand {
  int id;
  int slot;                            // ZEF_SLOT_*
  bool invalidate;                     // invalidate the current image's window after a true result
  ZefToolHandler handler;
};
// Runs the processing command `id` for the window; false for an id that is
// not one of them.
bool ZEF_ProcessingCommand(ZpWindow window, int id);
// Installs the processing menu and its commands into the image windows.
void ZEF_InstallImageTools();

// The single commands behind the menu items.
bool ZEF_PixelInformation(int index, ZpWindow window);   // "Pixel"
bool ZEF_ClipImage(int index, ZpWindow window);          // "Clipping"
bool ZEF_ChangeColour(int index, ZpWindow window);       // "Change": the colour dialog
bool ZEF_PickColour(int index, ZpWindow window);         // "Pick": the colour of a clicked pixel
bool ZEF_DrawTextCommand(int index, ZpWindow window);    // "Draw Text": built-in font at a clicked point
bool ZEF_TrueTypeDraw(int index, ZpWindow window);       // "Draw": TrueType text sized by a dragged cell
bool ZEF_FontChange(int index, ZpWindow window);         // "Font Change": the font dialog
bool ZEF_LineProfile(int index, ZpWindow window, int id);  // the row graphs "Line(RGB)" ... "Line(Lumi)"
bool ZEF_AreaCrCb(int index, ZpWindow window);           // "Area(CrCb)": the Cr/Cb paths of a rectangle
