// ZEFLIB: a runtime for small interactive image-processing programs.
//
// A program consists of this library and two functions of its own:
//   void ZEF_Setup();  // runs first, on the user thread; may open windows and set zef_start = 1
//   void ZEF_Main();   // the program proper, run on Start
// The library owns the process entry (main); both hooks run on the user thread.
//
// Threads: the library's windows belong to the user thread, so every call
// below is made from the user thread (the thread that runs the two hooks)
// unless its group says otherwise.  Results are small integers: ZEF_OK (0)
// for success and the named codes of each group.
#pragma once
#include <atomic>
#include <cstdint>

#define ZEFLIB_VERSION "0.1.0"

// ------------------------------------------------------------ the two hooks
void ZEF_Setup();
void ZEF_Main();
// Entry of the runtime (main thread); the library's main() calls it.  Returns the exit code.
int ZEF_Run(int argc, char** argv);

enum : int { ZEF_OK = 0 };

// ------------------------------------------------------------ control flags (any thread)
extern std::atomic<int> zef_start;    // 1 = start ZEF_Main
extern std::atomic<int> zef_running;  // 1 once ZEF_Main has been entered
extern std::atomic<int> zef_stop;     // 1 = Stop requested (polled by user programs)
extern std::atomic<int> zef_exit;     // 0 none, 1 requested, 2 acknowledged

// ------------------------------------------------------------ runtime (any thread)
void ZEF_DoEvents();                          // pumps the calling thread's messages until none wait
int ZEF_GetMilliseconds();                    // take differences as unsigned 32-bit values
void ZEF_SetStatusText(const char* text);     // at most 63 characters, on the main window
void ZEF_Pause(const char* text);             // message box "Pause"; waits for OK
// The windows ZEF_SetForeground can name.
enum : int {
  ZEFIMAGEWINDOW = 0x100,                     // + image window number 0..255
  ZEFTEXTWINDOW = 0x200,                      // + text window number 0..255
  ZEFINPUTBOX = 0x300,
  ZEFBUTTONBOX = 0x301,
  ZEFMAINWINDOW = 0x302,                      // the main window (Start, Stop, Exit)
};
enum : int { ZEF_NO_SUCH_WINDOW = 1 };        // ZEF_SetForeground: the window is not open
int ZEF_SetForeground(int window);            // raises the window and asks to activate it

// ------------------------------------------------------------ text windows (user thread)
// ZEF_Printf and ZEF_Input may also run on the main thread (its prompts use
// them); the table is locked for them.
// Result codes of the text-window calls.
enum : int {
  ZEF_TEXT_ALREADY_OPEN = 1,   // ZEF_OpenTextWindow: brought to the front and made current
  ZEF_TEXT_BAD_INDEX = 2,      // ZEF_OpenTextWindow: index outside 0..255
  ZEF_TEXT_NOT_OPEN = 1,       // the other calls but the log's: index outside 0..255 or window not open
};
int ZEF_OpenTextWindow(int index, int x, int y, int width, int height);  // -1 = default
void ZEF_EnsureTextWindow();                  // opens text window 0 when no window is current
int ZEF_SelectTextWindow(int index);          // makes it the current text window
int ZEF_DestroyTextWindow(int index);
void ZEF_PushColor(int text, int back);       // 0x00RRGGBB; eight levels
void ZEF_PopColor();
void ZEF_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ZEF_Input(char* buffer);                 // one typed line; buffer of at least 256 bytes
// The window log: what is printed in a text window and the lines typed into
// it, in the file ZEFLIB<instance><window>.LOG of the start-up folder, with a
// carriage return and a line feed at every line end; each piece reaches the
// file as it is written.  Closing the window or Exit closes the log.
// Result codes of the log calls.
enum : int {
  ZEF_LOG_ALREADY_ON = 1,      // ZEF_StartLog: the log is on; nothing changed
  ZEF_LOG_NOT_CREATED = 2,     // ZEF_StartLog: the file cannot be created (a message says so)
  ZEF_LOG_START_NOT_OPEN = 3,  // ZEF_StartLog: index outside 0..255 or window not open
  ZEF_LOG_NONE = 1,            // ZEF_StopLog: no log was started
  ZEF_LOG_STOP_NOT_OPEN = 2,   // ZEF_StopLog: index outside 0..255 or window not open
  ZEF_LOG_NO_CLIPBOARD = 1,    // ZEF_CopyLog: the clipboard cannot be opened
  ZEF_LOG_NOT_READ = 2,        // ZEF_CopyLog: the file cannot be read (a message says so)
  ZEF_LOG_NO_MEMORY = 3,       // ZEF_CopyLog: no memory for the text (a message says so)
  ZEF_LOG_COPY_NOT_OPEN = 4,   // ZEF_CopyLog: index outside 0..255 or window not open
};
int ZEF_StartLog(int index);                  // starts (truncating the file) or resumes the log
int ZEF_StopLog(int index);                   // pauses it; the file stays open
int ZEF_CopyLog(int index);                   // the whole log file to the clipboard as text

// ------------------------------------------------------------ input box and button box (user thread)
extern char* ZEF_InputBoxValue[30];           // committed text of each field
void ZEF_OpenInputBox(int x, int y, int items);
void ZEF_SetInputBoxTitle(int index, const char* text);
void ZEF_ResizeInputBox(int label_width, int field_width);
void ZEF_DestroyInputBox();

extern int ZEF_ButtonPresses[256];            // presses of each button since the last poll
void ZEF_OpenButtonBox(int x, int y, int columns, int rows);
int ZEF_ButtonPressed(int index);             // the presses, cleared
void ZEF_SetButtonBoxTitle(int index, const char* text);
void ZEF_ResizeButtonBox(int width, int height);
void ZEF_DestroyButtonBox();

// ------------------------------------------------------------ image windows (user thread)
// Handles of the platform layer kept in each slot; user programs only read
// the other fields.
typedef uint32_t ZpWindow;
typedef struct ZpDCRec* ZpDC;
typedef struct ZpBitmapRec* ZpBitmap;

struct ImageSlot {
  int in_use;
  int bits;                                   // 8 or 32
  int width, height;
  int view_width, view_height;
  int zoom;                                   // percent
  int fit_to_screen;
  ZpWindow window;
  ZpDC memory_dc;
  ZpDC window_dc;
  ZpBitmap bitmap;
  ZpBitmap previous_bitmap;
  char* title;
};
extern ImageSlot ZEF_ImageTable[256];
extern uint32_t* ZEF_Image32[256];            // 0x00RRGGBB pixels, rows of width words
extern uint8_t* ZEF_Image8[256];              // colour-table indexes, rows of (width+3)&~3 bytes
extern int ZEF_CurrentImage;                  // the image the current-image calls work on

// Result codes of the image calls.
enum : int {
  ZEF_IMAGE_NOT_OPEN = 1,      // index outside 0..255 or slot not in use (all calls on a slot)
  ZEF_IMAGE_IN_USE = 1,        // creation: the slot is taken
  ZEF_IMAGE_NO_FIT = 2,        // creation, ZEF_SetZoom: no zoom fits the screen limits
  ZEF_IMAGE_NO_BUFFER = 3,     // creation: depth not 8 or 32, or no memory / window
  ZEF_IMAGE_BAD_INDEX = 4,     // creation: index outside 0..255
  ZEF_IMAGE_NOT_8BIT = 2,      // ZEF_SetPalette, ZEF_GetPalette
};
int ZEF_CreateImage(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImage8(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImageFL(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImage8FL(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImageEx(int zoom, int index, const char* title, int x, int y, int width, int height, int bits);
int ZEF_DestroyImage(int index);
int ZEF_ResizeImage(int index, int width, int height);  // re-created empty at the new size
int ZEF_PushImage(int index);                 // makes it current, keeping eight earlier ones
int ZEF_PopImage();
void ZEF_ReadImageRect(void* buffer, int x0, int y0, int w, int h);       // from the current image
void ZEF_WriteImageStrip(const void* source, int x, int width, int height);  // into the current image

// Stretch modes of ZEF_SetStretchMode.
enum : int { ZEF_COLORONCOLOR = 3, ZEF_HALFTONE = 4 };
int ZEF_ShowImage(int index);                 // copies the pixels to the window at once
int ZEF_SetZoom(int index, int zoom);
int ZEF_SetStretchMode(int index, int mode);
int ZEF_GetStretchMode(int index);
int ZEF_SetPalette(const uint32_t* colours, int count);  // colour table of the current 8-bit image
int ZEF_GetPalette(uint32_t* colours);                   // 256 entries

// ------------------------------------------------------------ image files (user thread)
// Formats of ZEF_SaveImage.
enum : int { ZEF_SAVE_BMP = 0, ZEF_SAVE_JPEG = 1, ZEF_SAVE_GIF = 2, ZEF_SAVE_PNG = 3, ZEF_SAVE_TIFF = 4 };
// Result codes of the file calls.
enum : int {
  ZEF_FILE_FAILED = 1,         // not read or not written (ZEF_LoadImage, ZEF_SaveImage)
  ZEF_FILE_NO_IMAGE = 2,       // ZEF_LoadImage: no current image
  ZEF_FILE_EMPTY = 2,          // ZEF_SaveImage: width or height below 1
  ZEF_FILE_NO_CURRENT = 3,     // ZEF_SaveImage: no current image
  ZEF_DIALOG_CANCELLED = 1,    // the dialogs: nothing chosen
};
extern int ZEF_JpegQuality;                   // 0..100, 100 at start
int ZEF_LoadImage(const char* path, int x, int y);          // into the current image at (x, y)
int ZEF_SaveImage(const char* path, int format, int width, int height);
int ZEF_OpenFileDialog(const char* title, char* path_out);  // path_out of 260 bytes
int ZEF_SaveFileDialog(char* path_out);

// ------------------------------------------------------------ clipboard pictures (user thread)
// A slot goes to the clipboard as a bitmap block (24 bits a pixel, or 8 with
// its colour table), which other programs get as image/bmp and image/png.
// Reading takes an offered BMP first, then any other picture type.
void ZEF_CopyToClipboard(int index);          // shows "No enough memory for copy" when memory is short
// The clipboard's picture as a new 32-bit bitmap, or null when it holds none.
// For a BMP of 8 bits or less, colours (room for 256, may be null) get its
// colour table and *count the number of entries; *count is 0 otherwise.  The
// caller owns the bitmap: ZEF_PasteBitmap draws and frees it.  Any thread.
ZpBitmap ZEF_ReadClipboardBitmap(uint32_t* colours, int* count);
// Pastes the clipboard's picture into the slot with its top-left at (x, y),
// cut off at the edges; x or y -1: a frame of its size follows the pointer and
// the click puts its centre (a right click cancels).  Colour entries that
// come with it replace the first entries of an 8-bit slot's table.
void ZEF_PasteFromClipboard(int index, int x, int y);
void ZEF_PasteBitmap(ZpBitmap bitmap);        // draws it into the current image at (0, 0), frees it

// ------------------------------------------------------------ drawing state (user thread)
extern int zef_color;                         // drawing colour, 0x00RRGGBB (white at start)
extern int zef_tc;                            // built-in font text colour (black at start)
extern int zef_tttc;                          // TrueType text colour (white at start)
extern int zef_text_x, zef_text_y, zef_text_left;  // text position

// ------------------------------------------------------------ drawing primitives (user thread)
// All draw into the current image.  A point is inside when 0 <= x < width and
// 0 <= y < height; points outside are skipped (nothing is clipped to the
// edge), and a free slot draws nothing.  A 32-bit pixel takes the whole
// colour word, an 8-bit pixel its lowest byte (an index).  Inverting flips
// the colour bits of a 32-bit pixel (the top byte stays) or all bits of an
// index.  Nothing is invalidated: call ZEF_ShowImage to show the result.
// The pen position is the last point given to the pixel calls or the end
// point (x1, y1) of a line.
void ZEF_SetPixel(int x, int y, int colour);  // moves the pen to (x, y), also from outside
int ZEF_GetPixel(int x, int y);               // the word or the index; 0 outside
void ZEF_XorPixel(int x, int y);              // moves the pen
void ZEF_DrawLine(int colour, int x0, int y0, int x1, int y1);  // both end points; same pixels either way
void ZEF_XorLine(int x0, int y0, int x1, int y1);
void ZEF_DrawBox(int x0, int y0, int x1, int y1);      // outline in zef_color
void ZEF_FillBox(int x0, int y0, int x1, int y1);      // outline and inside in zef_color
void ZEF_XorBox(int x0, int y0, int x1, int y1);       // outline inverted, each pixel once
void ZEF_XorFillBox(int x0, int y0, int x1, int y1);   // rectangle inverted, each pixel once
void ZEF_DrawCircle(int colour, int cx, int cy, int r);
void ZEF_XorCircle(int cx, int cy, int r);
void ZEF_FillCircle(int cx, int cy, int r);            // disc in zef_color
void ZEF_XorFillCircle(int cx, int cy, int r);         // disc inverted, each pixel once
void ZEF_FloodFill(int x, int y);  // four-connected region of the clicked value, in zef_color

// ------------------------------------------------------------ pick tools (user thread)
// Wait, pumping the windows, until the user clicks in image window `index`,
// showing inverted feedback under the pointer; the image becomes the current
// image.  A right or middle click in that window cancels; Stop ends the pick
// with ZEF_PICK_DONE and the outputs as they stand.  Outputs (which may be
// null) are set to 0 first.
enum : int {
  ZEF_PICK_DONE = 0,           // clicked (or stopped)
  ZEF_PICK_CANCELLED = 1,      // right click in the window
  ZEF_PICK_NOT_OPEN = 2,       // index outside 0..255 or slot not in use; nothing done
};
int ZEF_PickPoint(int index, int* x, int* y);
int ZEF_PickRow(int index, int* x, int* y);      // feedback: the pointer's row
int ZEF_PickColumn(int index, int* x, int* y);   // feedback: the pointer's column
int ZEF_PickLine(int index, int* x0, int* y0, int* x1, int* y1);  // two clicks
int ZEF_PickRect(int index, int* x0, int* y0, int* x1, int* y1);  // two corners, sorted
int ZEF_PickCircle(int index, int* cx, int* cy, int* r);          // centre, then a point on the circle
int ZEF_PickPlace(int index, int w, int h, int* x, int* y);       // feedback: a w x h frame centred on the pointer

// ------------------------------------------------------------ text drawing (user thread)
// Both fonts write into the current image at the text position: zef_text_x is
// the left edge of the next character, zef_text_y the bottom row of the
// line, and a line feed moves down and back to zef_text_left.  Nothing is
// invalidated.
// The built-in 8 x 14 font, in zef_tc: a glyph fills the 14 rows above
// zef_text_y, each character advances 8 pixels and a line feed 16 rows; a
// character that leaves less than 8 pixels to the image's right edge is
// followed by a line feed.  Codes 0x20..0x7F are drawn (0x20 and 0x7F
// blank), line feeds move, every other byte is skipped.
void ZEF_DrawChar(int ch);
void ZEF_DrawString(const char* text);
void ZEF_DrawPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // at most 4095 characters
// TrueType text in zef_tttc with the text-drawing font (16 pixels high, 8
// wide, face "ＭＳ ゴシック" at start): a character fills the line-pitch rows
// ending at zef_text_y and advances by its full width; nothing wraps.  Codes
// below 32 are controls: 1 / 2 italic on / off, 3 / 4 bold on / off, 5 / 6
// underline on / off, 10 a line feed by the line pitch.  Other codes are
// characters: narrow strings being UTF-8, a code is a Unicode code point (a
// double-byte code page takes lead * 256 + trail).
void ZEF_TrueTypeChar(int code);
// Each whole character of the string in turn (controls included); one cut
// off by the end of the string is dropped.
void ZEF_TrueTypeString(const char* text);
enum : int { ZEF_FONT_NOT_MADE = 1 };         // ZEF_SetTrueTypeSize: no font could be made
// Sizes the font for full-width cells of width x height: single-byte
// characters get about width / 2, full-width ones about width, whatever the
// face's proportions; height becomes the line pitch.
int ZEF_SetTrueTypeSize(int width, int height);

// ------------------------------------------------------------ line profiles (user thread)
// Row i of the current image's row y into buffer[i] for i < n: words of a
// 32-bit image, bytes of an 8-bit one, 0 past the image's right edge or for
// a row outside it.  Nothing for a free slot.
void ZEF_ReadRow(void* buffer, int y, int n);
// Flags of ZEF_PlotProfile: one channel (the first in this order counts) and
// one way of drawing.  Y, Cr + 128 and Cb + 128 are the fixed-point values below.
enum : int {
  ZEF_PLOT_R = 0x0001, ZEF_PLOT_G = 0x0002, ZEF_PLOT_B = 0x0004,
  ZEF_PLOT_H = 0x0008, ZEF_PLOT_S = 0x0010, ZEF_PLOT_V = 0x0020,
  ZEF_PLOT_Y = 0x0100, ZEF_PLOT_CR = 0x0200, ZEF_PLOT_CB = 0x0400,
  ZEF_PLOT_BYTES = 0x1000,     // data is a row of bytes, each its own value
  ZEF_PLOT_DOTS = 0x0040,      // every sample a pixel
  ZEF_PLOT_LINES = 0x0080,     // samples joined by lines (without DOTS)
};
// Plots n samples of data, sample i at column x0 + i of the current image,
// value v of maximum m (359 for H, else 255) at row 127 - v * 127 / m.
void ZEF_PlotProfile(const void* data, int x0, int n, int flags, int colour);
// The Cr/Cb plane in a 256 x 256 current image: grey axes through (128, 128)
// with their labels, and each pixel at (128 + Cb, 128 - Cr).  The path of a
// row of n pixels starts white, its segments alternately magenta and white;
// an area of h rows of w pixels gives one white path per row.
void ZEF_PlotCrCbLine(const uint32_t* data, int n);
void ZEF_PlotCrCbArea(int h, const uint32_t* data, int w);

// ------------------------------------------------------------ colour models (any thread)
// Pixels are 0x00RRGGBB (the top byte is ignored).  H in degrees 0..359,
// S = max - min of the components (0..255), V = the largest component.
void ZEF_RgbToHsv(int pixel, int* h, int* s, int* v);
int ZEF_HueOf(int pixel);
int ZEF_SaturationOf(int pixel);
int ZEF_ValueOf(int pixel);
int ZEF_HsvToRgb(int h, int s, int v);       // components kept inside 0..255
// Luminance and colour differences in fixed point, truncated toward zero.
int ZEF_LuminanceOf(int pixel);              // Y, 0..255
int ZEF_CrOf(int pixel);                     // -127..128
int ZEF_CbOf(int pixel);                     // -127..128
int ZEF_UOf(int pixel);                      // -110..111
int ZEF_VOf(int pixel);                      // -156..157
int ZEF_IOf(int pixel);                      // -151..152
int ZEF_QOf(int pixel);                      // -126..127

// ------------------------------------------------------------ test patterns and clearing (user thread)
// Overwrite every pixel of the current image (nothing for a free slot); on an
// 8-bit image only the lowest byte of each colour is stored, and the grey
// pattern first sets the grey colour table.
void ZEF_TestPatternRgb();
void ZEF_TestPatternGrey();
void ZEF_TestPatternHsv();
void ZEF_TestPatternYCrCb();
void ZEF_TestPatternYuv();
void ZEF_TestPatternYiq();
// Sets every byte of the slot's pixel buffer to zero (row padding included);
// nothing for a bad index or a free slot; nothing is invalidated.
void ZEF_ClearImage(int index);
