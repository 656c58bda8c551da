// A user program to draw on, for the end-to-end script of the image tools:
// one black 320 x 200 image window "Canvas" at (100, 100) and the console;
// it prints "ready" once the window is up and then leaves everything to the
// windows' menus (the idle loop keeps them working).
#include <cstdio>

#include "zeflib/zeflib.h"

void ZEF_Setup() {
  ZEF_OpenTextWindow(0, 500, 100, 400, 300);
  if (ZEF_CreateImage(0, "Canvas", 100, 100, 320, 200, 100) != 0) {
    printf("no canvas\n");
    fflush(stdout);
    return;
  }
  ZEF_ShowImage(0);
  printf("ready\n");
  fflush(stdout);
}

void ZEF_Main() {}
