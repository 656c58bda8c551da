// Image files: loading pictures into the current image, saving it in five
// formats, and the open and save dialogs with their remembered state.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imagewin/imagewin.h"

int ZEF_JpegQuality = 100;

const ZpFileFilter zef_open_filters[ZEF_OPEN_FILTERS] = {
    {u"All Files (*.*)", u"*.*"},
    {u"BMP (*.BMP;*.RLE;*.DIB)", u"*.BMP;*.RLE;*.DIB"},
    {u"JPEG (*.JPG;*.JPEG;*.JPE)", u"*.JPG;*.JPEG;*.JPE"},
    {u"CompuServe GIF (*.GIF)", u"*.GIF"},
    {u"PNG (*.PNG)", u"*.PNG"},
    {u"TIFF (*.TIF;*.TIFF)", u"*.TIF;*.TIFF"},
    {u"WMF (*.WMF)", u"*.WMF"},
    {u"EMF (*.EMF)", u"*.EMF"},
    {u"AVI (*.AVI )", u"*.AVI "},
};
const char16_t* const zef_open_initial_names[ZEF_OPEN_FILTERS] = {
    u"*.*",   u"*.BMP;*.RLE;*.DIB", u"*.JPG;*.JPEG;*.JPE", u"*.GIF", u"*.PNG",
    u"*.TIF;*.TIFF", u"*.WMF", u"*.EMF", u"*.AVI",
};

struct SaveFormat { const char16_t* mime; const char* extension; };
static const SaveFormat kSaveFormats[5] = {
    {u"image/bmp", ".bmp"}, {u"image/jpeg", ".jpg"}, {u"image/gif", ".gif"},
    {u"image/png", ".png"}, {u"image/tiff", ".tif"},
};

// ------------------------------------------------------------ loading
// File names stay the bytes they are; only their length is judged, in UTF-16
// units against the 260-character paths (a cut path could name another file).
static bool PathFits(const char* path) {
  if (path == nullptr || path[0] == 0) return false;
  if (strlen(path) >= 1000) return false;
  char16_t wide[1024];
  int n = ZP_NarrowToWide(path, wide, 1024);
  return n > 0 && n < 260;
}

int ZEF_LoadImage(const char* path, int x, int y) {
  int cur = ZEF_CurrentImage;
  if (!ZEF_ImageLive(cur)) return 2;
  if (!PathFits(path)) return 1;
  // Bounded decode: a small file claiming a huge picture is refused here, and
  // so is a file larger than any picture within the bound could be.
  ZpPicture pic = ZP_LoadPicture(path, ZEF_MAX_PICTURE_PIXELS, nullptr);
  if (pic == nullptr) return 1;
  ZpPictureInfo info = {};
  if (!ZP_GetPictureInfo(pic, &info) || info.width <= 0 || info.height <= 0) {
    ZP_FreePicture(pic);
    return 1;
  }
  const ImageSlot& s = ZEF_ImageTable[cur];
  if (s.bits == 8 && info.palette_count > 0 && info.palette != nullptr) {
    uint32_t table[256];
    int n = info.palette_count > 256 ? 256 : info.palette_count;
    for (int i = 0; i < n; i++) table[i] = info.palette[i] & 0xFFFFFFu;
    ZEF_SetPalette(table, n);
  }
  ZP_DrawPicture(s.memory_dc, pic, x, y);
  ZP_FreePicture(pic);
  return 0;
}

// ------------------------------------------------------------ saving
static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

bool ZEF_SaveFileName(const char* path, int format, char* out, int out_max) {
  if (format < 0 || format > 4 || out == nullptr || out_max <= 0) return false;
  if (path == nullptr) path = "";
  const char* ext = kSaveFormats[format].extension;
  size_t n = strlen(path);
  bool has = false;
  if (n >= 4) {
    has = true;
    for (int i = 0; i < 4; i++)
      if (LowerAscii(path[n - 4 + i]) != LowerAscii(ext[i])) has = false;
  }
  size_t total = n + (has ? 0 : 4);
  if (total + 1 > (size_t)out_max) return false;
  memcpy(out, path, n);
  if (!has) memcpy(out + n, ext, 4);
  out[total] = 0;
  return true;
}

static bool SameWide(const char16_t* a, const char16_t* b) {
  if (a == nullptr || b == nullptr) return false;
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

static bool HasEncoder(const char16_t* mime) {
  int n = ZP_GetEncoderCount();
  for (int i = 0; i < n; i++)
    if (SameWide(ZP_GetEncoderMime(i), mime)) return true;
  return false;
}

int ZEF_SaveImageFile(const char* path, int format, int width, int height, char* written, int* reason) {
  int dummy;
  if (reason == nullptr) reason = &dummy;
  *reason = ZP_FILE_BAD_ARGUMENT;
  if (written != nullptr) written[0] = 0;
  int cur = ZEF_CurrentImage;
  if (!ZEF_ImageLive(cur)) return 3;
  // A negative size is as empty as a zero one.
  if (width <= 0 || height <= 0) return 2;
  if (format < 0 || format > 4 || path == nullptr) return 1;
  const SaveFormat& f = kSaveFormats[format];
  // A name ending in a separator names a folder, not a file to write.
  size_t len = strlen(path);
  if (len == 0 || path[len - 1] == '/') {
    *reason = ZP_FILE_BAD_NAME;
    return 1;
  }
  char name[1024];
  if (!ZEF_SaveFileName(path, format, name, sizeof name) || !PathFits(name)) {
    *reason = ZP_FILE_BAD_NAME;
    return 1;
  }
  if (written != nullptr) memcpy(written, name, strlen(name) + 1);
  if (!HasEncoder(f.mime)) {
    *reason = ZP_FILE_NO_ENCODER;
    return 1;
  }
  const ImageSlot& s = ZEF_ImageTable[cur];
  int bits = s.bits;
  *reason = ZP_CheckPictureSize(f.mime, width, height, bits);
  if (*reason != ZP_FILE_OK) return 1;
  // Rows of the rectangle as the encoder takes them: 32-bit words, or bytes at
  // the padded 8-bit stride.  Sizes in 64-bit; a rectangle too large to hold
  // is refused.
  int64_t stride = bits == 32 ? (int64_t)width * 4 : (((int64_t)width + 3) & ~(int64_t)3);
  int64_t bytes = stride * height;
  *reason = ZP_FILE_TOO_LARGE;
  if (stride > INT_MAX || bytes > INT_MAX) return 1;
  *reason = ZP_FILE_NO_MEMORY;
  uint8_t* buffer = new (std::nothrow) uint8_t[(size_t)bytes]();
  if (buffer == nullptr) return 1;
  ZpColor table[256] = {};
  if (bits == 32) {
    ZEF_ReadImageRect(buffer, 0, 0, width, height);
  } else {
    ZEF_GetPalette(table);
    uint8_t* row = new (std::nothrow) uint8_t[(size_t)width];
    if (row == nullptr) {
      delete[] buffer;
      return 1;
    }
    for (int yy = 0; yy < height; yy++) {
      ZEF_ReadImageRect(row, 0, yy, width, 1);
      memcpy(buffer + (size_t)yy * (size_t)stride, row, (size_t)width);
    }
    delete[] row;
  }
  int quality = ZEF_JpegQuality < 0 ? 0 : (ZEF_JpegQuality > 100 ? 100 : ZEF_JpegQuality);
  *reason = ZP_SavePicture(name, f.mime, width, height, bits, buffer, (int)stride, bits == 8 ? table : nullptr,
                           quality);
  delete[] buffer;
  return *reason == ZP_FILE_OK ? 0 : 1;
}

int ZEF_SaveImage(const char* path, int format, int width, int height) {
  return ZEF_SaveImageFile(path, format, width, height, nullptr, nullptr);
}

// ------------------------------------------------------------ dialogs
// Keeps the folder part of a chosen file (up to and including the last
// separator) in both encodings.
static void RememberFolder(const char16_t* chosen, char16_t* wide_dir, char* narrow_dir) {
  char16_t full[260];
  if (ZP_GetFullPathName(chosen, full, 260) <= 0) {
    int n = ZP_WideLength(chosen);
    if (n > 259) n = 259;
    memcpy(full, chosen, (size_t)n * sizeof(char16_t));
    full[n] = 0;
  }
  int cut = -1;
  for (int i = 0; full[i]; i++)
    if (full[i] == u'/' || full[i] == u'\\') cut = i;
  if (cut < 0) return;
  full[cut + 1] = 0;
  memcpy(wide_dir, full, (size_t)(cut + 2) * sizeof(char16_t));
  ZP_WideToNarrow(full, narrow_dir, 260);
}

// The chosen name in the narrow code page for a 260-byte path_out; false (a
// failed dialog) when it does not fit, rather than handing out a cut path.
static bool ChosenName(const char16_t* chosen, char* path_out) {
  char narrow[1024];
  int n = ZP_WideToNarrow(chosen, narrow, sizeof narrow);
  if (n <= 0 || n >= 260) return false;
  if (path_out != nullptr) memcpy(path_out, narrow, (size_t)n + 1);
  return true;
}

static void SetInitialName(ZpFileDialog& d, const char16_t* text) {
  int n = ZP_WideLength(text);
  if (n > 259) n = 259;
  memcpy(d.file, text, (size_t)n * sizeof(char16_t));
  d.file[n] = 0;
}

int ZEF_OpenFileDialog(const char* title, char* path_out) {
  ZpFileDialog d = {};
  char16_t title_w[256];
  if (title != nullptr) {
    ZP_NarrowToWide(title, title_w, 256);
    d.title = title_w;
  }
  if (zef_images.open_filter_index < 1 || zef_images.open_filter_index > ZEF_OPEN_FILTERS)
    zef_images.open_filter_index = ZEF_OPEN_FILTER_START;
  d.save = false;
  d.filters = zef_open_filters;
  d.filter_count = ZEF_OPEN_FILTERS;
  d.filter_index = zef_images.open_filter_index;
  d.initial_dir = zef_images.open_directory_w;
  SetInitialName(d, zef_open_initial_names[zef_images.open_filter_index - 1]);
  d.flags = ZP_OFN_FILEMUSTEXIST | ZP_OFN_PATHMUSTEXIST | ZP_OFN_HIDEREADONLY;
  if (!ZP_RunFileDialog(&d)) return 1;
  d.file[259] = 0;
  if (!ChosenName(d.file, path_out)) return 1;
  if (d.filter_index >= 1 && d.filter_index <= ZEF_OPEN_FILTERS) zef_images.open_filter_index = d.filter_index;
  RememberFolder(d.file, zef_images.open_directory_w, zef_images.open_directory);
  return 0;
}

int ZEF_SaveFileDialog(char* path_out) {
  ZpFileDialog d = {};
  if (zef_images.save_filter_index < 1 || zef_images.save_filter_index > ZEF_SAVE_FILTERS)
    zef_images.save_filter_index = ZEF_SAVE_FILTER_START;
  d.save = true;
  d.title = u"Save as";
  d.filters = zef_open_filters;
  d.filter_count = ZEF_SAVE_FILTERS;
  d.filter_index = zef_images.save_filter_index;
  d.initial_dir = zef_images.save_directory_w;
  SetInitialName(d, u"noname");
  d.flags = ZP_OFN_PATHMUSTEXIST | ZP_OFN_OVERWRITEPROMPT;
  if (!ZP_RunFileDialog(&d)) return 1;
  d.file[259] = 0;
  if (!ChosenName(d.file, path_out)) return 1;
  if (d.filter_index >= 1 && d.filter_index <= ZEF_SAVE_FILTERS) zef_images.save_filter_index = d.filter_index;
  RememberFolder(d.file, zef_images.save_directory_w, zef_images.save_directory);
  return 0;
}

int ZEF_SaveFormatOfFilter(int filter_index) {
  switch (filter_index) {
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return 0;
  }
}
