// The image table: slots, pixel buffers, the fit rule, creation, destruction,
// re-creation, the current image with its history and the rectangle read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagewin/imagewin.h"

// Holds 256 image slots, where a live one joins a window, its two device contexts, a bitmap
// section and the address of its pixels. Creation works out a zoom that suits the screen, acquires
// these resources in turn and marks the slot in use only at the end; destruction clears that mark
// first and then releases them. Resizing is a destroy followed by a create with the saved title,
// zoom, position and colours. The current index and its history select the slot that the rectangle
// read copies from. Code that takes an index tests in_use before it touches the handles or pixels.
const char16_t ZEF_IMAGE_CLASS[] = u"zef_iw";

ImageSlot ZEF_ImageTable[256];
// For one slot this entry and the one in ZEF_Image8 hold the same address. Both mean something
// only while the slot is live.
uint32_t* ZEF_Image32[256];
uint8_t* ZEF_Image8[256];
int ZEF_CurrentImage = 0;
ZefImages zef_images = {{}, ZEF_OPEN_FILTER_START, ZEF_SAVE_FILTER_START, {}, {}, {}, {}};

// What the window-information listing reads of an image window.
static bool DescribeImage(int slot, ZefWindowDescription* d) {
  if (!ZEF_ImageLive(slot)) return false;
  const ImageSlot& s = ZEF_ImageTable[slot];
  d->width = s.width;
  d->height = s.height;
  d->bits = s.bits;
  d->fit_to_screen = s.fit_to_screen;
  d->zoom = s.zoom;
  d->texts = 1;
  return true;
}

// A slot that is not live, or has no title, gives an empty string; a longer title is cut to max -
// 1 characters.
static void ImageTitle(int slot, int, char* out, int max) {
  const char* title = ZEF_ImageLive(slot) && ZEF_ImageTable[slot].title ? ZEF_ImageTable[slot].title : "";
  snprintf(out, (size_t)max, "%s", title);
}

bool ZEF_RegisterImageClass() {
  ZEF_SetDescriber(ZEF_KIND_IMAGE, {DescribeImage, ImageTitle});
  // The class must exist before the first ZP_CreateWindow that names it. An own device context
  // lets window_dc keep its stretch mode and brush origin for the life of the window.
  return ZP_RegisterClass(ZEF_IMAGE_CLASS, ImageWindowProc, ZP_CS_OWNDC, 0x000000);
}

void ZEF_ResetImages() {
  for (int i = 0; i < 256; i++) ZEF_DestroyImage(i);
  // ZEF_DestroyImage skips a slot whose in_use is neither 0 nor 1, yet creation refuses any
  // non-zero value, so the field is cleared here as well.
  for (ImageSlot& s : ZEF_ImageTable) s.in_use = 0;
  ZEF_CurrentImage = 0;
  for (int& h : zef_images.history) h = 0;
  zef_images.open_filter_index = ZEF_OPEN_FILTER_START;
  zef_images.save_filter_index = ZEF_SAVE_FILTER_START;
  ZEF_ReadCurrentDirectory(zef_images.open_directory_w, zef_images.open_directory, false);
  ZEF_ReadCurrentDirectory(zef_images.save_directory_w, zef_images.save_directory, false);
}

bool ZEF_ImageLive(int index) {
  // The range test comes first, so any int may be passed, including a stale or negative index.
  return index >= 0 && index < 256 && ZEF_ImageTable[index].in_use == 1;
}

int ZEF_FindImageWindow(ZpWindow window) {
  // Zero means no window and is also what a freed slot stores.
  if (window == 0) return -1;
  for (int i = 0; i < 256; i++)
    if (ZEF_ImageTable[i].in_use == 1 && ZEF_ImageTable[i].window == window) return i;
  return -1;
}

// ------------------------------------------------------------ fit rule
// The largest zoom along one axis: the request when size x zoom / 100 lies
// within 1..max, else the zoom that reaches max (or 1 pixel), truncated.
// Exact integer arithmetic: floating-point quotients such as 710.4 x 100 / 640
// would truncate a fitting request of 111 to 110.
static int64_t AxisZoom(int size, int zoom, int max) {
  // Size must be at least 1, which ZEF_FitImage ensures before it calls. With size 640, zoom 400
  // and max 1920, the product 256000 exceeds 192000 and the result is 300. With size 30 and zoom
  // 3, the product 90 is below 100 and 100 / 30 gives 3, still an empty view; the minimum step in
  // ZEF_FitImage then raises it to 4.
  int64_t product = (int64_t)size * zoom;                // 100 x the view extent
  if (product > (int64_t)max * 100) return (int64_t)max * 100 / size;
  if (product < 100) return 100 / size;
  return zoom;
}

int ZEF_FitImage(int width, int height, int zoom, const ImageLimits& lim, ImageFit* fit) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  int64_t zw = AxisZoom(width, zoom, lim.max_width), zh = AxisZoom(height, zoom, lim.max_height);
  // One zoom serves both axes, so the smaller keeps both inside the maximum. A 640 x 480 image at
  // zoom 400 with limits 1920 x 1060 gets 300 and 220, takes 220 and shows as 1408 x 1056.
  int64_t z0 = zw < zh ? zw : zh;
  int64_t vw = z0 * width / 100, vh = z0 * height / 100;
  // The minimums win over the requested zoom. For a 30 x 30 image and a minimum of 100 x 30, the
  // quotients are 334 and 100; 334 gives a width of 100, where 333 would give 99.
  if (vw < lim.min_width || vh < lim.min_height) {
    // The smallest zoom that reaches both minimums (quotients rounded up).
    int64_t aw = ((int64_t)lim.min_width * 100 + width - 1) / width;
    int64_t ah = ((int64_t)lim.min_height * 100 + height - 1) / height;
    z0 = aw > ah ? aw : ah;
    vw = z0 * width / 100;
    vh = z0 * height / 100;
    // A long thin image can fail here: 2000 x 1 needs zoom 100 to be one pixel high, but is then
    // wider than a maximum of 1920.
    if (vw > lim.max_width || vh > lim.max_height) return 2;
  }
  // A zoom of 0 would make every later division by the zoom fail.
  if (z0 < 1 || z0 > 0x7FFFFFFF || vw < 1 || vh < 1) return 2;
  // Written only on success, so a failed fit leaves the caller's structure as it was.
  fit->zoom = (int)z0;
  fit->view_width = (int)vw;
  fit->view_height = (int)vh;
  return 0;
}

ImageLimits ZEF_ImageLimits(int fit_to_screen) {
  int cx = ZP_GetSystemMetrics(ZP_SM_CXSCREEN), cy = ZP_GetSystemMetrics(ZP_SM_CYSCREEN);
  ImageLimits lim;
  if (fit_to_screen) {
    int caption = ZP_GetSystemMetrics(ZP_SM_CYCAPTION);
    // The system minimums describe the whole window, so both frame edges, and the caption for the
    // height, come off to give the smallest view.
    lim.min_width = ZP_GetSystemMetrics(ZP_SM_CXMIN) - 2 * ZP_GetSystemMetrics(ZP_SM_CXFRAME);
    lim.min_height =
        ZP_GetSystemMetrics(ZP_SM_CYMIN) - 2 * ZP_GetSystemMetrics(ZP_SM_CYFRAME) - caption;
    lim.max_width = cx;
    lim.max_height = cy - caption;
  } else {
    lim.min_width = 1;
    lim.min_height = 1;
    lim.max_width = 2 * cx;
    lim.max_height = 2 * cy;
  }
  // Odd metrics must not allow an empty view.
  if (lim.min_width < 1) lim.min_width = 1;
  if (lim.min_height < 1) lim.min_height = 1;
  // Raising the maximum to the minimum keeps the range from being empty.
  if (lim.max_width < lim.min_width) lim.max_width = lim.min_width;
  if (lim.max_height < lim.min_height) lim.max_height = lim.min_height;
  return lim;
}

// ------------------------------------------------------------ creation
static char* CopyTitle(const char* title) {
  // A null title becomes an empty one, so a null result can only mean that the allocation failed.
  // The caller owns the copy.
  if (title == nullptr) title = "";
  size_t n = strlen(title);
  char* copy = (char*)malloc(n + 1);
  if (copy) memcpy(copy, title, n + 1);
  return copy;
}

int ZEF_CreateImageSlot(int zoom, int index, const char* title, int x, int y, int width,
                        int height, int bits, int fit_to_screen) {
  if (index < 0 || index > 255) return 4;
  ImageSlot& s = ZEF_ImageTable[index];
  if (s.in_use) return 1;
  if (bits != 8 && bits != 32) return 3;
  if (width < 1) width = 1;
  if (height < 1) height = 1;

  ImageFit fit;
  // The fit is settled before anything is acquired, so the returns up to here need no cleanup.
  if (ZEF_FitImage(width, height, zoom, ZEF_ImageLimits(fit_to_screen), &fit) != 0) return 2;

  ZpRect outer = {0, 0, fit.view_width, fit.view_height};
  // Grows the rectangle so that the client area equals the view. Its left and top may become
  // negative, hence the differences passed as the window size.
  ZP_AdjustWindowRect(&outer, ZEF_IMAGE_STYLE, false);

  char* title_copy = CopyTitle(title);
  if (title_copy == nullptr) return 3;
  char caption[256];
  ZEF_FormatImageCaption(title_copy, fit.zoom, bits, false, caption);
  char16_t caption_w[256];
  ZP_NarrowToWide(caption, caption_w, 256);

  s.bits = bits;
  s.fit_to_screen = fit_to_screen ? 1 : 0;
  s.width = width;
  s.height = height;
  s.zoom = fit.zoom;
  s.view_width = fit.view_width;
  s.view_height = fit.view_height;
  s.title = title_copy;

  ZpWindow w = ZP_CreateWindow(0, ZEF_IMAGE_CLASS, caption_w, ZEF_IMAGE_STYLE,
                               x == -1 ? ZP_USEDEFAULT : x, y == -1 ? ZP_USEDEFAULT : y,
                               outer.right - outer.left, outer.bottom - outer.top,
                               zef_runtime.main_window, 0, nullptr);
  if (w == 0) {
    free(title_copy);
    s.title = nullptr;
    return 3;
  }
  s.window = w;
  ZP_UpdateWindow(w);
  ZP_SetForegroundWindow(w);
  ZP_DragAcceptFiles(w, true);

  s.window_dc = ZP_GetDC(w);
  s.memory_dc = ZP_CreateCompatibleDC(s.window_dc);
  ZP_SetStretchMode(s.window_dc, ZP_STRETCH_NEAREST);
  ZP_SetBrushOrigin(s.window_dc, 0, 0);
  ZP_SetStretchMode(s.memory_dc, ZP_STRETCH_NEAREST);
  ZP_SetBrushOrigin(s.memory_dc, 0, 0);

  // Top-down section with the grey ramp; the layer checks width x 4 x height
  // and the 8-bit stride x height in 64-bit arithmetic and hands out zeroed
  // memory, or nothing.
  void* pixels = nullptr;
  ZpBitmap bitmap = ZP_CreateDIBSection(width, height, bits, nullptr, &pixels);
  if (bitmap == nullptr || pixels == nullptr) {
    // Undoes the steps in reverse, releasing the device contexts before their window is destroyed.
    // in_use is still 0, so the slot can be used again.
    if (bitmap) ZP_DeleteBitmap(bitmap);
    ZP_DeleteDC(s.memory_dc);
    ZP_ReleaseDC(w, s.window_dc);
    s.memory_dc = nullptr;
    s.window_dc = nullptr;
    ZP_DestroyWindow(w);
    s.window = 0;
    free(title_copy);
    s.title = nullptr;
    return 3;
  }
  ZEF_Image32[index] = (uint32_t*)pixels;
  ZEF_Image8[index] = (uint8_t*)pixels;
  s.bitmap = bitmap;
  // Kept because ZEF_DestroyImage must select it back before the section can be deleted.
  s.previous_bitmap = ZP_SelectBitmap(s.memory_dc, bitmap);

  // Set only once the handles and pixels are in place, so ZEF_ImageLive and ZEF_FindImageWindow do
  // not report a half-built slot. ZEF_PushImage below needs it to be 1.
  s.in_use = 1;
  ZEF_RegisterWindow(ZEF_KIND_IMAGE, index, w);
  ZEF_LayoutChanged();
  ZEF_PushImage(index);
  return 0;
}

int ZEF_CreateImageEx(int zoom, int index, const char* title, int x, int y, int width, int height,
                      int bits) {
  return ZEF_CreateImageSlot(zoom, index, title, x, y, width, height, bits, 1);
}

int ZEF_CreateImage(int index, const char* title, int x, int y, int width, int height, int zoom) {
  return ZEF_CreateImageSlot(zoom, index, title, x, y, width, height, 32, 1);
}

int ZEF_CreateImage8(int index, const char* title, int x, int y, int width, int height, int zoom) {
  return ZEF_CreateImageSlot(zoom, index, title, x, y, width, height, 8, 1);
}

// The FL forms size the window with the wide limits from the start, as their
// later zoom changes do.
int ZEF_CreateImageFL(int index, const char* title, int x, int y, int width, int height,
                      int zoom) {
  return ZEF_CreateImageSlot(zoom, index, title, x, y, width, height, 32, 0);
}

int ZEF_CreateImage8FL(int index, const char* title, int x, int y, int width, int height,
                       int zoom) {
  return ZEF_CreateImageSlot(zoom, index, title, x, y, width, height, 8, 0);
}

// ------------------------------------------------------------ destruction
int ZEF_DestroyImage(int index) {
  // ZEF_CurrentImage and the history keep the index. Until the slot is filled again or another
  // image is pushed, ZEF_ReadImageRect returns without writing.
  if (!ZEF_ImageLive(index)) return 1;
  ImageSlot& s = ZEF_ImageTable[index];
  s.in_use = 0;
  ZEF_RegisterWindow(ZEF_KIND_IMAGE, index, 0);
  // A bitmap cannot be deleted while it is selected into a device context.
  ZP_SelectBitmap(s.memory_dc, s.previous_bitmap);
  ZP_DeleteBitmap(s.bitmap);
  ZP_DeleteDC(s.memory_dc);
  ZP_ReleaseDC(s.window, s.window_dc);
  free(s.title);
  ZpWindow w = s.window;
  s.bitmap = nullptr;
  s.previous_bitmap = nullptr;
  s.memory_dc = nullptr;
  s.window_dc = nullptr;
  s.title = nullptr;
  s.window = 0;
  // Comes last, with the handle saved in w, so that messages sent during destruction find a slot
  // that is no longer live.
  ZP_DestroyWindow(w);
  return 0;
}

// ------------------------------------------------------------ re-creation
int ZEF_ResizeImage(int index, int width, int height) {
  if (!ZEF_ImageLive(index)) return 1;
  ImageSlot& s = ZEF_ImageTable[index];
  char title[256];
  // Copied because ZEF_DestroyImage frees s.title; at most 255 characters survive a resize.
  snprintf(title, sizeof title, "%s", s.title ? s.title : "");
  int bits = s.bits;
  int zoom = s.zoom;
  // An FL slot stays an FL slot: its zoom changes keep using the wide limits.
  int fit_to_screen = s.fit_to_screen;
  ZpRect outer = {ZP_USEDEFAULT, ZP_USEDEFAULT, 0, 0};
  ZP_GetWindowRect(s.window, &outer);
  int mode = ZP_GetStretchMode(s.window_dc);
  ZpColor table[256];
  // The colour table belongs to the old section, so it must be read before the destroy.
  if (bits == 8) ZP_GetColorTable(s.memory_dc, 0, 256, table);

  ZEF_DestroyImage(index);
  // The old zoom is only a request here: it is fitted again to the new size and may change.
  // Creation also pushes the slot, so the resized image becomes current.
  int r = ZEF_CreateImageSlot(zoom, index, title, outer.left, outer.top, width, height, bits,
                              fit_to_screen);
  // After a non-zero code the slot is free, as the old image has already been destroyed.
  if (r != 0) return r;
  if (bits == 8) ZP_SetColorTable(ZEF_ImageTable[index].memory_dc, 0, 256, table);
  ZEF_SetStretchMode(index, mode);
  return 0;
}

// ------------------------------------------------------------ current image and history
int ZEF_PushImage(int index) {
  if (!ZEF_ImageLive(index)) return 1;
  // Runs from the end so that no entry is overwritten before it has moved; the oldest drops out.
  // With image 2 current and history 5, 1, pushing 7 gives history 2, 5, 1.
  for (int i = ZEF_IMAGE_HISTORY - 1; i > 0; i--) zef_images.history[i] = zef_images.history[i - 1];
  zef_images.history[0] = ZEF_CurrentImage;
  ZEF_CurrentImage = index;
  return 0;
}

int ZEF_PopImage() {
  int t = zef_images.history[0];
  // When the latest entry is not live, neither the current image nor the history changes.
  if (!ZEF_ImageLive(t)) return 1;
  ZEF_CurrentImage = t;
  // The last entry stays in place as well as moving up, so repeated pops end by repeating the
  // oldest one.
  for (int i = 0; i < ZEF_IMAGE_HISTORY - 1; i++) zef_images.history[i] = zef_images.history[i + 1];
  return 0;
}

// ------------------------------------------------------------ rectangle read
void ZEF_ReadImageRect(void* buffer, int x0, int y0, int w, int h) {
  int cur = ZEF_CurrentImage;
  // On these returns the buffer is left untouched, not zeroed.
  if (!ZEF_ImageLive(cur) || buffer == nullptr || w <= 0 || h <= 0) return;
  const ImageSlot& s = ZEF_ImageTable[cur];
  // Columns x0 + i inside 0..width-1, computed without overflow.
  int64_t i0 = x0 < 0 ? -(int64_t)x0 : 0;
  int64_t i1 = (int64_t)s.width - x0;
  // For width 100, x0 = -10 and w = 150, i0 is 10 and i1 is 110: columns 0..9 and 110..149 become
  // zero and 10..109 receive pixels.
  if (i1 > w) i1 = w;
  size_t bpp = s.bits == 32 ? 4 : 1;
  // Rows of an 8-bit image are padded to a multiple of 4, so width 5 takes 8 bytes. Rows in the
  // buffer are packed, and it must hold w x h x bpp bytes.
  size_t stride = s.bits == 32 ? (size_t)s.width * 4 : (((size_t)s.width + 3) & ~(size_t)3);
  const uint8_t* base = (const uint8_t*)ZEF_Image32[cur];
  uint8_t* out = (uint8_t*)buffer;
  size_t row_bytes = (size_t)w * bpp;
  for (int j = 0; j < h; j++) {
    uint8_t* dst = out + (size_t)j * row_bytes;
    int64_t yy = (int64_t)y0 + j;
    // i0 >= i1 means the rectangle lies wholly left or right of the image; such rows are zeroed
    // like those above or below it.
    if (yy < 0 || yy >= s.height || i0 >= i1) {
      memset(dst, 0, row_bytes);
      continue;
    }
    if (i0 > 0) memset(dst, 0, (size_t)i0 * bpp);
    memcpy(dst + (size_t)i0 * bpp, base + (size_t)yy * stride + (size_t)(x0 + i0) * bpp,
           (size_t)(i1 - i0) * bpp);
    if (i1 < w) memset(dst + (size_t)i1 * bpp, 0, (size_t)(w - i1) * bpp);
  }
}
