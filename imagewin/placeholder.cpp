// Temporary definitions of the file operations until the platform's image
// codecs and file dialogs are in the layer.
#include "imagewin/imagewin.h"

int ZEF_JpegQuality = 100;
int open_filter_index = 9;
int save_filter_index = 2;
int ZEF_LoadImage(const char*, int, int) { return 2; }
int ZEF_SaveImage(const char*, int, int, int) { return 3; }
int ZEF_OpenFileDialog(const char*, char*) { return 1; }
int ZEF_SaveFileDialog(char*) { return 1; }
int ZEF_SaveFormatOfFilter(int) { return 0; }
