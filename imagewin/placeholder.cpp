// Temporary definitions until the image windows land; each moves to its own file.
#include "imagewin/imagewin.h"

ImageSlot ZEF_ImageTable[256];
uint32_t* ZEF_Image32[256];
uint8_t* ZEF_Image8[256];
int ZEF_CurrentImage = 0;
int ZEF_JpegQuality = 100;
int ZEF_CreateImage(int, const char*, int, int, int, int, int) { return 3; }
int ZEF_CreateImage8(int, const char*, int, int, int, int, int) { return 3; }
int ZEF_CreateImageFL(int, const char*, int, int, int, int, int) { return 3; }
int ZEF_CreateImage8FL(int, const char*, int, int, int, int, int) { return 3; }
int ZEF_CreateImageEx(int, int, const char*, int, int, int, int, int) { return 3; }
int ZEF_DestroyImage(int) { return 1; }
int ZEF_ResizeImage(int, int, int) { return 1; }
int ZEF_PushImage(int) { return 1; }
int ZEF_PopImage() { return 1; }
void ZEF_ReadImageRect(void*, int, int, int, int) {}
void ZEF_WriteImageStrip(const void*, int, int, int) {}
int ZEF_ShowImage(int) { return 1; }
int ZEF_SetZoom(int, int) { return 1; }
int ZEF_SetStretchMode(int, int) { return 1; }
int ZEF_GetStretchMode(int) { return 0; }
int ZEF_SetPalette(const uint32_t*, int) { return 1; }
int ZEF_GetPalette(uint32_t*) { return 1; }
int ZEF_LoadImage(const char*, int, int) { return 2; }
int ZEF_SaveImage(const char*, int, int, int) { return 3; }
int ZEF_OpenFileDialog(const char*, char*) { return 1; }
int ZEF_SaveFileDialog(char*) { return 1; }
