// Internal interface of the input box and the button box for the rest of the library.
#pragma once
#include "zeflib.h"

extern ZpWindow zef_input_box_window;   // 0 when no input box is open
extern ZpWindow zef_button_box_window;  // 0 when no button box is open
