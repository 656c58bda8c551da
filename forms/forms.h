// Internal interface of the input box and the button box for the rest of the library.
#pragma once
#include "runtime/runtime.h"

// The window procedures of the classes zef_ib and zef_bb, and their registration.
intptr_t InputBoxProc(ZpWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t ButtonBoxProc(ZpWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Registers both classes and installs the describers of both boxes.
bool ZEF_RegisterFormsClasses();

// ------------------------------------------------------------ shared by both boxes
// Top-level style of both boxes: visible, caption, system menu, sizing frame.
enum : uint32_t {
  ZEF_BOX_STYLE = ZP_WS_VISIBLE | ZP_WS_CAPTION | ZP_WS_SYSMENU | ZP_WS_THICKFRAME,
  ZEF_BUTTON_STYLE = ZP_WS_CHILD | ZP_WS_VISIBLE | ZP_BS_MULTILINE,
  ZEF_LABEL_STYLE = ZP_WS_CHILD | ZP_WS_VISIBLE | ZP_SS_SIMPLE,
  ZEF_FIELD_STYLE = ZP_WS_CHILD | ZP_WS_VISIBLE | ZP_WS_GROUP | ZP_WS_TABSTOP | ZP_ES_AUTOHSCROLL,
  ZEF_FIELD_EX_STYLE = ZP_WS_EX_CLIENTEDGE,
};

// Largest client width or height of a box: the size message carries 16 bits
// and X windows end at 32767; larger requests are cut to it.
enum : int { ZEF_BOX_MAX_CLIENT = 32767 };

// ------------------------------------------------------------ button box
enum : int { ZEF_BB_MAX_BUTTONS = 256 };

struct ButtonBoxState {
  int count;                       // columns * rows, 1..256
  int columns, rows;
  ZpWindow buttons[ZEF_BB_MAX_BUTTONS];
  int rename_target;               // button of the last right click
};

// Client size of a box of columns x rows buttons of bw x bh.
void ZEF_ButtonBoxClientSize(int columns, int rows, int bw, int bh, int* width, int* height);
// Client rectangle of button i.
ZpRect ZEF_ButtonRect(int i, int columns, int bw, int bh);
// The size rule: button size for a client area of width x height.
void ZEF_ButtonSizeRule(int width, int height, int columns, int rows, int* bw, int* bh);
// The button under client point (x, y), the point read as unsigned 16-bit values.
int ZEF_ButtonCellAt(int x, int y, int columns, int rows, int bw, int bh);

// ------------------------------------------------------------ input box
enum : int {
  ZEF_IB_MAX_ROWS = 30,
  ZEF_IB_VALUE_SIZE = 256,         // bytes of each value buffer
  ZEF_IB_ROW_HEIGHT = 28,
};

struct InputBoxState {
  int count;                       // rows, 1..30
  ZpWindow labels[ZEF_IB_MAX_ROWS];
  ZpWindow fields[ZEF_IB_MAX_ROWS];
  ZpWindow focus_field;            // the field that last got the focus
  int sizing_edge;                 // ZP_EDGE_* of the last frame drag
  int rename_target;               // row of the last right click
};

// ------------------------------------------------------------ state of both boxes
// Owned by the user thread, which creates the boxes and runs their procedures;
// the main thread only asks for boxes through the request mailbox.
struct ZefForms {
  ZpWindow input_box_window;       // 0 when no input box is open
  InputBoxState input_box;
  // Widths of every label and every field; changed by a resize and kept for the next box.
  int label_width;                 // 80 at start
  int field_width;                 // 70 at start
  ZpWindow button_box_window;      // 0 when no button box is open
  ButtonBoxState button_box;
  // Size of every button; changed by a resize and kept for the next box.
  int button_width;                // 98 at start
  int button_height;               // 26 at start
};
extern ZefForms zef_forms;
// Closes both boxes and restores the sizes and presses of the start (user
// thread, or the main thread before any box exists).
void ZEF_ResetForms();

// Client size of a box of n rows.
void ZEF_InputBoxClientSize(int rows, int label_width, int field_width, int* width, int* height);
ZpRect ZEF_InputLabelRect(int row, int label_width);
ZpRect ZEF_InputFieldRect(int row, int label_width, int field_width);
// The size rule: new label and field widths for a client width W after a drag
// of the given edge (left-hand edges widen the labels, others the fields).
void ZEF_InputSizeRule(int width, int edge, int* label_width, int* field_width);
// The row under a client y, read as an unsigned 16-bit value.
int ZEF_InputRowAt(int y);
// The rename prompt of both boxes: true when the answer is not empty.
bool ZEF_FormsAskLabel(int number, ZpWindow label_window, int max_units, char* line);
// Item count clamped to 1..30.
int ZEF_InputClampItems(int items);
