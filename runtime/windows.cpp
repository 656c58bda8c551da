// The registry of library windows, the hooks the shell installs and the
// default procedure of the library windows.
#include "runtime/runtime.h"

static std::atomic<ZpWindow> windows[ZEF_KINDS][ZEF_KIND_SLOTS];

ZefHooks zef_hooks = {nullptr, nullptr, nullptr};

void ZEF_RegisterWindow(int kind, int slot, ZpWindow window) {
  if (kind < 0 || kind >= ZEF_KINDS || slot < 0 || slot >= ZEF_KIND_SLOTS) return;
  windows[kind][slot].store(window);
}

int ZEF_ListWindows(ZpWindow* out, int max) {
  int n = 0;
  for (int k = 0; k < ZEF_KINDS; k++)
    for (int i = 0; i < ZEF_KIND_SLOTS; i++) {
      ZpWindow w = windows[k][i].load();
      if (w != 0 && n < max) out[n++] = w;
    }
  return n;
}

void ZEF_LayoutChanged() {
  if (zef_hooks.moved) zef_hooks.moved();
}

int ZEF_RunConsole() { return zef_hooks.console ? zef_hooks.console() : 1; }

intptr_t ZEF_LibraryWindowProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case ZP_MSG_MOVE:
      ZEF_LayoutChanged();
      return 0;
    case ZP_MSG_MOVING:
      if (lparam != 0 && zef_hooks.moving) zef_hooks.moving((ZpRect*)lparam, w);
      return 0;
    case ZP_MSG_KEYDOWN:
      switch ((int)wparam) {
        case 'X':
        case ZP_KEY_ESCAPE:
        case 'S':
        case 'C':
          ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, wparam, 0);
          break;
        default:
          break;
      }
      return 0;
    default:
      return ZP_DefWindowProc(w, msg, wparam, lparam);
  }
}
