// The window-information listing of a text window.
#include "textwin/textwin.h"

// The listing is not built yet: it prints nothing.
void ZEF_PrintWindowInfo(int) {}
