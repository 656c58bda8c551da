// ZEFLIB: a runtime for small interactive image-processing programs.
//
// A program consists of this library and two functions of its own:
//   void ZEF_Setup();  // runs first, on the user thread; may open windows and set zef_start = 1
//   void ZEF_Main();   // the program proper, run on Start
// The library owns the process entry (main); both hooks run on the user thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform.h"

// ------------------------------------------------------------ the two hooks
void ZEF_Setup();
void ZEF_Main();

// Entry of the runtime; the library's main() calls it.  Returns the process exit code.
int ZEF_Run(int argc, char** argv);

// ------------------------------------------------------------ runtime shell
// Control flags shared by the main thread and the user thread.
extern std::atomic<int> zef_start;    // 1 = start ZEF_Main
extern std::atomic<int> zef_running;  // 1 once ZEF_Main has been entered
extern std::atomic<int> zef_stop;     // 1 = Stop requested (polled by user programs)
extern std::atomic<int> zef_exit;     // 0 none, 1 requested, 2 acknowledged

extern int zef_instance;              // instance number 0..9
extern char open_directory[260];      // folder of the open-file dialog
extern char save_directory[260];      // folder of the save-file dialog
extern char log_directory[260];       // start-up folder with a final separator
extern ZpFont drawing_font;           // TrueType font for text drawn into images
extern ZpWindow zef_main_window;      // the main window

// Pumps the calling thread's messages until its queue is empty.
void ZEF_DoEvents();
int ZEF_GetMilliseconds();            // take differences as unsigned 32-bit values
void ZEF_SetStatusText(const char* text);
void ZEF_Pause(const char* text);
void GetWindowTextNarrow(ZpWindow window, char* buffer, int max);
void SetWindowTextNarrow(ZpWindow window, const char* text);
void MenuInsertItem(ZpMenu menu, int position, int state, int id, const char* text);
void MenuInsertSeparator(ZpMenu menu, int position);
void MenuInsertSubmenu(ZpMenu menu, ZpMenu submenu, int position, const char* text);

// Window snapping while a window is dragged with Ctrl held.
void RebuildSnapRects();
void SnapMovingRect(ZpRect* rect, ZpWindow window);

// ------------------------------------------------------------ text windows
struct TextSlot {
  int in_use;
  int width, height;
  int cursor_x, cursor_y;
  int char_width, line_height;
  int text_colour, back_colour;        // 0x00RRGGBB
  int text_colour_stack[8];
  int back_colour_stack[8];
  ZpWindow window;
  ZpDC memory_dc;
  ZpDC window_dc;
  ZpBitmap bitmap;
  ZpBitmap previous_bitmap;
  int log_state;                       // 0 none, 1 logging, 2 stopped
  FILE* log_file;
};
extern TextSlot ZEF_TextTable[256];
extern int ZEF_CurrentText;

int ZEF_OpenTextWindow(int index, int x, int y, int width, int height);
void ZEF_EnsureTextWindow();
int ZEF_SelectTextWindow(int index);
int ZEF_DestroyTextWindow(int index);
int ZEF_FindTextWindow(ZpWindow window);
void ZEF_PushColor(int text, int back);
void ZEF_PopColor();
void ZEF_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ZEF_Input(char* buffer);          // buffer of at least 256 bytes

int ZEF_StartLog(int index);
int ZEF_StopLog(int index);
int ZEF_CopyLog(int index);
void ZEF_CloseAllLogs();

// ------------------------------------------------------------ input box and button box
extern char* ZEF_InputBoxValue[30];    // committed text of each field
void ZEF_OpenInputBox(int x, int y, int items);
void ZEF_SetInputBoxTitle(int index, const char* text);
void ZEF_ResizeInputBox(int label_width, int field_width);
void ZEF_DestroyInputBox();

extern int ZEF_ButtonPresses[256];
void ZEF_OpenButtonBox(int x, int y, int columns, int rows);
int ZEF_ButtonPressed(int index);
void ZEF_SetButtonBoxTitle(int index, const char* text);
void ZEF_ResizeButtonBox(int width, int height);
void ZEF_DestroyButtonBox();

// ------------------------------------------------------------ image windows
struct ImageSlot {
  int in_use;
  int bits;                            // 8 or 32
  int width, height;
  int view_width, view_height;
  int zoom;                            // percent
  int fit_to_screen;
  ZpWindow window;
  ZpDC memory_dc;
  ZpDC window_dc;
  ZpBitmap bitmap;
  ZpBitmap previous_bitmap;
  char* title;
};
extern ImageSlot ZEF_ImageTable[256];
extern uint32_t* ZEF_Image32[256];     // 0x00RRGGBB pixels, rows of width words
extern uint8_t* ZEF_Image8[256];       // colour-table indexes, rows of (width+3)&~3 bytes
extern int ZEF_CurrentImage;

enum { ZEF_COLORONCOLOR = ZP_STRETCH_NEAREST, ZEF_HALFTONE = ZP_STRETCH_HALFTONE };

int ZEF_CreateImage(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImage8(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImageFL(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImage8FL(int index, const char* title, int x, int y, int width, int height, int zoom);
int ZEF_CreateImageEx(int zoom, int index, const char* title, int x, int y, int width, int height,
                      int bits);
int ZEF_DestroyImage(int index);
int ZEF_ResizeImage(int index, int width, int height);
int ZEF_PushImage(int index);
int ZEF_PopImage();
void ZEF_ReadImageRect(void* buffer, int x0, int y0, int w, int h);
void ZEF_WriteImageStrip(const void* source, int x, int width, int height);

int ZEF_ShowImage(int index);
int ZEF_SetZoom(int index, int zoom);
int ZEF_SetStretchMode(int index, int mode);
int ZEF_GetStretchMode(int index);
int ZEF_SetPalette(const uint32_t* colours, int count);
int ZEF_GetPalette(uint32_t* colours);

extern int ZEF_JpegQuality;
int ZEF_LoadImage(const char* path, int x, int y);
int ZEF_SaveImage(const char* path, int format, int width, int height);
int ZEF_OpenFileDialog(const char* title, char* path_out);
int ZEF_SaveFileDialog(char* path_out);

// ------------------------------------------------------------ drawing state
extern int zef_color;                  // drawing colour, 0x00RRGGBB (white at start)
extern int zef_tc;                     // built-in font text colour (black at start)
extern int zef_tttc;                   // TrueType text colour (white at start)
extern int zef_text_x, zef_text_y, zef_text_left;

// Pick state written by the image window procedure, read by the pick tools.
extern volatile int pick_active;
extern volatile int pick_target;
extern volatile int pick_moved, pick_move_x, pick_move_y;
extern volatile int pick_clicked, pick_x, pick_y, pick_shift;
extern volatile int pick_cancel;
