// The main window's commands that create or fill library windows, and files
// dropped on the main window.  They run on the main thread and reach the
// user thread's windows only through the request mailbox.
#include <climits>
#include <cstdio>
#include <cstring>

#include "imagewin/imagewin.h"
#include "shell/shell.h"
#include "textwin/textwin.h"

// The leading decimal integer of a typed line: blanks skipped, optional sign,
// digits up to the first other character; 0 without digits.  Saturates.
static int LeadingInt(const char* s) {
  while (*s == ' ' || *s == '\t') s++;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  long long v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return (int)v;
}

// One line typed in the current text window; false when Exit has begun.
static bool Ask(const char* prompt, int* value) {
  char line[256];
  line[0] = 0;
  ZEF_Printf("%s", prompt);
  ZEF_Input(line);
  line[255] = 0;
  *value = LeadingInt(line);
  return zef_exit.load() == 0;
}

static int LowestFreeImage() {
  for (int i = 0; i < 256; i++)
    if (!ZEF_ImageTable[i].in_use) return i;
  return -1;
}

static int LowestFreeText() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  for (int i = 0; i < 256; i++)
    if (!ZEF_TextTable[i].in_use) return i;
  return -1;
}

static void ImageWindowCommand() {
  RequestOpenTextWindow(0);
  ZEF_Printf("Creating ImageWindow...\n");
  int width, height, bits;
  if (!Ask(" Width=", &width)) return;
  if (!Ask("Height=", &height)) return;
  if (!Ask("Bit[32 or 8]=", &bits)) return;
  if (bits != 32 && bits != 8) return;
  int slot = LowestFreeImage();
  if (slot < 0) return;
  char title[16];
  snprintf(title, sizeof title, "%03d", slot);
  RequestCreateImage(slot, title, width, height, bits);
}

static void TextWindowCommand() {
  int slot = LowestFreeText();
  if (slot >= 0) RequestOpenTextWindow(slot);
}

static void InputBoxCommand() {
  RequestOpenTextWindow(0);
  ZEF_Printf("Creating InpuxBox...\n");
  int items;
  Ask("How many items? >", &items);
  RequestOpenInputBox(items);
}

static void ButtonBoxCommand() {
  RequestOpenTextWindow(0);
  ZEF_Printf("Creating ButtonBox...\n");
  int columns, rows;
  Ask("Number[X]=>", &columns);
  Ask("Number[Y]=>", &rows);
  RequestOpenButtonBox(columns, rows);
}

static ZpWindow CurrentTextWindow() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  int t = ZEF_CurrentText;
  if (t < 0 || t > 255 || !ZEF_TextTable[t].in_use) return 0;
  return ZEF_TextTable[t].window;
}

static void WindowInfoCommand() {
  if (CurrentTextWindow() == 0) {
    if (zef_running.load() != 0) return;  // requests are not served while the program runs
    RequestOpenTextWindow(0);
  }
  ZpWindow w = CurrentTextWindow();
  if (w) ZP_PostMessage(w, ZP_MSG_COMMAND, IDM_WINDOW_INFO, 0);
}

// Asks for a 32-bit window of width x height in the first slot from *slot on
// that is not in use, titled with its number and name (when not null); *slot
// moves past every slot asked for.  The slot created, or -1: no slot was
// free, or the creation failed for another reason, which another slot would
// not change.
static int CreateInFreeSlot(int* slot, const char* name, int width, int height) {
  while (*slot < 256) {
    int k = (*slot)++;
    char title[16 + 1024];
    if (name) snprintf(title, sizeof title, "%03d %s", k, name);
    else snprintf(title, sizeof title, "%03d", k);
    int status = RequestCreateImage(k, title, width, height, 32);
    if (status == 0) return k;
    if (status != ZEF_IMAGE_IN_USE) return -1;
  }
  return -1;
}

// The clipboard's picture in a new 32-bit window of its size, in the lowest
// slot that can be created, titled with its number; the previous current
// image is current again afterwards.
static void PasteCommand() {
  if (zef_running.load() != 0) return;  // requests are not served while the program runs
  ZpBitmap bitmap = ZEF_ReadClipboardBitmap(nullptr, nullptr);
  if (bitmap == nullptr) return;
  ZpBitmapInfo info = {};
  ZP_GetBitmapInfo(bitmap, &info);
  int first = 0;
  int k = CreateInFreeSlot(&first, nullptr, info.width, info.height);
  if (k < 0) {
    ZP_DeleteBitmap(bitmap);
    return;
  }
  RequestPasteBitmap(bitmap);  // handed over: the user thread frees it
  RequestShowImage(k);
  ZEF_PopImage();
}

void ZEF_MainWindowCommand(int id) {
  switch (id) {
    case IDM_PASTE: PasteCommand(); break;
    case IDM_IMAGE_WINDOW: ImageWindowCommand(); break;
    case IDM_TEXT_WINDOW: TextWindowCommand(); break;
    case IDM_INPUT_BOX: InputBoxCommand(); break;
    case IDM_WINDOW_INFO: WindowInfoCommand(); break;
    case IDM_BUTTON_BOX: ButtonBoxCommand(); break;
    default: break;
  }
}

void ZEF_DropFilesOnMain(ZpDrop drop) {
  if (drop == nullptr) return;
  if (zef_running.load() != 0) {  // requests are not served while the program runs
    ZP_DragFinish(drop);
    return;
  }
  int n = ZP_DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
  int slot = 0;
  for (int i = 0; i < n; i++) {
    // Names are read into room for more than 260 units, so a name too long for
    // the 260-character buffers is skipped rather than cut to another file's name.
    char16_t name[1024], full[1024];
    name[0] = full[0] = 0;
    int units = ZP_DragQueryFile(drop, (uint32_t)i, name, 1024);
    if (units <= 0 || units >= 260) continue;
    int len = ZP_GetFullPathName(name, full, 1024);
    if (len <= 0 || len >= 260) continue;
    len = ZP_WideLength(full);
    int base = len;
    while (base > 0 && full[base - 1] != u'/') base--;
    if (base >= len) continue;  // no file-name part
    char path[1024], file_name[1024];
    int bytes = ZP_WideToNarrow(full, path, sizeof path);
    if (bytes <= 0 || bytes >= 260) continue;  // the narrow form must fit 260 bytes too
    ZP_WideToNarrow(full + base, file_name, sizeof file_name);
    ZpPicture picture = ZP_LoadPicture(path, ZEF_MAX_PICTURE_PIXELS, nullptr);
    if (picture == nullptr) continue;
    ZpPictureInfo info = {};
    bool known = ZP_GetPictureInfo(picture, &info);
    ZP_FreePicture(picture);
    if (!known || info.width <= 0 || info.height <= 0) continue;
    int k = CreateInFreeSlot(&slot, file_name, info.width, info.height);
    if (k < 0) continue;
    RequestLoadImage(k, path);
    RequestShowImage(k);
    ZEF_PopImage();
  }
  ZP_DragFinish(drop);
}
