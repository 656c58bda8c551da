// The image window procedure: paint, keys, mouse buttons and wheel, the pick
// state, the file, edit and zoom popup menu with its commands, and dropped files.
#include <cstdio>

#include "imagewin/imagewin.h"
#include "textwin/textwin.h"

ZefImageTools zef_image_tools = {nullptr, nullptr, nullptr, nullptr};

// The live slot of the window made current (no matching pop follows).
static int LookupAndSelect(ZpWindow window) {
  int index = ZEF_FindImageWindow(window);
  ZEF_PushImage(index);
  return index;
}

// True while a pick listens to this window.
static bool IsPickTarget(ZpWindow window) {
  int t = zef_pick.target;
  return zef_pick.active && t >= 0 && t < 256 && ZEF_ImageTable[t].window == window;
}

// Client position of a mouse message in image pixels of the target slot.
static void ImageCoordinates(intptr_t lparam, int* x, int* y) {
  int t = zef_pick.target;
  int zoom = (t >= 0 && t < 256) ? ZEF_ImageTable[t].zoom : 100;
  if (zoom < 1) zoom = 100;
  *x = (int)((unsigned)ZP_LoWord((uintptr_t)lparam) * 100u / (unsigned)zoom);
  *y = (int)((unsigned)ZP_HiWord((uintptr_t)lparam) * 100u / (unsigned)zoom);
}

ZpMenu BuildImageMenu(int index) {
  int zoom = ZEF_ImageLive(index) ? ZEF_ImageTable[index].zoom : 0;
  ZpMenu m = ZP_CreatePopupMenu();
  MenuInsertItem(m, 0, 0, IDM_CUT, "Cut\tCtrl+X");
  MenuInsertItem(m, 1, 0, IDM_COPY, "Copy\tCtrl+C");
  MenuInsertItem(m, 2, 0, IDM_PASTE_AT_CLICK, "Paste\tCtrl+V");
  MenuInsertSeparator(m, 3);
  MenuInsertItem(m, 4, 0, IDM_LOAD_IMAGE, "&Load image file");
  MenuInsertItem(m, 5, 0, IDM_SAVE_AS, "&Save as");
  MenuInsertSeparator(m, 6);
  MenuInsertItem(m, 7, zoom == 50 ? (int)ZP_MF_CHECKED : 0, IDM_ZOOM_50, "Zoom: 50%");
  MenuInsertItem(m, 8, zoom == 100 ? (int)ZP_MF_CHECKED : 0, IDM_ZOOM_100, "Zoom:100%\tCtrl+0");
  MenuInsertItem(m, 9, zoom == 200 ? (int)ZP_MF_CHECKED : 0, IDM_ZOOM_200, "Zoom:200%");
  MenuInsertItem(m, 10, 0, IDM_ZOOM_PROMPT, "&Zoom...");
  MenuInsertSeparator(m, 11);
  MenuInsertItem(m, 12, 0, IDM_RESIZE_PROMPT, "&Resize...");
  MenuInsertItem(m, 13, 0, IDM_DESTROY_IMAGE, "&Destroy\tCtrl+Q");
  return m;
}

static void PopupMenu(ZpWindow window, bool processing) {
  if (zef_text.input_owner.load() != 0) return;  // a text window waits for a line
  ZpPoint pt = {0, 0};
  ZP_GetCursorPos(&pt);
  int index = ZEF_FindImageWindow(window);
  ZpMenu m = nullptr;
  if (!processing)
    m = BuildImageMenu(index);
  else if (zef_image_tools.build_menu)
    m = zef_image_tools.build_menu(index);
  if (m == nullptr) return;
  ZP_TrackPopupMenu(m, pt.x, pt.y, window);
  ZP_DestroyMenu(m);
}

static bool CtrlHeld() { return ZP_IsKeyDown(ZP_KEY_CONTROL); }

static void KeyDown(ZpWindow window, int key) {
  if (zef_pick.active) return;
  if (CtrlHeld()) {
    int command = 0;
    switch (key) {
      case 'X': command = IDM_CUT; break;
      case 'C': command = IDM_COPY; break;
      case 'V': command = IDM_PASTE_AT_ORIGIN; break;
      case 'Q': command = IDM_DESTROY_IMAGE; break;
      case 'R': command = IDM_CLIPPING; break;
      case ZP_KEY_ADD: {
        int i = ZEF_FindImageWindow(window);
        if (i >= 0) ZEF_SetZoom(i, ZEF_ZoomStepIn(ZEF_ImageTable[i].zoom));
        return;
      }
      case ZP_KEY_SUBTRACT: {
        int i = ZEF_FindImageWindow(window);
        if (i >= 0) ZEF_SetZoom(i, ZEF_ZoomStepOut(ZEF_ImageTable[i].zoom));
        return;
      }
      case ZP_KEY_NUMPAD0: ZEF_SetZoom(ZEF_FindImageWindow(window), 100); return;
      default: break;
    }
    if (command != 0) {
      ZP_PostMessage(window, ZP_MSG_COMMAND, (uintptr_t)command, 0);
      return;
    }
  }
  switch (key) {
    case ZP_KEY_TAB: {
      int i = ZEF_FindImageWindow(window);
      int mode = ZEF_GetStretchMode(i) == ZEF_COLORONCOLOR ? ZEF_HALFTONE : ZEF_COLORONCOLOR;
      ZEF_SetStretchMode(i, mode);
      break;
    }
    default: ZEF_LibraryWindowProc(window, ZP_MSG_KEYDOWN, (uintptr_t)key, 0); break;  // X, Esc, S and C
  }
}

static void ReportSaveFailure(const char* name, int reason) {
  char text[1400];
  snprintf(text, sizeof text, "The image was not saved to\n%s:\n%s.", name, ZP_FileResultText(reason));
  char16_t wide[1400];
  ZP_NarrowToWide(text, wide, 1400);
  ZP_MessageBox(0, wide, u"Save as", ZP_MB_OK | ZP_MB_ICONERROR);
}

static void Command(ZpWindow window, int id) {
  switch (id) {
    case IDM_LOAD_IMAGE: {
      if (LookupAndSelect(window) < 0) return;
      char path[260];
      if (ZEF_OpenFileDialog("Load image file", path) != 0) return;
      ZEF_LoadImage(path, 0, 0);
      ZEF_InvalidateImage(ZEF_CurrentImage);
      return;
    }
    case IDM_DESTROY_IMAGE: ZEF_DestroyImage(ZEF_FindImageWindow(window)); return;
    case IDM_ZOOM_50: ZEF_SetZoom(ZEF_FindImageWindow(window), 50); return;
    case IDM_ZOOM_100: ZEF_SetZoom(ZEF_FindImageWindow(window), 100); return;
    case IDM_ZOOM_200: ZEF_SetZoom(ZEF_FindImageWindow(window), 200); return;
    case IDM_SAVE_AS: {
      if (LookupAndSelect(window) < 0) return;
      char path[260];
      if (ZEF_SaveFileDialog(path) != 0) return;
      int format = ZEF_SaveFormatOfFilter(zef_images.save_filter_index);
      int cur = ZEF_CurrentImage;
      if (!ZEF_ImageLive(cur)) return;
      int saved_quality = ZEF_JpegQuality;
      if (format == 1) ZEF_JpegQuality = 100;
      char written[1024];
      int reason = ZP_FILE_OK;
      int rc = ZEF_SaveImageFile(path, format, ZEF_ImageTable[cur].width, ZEF_ImageTable[cur].height, written,
                                 &reason);
      ZEF_JpegQuality = saved_quality;
      // A save that did not happen says so: silence would let the user
      // believe the work is on disk.
      if (rc != 0) ReportSaveFailure(written[0] ? written : path, reason);
      return;
    }
    case IDM_ZOOM_PROMPT: ZEF_ZoomPrompt(ZEF_FindImageWindow(window)); return;
    case IDM_RESIZE_PROMPT: ZEF_ResizePrompt(ZEF_FindImageWindow(window)); return;
    case IDM_CUT: {
      // The picture is cleared only once its copy is on the clipboard, so a
      // busy clipboard or a failed copy never loses it.
      int i = ZEF_FindImageWindow(window);
      if (!ZEF_CopyImageToClipboard(i)) return;
      if (zef_image_tools.clear_image) zef_image_tools.clear_image(i);
      ZEF_InvalidateImage(i);
      return;
    }
    case IDM_COPY: ZEF_CopyToClipboard(ZEF_FindImageWindow(window)); return;
    case IDM_PASTE_AT_CLICK: ZEF_PasteFromClipboard(ZEF_FindImageWindow(window), -1, -1); return;
    case IDM_PASTE_AT_ORIGIN: ZEF_PasteFromClipboard(ZEF_FindImageWindow(window), 0, 0); return;
    // The processing commands (Clipping, Ctrl+R, and the rest) are the tools'.
    default:
      if (zef_image_tools.command) zef_image_tools.command(window, id);
      return;
  }
}

static void DropFiles(ZpWindow window, ZpDrop drop) {
  // Read into a larger buffer so that a name filling all 255 units of the
  // 256-unit buffer can be told from a longer one, which the copy would cut.
  char16_t wide[1024];
  wide[0] = 0;
  int n = ZP_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  // A name that does not fit its 256-unit and 256-byte buffers is skipped: a
  // cut name could be another file.
  int units = n > 0 ? ZP_DragQueryFile(drop, 0, wide, 1024) : 0;
  char name[1024];
  int bytes = units > 0 && units <= 255 ? ZP_WideToNarrow(wide, name, sizeof name) : 0;
  if (bytes > 0 && bytes < 256) {
    // Only a window whose slot is live loads, and only then is the push undone.
    if (LookupAndSelect(window) >= 0) {
      ZEF_LoadImage(name, 0, 0);
      ZEF_InvalidateImage(ZEF_CurrentImage);
      ZEF_PopImage();
    }
  }
  ZP_DragFinish(drop);
  ZP_SetForegroundWindow(window);
}

intptr_t ImageWindowProc(ZpWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case ZP_MSG_CREATE:
    case ZP_MSG_DESTROY: return 0;
    case ZP_MSG_PAINT: {
      ZpPaint ps;
      ZP_BeginPaint(window, &ps);
      ZEF_ShowImage(ZEF_FindImageWindow(window));
      ZP_EndPaint(window, &ps);
      return 0;
    }
    case ZP_MSG_CLOSE: ZEF_DestroyImage(ZEF_FindImageWindow(window)); return 0;
    case ZP_MSG_KEYDOWN: KeyDown(window, (int)wparam); return 0;
    case ZP_MSG_COMMAND: Command(window, ZP_LoWord(wparam)); return 0;
    case ZP_MSG_MOUSEMOVE:
      if (IsPickTarget(window)) {
        int x, y;
        ImageCoordinates(lparam, &x, &y);
        zef_pick.move_x = x;
        zef_pick.move_y = y;
        zef_pick.moved = 1;
      }
      return 0;
    case ZP_MSG_LBUTTONDOWN:
      if (IsPickTarget(window)) {
        int x, y;
        ImageCoordinates(lparam, &x, &y);
        zef_pick.x = x;
        zef_pick.y = y;
        zef_pick.shift = (wparam & ZP_MK_SHIFT) ? 1 : 0;
        zef_pick.clicked = 1;
      }
      return 0;
    case ZP_MSG_RBUTTONDOWN:
    case ZP_MSG_MBUTTONDOWN:
      if (zef_pick.active) {
        if (IsPickTarget(window)) zef_pick.cancel = 1;
        return 0;
      }
      PopupMenu(window, message == ZP_MSG_MBUTTONDOWN || (wparam & ZP_MK_CONTROL) != 0);
      return 0;
    case ZP_MSG_MOUSEWHEEL: {
      if ((wparam & ZP_MK_CONTROL) == 0 && !CtrlHeld()) return 0;
      int delta = ZP_HiSigned(wparam);
      int i = ZEF_FindImageWindow(window);
      if (i < 0 || delta == 0) return 0;
      int zoom = ZEF_ImageTable[i].zoom;
      ZEF_SetZoom(i, delta < 0 ? ZEF_ZoomStepIn(zoom) : ZEF_ZoomStepOut(zoom));
      return 0;
    }
    case ZP_MSG_SIZING:
      if (lparam != 0) ZP_GetWindowRect(window, (ZpRect*)lparam);
      return 0;
    case ZP_MSG_DROPFILES: DropFiles(window, (ZpDrop)wparam); return 0;
    default: return ZEF_LibraryWindowProc(window, message, wparam, lparam);
  }
}
