// Line input from the current text window: the key queue filled by the text
// window procedure, the echo with a blinking caret, backspace across wrapped
// lines, replay of the last line and paste of the first clipboard line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textwin/textwin.h"

// Owner value of the input that runs on this thread (0 for none).
static thread_local int tl_running_input = 0;

bool TextQueuePut(char16_t u) {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  if (zef_text.key_read == zef_text.key_write) return false;  // full
  zef_text.key_queue[zef_text.key_write] = u;
  if (zef_text.key_read == -1) zef_text.key_read = zef_text.key_write;
  zef_text.key_write = (zef_text.key_write + 1) & 255;
  return true;
}

char16_t TextQueueTake() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  if (zef_text.key_read == -1) return 0;
  char16_t u = zef_text.key_queue[zef_text.key_read];
  zef_text.key_read = (zef_text.key_read + 1) & 255;
  if (zef_text.key_read == zef_text.key_write) zef_text.key_read = -1;
  return u;
}

namespace {

// Region of the window to invalidate once the lock is released.
struct Dirty {
  bool any = false;
  bool all = false;
  ZpRect r = {0, 0, 0, 0};
  void Add(int left, int top, int right, int bottom) {
    if (!any) {
      r = {left, top, right, bottom};
      any = true;
      return;
    }
    if (left < r.left) r.left = left;
    if (top < r.top) r.top = top;
    if (right > r.right) r.right = right;
    if (bottom > r.bottom) r.bottom = bottom;
  }
  void Flush(ZpWindow w) {
    if (all) {
      ZP_InvalidateRect(w, nullptr);
    } else if (any) {
      ZP_InvalidateRect(w, &r);
    }
    any = all = false;
  }
};

// State of one ZEF_Input call.
struct LineState {
  int index;              // the text window that reads the line
  int cw, lh;
  char16_t line[256];
  int count;
  int wraps[512];         // x to go back to across each break the input made
  int wrap_count;
  int phase;              // 1 draws "_", 0 a space
  int redraw;
  Dirty dirty;
};

int Cells(char16_t u) { return u < 128 ? 1 : 2; }

// Draws u at (x, y) over n cells (caller holds the lock).
void DrawUnit(LineState* st, TextSlot* s, char16_t u, int x, int y, int n) {
  ZP_TextOut(s->memory_dc, x, y, &u, 1);
  st->dirty.Add(x, y, x + n * st->cw, y + st->lh);
}

void DrawCaret(LineState* st, TextSlot* s) {
  DrawUnit(st, s, st->phase ? u'_' : u' ', s->cursor_x, s->cursor_y, 1);
}

void EraseCaret(LineState* st, TextSlot* s) {
  DrawUnit(st, s, u' ', s->cursor_x, s->cursor_y, 1);
}

// New line caused by the input itself.
void InputBreak(LineState* st, TextSlot* s) {
  s->cursor_x = 0;
  s->cursor_y += st->lh;
  if (TextScroll(s)) st->dirty.all = true;
}

void Insert(LineState* st, TextSlot* s, char16_t u) {
  int n = Cells(u);
  if (n == 2 && s->cursor_x > s->width - 2 * st->cw) {
    EraseCaret(st, s);
    st->wraps[st->wrap_count++] = s->cursor_x + 2 * st->cw;
    InputBreak(st, s);
  }
  DrawUnit(st, s, u, s->cursor_x, s->cursor_y, n);
  if (s->cursor_x + n * st->cw > s->width - st->cw) {
    st->wraps[st->wrap_count++] = s->cursor_x;
    InputBreak(st, s);
  } else {
    s->cursor_x += n * st->cw;
  }
  st->line[st->count++] = u;
}

void Delete(LineState* st, TextSlot* s) {
  if (st->count == 0) return;
  EraseCaret(st, s);
  st->count--;
  int n = Cells(st->line[st->count]);
  if (st->wrap_count > 0 && s->cursor_x == 0) {
    s->cursor_x = st->wraps[--st->wrap_count];
    s->cursor_y -= st->lh;
  } else {
    s->cursor_x -= n * st->cw;
  }
  if (n == 2) {
    DrawUnit(st, s, u'\u3000', s->cursor_x, s->cursor_y, 2);
    if (st->wrap_count > 0 && s->cursor_x == 0 && st->wraps[st->wrap_count - 1] >= s->width) {
      s->cursor_x = st->wraps[--st->wrap_count] - 2 * st->cw;
      s->cursor_y -= st->lh;
    }
  }
}

// Queues the first line of the clipboard's text.
void Paste() {
  if (!ZP_IsClipboardFormatAvailable(ZP_CF_UNICODETEXT)) return;
  if (!ZP_OpenClipboard()) return;
  size_t size = 0;
  char16_t* data = (char16_t*)ZP_GetClipboardData(ZP_CF_UNICODETEXT, &size);
  ZP_CloseClipboard();
  if (!data) return;
  size_t n = size / sizeof(char16_t);
  for (size_t i = 0; i < n; i++) {
    char16_t u = data[i];
    if (u == 0 || u == u'\n' || u == u'\r') break;
    if (!TextQueuePut(u)) break;
  }
  free(data);
}

// Converts the line to the narrow code page into at most 256 bytes, cutting it
// at a character boundary when its narrow form is longer.
void LineToNarrow(const char16_t* line, int count, char* out) {
  char16_t part[256];
  char wide_out[256 * 4];
  for (int k = count; k >= 0; k--) {
    // Never split a surrogate pair.
    if (k > 0 && k < count && line[k] >= 0xDC00 && line[k] <= 0xDFFF) continue;
    memcpy(part, line, k * sizeof(char16_t));
    part[k] = 0;
    int len = ZP_WideToNarrow(part, wide_out, (int)sizeof wide_out);
    if (len <= 255) {
      memcpy(out, wide_out, len);
      out[len] = 0;
      return;
    }
  }
  out[0] = 0;
}

}  // namespace

void ZEF_Input(char* buffer) {
  LineState st;
  ZpWindow window;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    int cur = ZEF_CurrentText;
    if (cur < 0 || cur > 255 || !ZEF_TextTable[cur].in_use) return;
    st.index = cur;
    window = ZEF_TextTable[cur].window;
  }
  ZP_SetForegroundWindow(window);
  buffer[0] = 0;
  ZEF_SetStatusText("Input text");

  TextSlot* s = &ZEF_TextTable[st.index];
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    st.cw = s->char_width;
    st.lh = s->line_height;
  }
  unsigned t0 = (unsigned)ZEF_GetMilliseconds();
  // A prompt reached from a window procedure while another input waits (a
  // rename of a button on a double click) hands the owner back when its line
  // is entered, so the waiting input goes on instead of ending as cancelled.
  // Only an input further up this thread's stack is handed back: an input of
  // the other thread may end while this one runs.
  const int own = st.index + 1;
  const int outer = tl_running_input;
  tl_running_input = own;
  zef_text.input_owner = own;
  st.phase = 1;
  st.redraw = 1;
  st.count = 0;
  st.wrap_count = 0;
  bool entered = false;

  for (;;) {
    ZEF_DoEvents();
    char16_t u = TextQueueTake();
    if (u == 9) u = 32;
    if (u == 13) {
      entered = true;
      break;
    }
    int action = zef_text.input_action.load();
    if (action == 1) {
      char16_t replay[256];
      ZpWindow target = 0;
      {
        std::lock_guard<std::recursive_mutex> lock(TextLock());
        memcpy(replay, zef_text.last_line, sizeof replay);
        int cur = ZEF_CurrentText;
        if (cur >= 0 && cur < 256 && ZEF_TextTable[cur].in_use) target = ZEF_TextTable[cur].window;
      }
      // Sent without the lock: the window may belong to the other thread.
      for (int i = 0; i < 256 && replay[i] != 0 && target; i++) {
        ZP_SendMessage(target, ZP_MSG_CHAR, replay[i], 0);
      }
      zef_text.input_action = 0;
    } else if (action == 2) {
      Paste();
      zef_text.input_action = 0;
    }
    if (zef_text.input_owner.load() == 0) break;  // cancelled

    {
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      if (!s->in_use) {
        // Its window went while a prompt inside this input had the owner.
        int mine = own;
        zef_text.input_owner.compare_exchange_strong(mine, zef_exit.load() ? 0 : outer);
        break;
      }
      if (u == 8) {
        Delete(&st, s);
        if (st.redraw) {
          DrawCaret(&st, s);
          st.redraw = 0;
        }
      } else if (u == 0 || st.count >= 255) {
        if (st.redraw) {
          DrawCaret(&st, s);
          st.redraw = 0;
        }
      } else {
        Insert(&st, s, u);
        DrawCaret(&st, s);
        st.redraw = 0;
      }
    }
    st.dirty.Flush(window);

    unsigned now = (unsigned)ZEF_GetMilliseconds();
    if (now - t0 > 200u) {
      t0 = (unsigned)ZEF_GetMilliseconds();
      st.phase = 1 - st.phase;
      st.redraw = 1;
    }
    // Waits a millisecond when there was nothing to do, so an idle input
    // does not spin.
    if (u == 0) ZP_Sleep(1);
  }

  if (entered) {
    // Not when Exit or a closed window cleared the owner meanwhile; once Exit
    // has begun the waiting input is not handed back either.
    int mine = own;
    zef_text.input_owner.compare_exchange_strong(mine, zef_exit.load() ? 0 : outer);
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (s->in_use) {
      EraseCaret(&st, s);
      InputBreak(&st, s);
    }
    st.line[st.count] = 0;
    memcpy(zef_text.last_line, st.line, sizeof zef_text.last_line);
    LineToNarrow(st.line, st.count, buffer);
    TextLogWrite(s, buffer);
    TextLogWrite(s, "\n");
  }
  st.dirty.Flush(window);
  tl_running_input = outer;

  char status[16];
  snprintf(status, sizeof status, "%d-bit color", ZP_GetScreenDepth());
  ZEF_SetStatusText(status);
}
