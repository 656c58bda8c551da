// The runtime shell's state and its hooks into the lower floors.
#include "shell/shell.h"

ZefShell zef_shell;

void ZEF_ResetShell() {
  zef_shell.menu_bar = nullptr;
  zef_shell.user_thread = nullptr;
  zef_shell.exiting = false;
  RequestMailbox& mb = zef_shell.mailbox;
  mb.code = 0;
  mb.done = 1;
  mb.index = 0;
  mb.x = mb.y = mb.width = mb.height = -1;
  mb.zoom = 100;
  mb.title = nullptr;
  mb.bits = 32;
  mb.path = nullptr;
  mb.bitmap = nullptr;
  mb.result = 0;
  mb.reply = nullptr;
}

// Snapping and the command console live here; the windows below reach them
// through these hooks.
void ZEF_InstallShellHooks() {
  zef_hooks.moved = RebuildSnapRects;
  zef_hooks.moving = SnapMovingRect;
  zef_hooks.console = RunConsoleCommand;
}
