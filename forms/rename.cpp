// The rename prompt shared by the button box and the input box.
#include "forms/forms.h"

// The rename prompt of both boxes: shows "n 'label' ->" on the console and
// reads the answer into line (256 bytes).  The label is read up to max_units
// and converted whole.  Returns whether the answer is not empty.
bool ZEF_FormsAskLabel(int number, ZpWindow label_window, int max_units, char* line) {
  char16_t wide[512];
  if (max_units > 512) max_units = 512;
  wide[0] = 0;
  ZP_GetWindowText(label_window, wide, max_units);
  char label[3 * 511 + 1];  // a narrow character may take up to three bytes
  ZP_WideToNarrow(wide, label, (int)sizeof label);
  ZEF_EnsureTextWindow();
  ZEF_Printf("%d '%s' ->", number, label);
  line[0] = 0;
  ZEF_Input(line);
  return line[0] != 0;
}
