// A user program to draw on, for the end-to-end scripts of the image tools:
// one 320 x 200 image window "Canvas" at (100, 100) and the console; it
// prints "ready" once the window is up and then leaves everything to the
// windows' menus (the idle loop keeps them working).  With ZEF_CANVAS_PICTURE
// naming a picture file and ZEF_CANVAS_SIZE its size ("640x360"), the canvas
// has that size and holds the picture; otherwise it is black.
#include <cstdio>
#include <cstdlib>

#include "zeflib/zeflib.h"

void ZEF_Setup() {
  ZEF_OpenTextWindow(0, 800, 100, 400, 300);
  const char* picture = getenv("ZEF_CANVAS_PICTURE");
  const char* size = getenv("ZEF_CANVAS_SIZE");
  int w = 320, h = 200;
  if (picture && (!size || sscanf(size, "%dx%d", &w, &h) != 2)) {
    printf("no picture size\n");
    fflush(stdout);
    return;
  }
  if (ZEF_CreateImage(0, "Canvas", 100, 100, w, h, 100) != 0 || (picture && ZEF_LoadImage(picture, 0, 0) != 0)) {
    printf("no canvas\n");
    fflush(stdout);
    return;
  }
  ZEF_ShowImage(0);
  printf("ready\n");
  fflush(stdout);
}

void ZEF_Main() {}
