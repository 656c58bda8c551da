// A button box half covered by an image window created after it, for the
// end-to-end test of raising on click.  Prints on stdout the box's outer
// rectangle, the screen centre of each of its buttons, the image window's
// outer rectangle, then "ready", and "pressed N" for every press of button N.
#include <cstdio>

#include "forms/forms.h"
#include "imagewin/imagewin.h"

static void Rect(const char* what, ZpWindow w) {
  ZpRect r = {0, 0, 0, 0};
  ZP_GetWindowRect(w, &r);
  printf("%s %d %d %d %d\n", what, r.left, r.top, r.right, r.bottom);
}

void ZEF_Setup() {
  ZEF_OpenButtonBox(100, 100, 2, 3);
  ZEF_CreateImage(0, "cover", 80, 160, 400, 300, 100);
  zef_start = 1;
}

void ZEF_Main() {
  Rect("box", zef_forms.button_box_window);
  for (int i = 0; i < 6; i++) {
    ZpRect r = {0, 0, 0, 0};
    ZP_GetWindowRect(zef_forms.button_box.buttons[i], &r);
    printf("button%d %d %d\n", i, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  Rect("image", ZEF_ImageTable[0].window);
  printf("ready\n");
  fflush(stdout);
  while (!zef_exit.load()) {
    ZEF_DoEvents();
    for (int i = 0; i < 6; i++)
      for (int n = ZEF_ButtonPressed(i); n > 0; n--) {
        printf("pressed %d\n", i);
        fflush(stdout);
      }
    ZP_Sleep(2);
  }
}
