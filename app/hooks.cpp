// The composer's two hooks.  Nothing else lives here, so that test programs
// with hooks of their own can link the composer's library.
#include "player.h"
#include "zeflib/zeflib.h"

void ZEF_Setup() { ZEF_ComposerSetup(); }

void ZEF_Main() { ZEF_ComposerMain(); }

// Referenced by the program's main so that the linker keeps these hooks.
int zef_composer_hooks = 1;
