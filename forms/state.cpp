// The state of the input box and the button box, its reset, and the
// registration of their window classes.
#include "forms/forms.h"

ZefForms zef_forms = {0, {}, 80, 70, 0, {}, 98, 26};

void ZEF_ResetForms() {
  ZEF_DestroyButtonBox();
  ZEF_DestroyInputBox();
  zef_forms.input_box = InputBoxState{};
  zef_forms.button_box = ButtonBoxState{};
  zef_forms.label_width = 80;
  zef_forms.field_width = 70;
  zef_forms.button_width = 98;
  zef_forms.button_height = 26;
  for (int& p : ZEF_ButtonPresses) p = 0;
}

bool ZEF_RegisterFormsClasses() {
  ZpColor face = ZP_ButtonFaceColor();
  return ZP_RegisterClass(u"zef_ib", InputBoxProc, ZP_CS_OWNDC | ZP_CS_DBLCLKS, face) &&
         ZP_RegisterClass(u"zef_bb", ButtonBoxProc, ZP_CS_OWNDC | ZP_CS_DBLCLKS, face);
}
