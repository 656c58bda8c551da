// The window procedure of the text windows (class zef_twi): repaint from the
// backing bitmap, resize, typed characters for the line input, shortcut keys,
// the popup menu and the menu commands.
#include "textwin/textwin.h"

static void Paint(ZpWindow w) {
  ZpPaint ps;
  ZP_BeginPaint(w, &ps);
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    int index = ZEF_FindTextWindow(w);
    if (index >= 0) {
      TextSlot* s = &ZEF_TextTable[index];
      ZP_BitBlt(s->window_dc, ps.rc.left, ps.rc.top, ps.rc.right - ps.rc.left,
                ps.rc.bottom - ps.rc.top, s->memory_dc, ps.rc.left, ps.rc.top);
    }
  }
  ZP_EndPaint(w, &ps);
}

static void KeyDown(ZpWindow w, int key) {
  if (zef_text.input_owner.load() != 0) {
    // Set only while no action is pending; the input loop clears it when done.
    int none = 0;
    if (key == ZP_KEY_UP) {
      zef_text.input_action.compare_exchange_strong(none, 1);
    } else if (key == 'V' && ZP_IsKeyDown(ZP_KEY_CONTROL)) {
      zef_text.input_action.compare_exchange_strong(none, 2);
    }
    return;
  }
  int index = ZEF_FindTextWindow(w);
  if (index < 0) return;
  if (ZP_IsKeyDown(ZP_KEY_CONTROL)) {
    int id = 0;
    switch (key) {
      case 'A': id = IDM_TW_ABOUT; break;
      case 'C': id = IDM_TW_COPY_LOG; break;
      case 'W': id = IDM_WINDOW_INFO; break;
      case 'Q': id = IDM_TW_DESTROY; break;
      case 'S': id = IDM_TW_SELECT; break;
      default: break;
    }
    if (id) ZP_PostMessage(w, ZP_MSG_COMMAND, (uintptr_t)id, 0);
    return;
  }
  switch (key) {
    case ZP_KEY_SPACE:
      // The console's prompt pumps before its input starts, so the character
      // of this Space is not taken into the command line.
      ZEF_SelectTextWindow(index);
      ZEF_RunConsole();
      break;
    default:
      ZEF_LibraryWindowProc(w, ZP_MSG_KEYDOWN, (uintptr_t)key, 0);  // X, Esc, S and C
      break;
  }
}

static void Char(char16_t u) {
  if (zef_text.input_owner.load() != 0 && !ZP_IsKeyDown(ZP_KEY_CONTROL)) TextQueuePut(u);
}

intptr_t TextWindowProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case ZP_MSG_CREATE:
    case ZP_MSG_DESTROY:
      return 0;
    case ZP_MSG_SIZE: {
      int index = ZEF_FindTextWindow(w);
      if (index >= 0) TextRebuildBacking(index, ZP_LoWord((uintptr_t)lparam), ZP_HiWord((uintptr_t)lparam));
      return 0;
    }
    case ZP_MSG_PAINT:
      Paint(w);
      return 0;
    case ZP_MSG_KEYDOWN:
      KeyDown(w, (int)wparam);
      return 0;
    case ZP_MSG_CHAR:
      Char((char16_t)wparam);
      return 0;
    case ZP_MSG_COMMAND: {
      int index = ZEF_FindTextWindow(w);
      if (index >= 0) TextCommand(w, index, ZP_LoWord(wparam));
      return 0;
    }
    case ZP_MSG_CLOSE: {
      int index = ZEF_FindTextWindow(w);
      if (index >= 0) ZEF_DestroyTextWindow(index);
      return 0;
    }
    case ZP_MSG_RBUTTONDOWN: {
      if (zef_text.input_owner.load() != 0 || zef_pick.active != 0) return 0;
      int index = ZEF_FindTextWindow(w);
      if (index >= 0) TextPopupMenu(w, index);
      return 0;
    }
    default:
      return ZEF_LibraryWindowProc(w, msg, wparam, lparam);
  }
}
