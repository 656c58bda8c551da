// The button box: one top-level window with a grid of push buttons whose
// presses the user program polls with ZEF_ButtonPressed.
#include <cstdio>

#include "forms/forms.h"

// Opens, lays out and closes the button box, and turns clicks and digit keys into press counts.
// ButtonBoxProc receives the window's messages; Command and KeyDown raise the counts, and
// ZEF_ButtonPressed hands them to the program and clears them. Button sizes live in zef_forms and
// follow the client area: a size message recomputes them, then LayoutButtons moves the buttons. A
// box must be open before presses can be read or labels set, and a second open request is ignored
// while one exists.
int ZEF_ButtonPresses[256];

// The window test comes first because count keeps its old value after the box is destroyed.
static bool ButtonIndexValid(int index) {
  return zef_forms.button_box_window != 0 && index >= 0 && index < zef_forms.button_box.count;
}

// Moves every existing button to the grid of the current button size.
static void LayoutButtons() {
  for (int i = 0; i < zef_forms.button_box.count; i++) {
    ZpWindow b = zef_forms.button_box.buttons[i];
    if (b == 0) continue;
    ZpRect r = ZEF_ButtonRect(i, zef_forms.button_box.columns, zef_forms.button_width, zef_forms.button_height);
    ZP_SetWindowPos(b, r.left, r.top, r.right - r.left, r.bottom - r.top, ZP_SWP_NOZORDER);
  }
}

void ZEF_OpenButtonBox(int x, int y, int columns, int rows) {
  if (zef_forms.button_box_window != 0) return;
  if (columns <= 0 || rows <= 0) return;
  // The product is taken in 64 bits, since 65536 x 65536 would overflow an int before the
  // comparison. A 16 x 16 box, 256 buttons, still passes.
  if ((long long)columns * rows > ZEF_BB_MAX_BUTTONS) return;

  // The grid must be stored before the window is created, because the size message sent during
  // creation reads columns and rows.
  zef_forms.button_box.count = columns * rows;
  zef_forms.button_box.columns = columns;
  zef_forms.button_box.rows = rows;
  for (ZpWindow& b : zef_forms.button_box.buttons) b = 0;

  int cw, ch;
  ZEF_ButtonBoxClientSize(columns, rows, zef_forms.button_width, zef_forms.button_height, &cw, &ch);
  ZpRect r = {0, 0, cw, ch};
  ZP_AdjustWindowRect(&r, ZEF_BOX_STYLE, false);
  // The size message sent during creation runs the size rule; the buttons do
  // not exist yet, so nothing is moved.
  ZpWindow box = ZP_CreateWindow(0, u"zef_bb", u"ButtonBox", ZEF_BOX_STYLE, x, y, r.right - r.left,
                                 r.bottom - r.top, zef_runtime.main_window, 0, nullptr);
  if (box == 0) return;
  zef_forms.button_box_window = box;
  ZEF_RegisterWindow(ZEF_KIND_BUTTON_BOX, 0, box);
  ZEF_RegisterDialog(box);

  // Read only now, as the size message during creation may have changed both sizes.
  int bw = zef_forms.button_width, bh = zef_forms.button_height;
  for (int row = 0; row < rows; row++) {
    for (int k = 0; k < columns; k++) {
      int i = row * columns + k;
      char16_t label[16];
      char narrow[16];
      snprintf(narrow, sizeof narrow, "%d", i);
      ZP_NarrowToWide(narrow, label, 16);
      ZpRect br = ZEF_ButtonRect(i, columns, bw, bh);
      zef_forms.button_box.buttons[i] = ZP_CreateWindow(0, ZP_CLASS_BUTTON, label, ZEF_BUTTON_STYLE, br.left,
                                                  br.top, bw, bh, box, ZEF_BB_FIRST_ID + i, nullptr);
      // Presses left from an earlier box are dropped for each index that this box uses.
      ZEF_ButtonPresses[i] = 0;
    }
  }
  ZP_UpdateWindow(box);
  ZP_SetForegroundWindow(box);
}

// Reading consumes the count: after three clicks the first call returns 3 and the next returns 0.
// An invalid index also gives 0.
int ZEF_ButtonPressed(int index) {
  if (!ButtonIndexValid(index)) return 0;
  int n = ZEF_ButtonPresses[index];
  ZEF_ButtonPresses[index] = 0;
  return n;
}

void ZEF_SetButtonBoxTitle(int index, const char* text) {
  if (!ButtonIndexValid(index)) return;
  SetWindowTextNarrow(zef_forms.button_box.buttons[index], text ? text : "");
}

// Takes a client size, clamps it and adds the frame. The buttons are not touched here; they follow
// through the size message.
void ZEF_ResizeButtonBox(int width, int height) {
  if (zef_forms.button_box_window == 0) return;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width > ZEF_BOX_MAX_CLIENT) width = ZEF_BOX_MAX_CLIENT;
  if (height > ZEF_BOX_MAX_CLIENT) height = ZEF_BOX_MAX_CLIENT;
  ZpRect r = {0, 0, width, height};
  ZP_AdjustWindowRect(&r, ZEF_BOX_STYLE, false);
  ZP_SetWindowPos(zef_forms.button_box_window, 0, 0, r.right - r.left, r.bottom - r.top,
                  ZP_SWP_NOMOVE | ZP_SWP_NOZORDER);
}

void ZEF_DestroyButtonBox() {
  // The handle is kept locally because the global is cleared before the dialog is unregistered.
  ZpWindow box = zef_forms.button_box_window;
  if (box == 0) return;
  bool ok = ZP_DestroyWindow(box);
  zef_forms.button_box_window = 0;
  ZEF_RegisterWindow(ZEF_KIND_BUTTON_BOX, 0, 0);
  ZEF_UnregisterDialog(box);
  for (ZpWindow& b : zef_forms.button_box.buttons) b = 0;
  // Reported last, when the state already says that no box is open, so a failed destroy does not
  // block a later open.
  if (!ok) ZP_MessageBox(zef_runtime.main_window, u"DestroyWindow[BB] error", u"ZEFLIB error!", ZP_MB_ICONERROR);
}

// Asks on the console for a new label of button i (labels up to 511 characters).
static void RenameButton(int i) {
  if (!ButtonIndexValid(i)) return;
  char line[256];
  // The line input pumps messages: the box may have gone meanwhile.
  if (ZEF_FormsAskLabel(i, zef_forms.button_box.buttons[i], 512, line) && ButtonIndexValid(i))
    SetWindowTextNarrow(zef_forms.button_box.buttons[i], line);
}

static void PopupOneItem(ZpWindow w, int id, const char* text) {
  ZpMenu menu = ZP_CreatePopupMenu();
  if (!menu) return;
  MenuInsertItem(menu, 0, 0, id, text);
  ZpPoint p = {0, 0};
  ZP_GetCursorPos(&p);
  ZP_TrackPopupMenu(menu, p.x, p.y, w);
  ZP_DestroyMenu(menu);
}

static int CellUnderMouse(intptr_t lparam) {
  return ZEF_ButtonCellAt(ZP_LoWord((uintptr_t)lparam), ZP_HiWord((uintptr_t)lparam),
                          zef_forms.button_box.columns, zef_forms.button_box.rows, zef_forms.button_width,
                          zef_forms.button_height);
}

static void Command(ZpWindow w, uintptr_t wparam) {
  // Button clicks and menu choices both carry zero in the high word; other notifications are
  // dropped.
  if (ZP_HiWord(wparam) != 0) return;
  int id = ZP_LoWord(wparam);
  // Every click hands the focus back to the box, so the digit keys keep working.
  ZP_SetFocus(w);
  // Button i was created with id ZEF_BB_FIRST_ID + i, so subtracting the base gives its counter.
  if (id >= ZEF_BB_FIRST_ID && id < ZEF_BB_FIRST_ID + zef_forms.button_box.count)
    ZEF_ButtonPresses[id - ZEF_BB_FIRST_ID]++;
  if (id == IDM_BB_DESTROY) {
    ZEF_DestroyButtonBox();
  } else if (id == IDM_BB_RENAME) {
    RenameButton(zef_forms.button_box.rename_target);
  }
}

static void KeyDown(ZpWindow w, int key) {
  if (ZP_IsKeyDown(ZP_KEY_CONTROL)) {
    // Posted rather than called, so the box is destroyed by the close message after this key has
    // been handled.
    if (key == 'Q') ZP_PostMessage(w, ZP_MSG_CLOSE, 0, 0);
    // With Control held, no key is counted or passed on.
    return;
  }
  if (key >= '0' && key <= '9') {
    // The key '7' raises counter 7, the same one that numpad 7 and a click on button 7 raise.
    ZEF_ButtonPresses[key - '0']++;
  } else if (key >= ZP_KEY_NUMPAD0 && key <= ZP_KEY_NUMPAD0 + 9) {
    ZEF_ButtonPresses[key - ZP_KEY_NUMPAD0]++;
  } else {
    ZEF_LibraryWindowProc(w, ZP_MSG_KEYDOWN, (uintptr_t)key, 0);  // X, Esc, S and C
  }
}

intptr_t ButtonBoxProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case ZP_MSG_SIZE:
      ZEF_ButtonSizeRule(ZP_LoWord((uintptr_t)lparam), ZP_HiWord((uintptr_t)lparam),
                         zef_forms.button_box.columns, zef_forms.button_box.rows, &zef_forms.button_width,
                         &zef_forms.button_height);
      if (w == zef_forms.button_box_window) LayoutButtons();
      return 0;
    case ZP_MSG_CLOSE:
      // A window that is not the recorded box is destroyed alone, leaving the shared state
      // untouched.
      if (w == zef_forms.button_box_window) ZEF_DestroyButtonBox();
      else ZP_DestroyWindow(w);
      return 0;
    case ZP_MSG_DESTROY:
      return 0;
    case ZP_MSG_NCRBUTTONDOWN:
      PopupOneItem(w, IDM_BB_DESTROY, "&Destroy\tCtrl+Q");
      return 0;
    case ZP_MSG_RBUTTONDOWN:
      // Stored before the menu opens, because the rename command carries no button index.
      zef_forms.button_box.rename_target = CellUnderMouse(lparam);
      PopupOneItem(w, IDM_BB_RENAME, "Rename");
      return 0;
    case ZP_MSG_LBUTTONDBLCLK:
      RenameButton(CellUnderMouse(lparam));
      return 0;
    case ZP_MSG_COMMAND:
      Command(w, wparam);
      return 0;
    case ZP_MSG_KEYDOWN:
      KeyDown(w, (int)wparam);
      return 0;
    default:
      return ZEF_LibraryWindowProc(w, msg, wparam, lparam);
  }
}
