// Temporary definitions until the input box and button box land.
#include "forms/forms.h"

// Gives each box call an empty body and passes the messages of both window procedures to the
// default handler, so callers find no open box, a press count of 0 and null value pointers.
ZpWindow zef_input_box_window = 0;
ZpWindow zef_button_box_window = 0;
char* ZEF_InputBoxValue[30];
int ZEF_ButtonPresses[256];
void ZEF_OpenInputBox(int, int, int) {}
void ZEF_SetInputBoxTitle(int, const char*) {}
void ZEF_ResizeInputBox(int, int) {}
void ZEF_DestroyInputBox() {}
void ZEF_OpenButtonBox(int, int, int, int) {}
int ZEF_ButtonPressed(int) { return 0; }
void ZEF_SetButtonBoxTitle(int, const char*) {}
void ZEF_ResizeButtonBox(int, int) {}
void ZEF_DestroyButtonBox() {}
intptr_t InputBoxProc(ZpWindow w, uint32_t m, uintptr_t wp, intptr_t lp) { return ZP_DefWindowProc(w, m, wp, lp); }
intptr_t ButtonBoxProc(ZpWindow w, uint32_t m, uintptr_t wp, intptr_t lp) { return ZP_DefWindowProc(w, m, wp, lp); }
