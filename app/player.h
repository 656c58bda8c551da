// The movie player and control panel: the composer's state and the steps of
// its main loop, callable one at a time (tests drive them this way; the
// program's ZEF_Main runs them forever).
#pragma once
#include <atomic>

#include "compose.h"
#include "video_capture.h"

// Labels of the control panel's 22 buttons, numbered row by row.
enum : int { ZEF_PANEL_COLUMNS = 2, ZEF_PANEL_ROWS = 11, ZEF_PANEL_BUTTONS = 22 };
extern const char* const zef_panel_labels[ZEF_PANEL_BUTTONS];
// The buttons by name (their index in the panel).
enum ZefPanelButton : int {
  ZEF_BUTTON_PLAY = 0, ZEF_BUTTON_PAUSE, ZEF_BUTTON_PROP, ZEF_BUTTON_EMPTY3,
  ZEF_BUTTON_BACK, ZEF_BUTTON_FORWARD, ZEF_BUTTON_BACK10, ZEF_BUTTON_FORWARD10,
  ZEF_BUTTON_FIRST, ZEF_BUTTON_LAST, ZEF_BUTTON_EMPTY10, ZEF_BUTTON_BREAK,
  ZEF_BUTTON_VIEWS_DOWN, ZEF_BUTTON_VIEWS_UP, ZEF_BUTTON_MARK_LEFT, ZEF_BUTTON_GOTO_LEFT,
  ZEF_BUTTON_MARK_RIGHT, ZEF_BUTTON_GOTO_RIGHT, ZEF_BUTTON_MAKE_REVERSE, ZEF_BUTTON_MAKE,
  ZEF_BUTTON_CLEAR, ZEF_BUTTON_EMPTY21,
};
// The movie dialogs' first filter: every extension the decoder opens.
extern const char16_t zef_movie_patterns[];

extern char zef_movie_path[260];       // last chosen movie; empty at first
extern char zef_initial_movie[260];    // file name offered by the first movie dialog
extern int zef_first_dialog_done;      // 1 once the first movie dialog has been shown
extern ZefCapture* capture;            // the open movie, or null
extern double frame_count;             // capture property 7, read once after opening
extern int frame_width, frame_height;  // properties 3 and 4 after the first frame
extern int paused;                     // 1 = playback halted
// Set (from any thread) to leave ZEF_ComposerMain at the next step.
extern std::atomic<int> zef_composer_quit;

// Console, control panel and automatic start.
void ZEF_ComposerSetup();
// Movie selection: dialogs until a movie opens, then the first frame read and
// discarded, the movie window, the marks and the view positions.  Returns 0
// when a movie is open, 1 when the program is leaving (Exit or quit flag).
int ZEF_ComposerSelectMovie();
// One pass of the main loop: one frame played (with the pause and break
// polls) or, when halted, one button pass.  Returns 1 when "break" asks for a
// new movie selection, else 0.
int ZEF_ComposerStep();
// Action i (0..20) of the button pass; returns 1 for "break".
int ZEF_ComposerAction(int i);
// The make commands: left mark first (reverse 0, "make>") or right mark first.
void ZEF_ComposerMake(int reverse);
// Selection and main loop until Exit or the quit flag.
void ZEF_ComposerMain();
