// Image windows and image files: a 640 x 480 32-bit window and a 256 x 256
// 8-bit window are filled, shown at 50, 100 and 200 %, saved in all five
// formats and loaded back into new windows, and the pixels are compared.
//
// The files go to the start-up folder as image_demo_colour.* and
// image_demo_grey.*; the report is printed in text window 0.  The program then
// waits: right-click an image window for its menu, X or Esc ends it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "zeflib/zeflib.h"

static const char* const kFormatNames[5] = {"BMP", "JPEG", "GIF", "PNG", "TIFF"};
static const char* const kExtensions[5] = {".bmp", ".jpg", ".gif", ".png", ".tif"};

// Pumps the windows for about ms milliseconds so each step can be seen.
static void Linger(int ms) {
  int t0 = ZEF_GetMilliseconds();
  while ((unsigned)(ZEF_GetMilliseconds() - t0) < (unsigned)ms && !zef_exit) {
    ZEF_DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The start-up folder with a final '/', where the files go.
static char start_folder[260];

// 16 x 12 tiles of 40 x 40 pixels, each its own colour of a 6 x 6 x 6 cube
// (192 colours, so even GIF keeps them), with a white frame.
static void FillColour(int index) {
  uint32_t* p = ZEF_Image32[index];
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      int tile = (y / 40) * 16 + x / 40;
      int r = tile % 6, g = (tile / 6) % 6, b = (tile / 36) % 6;
      uint32_t c = (uint32_t)(r * 51) << 16 | (uint32_t)(g * 51) << 8 | (uint32_t)(b * 51);
      if (x < 4 || y < 4 || x >= 636 || y >= 476) c = 0xFFFFFF;
      p[y * 640 + x] = c;
    }
}

// An XOR pattern of indexes over the grey ramp.
static void FillGrey(int index) {
  uint8_t* p = ZEF_Image8[index];
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) p[y * 256 + x] = (uint8_t)(x ^ y);
}

// The colour a slot shows at (x, y).
static uint32_t Shown(int index, int x, int y) {
  const ImageSlot& s = ZEF_ImageTable[index];
  if (s.bits == 32) return ZEF_Image32[index][(size_t)y * s.width + x] & 0xFFFFFF;
  static uint32_t table[256];
  int keep = ZEF_CurrentImage;
  ZEF_CurrentImage = index;
  ZEF_GetPalette(table);
  ZEF_CurrentImage = keep;
  return table[ZEF_Image8[index][(size_t)y * ((s.width + 3) & ~3) + x]];
}

// Largest channel difference between two slots of the same size.
static int MaxDifference(int a, int b, long* differing) {
  const ImageSlot& s = ZEF_ImageTable[a];
  int worst = 0;
  *differing = 0;
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) {
      uint32_t p = Shown(a, x, y), q = Shown(b, x, y);
      if (p != q) (*differing)++;
      for (int sh = 0; sh <= 16; sh += 8) {
        int d = abs((int)((p >> sh) & 0xFF) - (int)((q >> sh) & 0xFF));
        if (d > worst) worst = d;
      }
    }
  return worst;
}

// Saves slot `index` in every format and loads each file into slot `back`.
static void RoundTrip(int index, const char* name, int back) {
  const ImageSlot& s = ZEF_ImageTable[index];
  for (int f = 0; f < 5; f++) {
    char base[300], file[300];
    int n = snprintf(base, sizeof base, "%simage_demo_%s", start_folder, name);
    if (n < 0 || n + 4 >= 260) return;  // the names must fit the 260-character paths
    snprintf(file, sizeof file, "%s%s", base, kExtensions[f]);
    ZEF_PushImage(index);
    int saved = ZEF_SaveImage(base, f, s.width, s.height);
    ZEF_PopImage();
    ZEF_DestroyImage(back);
    char title[64];
    snprintf(title, sizeof title, "%s back from %s", name, kFormatNames[f]);
    ZEF_CreateImageEx(100, back, title, 660, 300 + 30 * f, s.width, s.height, s.bits);
    int loaded = ZEF_LoadImage(file, 0, 0);
    ZEF_ShowImage(back);
    long differing = 0;
    int worst = MaxDifference(index, back, &differing);
    ZEF_Printf("%-6s %-4s save %d load %d: %ld pixels differ, max %d\n", name, kFormatNames[f],
               saved, loaded, differing, worst);
    Linger(300);
  }
}

void ZEF_Setup() {
  if (!getcwd(start_folder, sizeof start_folder - 1)) start_folder[0] = 0;
  if (start_folder[0] != 0 && start_folder[strlen(start_folder) - 1] != '/') strcat(start_folder, "/");
  zef_start = 1;
}

void ZEF_Main() {
  ZEF_OpenTextWindow(0, 0, 560, 520, 300);
  ZEF_Printf("Image windows demo\n");
  if (ZEF_CreateImage(1, "Colour", 0, 0, 640, 480, 100) != 0 ||
      ZEF_CreateImage8(2, "Grey", 660, 0, 256, 256, 100) != 0) {
    ZEF_Printf("cannot create the windows\n");
    return;
  }
  FillColour(1);
  FillGrey(2);
  const int zooms[] = {50, 100, 200, 100};
  for (int z : zooms) {
    ZEF_SetZoom(1, z);
    ZEF_SetZoom(2, z);
    ZEF_ShowImage(1);
    ZEF_ShowImage(2);
    ZEF_Printf("zoom %d%%: colour at %d%%, grey at %d%%\n", z, ZEF_ImageTable[1].zoom,
               ZEF_ImageTable[2].zoom);
    Linger(600);
  }
  RoundTrip(1, "colour", 3);
  RoundTrip(2, "grey", 4);
  ZEF_Printf("done; files in %s\n", start_folder);
  // Keep the windows up until the program is ended.
  while (!zef_exit) {
    ZEF_DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
