// The platform layer: windows, message queues, drawing surfaces, fonts, menus,
// controls, dialogs, clipboard, image codecs and system services.
//
// Everything above platform/ talks to the screen only through this header.
// The backend (platform/qt/) is the only code that includes Qt.
//
// Threads: every window belongs to the thread that created it; its window
// procedure runs only on that thread, inside ZP_GetMessage / ZP_PeekMessage /
// ZP_DispatchMessage or a ZP_SendMessage from the same thread.  The first
// thread that calls ZP_Init is the GUI thread.  Any thread may call any
// function here unless a comment says otherwise.
//
// Texts handed to the layer are NUL-terminated UTF-16 (char16_t); file names
// of the file and codec calls are bytes (char).  Colours are 0x00RRGGBB words
// everywhere (red in bits 16..23).
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- basic types
typedef uint32_t ZpWindow;           // window handle; 0 = none
typedef uint32_t ZpColor;            // 0x00RRGGBB
typedef struct ZpDCRec* ZpDC;        // device context
typedef struct ZpBitmapRec* ZpBitmap;
typedef struct ZpFontRec* ZpFont;
typedef struct ZpMenuRec* ZpMenu;
typedef struct ZpDropRec* ZpDrop;    // a list of dropped files
typedef struct ZpThreadRec* ZpThread;
typedef struct ZpPictureRec* ZpPicture;  // a decoded image file

struct ZpPoint { int x, y; };
struct ZpRect { int left, top, right, bottom; };  // right/bottom exclusive

typedef intptr_t (*ZpWindowProc)(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam);

struct ZpMsg {
  ZpWindow window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
  uint32_t key_state = 0;  // layer-internal: modifier keys when input was queued (bit 31 = valid)
};

// Packs two signed 16-bit values into an lparam (low = a, high = b) and back.
inline intptr_t ZP_MakeLong(int lo, int hi) {
  return (intptr_t)(uint32_t)(((uint32_t)(uint16_t)lo) | (((uint32_t)(uint16_t)hi) << 16));
}
inline int ZP_LoWord(uintptr_t v) { return (int)(uint16_t)(v & 0xFFFF); }
inline int ZP_HiWord(uintptr_t v) { return (int)(uint16_t)((v >> 16) & 0xFFFF); }
inline int ZP_LoSigned(uintptr_t v) { return (int)(int16_t)(v & 0xFFFF); }
inline int ZP_HiSigned(uintptr_t v) { return (int)(int16_t)((v >> 16) & 0xFFFF); }

// ---------------------------------------------------------------- messages
enum : uint32_t {
  ZP_MSG_NULL = 0,
  ZP_MSG_CREATE,        // sent by ZP_CreateWindow before it returns
  ZP_MSG_DESTROY,       // sent by ZP_DestroyWindow
  ZP_MSG_MOVE,          // moved; lparam = client origin in screen coordinates (MakeLong)
  ZP_MSG_SIZE,          // client size changed; lparam = MakeLong(width, height)
  ZP_MSG_MOVING,        // frame drag moves; lparam = ZpRect* proposed outer rect (may be changed)
  ZP_MSG_SIZING,        // frame drag sizes; wparam = ZP_EDGE_*, lparam = ZpRect* (may be changed)
  ZP_MSG_PAINT,         // the window has an invalid rectangle; call ZP_BeginPaint/ZP_EndPaint
  ZP_MSG_CLOSE,         // the close box was clicked; default: ZP_DestroyWindow
  ZP_MSG_QUIT,          // posted by ZP_PostQuitMessage; ZP_GetMessage returns false
  ZP_MSG_ACTIVATE,      // wparam = 1 activated, 0 deactivated
  ZP_MSG_SETFOCUS,      // the window got the keyboard focus
  ZP_MSG_KILLFOCUS,     // the window lost the keyboard focus
  ZP_MSG_KEYDOWN,       // wparam = ZP_KEY_* code
  ZP_MSG_KEYUP,         // wparam = ZP_KEY_* code
  ZP_MSG_CHAR,          // wparam = one UTF-16 unit of typed text
  ZP_MSG_MOUSEMOVE,     // wparam = ZP_MK_* flags, lparam = MakeLong(client x, client y)
  ZP_MSG_LBUTTONDOWN,
  ZP_MSG_LBUTTONUP,
  ZP_MSG_LBUTTONDBLCLK, // only for classes registered with ZP_CS_DBLCLKS
  ZP_MSG_RBUTTONDOWN,
  ZP_MSG_RBUTTONUP,
  ZP_MSG_MBUTTONDOWN,
  ZP_MSG_MBUTTONUP,
  ZP_MSG_MOUSEWHEEL,    // wparam = ZP_MK_* | (signed delta << 16), 120 per notch; lparam = screen point
  ZP_MSG_NCRBUTTONDOWN, // right press on caption/border/menu bar; wparam = ZP_HT_*, lparam = screen point
  ZP_MSG_COMMAND,       // wparam = id | (notification << 16); lparam = control window or 0
  ZP_MSG_DROPFILES,     // wparam = ZpDrop (finish it with ZP_DragFinish)
  ZP_MSG_EM_SETSEL,     // to an edit control: select characters wparam..lparam (-1 = all)
  ZP_MSG_INTERNAL = 0x0300,  // 0x0300..0x03FF: handled by the layer inside ZP_DispatchMessage
  ZP_MSG_USER = 0x0400,      // first id free for programs
};

// Notification codes in the high word of ZP_MSG_COMMAND's wparam.
enum : uint32_t {
  ZP_BN_CLICKED = 0,     // push button clicked (also menu commands: 0)
  ZP_EN_SETFOCUS = 0x0100,
  ZP_EN_KILLFOCUS = 0x0200,
};
enum : uint32_t { ZP_IDOK = 1 };  // command id sent by dialog navigation on Enter

// Mouse and key flags in wparam of mouse messages.
enum : uint32_t {
  ZP_MK_LBUTTON = 0x01, ZP_MK_RBUTTON = 0x02, ZP_MK_SHIFT = 0x04,
  ZP_MK_CONTROL = 0x08, ZP_MK_MBUTTON = 0x10,
};

// Hit-test codes of the frame (wparam of ZP_MSG_NCRBUTTONDOWN).
enum : int {
  ZP_HT_NOWHERE = 0, ZP_HT_CLIENT = 1, ZP_HT_CAPTION = 2, ZP_HT_MENU = 5,
  ZP_HT_LEFT = 10, ZP_HT_RIGHT, ZP_HT_TOP, ZP_HT_TOPLEFT, ZP_HT_TOPRIGHT,
  ZP_HT_BOTTOM, ZP_HT_BOTTOMLEFT, ZP_HT_BOTTOMRIGHT, ZP_HT_BORDER = 18, ZP_HT_CLOSE = 20,
};

// Dragged edge, wparam of ZP_MSG_SIZING.
enum : int {
  ZP_EDGE_LEFT = 1, ZP_EDGE_RIGHT = 2, ZP_EDGE_TOP = 3, ZP_EDGE_TOPLEFT = 4,
  ZP_EDGE_TOPRIGHT = 5, ZP_EDGE_BOTTOM = 6, ZP_EDGE_BOTTOMLEFT = 7, ZP_EDGE_BOTTOMRIGHT = 8,
};

// Key codes (wparam of key messages).  Letters and main-keyboard digits are
// their upper-case ASCII codes; the numeric keypad has codes of its own.
enum : int {
  ZP_KEY_BACK = 0x08, ZP_KEY_TAB = 0x09, ZP_KEY_RETURN = 0x0D,
  ZP_KEY_SHIFT = 0x10, ZP_KEY_CONTROL = 0x11, ZP_KEY_ALT = 0x12,
  ZP_KEY_ESCAPE = 0x1B, ZP_KEY_SPACE = 0x20,
  ZP_KEY_PRIOR = 0x21, ZP_KEY_NEXT = 0x22, ZP_KEY_END = 0x23, ZP_KEY_HOME = 0x24,
  ZP_KEY_LEFT = 0x25, ZP_KEY_UP = 0x26, ZP_KEY_RIGHT = 0x27, ZP_KEY_DOWN = 0x28,
  ZP_KEY_INSERT = 0x2D, ZP_KEY_DELETE = 0x2E,
  // '0'..'9' = 0x30..0x39, 'A'..'Z' = 0x41..0x5A
  ZP_KEY_NUMPAD0 = 0x60,  // ZP_KEY_NUMPAD0 + n for keypad digit n
  ZP_KEY_MULTIPLY = 0x6A, ZP_KEY_ADD = 0x6B, ZP_KEY_SUBTRACT = 0x6D,
  ZP_KEY_DECIMAL = 0x6E, ZP_KEY_DIVIDE = 0x6F,
  ZP_KEY_F1 = 0x70,       // ZP_KEY_F1 + n - 1 for Fn
  ZP_KEY_OTHER = 0xFF,
};

// Modifier keys held, as flags (the test seam's mods arguments use them too).
enum : uint32_t { ZP_MOD_SHIFT = 1, ZP_MOD_CONTROL = 2, ZP_MOD_ALT = 4 };

// ---------------------------------------------------------------- start-up
enum : uint32_t { ZP_INIT_NO_DISPLAY = 1 };  // no screen: codecs and off-screen windows only
// Starts the layer on the calling thread, which becomes the GUI thread.
// Returns false when no display can be opened (never with ZP_INIT_NO_DISPLAY).
bool ZP_Init(int* argc, char** argv, uint32_t flags = 0);
// Ends the layer (GUI thread, after the last window is gone).
void ZP_Shutdown();
bool ZP_IsGuiThread();
// Termination requests (SIGTERM, SIGINT, SIGHUP) are posted to w as
// ZP_MSG_CLOSE; one that arrives while no window is named (w = 0) waits for
// the next window named.  Each kind is taken once: a second signal of the
// same kind ends the process at once.  The first call installs the handlers.
void ZP_CloseOnTerminate(ZpWindow w);

// ---------------------------------------------------------------- threads
typedef int (*ZpThreadFunc)(void* arg);
ZpThread ZP_CreateThread(ZpThreadFunc fn, void* arg);
bool ZP_ThreadIsRunning(ZpThread t);
int ZP_ThreadExitCode(ZpThread t);          // valid once it has ended
// Releases the handle: joins an ended thread, detaches a running one.
void ZP_CloseThread(ZpThread t);
uint64_t ZP_CurrentThreadId();
// Sleeps ms milliseconds (0 yields).  On the GUI thread the backend's own
// events are handled meanwhile (window procedures never run inside it).
void ZP_Sleep(int ms);

// ---------------------------------------------------------------- clock
uint64_t ZP_QueryCounter();                // high-resolution counter
uint64_t ZP_CounterFrequency();            // ticks per second

// ---------------------------------------------------------------- classes and windows
enum : uint32_t {                          // class styles
  ZP_CS_DBLCLKS = 0x0008,                  // double clicks arrive as ZP_MSG_LBUTTONDBLCLK
  ZP_CS_OWNDC = 0x0020, ZP_CS_CLASSDC = 0x0040,
};
// Registers a window kind.  background: colour of a new window's client area.
bool ZP_RegisterClass(const char16_t* name, ZpWindowProc proc, uint32_t class_style, ZpColor background);
ZpColor ZP_ButtonFaceColor();              // the system's button-face colour

enum : uint32_t {                          // window styles
  ZP_WS_VISIBLE = 0x10000000u,
  ZP_WS_CHILD = 0x40000000u,
  ZP_WS_CAPTION = 0x00C00000u,             // caption bar with the title (implies a thin border)
  ZP_WS_SYSMENU = 0x00080000u,             // close box in the caption
  ZP_WS_THICKFRAME = 0x00040000u,          // sizing border
  ZP_WS_GROUP = 0x00020000u,
  ZP_WS_TABSTOP = 0x00010000u,             // reached by Tab in dialog navigation
  // control styles (low word)
  ZP_SS_SIMPLE = 0x000B,                   // static: one line of text
  ZP_ES_AUTOHSCROLL = 0x0080,              // edit: scrolls horizontally
  ZP_BS_MULTILINE = 0x2000,                // button: label may hold line feeds
};
enum : uint32_t { ZP_WS_EX_CLIENTEDGE = 0x0200 };  // sunken border of an edit field
enum : int { ZP_USEDEFAULT = (int)0x80000000 };    // default position for x or y

// Built-in control classes.
extern const char16_t ZP_CLASS_STATIC[];   // u"static"
extern const char16_t ZP_CLASS_EDIT[];     // u"edit"
extern const char16_t ZP_CLASS_BUTTON[];   // u"button"

// Creates a window.  For top-level windows x, y, w, h are the outer rectangle
// in screen pixels (x or y ZP_USEDEFAULT = default position), owner may be 0.
// For ZP_WS_CHILD windows they are in the parent's client coordinates, parent
// is the parent window and id the control id.  Sends ZP_MSG_CREATE, then
// ZP_MSG_SIZE and ZP_MSG_MOVE.  Returns 0 on failure.
ZpWindow ZP_CreateWindow(uint32_t ex_style, const char16_t* class_name, const char16_t* title,
                         uint32_t style, int x, int y, int w, int h, ZpWindow parent_or_owner,
                         int id, ZpMenu menu_bar);
// Destroys a window of the calling thread with its children (sends ZP_MSG_DESTROY).
bool ZP_DestroyWindow(ZpWindow w);
bool ZP_IsWindow(ZpWindow w);
ZpWindow ZP_GetParent(ZpWindow w);         // 0 for top-level windows
ZpWindow ZP_GetOwner(ZpWindow w);
int ZP_GetControlId(ZpWindow w);
uint64_t ZP_GetWindowThread(ZpWindow w);
uint32_t ZP_GetStyle(ZpWindow w);

// Outer size of a window with the given client size and style.
void ZP_AdjustWindowRect(ZpRect* r, uint32_t style, bool has_menu);
bool ZP_GetWindowRect(ZpWindow w, ZpRect* outer);   // screen coordinates
bool ZP_GetClientRect(ZpWindow w, ZpRect* client);  // (0, 0, width, height)
bool ZP_ClientToScreen(ZpWindow w, ZpPoint* p);
bool ZP_ScreenToClient(ZpWindow w, ZpPoint* p);

enum : uint32_t {                          // ZP_SetWindowPos flags
  ZP_SWP_NOSIZE = 0x01, ZP_SWP_NOMOVE = 0x02, ZP_SWP_NOZORDER = 0x04,
  ZP_SWP_SHOWWINDOW = 0x40, ZP_SWP_HIDEWINDOW = 0x80,
};
// Moves and/or sizes (outer rect of top-level windows, client coordinates of
// children).  Sends ZP_MSG_SIZE when the client size changes, then ZP_MSG_MOVE.
bool ZP_SetWindowPos(ZpWindow w, int x, int y, int width, int height, uint32_t flags);
bool ZP_MoveWindow(ZpWindow w, int x, int y, int width, int height);
bool ZP_ShowWindow(ZpWindow w, bool show);
bool ZP_IsWindowVisible(ZpWindow w);

// Window text (caption of top-level windows, label of controls, text of edit fields).
bool ZP_SetWindowText(ZpWindow w, const char16_t* text);
// Copies at most max - 1 units and a terminating zero; returns the units copied.
int ZP_GetWindowText(ZpWindow w, char16_t* buffer, int max);

// Focus, activation and stacking.
ZpWindow ZP_SetFocus(ZpWindow w);           // returns the previous focus window
ZpWindow ZP_GetFocus();
bool ZP_SetForegroundWindow(ZpWindow w);    // raises and asks to activate
ZpWindow ZP_GetForegroundWindow();          // the active top-level window, or 0
bool ZP_BringWindowToTop(ZpWindow w);

// Dropped files.
void ZP_DragAcceptFiles(ZpWindow w, bool accept);
// index 0xFFFFFFFF returns the count; otherwise copies path index (at most max-1 units).
int ZP_DragQueryFile(ZpDrop drop, uint32_t index, char16_t* buffer, int max);
void ZP_DragFinish(ZpDrop drop);

// ---------------------------------------------------------------- messages and queues
// Posts to the queue of the window's thread; returns at once.
bool ZP_PostMessage(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Calls the window procedure and returns its result.  For a window of another
// thread it waits, handling messages sent to the calling thread meanwhile.
intptr_t ZP_SendMessage(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
enum : uint32_t { ZP_PM_NOREMOVE = 0, ZP_PM_REMOVE = 1 };
// Returns true and fills msg when a message is waiting for the calling thread.
bool ZP_PeekMessage(ZpMsg* msg, uint32_t remove);
// Waits for the next message; returns false on ZP_MSG_QUIT.
bool ZP_GetMessage(ZpMsg* msg);
void ZP_TranslateMessage(const ZpMsg* msg);  // characters are already separate: no-op
intptr_t ZP_DispatchMessage(const ZpMsg* msg);
intptr_t ZP_DefWindowProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
void ZP_PostQuitMessage(int code);
// Dialog navigation inside the top-level window dlg: Tab / Shift+Tab move the
// focus among ZP_WS_TABSTOP children, Enter sends ZP_MSG_COMMAND ZP_IDOK to dlg.
// Any other message for dlg or its children is translated and dispatched.
// Returns false when msg is not for dlg or one of its children.
bool ZP_IsDialogMessage(ZpWindow dlg, const ZpMsg* msg);

// ---------------------------------------------------------------- painting
// Adds r (or the whole client area for nullptr) to the invalid rectangle; the
// owner gets one ZP_MSG_PAINT for it.  Never erases.
bool ZP_InvalidateRect(ZpWindow w, const ZpRect* r);
bool ZP_ValidateRect(ZpWindow w, const ZpRect* r);
// Dispatches ZP_MSG_PAINT at once when the window has an invalid rectangle
// and belongs to the calling thread.
bool ZP_UpdateWindow(ZpWindow w);
struct ZpPaint { ZpDC dc; ZpRect rc; };
ZpDC ZP_BeginPaint(ZpWindow w, ZpPaint* ps);   // rc = invalid rect; validates it
void ZP_EndPaint(ZpWindow w, const ZpPaint* ps);

// ---------------------------------------------------------------- device contexts
// The window's own device context: drawing into it goes to the window's
// persistent screen surface and is presented by the GUI thread.
ZpDC ZP_GetDC(ZpWindow w);
void ZP_ReleaseDC(ZpWindow w, ZpDC dc);
ZpDC ZP_CreateCompatibleDC(ZpDC dc);         // memory DC holding a 1 x 1 bitmap; dc may be null
void ZP_DeleteDC(ZpDC dc);
ZpBitmap ZP_SelectBitmap(ZpDC dc, ZpBitmap b);   // returns the bitmap it replaces
ZpBitmap ZP_GetCurrentBitmap(ZpDC dc);
ZpFont ZP_SelectFont(ZpDC dc, ZpFont f);         // returns the font it replaces
typedef ZpColor ZpBrush;                         // solid brushes are plain colours
ZpBrush ZP_SelectBrush(ZpDC dc, ZpBrush b);      // returns the brush it replaces
enum : ZpBrush { ZP_BLACK_BRUSH = 0x000000 };
ZpColor ZP_SetTextColor(ZpDC dc, ZpColor c);
ZpColor ZP_SetBkColor(ZpDC dc, ZpColor c);
enum : int { ZP_TRANSPARENT = 1, ZP_OPAQUE = 2 };
int ZP_SetBkMode(ZpDC dc, int mode);
enum : int { ZP_STRETCH_NEAREST = 3 /* colour on colour */, ZP_STRETCH_HALFTONE = 4 /* smoothing */ };
int ZP_SetStretchMode(ZpDC dc, int mode);       // returns the old mode; other values ignored
int ZP_GetStretchMode(ZpDC dc);
void ZP_SetBrushOrigin(ZpDC dc, int x, int y);
int ZP_GetDeviceBits(ZpDC dc);                   // bits per pixel of the screen for window DCs

// ---------------------------------------------------------------- bitmaps
// Top-down bitmap whose pixel memory the program writes directly.
// bits 32: 0x00RRGGBB words, stride width*4.  bits 8: bytes indexing a
// 256-entry colour table (0x00RRGGBB entries), stride (width+3)&~3.
// colours may be null (grey ramp).  New pixels are zero.  Returns null when
// the memory cannot be had (sizes are checked in 64-bit arithmetic).
ZpBitmap ZP_CreateDIBSection(int width, int height, int bits, const ZpColor* colours, void** pixels);
ZpBitmap ZP_CreateCompatibleBitmap(ZpDC dc, int width, int height);  // 32-bit, zero (8-bit with dc's colour table when dc holds an 8-bit bitmap)
void ZP_DeleteBitmap(ZpBitmap b);
struct ZpBitmapInfo { int width, height, bits, stride; void* pixels; };
bool ZP_GetBitmapInfo(ZpBitmap b, ZpBitmapInfo* info);
// Colour table of an 8-bit bitmap (selected into dc): entries first..first+count-1.
int ZP_SetColorTable(ZpDC dc, int first, int count, const ZpColor* colours);
int ZP_GetColorTable(ZpDC dc, int first, int count, ZpColor* colours);

// ---------------------------------------------------------------- drawing
// Copies w x h pixels; 8 -> 32 through the source's colour table, 32 -> 8 to
// the nearest entry of the destination's table.  Overlapping copies inside one
// bitmap are safe.  Clipped to both surfaces.
bool ZP_BitBlt(ZpDC dst, int x, int y, int w, int h, ZpDC src, int sx, int sy);
// Stretched copy in the destination's stretch mode; negative extents mirror.
bool ZP_StretchBlt(ZpDC dst, int x, int y, int w, int h, ZpDC src, int sx, int sy, int sw, int sh);
bool ZP_FillRect(ZpDC dc, const ZpRect* r, ZpBrush brush);
bool ZP_PatBlt(ZpDC dc, int x, int y, int w, int h);   // fills with the selected brush
bool ZP_InvertRect(ZpDC dc, const ZpRect* r);          // complements the colour bits
ZpColor ZP_GetPixel(ZpDC dc, int x, int y);            // 0xFFFFFFFF outside

// ---------------------------------------------------------------- fonts and text
struct ZpFontDesc {
  int height;          // line height in pixels (0 = default); negative: the character
                       // height without the line's leading, as font dialogs choose it
  int width;           // mean width of the ASCII characters (0 = the face's natural
                       // width); full-width characters scale with it
  int weight;          // 400 normal, 700 bold (0 = normal)
  bool italic, underline, strike_out;
  char16_t face[32];   // face name; a missing face resolves to an installed one
};
enum : int { ZP_OEM_FIXED_FONT = 10 };
// The console font: fixed pitch, 8-pixel cells, 16-pixel lines.  A UTF-16 unit
// below 128 fills one cell, any other unit two cells.
ZpFont ZP_GetStockFont(int which);
ZpFont ZP_CreateFont(const ZpFontDesc* desc);
void ZP_DeleteFont(ZpFont f);                   // stock fonts are never deleted
bool ZP_GetFontDesc(ZpFont f, ZpFontDesc* desc);
struct ZpTextMetrics { int height, ascent, descent, ave_char_width, max_char_width; };
bool ZP_GetTextMetrics(ZpDC dc, ZpTextMetrics* tm);
struct ZpABC { int a; unsigned b; int c; };
// Advance components of the characters first..last (Unicode code points, at
// most 0x10FFFF) of the selected font; false if unknown.
bool ZP_GetCharABCWidths(ZpDC dc, unsigned first, unsigned last, ZpABC* out);
bool ZP_GetCharWidth(ZpDC dc, unsigned first, unsigned last, int* out);
// Draws n units with the cell's top-left at (x, y) in the text colour, on the
// background colour when the background mode is opaque.  With a TrueType
// font a surrogate pair is one character; the console font gives every unit
// its cells.
bool ZP_TextOut(ZpDC dc, int x, int y, const char16_t* text, int n);

// ---------------------------------------------------------------- menus
ZpMenu ZP_CreateMenu();                         // a menu bar
ZpMenu ZP_CreatePopupMenu();
enum : uint32_t { ZP_MF_GRAYED = 0x03, ZP_MF_CHECKED = 0x08, ZP_MF_SEPARATOR = 0x800 };
// Inserts before position pos (pos past the end appends).  text may hold '&'
// mnemonics and a tab before the shortcut text.
bool ZP_InsertMenuItem(ZpMenu m, int pos, uint32_t flags, uint32_t id, const char16_t* text);
bool ZP_InsertSubmenu(ZpMenu m, int pos, ZpMenu sub, const char16_t* text);
void ZP_DestroyMenu(ZpMenu m);                  // with its submenus
bool ZP_SetMenu(ZpWindow w, ZpMenu bar);        // attaches a menu bar, drawn in the frame
// Shows the popup at the screen point and waits until it closes, pumping the
// calling thread's queue meanwhile.  The chosen item arrives later as
// ZP_MSG_COMMAND (id, 0) posted to owner.  Returns the chosen id or 0.
uint32_t ZP_TrackPopupMenu(ZpMenu m, int x, int y, ZpWindow owner);

// ---------------------------------------------------------------- message boxes
enum : uint32_t { ZP_MB_OK = 0, ZP_MB_ICONERROR = 0x10 };
// Modal message box; waits, pumping the calling thread's queue.  owner may be 0.
int ZP_MessageBox(ZpWindow owner, const char16_t* text, const char16_t* caption, uint32_t flags);

// ---------------------------------------------------------------- file dialogs
struct ZpFileFilter { const char16_t* description; const char16_t* pattern; };  // "*.BMP;*.DIB"
enum : uint32_t {
  ZP_OFN_FILEMUSTEXIST = 0x1000, ZP_OFN_PATHMUSTEXIST = 0x0800,
  ZP_OFN_HIDEREADONLY = 0x0004, ZP_OFN_OVERWRITEPROMPT = 0x0002,
};
struct ZpFileDialog {
  bool save;
  const char16_t* title;            // null = default title
  const ZpFileFilter* filters; int filter_count;
  int filter_index;                 // 1-based; updated when a file is chosen
  const char16_t* initial_dir;
  char16_t file[260];               // in: initial file-name text; out: the chosen full path
  uint32_t flags;
};
// Runs the dialog (patterns match case-insensitively), pumping the calling
// thread's queue while it is open.  true = a file was chosen.
bool ZP_RunFileDialog(ZpFileDialog* d);

// ---------------------------------------------------------------- colour dialog
enum : int { ZP_CUSTOM_COLOURS = 16 };
struct ZpColorDialog {
  ZpColor colour;                      // in: the starting colour; out: the chosen one
  ZpColor custom[ZP_CUSTOM_COLOURS];   // the custom colours, in and out (kept by the caller)
};
// Runs the layer's own colour dialog (not the desktop's) owned by `owner`
// (0 for none), with its custom colours shown, pumping the calling thread's
// queue while it is open.  true = a colour was chosen; a cancel leaves
// d->colour as it was.  The custom colours come back either way.
bool ZP_RunColorDialog(ZpWindow owner, ZpColorDialog* d);

// ---------------------------------------------------------------- bitmap blocks
// Device-independent bitmap blocks, the clipboard's picture format.  The
// block of a bitmap: a 40-byte header, for 8 bits its 256 colour entries
// (blue, green, red, 0), then the rows bottom-up, each padded to 4 bytes, 24
// bits a pixel for 32-bit bitmaps.  Its size, 0 for a depth other than 32 or
// 8 or an empty size.
uint64_t ZP_DibSize(int width, int height, int bits);
// Writes the block of the bitmap selected in dc into out (size bytes, at
// least its ZP_DibSize).
bool ZP_GetDIBits(ZpDC dc, void* out, uint64_t size);
// A new 32-bit bitmap with the picture of a block of any kind the reader
// takes: 1, 4, 8, 16, 24 or 32 bits, uncompressed, bit fields or run-length,
// bottom-up or top-down, headers of 40, 108 or 124 bytes.  For 8 bits or less
// its colour table goes to colours (room for 256, may be null) and the
// number of entries to *count (may be null; 0 otherwise).  Null when the
// block is refused or memory is short; pixels the run-length codes skip are
// black.
ZpBitmap ZP_CreateBitmapFromDib(const void* block, size_t size, ZpColor* colours, int* count);

// ---------------------------------------------------------------- font dialog
// Runs the layer's own font dialog (not the desktop's) owned by `owner` (0
// for none), showing the installed faces with their sizes, styles and the
// underline and strike-out effects, opened at the font *d describes,
// pumping the calling thread's queue while it is open.  true = a font was
// chosen: *d then describes it (the size as a negative height, the natural
// width); a cancel leaves *d as it was.
bool ZP_RunFontDialog(ZpWindow owner, ZpFontDesc* d);

// ---------------------------------------------------------------- clipboard
// ZP_CF_DIB is a bitmap block; on the system clipboard it is a BMP file
// (image/bmp and its aliases), and a block set is offered as image/bmp and
// image/png.  ZP_CF_BITMAP reads any other picture type the clipboard offers
// that the toolkit decodes (image/png first) as a 32-bit block, and is never
// set.
enum : int { ZP_CF_TEXT = 1, ZP_CF_BITMAP = 2, ZP_CF_UNICODETEXT = 13, ZP_CF_DIB = 8 };
// The clipboard is opened and closed around each use; data set between open
// and close reaches the system clipboard at close.
bool ZP_OpenClipboard();
bool ZP_EmptyClipboard();
bool ZP_SetClipboardData(int format, const void* data, size_t size);  // copies data
bool ZP_IsClipboardFormatAvailable(int format);
// Returns a malloc'ed copy of the data (free it), or null.
void* ZP_GetClipboardData(int format, size_t* size);
bool ZP_CloseClipboard();

// ---------------------------------------------------------------- files
// File names are bytes, handed to the system exactly as they are (never
// converted to or from UTF-16).  Results of the file and picture calls:
enum : int {
  ZP_FILE_OK = 0,
  ZP_FILE_NOT_FOUND,       // the file or its folder does not exist
  ZP_FILE_DENIED,          // no permission for the file
  ZP_FILE_FOLDER_DENIED,   // the folder cannot be written: no temporary file can be made
  ZP_FILE_NOT_REGULAR,     // a folder, device, pipe or socket has the name
  ZP_FILE_BAD_NAME,        // empty, too long, or ending in '/'
  ZP_FILE_NO_SPACE,        // the disk or the quota is full
  ZP_FILE_IO_ERROR,        // any other read or write failure
  ZP_FILE_TOO_LARGE,       // larger than the reader accepts or the format can hold
  ZP_FILE_NOT_PICTURE,     // no picture of a format the layer decodes, or a broken one
  ZP_FILE_NO_ENCODER,      // no working encoder of that type
  ZP_FILE_NO_MEMORY,
  ZP_FILE_BAD_ARGUMENT,    // sizes, depth, stride or pixels not usable
};
const char* ZP_FileResultText(int result);   // a short reason, e.g. "no space left on the disk"
int ZP_FileResultOfErrno(int e);             // the result for an errno value
// Opens a regular file for reading (close() the descriptor).  Opening never
// blocks, and a pipe, device, socket or folder of that name is refused, as
// the opened descriptor shows.  *size (may be null) gets the file size.
int ZP_OpenRegularFile(const char* path, int* fd, uint64_t* size);

// Replacing a file whole or not at all.  Begin makes a temporary file in the
// target's folder (a symbolic link is followed to the file it names); writes
// go there; Commit flushes it to disk and renames it over the target, which
// keeps its permissions; Cancel (or any failure) removes it and leaves the
// target untouched.  When no temporary file can be made the save fails: the
// target is never written in place.  A target that is not a regular file, or
// that we may not write, is refused.  Every file the program writes goes
// through here.
typedef struct ZpSaveFileRec* ZpSaveFile;
ZpSaveFile ZP_SaveFileBegin(const char* path, int* result);   // null and *result on failure
// Appends bytes (buffered); returns the first failure so far, which sticks.
int ZP_SaveFileWrite(ZpSaveFile f, const void* data, size_t n);
// The temporary file's descriptor, for writers that need their own calls
// (seeks); pending bytes are written first.
int ZP_SaveFileDescriptor(ZpSaveFile f);
void ZP_SaveFileFail(ZpSaveFile f, int result);  // records a writer's own failure
int ZP_SaveFileCommit(ZpSaveFile f);             // result; f is gone afterwards
void ZP_SaveFileCancel(ZpSaveFile f);            // f is gone afterwards
int ZP_WriteWholeFile(const char* path, const void* data, size_t n);

// ---------------------------------------------------------------- image codecs
// Decodes a picture file (BMP, GIF, JPEG, PNG, TIFF, told by its first bytes).
// Pictures larger than max_pixels are refused, and so are files larger than
// such a picture can ever take in their format, before anything is read.
// *result (may be null) says why nothing came.  Memory: the decoded picture
// (4 bytes a pixel) plus, for formats decoded through the toolkit into another
// layout, that decode, freed before the call returns.
ZpPicture ZP_LoadPicture(const char* path, uint64_t max_pixels, int* result);
void ZP_FreePicture(ZpPicture p);
struct ZpPictureInfo {
  int width, height;
  const uint32_t* pixels;           // width*height 0xAARRGGBB, top-down
  int palette_count;                // entries of an indexed picture, else 0
  const ZpColor* palette;           // 0x00RRGGBB
};
bool ZP_GetPictureInfo(ZpPicture p, ZpPictureInfo* info);
// Draws the picture unscaled with its top-left at (x, y) into the bitmap of
// dc, converting colours to the bitmap's format (nearest table entry for 8-bit).
bool ZP_DrawPicture(ZpDC dc, ZpPicture p, int x, int y);
// MIME types of the installed encoders ("image/bmp", ...), count returned.
int ZP_GetEncoderCount();
const char16_t* ZP_GetEncoderMime(int i);
// The format's own size limits: ZP_FILE_OK when a width x height picture of
// `bits` (32 or 8) can be written as mime, ZP_FILE_TOO_LARGE when the format
// cannot hold it (JPEG 65500 pixels a side, GIF 65535, BMP and TIFF files
// below 4 GiB, PNG 2^31 - 1 a side), ZP_FILE_NO_ENCODER for an unknown type.
// Needs no display: callers check before they compose a picture.
int ZP_CheckPictureSize(const char16_t* mime, int64_t width, int64_t height, int bits);
// Writes a 24-bit (bits 32 source, top byte dropped) or 8-bit indexed image,
// streaming the encoded bytes into the file through ZP_SaveFileBegin.
// quality (0..100) is used by JPEG only.  Returns ZP_FILE_OK or the reason.
int ZP_SavePicture(const char* path, const char16_t* mime, int width, int height, int bits,
                   const void* pixels, int stride, const ZpColor* palette, int quality);
// The same encoders into a file begun with ZP_SaveFileBegin, which the caller
// commits or cancels (several files of one job replaced together).  dpi > 0
// is stored as the picture's resolution where the format has one: PNG (pHYs),
// JPEG (JFIF density), BMP and TIFF; 0 keeps each format's default, and
// values above 65535 (more than JPEG can hold) are ZP_FILE_BAD_ARGUMENT.
int ZP_WritePicture(ZpSaveFile f, const char16_t* mime, int width, int height, int bits, const void* pixels,
                    int stride, const ZpColor* palette, int quality, int dpi);
// An animated GIF into a begun file: frame_count pictures of width x height
// 0x??RRGGBB words held one after another in frames; step i of the length
// steps shows frame sequence[i] for delay_cs hundredths of a second, and the
// animation loops for ever.  All frames share one colour table chosen from
// all of them, and every frame is whole; where the table cannot hold every
// colour, pixels are mapped with a fixed dither pattern, so a pixel that
// stays the same from frame to frame is drawn the same in each (no flicker).
int ZP_WriteAnimatedGif(ZpSaveFile f, int width, int height, const uint32_t* frames, int frame_count,
                        const int* sequence, int length, int delay_cs);

// ---------------------------------------------------------------- system services
enum : int {
  ZP_SM_CXSCREEN = 0, ZP_SM_CYSCREEN = 1,          // primary screen size
  ZP_SM_CXFULLSCREEN = 16, ZP_SM_CYFULLSCREEN = 17,// work area width; work area height - caption
  ZP_SM_CYCAPTION = 4, ZP_SM_CYMENU = 15,
  ZP_SM_CXFRAME = 32, ZP_SM_CYFRAME = 33,          // sizing border
  ZP_SM_CXBORDER = 5, ZP_SM_CYBORDER = 6,          // thin border
  ZP_SM_CXMIN = 28, ZP_SM_CYMIN = 29,              // minimum window size
};
int ZP_GetSystemMetrics(int which);
ZpRect ZP_GetWorkArea();
int ZP_GetScreenDepth();                             // bits per pixel
// ZP_KEY_CONTROL, ZP_KEY_SHIFT, ZP_KEY_ALT: held when the calling thread's
// last input message was queued (as the program saw it), else held now.
bool ZP_IsKeyDown(int key);
bool ZP_GetCursorPos(ZpPoint* p);                    // last known pointer position
// Current directory as UTF-16 (at most max-1 units); returns the length.
int ZP_GetCurrentDirectory(char16_t* buffer, int max);
// Full path of a file name relative to the current directory.
int ZP_GetFullPathName(const char16_t* name, char16_t* buffer, int max);
// Conversions between narrow strings in the locale's code page (UTF-8 when the
// locale names none) and UTF-16.  out_max counts units / bytes including the
// terminating zero; the output is always terminated.  Return the length.
int ZP_NarrowToWide(const char* in, char16_t* out, int out_max);
int ZP_WideToNarrow(const char16_t* in, char* out, int out_max);
int ZP_WideLength(const char16_t* s);
// One character of narrow text as a code: in a UTF-8 code page its Unicode
// code point (a byte that begins no valid sequence stands for itself, as
// U+0080..U+00FF), in another code page its bytes (lead * 256 + trail for
// two).  Returns the bytes it takes, 0 at the terminating zero, -1 when the
// text ends inside the character.
int ZP_NarrowCharCode(const char* s, uint32_t* code);
// The UTF-16 units (at most 2, then a zero) of a code as ZP_NarrowCharCode
// gives it; returns their count, 0 for a code that is no character.
int ZP_CodeToWide(uint32_t code, char16_t* out);
// Instance numbers 0..9 shared by the running copies of one user on one display.
// Returns the lowest free number (held until the process ends) or -1 with the
// reason in why (max bytes): "Over instance limit!" when ten copies run, else
// what is wrong with the lock folder and where.
int ZP_AcquireInstance(char* why, int max);
// Writes stdout/stderr and ends the process at once with the code.
[[noreturn]] void ZP_ExitProcess(int code);
