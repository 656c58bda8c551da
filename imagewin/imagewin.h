// Internal interface of the image-window subsystem for the rest of the library.
#pragma once
#include "runtime/runtime.h"

// Window style and class of an image window.
enum : uint32_t {
  ZEF_IMAGE_STYLE = ZP_WS_VISIBLE | ZP_WS_CAPTION | ZP_WS_SYSMENU | ZP_WS_THICKFRAME,
};
extern const char16_t ZEF_IMAGE_CLASS[];  // u"zef_iw"

// ------------------------------------------------------------ table and creation
// The image table (ZEF_ImageTable, ZEF_Image32, ZEF_Image8, ZEF_CurrentImage)
// and everything here belong to the user thread, which creates the windows and
// runs their procedures.  The main thread reaches them through the request
// mailbox, with one exception: the Image Window command reads the in_use
// flags without a lock to find a free slot (a stale value only makes the
// creation request answer "in use").  Snapping walks the window registry,
// not this table.
enum : int { ZEF_IMAGE_HISTORY = 8 };
struct ZefImages {
  int history[ZEF_IMAGE_HISTORY];      // earlier current images, entry 0 the most recent
  int open_filter_index;               // 1-based, starts on ZEF_OPEN_FILTER_START
  int save_filter_index;               // 1-based, starts on ZEF_SAVE_FILTER_START
  // Folders of the open and save dialogs, as UTF-16 and narrow copies;
  // the current folder at start.
  char open_directory[260], save_directory[260];
  char16_t open_directory_w[260], save_directory_w[260];
};
extern ZefImages zef_images;
// Destroys every image window and restores the table, the history, the
// dialog filters and folders of the start (user thread, or the main thread
// before any image window exists).
void ZEF_ResetImages();
// Registers the class zef_iw and installs the describer of image windows.
bool ZEF_RegisterImageClass();

// Client-size limits of the fit rule, in screen pixels.
struct ImageLimits { int min_width, min_height, max_width, max_height; };
// The outcome of the fit rule.
struct ImageFit { int zoom, view_width, view_height; };

// The fit rule: the zoom for a width x height image requested at `zoom`
// percent within the limits.  0 and *fit filled, or 2 when no zoom meets both
// the minimum and the maximum.  Pure: reads nothing else.
int ZEF_FitImage(int width, int height, int zoom, const ImageLimits& limits, ImageFit* fit);
// Limits from the platform's metrics: the screen limits (fit_to_screen 1) or
// the wide ones (fit_to_screen 0).
ImageLimits ZEF_ImageLimits(int fit_to_screen);

// Creation with an explicit limit choice; the public creation calls use it.
int ZEF_CreateImageSlot(int zoom, int index, const char* title, int x, int y, int width,
                        int height, int bits, int fit_to_screen);
// True when index names a live slot.
bool ZEF_ImageLive(int index);
// The live slot whose window is `window`, or -1.
int ZEF_FindImageWindow(ZpWindow window);

// ------------------------------------------------------------ display and zoom
// Sets the caption from title, zoom, depth and stretch mode.
void ZEF_RefreshImageCaption(int index);
// Formats that caption (at most 255 characters) into out[256].
void ZEF_FormatImageCaption(const char* title, int zoom, int bits, bool smoothing, char* out);
// Invalidates the whole client area of a live slot without erasing.
void ZEF_InvalidateImage(int index);
// Zoom steps of the keys and the wheel.
int ZEF_ZoomStepIn(int zoom);
int ZEF_ZoomStepOut(int zoom);
// The zoom and resize prompts in text window 0.
void ZEF_ZoomPrompt(int index);
void ZEF_ResizePrompt(int index);
// A typed line as a decimal number the way the C library reads one (0 without
// digits), kept inside the int range.
int ZEF_ParseInt(const char* text);

// ------------------------------------------------------------ files and dialogs
enum : int { ZEF_OPEN_FILTERS = 9, ZEF_SAVE_FILTERS = 6 };
// The filters the dialogs start on (1-based): AVI and BMP.
enum : int { ZEF_OPEN_FILTER_START = 9, ZEF_SAVE_FILTER_START = 2 };
extern const ZpFileFilter zef_open_filters[ZEF_OPEN_FILTERS];
extern const char16_t* const zef_open_initial_names[ZEF_OPEN_FILTERS];
// Largest picture the loader decodes, in pixels.
enum : uint64_t { ZEF_MAX_PICTURE_PIXELS = 100000000ull };
// Save format of a save-dialog filter: 1 and 2 BMP, 3 JPEG, 4 GIF, 5 PNG, 6 TIFF.
int ZEF_SaveFormatOfFilter(int filter_index);
// The file name the saver writes: path with the format's extension appended
// unless its last four bytes already equal it (ASCII case-insensitively).
// false when the result would not fit out_max bytes.
bool ZEF_SaveFileName(const char* path, int format, char* out, int out_max);
// ZEF_SaveImage with its reasons: the result codes of ZEF_SaveImage; written
// (1024 bytes, may be null) gets the file name with its extension, and
// *reason (may be null) the ZP_FILE_* result behind a 1.
int ZEF_SaveImageFile(const char* path, int format, int width, int height, char* written, int* reason);

// ------------------------------------------------------------ clipboard
// ZEF_CopyToClipboard with its outcome: true when the picture reached the
// clipboard.
bool ZEF_CopyImageToClipboard(int index);

// ------------------------------------------------------------ window procedure
// The processing menu and its commands belong to the image tools on the
// floor above, which install them here at start-up; without them Ctrl+right
// click and the middle button open nothing and those commands do nothing.
// The placed paste and Cut use two of the tools too: the placement pick and
// the clearing of a slot; without them the placed paste is cancelled and Cut
// only copies.
struct ZefImageTools {
  ZpMenu (*build_menu)(int index);            // the processing menu of a slot
  bool (*command)(ZpWindow window, int id);   // a command the procedure does not handle; false if unknown
  int (*pick_place)(int index, int w, int h, int* x, int* y);  // 0 = clicked at (x, y)
  void (*clear_image)(int index);             // every pixel byte of the slot to zero
};
extern ZefImageTools zef_image_tools;
// The window procedure of the class zef_iw.
intptr_t ImageWindowProc(ZpWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Builds the file, edit and zoom popup menu for slot `index`.
ZpMenu BuildImageMenu(int index);
