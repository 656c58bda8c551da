// Internal interface of the input box and the button box for the rest of the library.
#pragma once
#include "zeflib.h"

extern ZpWindow zef_input_box_window;   // 0 when no input box is open
extern ZpWindow zef_button_box_window;  // 0 when no button box is open

// The window procedures of the classes zef_ib and zef_bb.
intptr_t InputBoxProc(ZpWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t ButtonBoxProc(ZpWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
