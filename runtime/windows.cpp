// The registry of library windows, the hooks the shell installs and the
// default procedure of the library windows.
#include "runtime/runtime.h"

// Keeps one table of open windows by kind and slot, and routes requests and messages through it
// and through installed callbacks. Each entry is atomic, so a reader on another thread sees a
// whole handle, though a listing is no snapshot of one moment. Bad kinds or slots are ignored or
// answered with 0, which lets ZEF_SetForeground and ZEF_DescribeWindow pass their values on
// unchecked.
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
      // Windows beyond max are neither stored nor counted: five open with max 2 returns 2.
      if (w != 0 && n < max) out[n++] = w;
    }
  return n;
}

ZpWindow ZEF_RegisteredWindow(int kind, int slot) {
  if (kind < 0 || kind >= ZEF_KINDS || slot < 0 || slot >= ZEF_KIND_SLOTS) return 0;
  return windows[kind][slot].load();
}

int ZEF_SetForeground(int window) {
  // A number outside every range keeps kind -1, which the lookup below answers with 0.
  // ZEFIMAGEWINDOW + 3 becomes image slot 3.
  int kind = -1, slot = 0;
  if (window >= ZEFIMAGEWINDOW && window < ZEFIMAGEWINDOW + 256) {
    kind = ZEF_KIND_IMAGE;
    slot = window - ZEFIMAGEWINDOW;
  } else if (window >= ZEFTEXTWINDOW && window < ZEFTEXTWINDOW + 256) {
    kind = ZEF_KIND_TEXT;
    slot = window - ZEFTEXTWINDOW;
  } else if (window == ZEFINPUTBOX) {
    kind = ZEF_KIND_INPUT_BOX;
  } else if (window == ZEFBUTTONBOX) {
    kind = ZEF_KIND_BUTTON_BOX;
  } else if (window == ZEFMAINWINDOW) {
    kind = ZEF_KIND_MAIN;
  }
  ZpWindow w = ZEF_RegisteredWindow(kind, slot);
  if (w == 0) return ZEF_NO_SUCH_WINDOW;
  ZP_SetForegroundWindow(w);
  return ZEF_OK;
}

// ------------------------------------------------------------ describers
// Installed once at start-up by each subsystem (before the user thread
// starts), read by the listing on the user thread.
static ZefDescriber describers[ZEF_KINDS];

void ZEF_SetDescriber(int kind, ZefDescriber describer) {
  if (kind >= 0 && kind < ZEF_KINDS) describers[kind] = describer;
}

bool ZEF_DescribeWindow(int kind, int slot, ZefWindowDescription* d) {
  // This early return leaves d untouched; past it, d is zeroed, so fields that the describer does
  // not set read 0.
  if (kind < 0 || kind >= ZEF_KINDS || !describers[kind].describe) return false;
  *d = ZefWindowDescription{};
  if (!describers[kind].describe(slot, d)) return false;
  // The outer corner is read here for every kind, from the registered window.
  ZpRect r = {0, 0, 0, 0};
  ZpWindow w = ZEF_RegisteredWindow(kind, slot);
  if (w != 0) ZP_GetWindowRect(w, &r);
  d->x = r.left;
  d->y = r.top;
  return true;
}

void ZEF_DescribeText(int kind, int slot, int i, char* out, int max) {
  if (max <= 0) return;
  // Ends the text first, so a kind without a describer gives an empty string.
  out[0] = 0;
  if (kind >= 0 && kind < ZEF_KINDS && describers[kind].text) describers[kind].text(slot, i, out, max);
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
      // lparam carries the address of the proposed rectangle, which the hook may change in place.
      if (lparam != 0 && zef_hooks.moving) zef_hooks.moving((ZpRect*)lparam, w);
      return 0;
    case ZP_MSG_KEYDOWN:
      switch ((int)wparam) {
        case 'X':
        case ZP_KEY_ESCAPE:
        case 'S':
        case 'C':
          // Posted, not called directly, because the main window belongs to the main thread while
          // these windows run on the user thread.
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
