// Temporary definitions until the text windows land; each moves to its own file.
#include "textwin/textwin.h"

// Gives the text window interface fixed results: apart from TextLock, which returns a real shared
// mutex, the functions ignore their arguments and return a constant or nothing. No window is
// opened and the table and the current index stay unchanged.
TextSlot ZEF_TextTable[256];
int ZEF_CurrentText = 0;
std::atomic<int> zef_input_owner{0};
std::recursive_mutex& TextLock() { static std::recursive_mutex m; return m; }
int ZEF_OpenTextWindow(int, int, int, int, int) { return 1; }
void ZEF_EnsureTextWindow() {}
int ZEF_SelectTextWindow(int) { return 1; }
int ZEF_DestroyTextWindow(int) { return 1; }
int ZEF_FindTextWindow(ZpWindow) { return -1; }
void ZEF_PushColor(int, int) {}
void ZEF_PopColor() {}
void ZEF_Printf(const char*, ...) {}
void ZEF_Input(char*) {}
int ZEF_StartLog(int) { return 3; }
int ZEF_StopLog(int) { return 2; }
int ZEF_CopyLog(int) { return 4; }
void ZEF_CloseAllLogs() {}
