// The text window table: opening, selecting and closing text windows, their
// backing bitmaps and the colour stack.
//
// Locking: slot fields, device contexts and ZEF_CurrentText are used under
// TextLock().  Calls that create, show or destroy windows are made outside
// the lock, so that a thread waiting for the lock never waits for a thread
// that in turn waits for the GUI.
#include <cstdio>
#include <cstring>

#include "textwin/textwin.h"

// Keeps up to 256 text windows, each drawn into a memory bitmap that painting copies to the
// screen. Opening fills a slot and sets in_use last; from then on lookups, output and size
// messages reach it. A resize replaces the bitmap, and closing clears in_use before anything is
// freed. Output, input and the colour stack work on the slot that ZEF_CurrentText names, so
// callers select a window first.
TextSlot ZEF_TextTable[256];
int ZEF_CurrentText = 0;
// A key_read of -1 marks the key queue as empty; equal read and write positions mean full, so the
// two cases stay apart.
ZefText zef_text = {{0}, {0}, {}, -1, 0, {}, {}};

const char16_t ZEF_TEXT_CLASS[] = u"zef_twi";

bool ZEF_RegisterTextClass() {
  ZEF_InstallTextDescriber();
  return ZP_RegisterClass(ZEF_TEXT_CLASS, TextWindowProc, ZP_CS_OWNDC, 0x000000);
}

void ZEF_ResetText() {
  // Clearing the owner makes a line input that still waits leave its loop as cancelled.
  zef_text.input_owner = 0;
  zef_text.input_action = 0;
  // Called for all slots without the lock, because closing destroys windows; for a slot that is
  // not open the call just returns 1.
  for (int i = 0; i < 256; i++) ZEF_DestroyTextWindow(i);
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    for (TextSlot& s : ZEF_TextTable) s.in_use = 0;
    ZEF_CurrentText = 0;
    zef_text.key_read = -1;
    zef_text.key_write = 0;
    zef_text.last_line[0] = 0;
  }
  char16_t wide[260];  // the log names are made from the narrow copy alone
  ZEF_ReadCurrentDirectory(wide, zef_text.log_directory, true);
}

// The mutex is recursive because functions that hold it call others that take it again, as Paint
// does with ZEF_FindTextWindow. As a local static it is built on first use.
std::recursive_mutex& TextLock() {
  static std::recursive_mutex m;
  return m;
}

// Selects the black brush, the console font and the bitmap into a memory DC;
// returns the bitmap that the DC held before.
static ZpBitmap SelectBackingObjects(ZpDC memory_dc, ZpBitmap bitmap) {
  ZP_SelectBrush(memory_dc, ZP_BLACK_BRUSH);
  ZP_SelectFont(memory_dc, ZP_GetStockFont(ZP_OEM_FIXED_FONT));
  return ZP_SelectBitmap(memory_dc, bitmap);
}

// Needed after each colour change and for each new memory DC, which knows nothing of the slot's
// colours. With the opaque mode a drawn space overwrites its cell, which is how the line input
// erases its caret.
static void ApplyColours(TextSlot* s) {
  ZP_SetTextColor(s->memory_dc, (ZpColor)s->text_colour);
  ZP_SetBkColor(s->memory_dc, (ZpColor)s->back_colour);
  ZP_SetBkMode(s->memory_dc, ZP_OPAQUE);
}

// Puts the DC's original bitmap back and frees the backing objects.
static void FreeBacking(ZpWindow window, ZpDC window_dc, ZpDC memory_dc, ZpBitmap bitmap,
                        ZpBitmap previous) {
  if (memory_dc) {
    // A bitmap should not be deleted while a DC has it selected, so the former one goes back in
    // first.
    if (previous) ZP_SelectBitmap(memory_dc, previous);
    ZP_DeleteDC(memory_dc);
  }
  if (bitmap) ZP_DeleteBitmap(bitmap);
  if (window_dc) ZP_ReleaseDC(window, window_dc);
}

// Returns 0 for a new window, 1 when the slot was already open and 2 for an index outside 0 to
// 255. An open window is only made current and brought to the front; its place and size stay as
// they are.
int ZEF_OpenTextWindow(int index, int x, int y, int width, int height) {
  if (index < 0 || index > 255) return 2;
  TextSlot* s = &ZEF_TextTable[index];
  ZpWindow open_window = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (s->in_use) {
      open_window = s->window;
      ZEF_CurrentText = index;
    }
  }
  if (open_window) {
    ZP_SetForegroundWindow(open_window);
    return 1;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    // Only negative sizes are replaced by the defaults; zero is kept.
    if (width < 0) width = 400;
    if (height < 0) height = 300;
    s->width = width;
    s->height = height;
    ZEF_CurrentText = index;
    s->text_colour = 0xFFFFFF;
    s->back_colour = 0x000000;
  }

  char narrow[256];
  snprintf(narrow, sizeof narrow, "TextWindow %d", index);
  char16_t caption[256];
  ZP_NarrowToWide(narrow, caption, 256);

  ZpRect r = {0, 0, width, height};
  // Width and height mean the drawing area; the rectangle grows by the frame, so the outer size is
  // taken from its edges below.
  ZP_AdjustWindowRect(&r, ZEF_TEXT_STYLE, false);
  // in_use is still 0 here, so a size message sent during creation finds no slot and rebuilds
  // nothing.
  ZpWindow w = ZP_CreateWindow(0, ZEF_TEXT_CLASS, caption, ZEF_TEXT_STYLE,
                               x < 0 ? ZP_USEDEFAULT : x, y < 0 ? ZP_USEDEFAULT : y,
                               r.right - r.left, r.bottom - r.top, zef_runtime.main_window, 0, nullptr);
  ZpDC window_dc = w ? ZP_GetDC(w) : nullptr;
  ZpDC memory_dc = ZP_CreateCompatibleDC(window_dc);
  ZpBitmap bitmap = ZP_CreateCompatibleBitmap(window_dc, width, height);

  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    s->window = w;
    s->window_dc = window_dc;
    s->memory_dc = memory_dc;
    s->bitmap = bitmap;
    s->previous_bitmap = bitmap ? SelectBackingObjects(memory_dc, bitmap) : nullptr;
    // Without a bitmap the font is still selected, since the cell size is measured from this DC
    // below.
    if (!bitmap) SelectBackingObjects(memory_dc, nullptr);
    s->cursor_x = 0;
    s->cursor_y = 0;
    ApplyColours(s);
    ZpTextMetrics tm = {};
    ZP_GetTextMetrics(memory_dc, &tm);
    s->char_width = tm.ave_char_width;
    s->line_height = tm.height;
    // Filling the whole stack with white on black lets a pop without a push give the default
    // colours.
    for (int i = 0; i < 8; i++) {
      s->text_colour_stack[i] = 0xFFFFFF;
      s->back_colour_stack[i] = 0x000000;
    }
    s->in_use = 1;
    s->log_state = 0;
    s->log_file = nullptr;
  }
  ZEF_RegisterWindow(ZEF_KIND_TEXT, index, w);
  ZEF_LayoutChanged();
  ZP_UpdateWindow(w);
  ZP_SetForegroundWindow(w);
  return 0;
}

// Called for size messages. The old text is not carried over: the new bitmap is filled black and
// the cursor returns to the top left, while the colours and their stack stay.
void TextRebuildBacking(int index, int width, int height) {
  if (index < 0 || index > 255) return;
  TextSlot* s = &ZEF_TextTable[index];
  std::unique_lock<std::recursive_mutex> lock(TextLock());
  if (!s->in_use) return;
  // A size message that reports the size the backing already has is no change.
  if (s->bitmap && s->width == width && s->height == height) return;
  ZpWindow w = s->window;
  s->width = width;
  s->height = height;
  FreeBacking(w, s->window_dc, s->memory_dc, s->bitmap, s->previous_bitmap);
  s->window_dc = ZP_GetDC(w);
  s->memory_dc = ZP_CreateCompatibleDC(s->window_dc);
  s->bitmap = ZP_CreateCompatibleBitmap(s->window_dc, width, height);
  s->previous_bitmap = nullptr;
  if (s->bitmap) {
    s->previous_bitmap = SelectBackingObjects(s->memory_dc, s->bitmap);
  } else {
    SelectBackingObjects(s->memory_dc, nullptr);
  }
  ZpRect all = {0, 0, width, height};
  ZP_FillRect(s->memory_dc, &all, ZP_BLACK_BRUSH);
  s->cursor_x = 0;
  s->cursor_y = 0;
  ApplyColours(s);
  // Released early because the calls below reach beyond the slot; only the local window handle is
  // used from here.
  lock.unlock();
  ZEF_LayoutChanged();
  ZP_InvalidateRect(w, nullptr);
}

void ZEF_EnsureTextWindow() {
  ZpWindow w = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    int cur = ZEF_CurrentText;
    if (cur >= 0 && cur < 256 && ZEF_TextTable[cur].in_use) w = ZEF_TextTable[cur].window;
  }
  if (w) {
    ZP_SetForegroundWindow(w);
    return;
  }
  // Centres a 400 by 300 window: a width of 1920 gives x = 760. On a screen narrower than 400 x
  // turns negative, which ZEF_OpenTextWindow takes as the default position.
  int x = ZP_GetSystemMetrics(ZP_SM_CXFULLSCREEN) / 2 - 200;
  int y = ZP_GetSystemMetrics(ZP_SM_CYFULLSCREEN) / 2 - 150;
  ZEF_OpenTextWindow(0, x, y, 400, 300);
}

// Returns 0 on success and 1 for a bad index or a closed slot, in which case the current window
// does not change.
int ZEF_SelectTextWindow(int index) {
  if (index < 0 || index > 255) return 1;
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  if (!ZEF_TextTable[index].in_use) return 1;
  ZEF_CurrentText = index;
  return 0;
}

// Works in two steps: under the lock the slot is marked closed and its handles are moved to
// locals, then they are freed outside it. A second call finds in_use at 0 and returns 1, so
// nothing is freed twice.
int ZEF_DestroyTextWindow(int index) {
  if (index < 0 || index > 255) return 1;
  TextSlot* s = &ZEF_TextTable[index];
  ZpWindow w;
  ZpDC window_dc, memory_dc;
  ZpBitmap bitmap, previous;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (!s->in_use) return 1;
    s->in_use = 0;
    if (ZEF_CurrentText == index) {
      // The lowest open slot becomes current: closing 2 while 0 and 5 are open selects 0. With
      // none open the index stays, and output stops at its in_use check.
      for (int i = 0; i < 256; i++) {
        if (ZEF_TextTable[i].in_use) {
          ZEF_CurrentText = i;
          break;
        }
      }
    }
    // Cancels a line input that reads from this window.
    int owner = index + 1;
    // Owners are stored as index + 1 because 0 means no input. Closing window 3 clears only an
    // owner of 4; an input on another window goes on.
    zef_text.input_owner.compare_exchange_strong(owner, 0);
    TextCloseLog(s);
    w = s->window;
    window_dc = s->window_dc;
    memory_dc = s->memory_dc;
    bitmap = s->bitmap;
    previous = s->previous_bitmap;
    s->window_dc = nullptr;
    s->memory_dc = nullptr;
    s->bitmap = nullptr;
    s->previous_bitmap = nullptr;
  }
  ZEF_RegisterWindow(ZEF_KIND_TEXT, index, 0);
  // The slot is closed: nobody reaches these objects any more.
  FreeBacking(w, window_dc, memory_dc, bitmap, previous);
  // Comes last, since the window's DC is released against a window that still exists.
  ZP_DestroyWindow(w);
  return 0;
}

int ZEF_FindTextWindow(ZpWindow window) {
  if (!window) return -1;
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  for (int i = 0; i < 256; i++) {
    // in_use must be tested too, because a closed slot keeps its old window handle.
    if (ZEF_TextTable[i].in_use && ZEF_TextTable[i].window == window) return i;
  }
  return -1;
}

void ZEF_PushColor(int text, int back) {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  int cur = ZEF_CurrentText;
  if (cur < 0 || cur > 255 || !ZEF_TextTable[cur].in_use) return;
  TextSlot* s = &ZEF_TextTable[cur];
  // Entry 0 is the top. Copying from the far end moves each pair before it is overwritten; at a
  // depth of 8, a ninth push drops the oldest pair.
  for (int i = 7; i > 0; i--) {
    s->text_colour_stack[i] = s->text_colour_stack[i - 1];
    s->back_colour_stack[i] = s->back_colour_stack[i - 1];
  }
  s->text_colour_stack[0] = s->text_colour;
  s->back_colour_stack[0] = s->back_colour;
  s->text_colour = text;
  s->back_colour = back;
  ApplyColours(s);
}

void ZEF_PopColor() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  int cur = ZEF_CurrentText;
  if (cur < 0 || cur > 255 || !ZEF_TextTable[cur].in_use) return;
  TextSlot* s = &ZEF_TextTable[cur];
  s->text_colour = s->text_colour_stack[0];
  s->back_colour = s->back_colour_stack[0];
  // Entry 7 is not cleared, so the oldest pair repeats at the bottom and extra pops keep returning
  // it.
  for (int i = 0; i < 7; i++) {
    s->text_colour_stack[i] = s->text_colour_stack[i + 1];
    s->back_colour_stack[i] = s->back_colour_stack[i + 1];
  }
  ApplyColours(s);
}

// Copies the current pair and the whole stack, so pushes and pops made in between can be undone by
// TextRestoreColours. When false is returned, out is untouched.
bool TextSaveColours(int index, TextColours* out) {
  if (index < 0 || index > 255) return false;
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  const TextSlot* s = &ZEF_TextTable[index];
  if (!s->in_use) return false;
  out->text_colour = s->text_colour;
  out->back_colour = s->back_colour;
  memcpy(out->text_stack, s->text_colour_stack, sizeof out->text_stack);
  memcpy(out->back_stack, s->back_colour_stack, sizeof out->back_stack);
  return true;
}

void TextRestoreColours(int index, const TextColours& c) {
  if (index < 0 || index > 255) return;
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  TextSlot* s = &ZEF_TextTable[index];
  // The window may have been closed since the colours were saved; then there is no DC to set them
  // on.
  if (!s->in_use) return;
  s->text_colour = c.text_colour;
  s->back_colour = c.back_colour;
  memcpy(s->text_colour_stack, c.text_stack, sizeof c.text_stack);
  memcpy(s->back_colour_stack, c.back_stack, sizeof c.back_stack);
  ApplyColours(s);
}
