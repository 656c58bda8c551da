// A small ZEFLIB program: a clock and a moving square.
//
// Press Start (menu bar, popup or the S key) to run it.  Each second it prints
// the time since Start into text window 0; a red square bounces through image
// window 0; the button box counts presses of "Press me" and clears the count
// with "Reset".  Stop (C) ends the loop, Exit (X or Esc) ends the program.
#include "zeflib/zeflib.h"

static const int kWidth = 240, kHeight = 160, kSide = 24;

void ZEF_Setup() {
  ZEF_OpenTextWindow(0, 0, 0, 400, 300);
  ZEF_Printf("Clock demo: press Start.\n");
  ZEF_OpenButtonBox(420, 0, 2, 1);
  ZEF_SetButtonBoxTitle(0, "Press me");
  ZEF_SetButtonBoxTitle(1, "Reset");
  ZEF_CreateImage(0, "square", 420, 120, kWidth, kHeight, 100);
}

// Paints the square at (x, y) on a dark background into image window 0.
static void DrawSquare(int x, int y) {
  uint32_t* pixels = ZEF_Image32[0];
  if (pixels == nullptr) return;
  for (int row = 0; row < kHeight; row++)
    for (int col = 0; col < kWidth; col++) {
      bool inside = col >= x && col < x + kSide && row >= y && row < y + kSide;
      pixels[row * kWidth + col] = inside ? 0xE03030u : 0x202838u;
    }
  ZEF_ShowImage(0);
}

void ZEF_Main() {
  ZEF_Printf("Started.  Stop with C, leave with X.\n");
  int start = ZEF_GetMilliseconds();
  int last_second = -1, last_frame = start;
  int x = 0, y = 0, dx = 3, dy = 2;
  int presses = 0;
  while (!zef_stop && !zef_exit) {
    ZEF_DoEvents();
    int now = ZEF_GetMilliseconds();
    unsigned elapsed = (unsigned)now - (unsigned)start;
    if ((int)(elapsed / 1000) != last_second) {
      last_second = (int)(elapsed / 1000);
      ZEF_Printf("%3d s\n", last_second);
    }
    if (int n = ZEF_ButtonPressed(0)) {
      presses += n;
      ZEF_Printf("Pressed %d time%s\n", presses, presses == 1 ? "" : "s");
    }
    if (ZEF_ButtonPressed(1)) {
      presses = 0;
      ZEF_Printf("Count cleared\n");
    }
    if ((unsigned)now - (unsigned)last_frame >= 30u) {  // about 33 frames a second
      last_frame = now;
      x += dx;
      y += dy;
      if (x < 0 || x + kSide > kWidth) { dx = -dx; x += 2 * dx; }
      if (y < 0 || y + kSide > kHeight) { dy = -dy; y += 2 * dy; }
      DrawSquare(x, y);
    }
  }
  ZEF_Printf("Stopped after %u ms with %d presses.\n",
             (unsigned)ZEF_GetMilliseconds() - (unsigned)start, presses);
}
