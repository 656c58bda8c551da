// The input box: one top-level window with up to 30 rows of a label and an
// edit field.  Each field's text is committed into ZEF_InputBoxValue when the
// field loses the focus or Enter is pressed in it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/forms.h"

char* ZEF_InputBoxValue[30];

static bool RowValid(int row) {
  return zef_forms.input_box_window != 0 && row >= 0 && row < zef_forms.input_box.count;
}

// Sizes the labels and places the fields for the current widths.
static void LayoutRows() {
  int lw = zef_forms.label_width, fw = zef_forms.field_width;
  for (int i = 0; i < zef_forms.input_box.count; i++) {
    if (ZpWindow l = zef_forms.input_box.labels[i]) {
      ZpRect r = ZEF_InputLabelRect(i, lw);
      ZP_SetWindowPos(l, 0, 0, r.right - r.left, r.bottom - r.top, ZP_SWP_NOMOVE | ZP_SWP_NOZORDER);
    }
    if (ZpWindow f = zef_forms.input_box.fields[i]) {
      ZpRect r = ZEF_InputFieldRect(i, lw, fw);
      ZP_SetWindowPos(f, r.left, r.top, r.right - r.left, r.bottom - r.top, ZP_SWP_NOZORDER);
    }
  }
}

// Narrow copy of a field's text in at most 255 bytes, cut at a character
// boundary when the whole text does not fit.
static void FieldToNarrow(const char16_t* wide, char* out) {
  char16_t part[256];
  char narrow[1024];
  int count = ZP_WideLength(wide);
  if (count > 255) count = 255;
  for (int k = count; k >= 0; k--) {
    if (k > 0 && k < count && wide[k] >= 0xDC00 && wide[k] <= 0xDFFF) continue;  // inside a pair
    memcpy(part, wide, (size_t)k * sizeof(char16_t));
    part[k] = 0;
    int len = ZP_WideToNarrow(part, narrow, (int)sizeof narrow);
    if (len <= ZEF_IB_VALUE_SIZE - 1) {
      memcpy(out, narrow, (size_t)len);
      out[len] = 0;
      return;
    }
  }
  out[0] = 0;
}

// Copies the text of field f into the value of its row.
static void Commit(ZpWindow f) {
  if (f == 0 || zef_forms.input_box_window == 0) return;
  for (int i = 0; i < zef_forms.input_box.count; i++) {
    if (zef_forms.input_box.fields[i] != f) continue;
    if (ZEF_InputBoxValue[i] == nullptr) return;
    char16_t wide[256];
    wide[0] = 0;
    ZP_GetWindowText(f, wide, 256);
    FieldToNarrow(wide, ZEF_InputBoxValue[i]);
    return;
  }
}

static bool IsField(ZpWindow f) {
  for (int i = 0; i < zef_forms.input_box.count; i++)
    if (f != 0 && zef_forms.input_box.fields[i] == f) return true;
  return false;
}

void ZEF_OpenInputBox(int x, int y, int items) {
  if (zef_forms.input_box_window != 0) return;
  int n = ZEF_InputClampItems(items);
  zef_forms.input_box.count = n;
  for (int i = 0; i < ZEF_IB_MAX_ROWS; i++) zef_forms.input_box.labels[i] = zef_forms.input_box.fields[i] = 0;
  // A focus field of an earlier box is a handle of a destroyed window.
  zef_forms.input_box.focus_field = 0;

  int cw, ch;
  ZEF_InputBoxClientSize(n, zef_forms.label_width, zef_forms.field_width, &cw, &ch);
  ZpRect r = {0, 0, cw, ch};
  ZP_AdjustWindowRect(&r, ZEF_BOX_STYLE, false);
  ZpWindow box = ZP_CreateWindow(0, u"zef_ib", u"InputBox", ZEF_BOX_STYLE, x, y, r.right - r.left,
                                 r.bottom - r.top, zef_runtime.main_window, 0, nullptr);
  if (box == 0) return;
  zef_forms.input_box_window = box;
  ZEF_RegisterWindow(ZEF_KIND_INPUT_BOX, 0, box);
  ZEF_RegisterDialog(box);

  for (int i = 0; i < n; i++) {
    int lw = zef_forms.label_width, fw = zef_forms.field_width;
    char text[32];
    char16_t wide[32];
    snprintf(text, sizeof text, "Item %d", i);
    ZP_NarrowToWide(text, wide, 32);
    ZpRect lr = ZEF_InputLabelRect(i, lw);
    zef_forms.input_box.labels[i] = ZP_CreateWindow(0, ZP_CLASS_STATIC, wide, ZEF_LABEL_STYLE, lr.left, lr.top,
                                              lr.right - lr.left, lr.bottom - lr.top, box, 0, nullptr);
    if (ZEF_InputBoxValue[i] == nullptr) ZEF_InputBoxValue[i] = (char*)malloc(ZEF_IB_VALUE_SIZE);
    char16_t value[ZEF_IB_VALUE_SIZE];
    value[0] = 0;
    if (ZEF_InputBoxValue[i] != nullptr) {
      strcpy(ZEF_InputBoxValue[i], "0");
      ZP_NarrowToWide(ZEF_InputBoxValue[i], value, ZEF_IB_VALUE_SIZE);
    }
    ZpRect fr = ZEF_InputFieldRect(i, lw, fw);
    zef_forms.input_box.fields[i] =
        ZP_CreateWindow(ZEF_FIELD_EX_STYLE, ZP_CLASS_EDIT, value, ZEF_FIELD_STYLE, fr.left, fr.top,
                        fr.right - fr.left, fr.bottom - fr.top, box, 0, nullptr);
  }
  ZP_UpdateWindow(box);
  ZP_SetForegroundWindow(box);
  ZP_SetFocus(zef_forms.input_box.fields[0]);
}

// Sets a label, first blanking it as a simple static control does not erase
// its background.
static void SetLabel(int row, const char* text) {
  SetWindowTextNarrow(zef_forms.input_box.labels[row], "                    ");
  SetWindowTextNarrow(zef_forms.input_box.labels[row], text ? text : "");
}

void ZEF_SetInputBoxTitle(int index, const char* text) {
  if (!RowValid(index)) return;
  SetLabel(index, text);
}

void ZEF_ResizeInputBox(int label_width, int field_width) {
  if (zef_forms.input_box_window == 0) return;
  // Both widths at least 1 and the client width within the largest box (the
  // sum cannot overflow then); the labels are served first.
  const int most = ZEF_BOX_MAX_CLIENT - 12;
  if (label_width < 1) label_width = 1;
  if (label_width > most - 1) label_width = most - 1;
  if (field_width < 1) field_width = 1;
  if (field_width > most - label_width) field_width = most - label_width;
  zef_forms.label_width = label_width;
  zef_forms.field_width = field_width;
  int cw, ch;
  ZEF_InputBoxClientSize(zef_forms.input_box.count, zef_forms.label_width, zef_forms.field_width, &cw, &ch);
  ZpRect r = {0, 0, cw, ch};
  ZP_AdjustWindowRect(&r, ZEF_BOX_STYLE, false);
  ZP_SetWindowPos(zef_forms.input_box_window, 0, 0, r.right - r.left, r.bottom - r.top,
                  ZP_SWP_NOMOVE | ZP_SWP_NOZORDER);
  // No size message comes when the client width stays the same.
  LayoutRows();
}

void ZEF_DestroyInputBox() {
  ZpWindow box = zef_forms.input_box_window;
  if (box == 0) return;
  bool ok = ZP_DestroyWindow(box);
  if (!ok) ZP_MessageBox(zef_runtime.main_window, u"DestroyWindow[IB] Error", u"ZEFLIB Error!", ZP_MB_ICONERROR);
  zef_forms.input_box_window = 0;
  ZEF_RegisterWindow(ZEF_KIND_INPUT_BOX, 0, 0);
  ZEF_UnregisterDialog(box);
  for (int i = 0; i < ZEF_IB_MAX_ROWS; i++) zef_forms.input_box.labels[i] = zef_forms.input_box.fields[i] = 0;
  for (int i = 0; i < zef_forms.input_box.count; i++) {
    free(ZEF_InputBoxValue[i]);
    ZEF_InputBoxValue[i] = nullptr;
  }
}

// Asks on the console for a new label of row r (labels up to 255 units).
static void RenameRow(int r) {
  if (!RowValid(r)) return;
  char line[256];
  // The line input pumps messages: the box may have gone meanwhile.
  if (ZEF_FormsAskLabel(r, zef_forms.input_box.labels[r], 256, line) && RowValid(r)) SetLabel(r, line);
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

static void Command(uintptr_t wparam, intptr_t lparam) {
  int id = ZP_LoWord(wparam);
  uint32_t code = (uint32_t)ZP_HiWord(wparam);
  ZpWindow control = (ZpWindow)lparam;
  if (code == 0 && id == ZP_IDOK && control == 0) {
    Commit(zef_forms.input_box.focus_field);
  } else if (code == ZP_EN_SETFOCUS) {
    if (IsField(control)) zef_forms.input_box.focus_field = control;
  } else if (code == ZP_EN_KILLFOCUS) {
    Commit(control);
  }
  if (code != 0) return;
  if (id == IDM_IB_DESTROY) {
    ZEF_DestroyInputBox();
  } else if (id == IDM_IB_RENAME) {
    RenameRow(zef_forms.input_box.rename_target);
  }
}

// Focus step after an activation, posted so that it comes after the focus
// change of the click that activated the box: a field that has the focus
// then (the one the user clicked) keeps it; otherwise the focus field gets it.
enum : uint32_t { ZEF_IB_MSG_ACTIVATED = ZP_MSG_USER + 0x41 };

static void Activated() {
  if (zef_forms.input_box_window == 0 || zef_forms.input_box.fields[0] == 0) return;
  ZpWindow now = ZP_GetFocus();
  if (IsField(now)) {
    zef_forms.input_box.focus_field = now;
  } else {
    if (!IsField(zef_forms.input_box.focus_field)) zef_forms.input_box.focus_field = zef_forms.input_box.fields[0];
    ZP_SetFocus(zef_forms.input_box.focus_field);
  }
  ZP_PostMessage(zef_forms.input_box.fields[0], ZP_MSG_EM_SETSEL, 0, -1);
}

intptr_t InputBoxProc(ZpWindow w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case ZP_MSG_SIZING: {
      // The height is fixed by the rows.
      ZpRect* proposed = (ZpRect*)lparam;
      ZpRect now;
      if (proposed && ZP_GetWindowRect(w, &now)) {
        proposed->top = now.top;
        proposed->bottom = now.bottom;
      }
      zef_forms.input_box.sizing_edge = (int)wparam;
      return 0;
    }
    case ZP_MSG_SIZE:
      ZEF_InputSizeRule(ZP_LoWord((uintptr_t)lparam), zef_forms.input_box.sizing_edge, &zef_forms.label_width,
                        &zef_forms.field_width);
      if (w == zef_forms.input_box_window) LayoutRows();
      return 0;
    case ZP_MSG_ACTIVATE:
      // Only on activation: taking the focus while the box is being
      // deactivated would pull it back from the window the user went to.
      if (wparam != 0 && w == zef_forms.input_box_window) ZP_PostMessage(w, ZEF_IB_MSG_ACTIVATED, 0, 0);
      return 0;
    case ZEF_IB_MSG_ACTIVATED:
      if (w == zef_forms.input_box_window) Activated();
      return 0;
    case ZP_MSG_CLOSE:
      if (w == zef_forms.input_box_window) ZEF_DestroyInputBox();
      else ZP_DestroyWindow(w);
      return 0;
    case ZP_MSG_DESTROY:
      return 0;
    case ZP_MSG_NCRBUTTONDOWN:
      PopupOneItem(w, IDM_IB_DESTROY, "Destroy");
      return 0;
    case ZP_MSG_RBUTTONDOWN: {
      int row = ZEF_InputRowAt(ZP_HiWord((uintptr_t)lparam));
      if (row >= zef_forms.input_box.count) return 0;  // the margin below the last row
      zef_forms.input_box.rename_target = row;
      PopupOneItem(w, IDM_IB_RENAME, "Rename");
      return 0;
    }
    case ZP_MSG_LBUTTONDBLCLK:
      RenameRow(ZEF_InputRowAt(ZP_HiWord((uintptr_t)lparam)));
      return 0;
    case ZP_MSG_COMMAND:
      Command(wparam, lparam);
      return 0;
    case ZP_MSG_KEYDOWN:
      return ZP_DefWindowProc(w, msg, wparam, lparam);  // the input box forwards no keys
    default:
      return ZEF_LibraryWindowProc(w, msg, wparam, lparam);
  }
}
