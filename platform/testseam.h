// Test seam of the platform layer: raw input injected into windows as if it
// came from the screen, and hooks that answer menus and dialogs.
//
// Injection calls may be made from any thread.  They hand a native input event
// to the GUI thread and return when the backend has turned it into messages on
// the owner's queue (the owner still has to pump to see them).
#pragma once
#include "platform.h"

// A key press and release with the text it types (null or "" for none).
// keypad: the key is on the numeric keypad.
void ZP_TestKey(ZpWindow w, int key, const char16_t* text, uint32_t mods, bool keypad = false);
// Committed input-method text (characters without key messages).
void ZP_TestText(ZpWindow w, const char16_t* text);
// Mouse input at client coordinates.  button: 1 left, 2 right, 3 middle.
enum : int { ZP_TEST_PRESS = 0, ZP_TEST_RELEASE = 1, ZP_TEST_MOVE = 2, ZP_TEST_DBLCLICK = 3 };
void ZP_TestMouse(ZpWindow w, int kind, int button, int x, int y, uint32_t mods);
void ZP_TestClick(ZpWindow w, int button, int x, int y, uint32_t mods);
void ZP_TestWheel(ZpWindow w, int x, int y, int delta, uint32_t mods);
// Presses the given frame part (ZP_HT_CAPTION, ZP_HT_LEFT ... ZP_HT_BOTTOMRIGHT),
// moves the pointer by (dx, dy) in `steps` steps and releases it.
void ZP_TestDragFrame(ZpWindow w, int part, int dx, int dy, uint32_t mods, int steps = 4);
// Clicks a frame part: ZP_HT_CAPTION (button 2 = right click), ZP_HT_CLOSE, ...
void ZP_TestClickFrame(ZpWindow w, int part, int button, uint32_t mods);
// Clicks item `index` of the window's menu bar.
void ZP_TestClickMenuBar(ZpWindow w, int index);
// Drops local files on the window (as a drag and drop from a file manager).
void ZP_TestDropFiles(ZpWindow w, const char16_t* const* paths, int count);
// Holds modifier keys down (as seen by ZP_IsKeyDown) until changed.
void ZP_TestSetModifiers(uint32_t mods);

// A popup menu as it was about to be shown.
struct ZpMenuItemView {
  uint32_t id; uint32_t flags; bool separator; bool submenu;
  char16_t text[256];
  int sub_first, sub_count;   // submenu items in ZpMenuView::items
};
struct ZpMenuView { int count; ZpMenuItemView items[256]; int top_count; ZpWindow owner; ZpPoint at; };
// While set, ZP_TrackPopupMenu calls the hook (on the tracking thread) instead
// of showing the menu; the id it returns is chosen (0 = dismissed).
typedef uint32_t (*ZpMenuHook)(const ZpMenuView* menu);
void ZP_TestSetMenuHook(ZpMenuHook hook);
// While set, message boxes call the hook instead of showing; it returns the answer.
typedef int (*ZpMessageBoxHook)(const char16_t* text, const char16_t* caption, uint32_t flags);
void ZP_TestSetMessageBoxHook(ZpMessageBoxHook hook);
// Answers the newest open message box (also the prompts of file dialogs),
// waiting up to 5 s for one (call it from a thread other than the one showing
// the box): OK, or Yes / No for a question as accept says.  out receives
// "caption\ntext" (at most max - 1 units).  Returns ZP_MB_ICONERROR when the
// box shows the error icon, 0 for none, -1 when no box was open.
int ZP_TestAnswerMessageBox(char16_t* out, int max, bool accept = true);
// While set, file dialogs call the hook (which may change d and return true to choose).
typedef bool (*ZpFileDialogHook)(ZpFileDialog* d);
void ZP_TestSetFileDialogHook(ZpFileDialogHook hook);
// Types path unit by unit into the (emptied) file-name field of the newest
// open file dialog and presses Enter there, as a user would.  Waits up to 5 s for a dialog to be
// open, so call it from a thread other than the one running the dialog.
// false when no dialog was open.  A null path presses Escape (cancels).
bool ZP_TestAnswerFileDialog(const char16_t* path);
// Picks filter index (1-based) in the newest open file dialog, as a user
// would in its file-type box.  false when no dialog was open or no such filter.
bool ZP_TestChooseFileDialogFilter(int index);
// Names the newest open file dialog lists in its current folder (files that
// pass the selected filter, and folders), sorted, separated by line feeds, at
// most max - 1 units.  Returns their count, or -1 when no dialog is open.
int ZP_TestFileDialogNames(char16_t* out, int max);

// While set, colour dialogs call the hook (which may change d and return true to choose).
typedef bool (*ZpColorDialogHook)(ZpColorDialog* d);
void ZP_TestSetColorDialogHook(ZpColorDialogHook hook);
// Works the newest open colour dialog as a user would, waiting up to 5 s for
// one (call it from a thread other than the one running the dialog): with
// accept, types `colour` into its HTML field, presses "Add to Custom Colors"
// when add_custom is set, and presses Enter; without, presses Escape.  Before
// that, *shown receives the colour the dialog showed and custom (16 entries,
// may be null) its custom colours.  false when no dialog was open.
bool ZP_TestAnswerColorDialog(bool accept, ZpColor colour, bool add_custom, ZpColor* shown,
                              ZpColor* custom);

// While set, font dialogs call the hook (which may change d and return true to choose).
typedef bool (*ZpFontDialogHook)(ZpFontDesc* d);
void ZP_TestSetFontDialogHook(ZpFontDialogHook hook);
// Works the newest open font dialog as a user would, waiting up to 5 s for
// one (call it from a thread other than the one running the dialog): with
// accept, chooses `family` in its list of faces (unless null), types
// `points` into its size field (unless 0), sets its Underline and Strikeout
// boxes as given and presses OK; without, presses Cancel.  Before that,
// *shown (may be null) receives the font the dialog showed, described as
// ZP_RunFontDialog describes a choice.  false when no dialog was open.
bool ZP_TestAnswerFontDialog(bool accept, const char16_t* family, int points, bool underline,
                             bool strike_out, ZpFontDesc* shown);

// Reads back what the GUI thread presents: the window's client area as it is on
// screen (0x00RRGGBB, width*height words).  Waits for pending presents.
bool ZP_TestGrabClient(ZpWindow w, uint32_t* out, int width, int height);
// Waits until the GUI thread has handled every request made so far.
void ZP_TestSyncGui();
// Waits until the owner thread of w (another thread than the caller) has
// dispatched every message posted to it so far, handling messages sent to the
// caller meanwhile.  false when w belongs to the caller or nothing answered in 10 s.
bool ZP_TestSyncWindow(ZpWindow w);
// The native window title as shown in the caption.
int ZP_TestNativeTitle(ZpWindow w, char16_t* buffer, int max);
