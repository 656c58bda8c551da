// A user program for the end-to-end script of the clipboard: image window 0
// "Source" (64 x 48, a colour pattern, also saved as source.png in the
// current folder) and image window 1 "Target" (160 x 120, black, at 100 %).  It prints "ready" with the windows' client origins and leaves the
// rest to the windows' menus and keys; ZEF_Main is never started, so the
// main window's Paste works.
#include <cstdio>

#include "zeflib/zeflib.h"

void ZEF_Setup() {
  if (ZEF_CreateImage(0, "Source", 100, 100, 64, 48, 100) != 0 ||
      ZEF_CreateImage(1, "Target", 400, 100, 160, 120, 100) != 0) {
    printf("no windows\n");
    fflush(stdout);
    return;
  }
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) ZEF_Image32[0][y * 64 + x] = (uint32_t)(x * 4 << 16 | y * 5 << 8 | (x ^ y) * 3);
  ZEF_ShowImage(0);
  ZEF_ShowImage(1);
  ZEF_PushImage(0);
  int saved = ZEF_SaveImage("source.png", ZEF_SAVE_PNG, 64, 48);
  printf("ready saved %d zoom %d %d\n", saved, ZEF_ImageTable[0].zoom, ZEF_ImageTable[1].zoom);
  fflush(stdout);
}

void ZEF_Main() {}
