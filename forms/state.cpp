// The state of the input box and the button box, its reset, what the
// window-information listing reads of them, and the registration of their
// window classes.
#include "forms/forms.h"

// Both boxes closed, and the sizes of the start.
static constexpr ZefForms kStart = {0, {}, 80, 70, 0, {}, 98, 26};

ZefForms zef_forms = kStart;

void ZEF_ResetForms() {
  ZEF_DestroyButtonBox();
  ZEF_DestroyInputBox();
  zef_forms = kStart;
  for (int& p : ZEF_ButtonPresses) p = 0;
}

// ------------------------------------------------------------ descriptions
// What the window-information listing reads of the two boxes.
static bool DescribeInputBox(int slot, ZefWindowDescription* d) {
  if (slot != 0 || zef_forms.input_box_window == 0) return false;
  d->rows = zef_forms.input_box.count;
  d->label_width = zef_forms.label_width;
  d->field_width = zef_forms.field_width;
  d->texts = zef_forms.input_box.count;
  return true;
}

static bool DescribeButtonBox(int slot, ZefWindowDescription* d) {
  if (slot != 0 || zef_forms.button_box_window == 0) return false;
  ZpRect client = {0, 0, 0, 0};
  ZP_GetClientRect(zef_forms.button_box_window, &client);
  d->width = client.right;
  d->height = client.bottom;
  d->columns = zef_forms.button_box.columns;
  d->rows = zef_forms.button_box.rows;
  d->texts = zef_forms.button_box.count;
  return true;
}

// The current text of a label or button, up to 254 characters.
static void ControlText(ZpWindow control, char* out, int max) {
  char16_t wide[255];
  wide[0] = 0;
  if (control) ZP_GetWindowText(control, wide, 255);
  ZP_WideToNarrow(wide, out, max);
}

static void InputBoxLabel(int slot, int i, char* out, int max) {
  bool live = slot == 0 && zef_forms.input_box_window != 0 && i >= 0 && i < zef_forms.input_box.count;
  ControlText(live ? zef_forms.input_box.labels[i] : 0, out, max);
}

static void ButtonLabel(int slot, int i, char* out, int max) {
  bool live = slot == 0 && zef_forms.button_box_window != 0 && i >= 0 && i < zef_forms.button_box.count;
  ControlText(live ? zef_forms.button_box.buttons[i] : 0, out, max);
}

bool ZEF_RegisterFormsClasses() {
  ZEF_SetDescriber(ZEF_KIND_INPUT_BOX, {DescribeInputBox, InputBoxLabel});
  ZEF_SetDescriber(ZEF_KIND_BUTTON_BOX, {DescribeButtonBox, ButtonLabel});
  ZpColor face = ZP_ButtonFaceColor();
  return ZP_RegisterClass(u"zef_ib", InputBoxProc, ZP_CS_OWNDC | ZP_CS_DBLCLKS, face) &&
         ZP_RegisterClass(u"zef_bb", ButtonBoxProc, ZP_CS_OWNDC | ZP_CS_DBLCLKS, face);
}
