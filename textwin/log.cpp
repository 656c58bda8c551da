// The window log (start, stop, copy, close all).  Not built yet: these are
// placeholders that report "window not open" so that the menu items and the
// exit procedure already reach them.
#include "textwin/textwin.h"

int ZEF_StartLog(int) { return 3; }
int ZEF_StopLog(int) { return 2; }
int ZEF_CopyLog(int) { return 4; }
void ZEF_CloseAllLogs() {}
