// The window-information listing: every open library window with its place
// and size, printed in colour in a text window, and the source lines that
// re-create the same arrangement, put on the clipboard.
#include <cstdio>
#include <cstring>
#include <new>

#include "textwin/textwin.h"

namespace {

enum : int {
  TEXT_SIZE = 1024,     // bytes kept of each title and label, zero included
  MAX_ROWS = 30,        // rows of the input box
  MAX_BUTTONS = 256,
};
enum : int {
  WHITE = 0xFFFFFF, BLACK = 0x000000, YELLOW = 0xFFFF00, GREEN = 0x00FF00,
  AZURE = 0x0080FF, MAGENTA = 0xFF00FF, NAVY = 0x000080,
};

struct InfoWindow {
  bool open;
  ZefWindowDescription d;
};

// The windows as the command found them.  The listing pumps messages while it
// prints, so the listing and the source are both made from this one reading.
struct Snapshot {
  InfoWindow images[256], texts[256], input_box, button_box;
  char image_titles[256][TEXT_SIZE];
  char row_labels[MAX_ROWS][TEXT_SIZE];
  char button_labels[MAX_BUTTONS][TEXT_SIZE];
};

const char kLastLine[] = "\tZEF_SetForeground(ZEFMAINWINDOW);\n";

void ReadText(int kind, int slot, int i, char* out) {
  ZEF_DescribeText(kind, slot, i, out, TEXT_SIZE);
  size_t n = strlen(out);
  if (n == TEXT_SIZE - 1) out[TextWholeCharacters(out, n)] = 0;  // it may have been cut
}

bool Describe(int kind, int slot, InfoWindow* w) {
  w->open = ZEF_RegisteredWindow(kind, slot) != 0 && ZEF_DescribeWindow(kind, slot, &w->d);
  return w->open;
}

int Clamp(int n, int max) { return n < 0 ? 0 : n > max ? max : n; }

void Take(Snapshot* s) {
  for (int k = 0; k < 256; k++) {
    if (Describe(ZEF_KIND_IMAGE, k, &s->images[k])) ReadText(ZEF_KIND_IMAGE, k, 0, s->image_titles[k]);
    Describe(ZEF_KIND_TEXT, k, &s->texts[k]);
  }
  if (Describe(ZEF_KIND_INPUT_BOX, 0, &s->input_box)) {
    s->input_box.d.texts = Clamp(s->input_box.d.texts, MAX_ROWS);
    for (int i = 0; i < s->input_box.d.texts; i++) ReadText(ZEF_KIND_INPUT_BOX, 0, i, s->row_labels[i]);
  }
  if (Describe(ZEF_KIND_BUTTON_BOX, 0, &s->button_box)) {
    s->button_box.d.texts = Clamp(s->button_box.d.texts, MAX_BUTTONS);
    for (int i = 0; i < s->button_box.d.texts; i++) ReadText(ZEF_KIND_BUTTON_BOX, 0, i, s->button_labels[i]);
  }
}

// ------------------------------------------------------------ the source
bool Escaped(char c) { return c == '\n' || c == '"' || c == '\\'; }

// line = prefix, text as the inside of a C string literal (line feeds,
// quotation marks and backslashes escaped), suffix.  The text is cut at a
// whole character where the line would not fit its buffer.
void TextLine(char* line, const char* prefix, const char* text, const char* suffix) {
  size_t fixed = strlen(prefix) + strlen(suffix);
  size_t room = fixed < (size_t)ZEF_INFO_LINE_SIZE - 1 ? ZEF_INFO_LINE_SIZE - 1 - fixed : 0;
  size_t n = 0, used = 0;
  while (text[n] && used + (Escaped(text[n]) ? 2 : 1) <= room) used += Escaped(text[n++]) ? 2 : 1;
  if (text[n]) n = TextWholeCharacters(text, n);
  char* p = line;
  for (const char* q = prefix; *q;) *p++ = *q++;
  for (size_t i = 0; i < n; i++) {
    if (Escaped(text[i])) *p++ = '\\';
    *p++ = text[i] == '\n' ? 'n' : text[i];
  }
  for (const char* q = suffix; *q;) *p++ = *q++;
  *p = 0;
}

// The source buffer: lines are taken whole while they fit with room for the
// last line; once one does not, the rest are left out.
struct Source {
  char* text;
  size_t length;
  bool full;
};

void Append(Source* src, const char* line) {
  size_t n = strlen(line);
  if (src->full || src->length + n + strlen(kLastLine) > (size_t)ZEF_INFO_SOURCE_SIZE - 1) {
    src->full = true;
    return;
  }
  memcpy(src->text + src->length, line, n + 1);
  src->length += n;
}

void AppendFormat(Source* src, const char* format, int a, int b = 0, int c = 0, int d = 0, int e = 0) {
  char line[ZEF_INFO_LINE_SIZE];
  snprintf(line, sizeof line, format, a, b, c, d, e);
  Append(src, line);
}

void AppendText(Source* src, const char* prefix, const char* text, const char* suffix) {
  char line[ZEF_INFO_LINE_SIZE];
  TextLine(line, prefix, text, suffix);
  Append(src, line);
}

void BuildSource(const Snapshot& s, char* out) {
  Source src = {out, 0, false};
  out[0] = 0;
  Append(&src, "\t// ZEFLIB --- Automatic Source Generator\n");
  bool any_image = false;
  for (const InfoWindow& w : s.images) any_image = any_image || w.open;
  if (any_image) Append(&src, "\t// [Image Window]\n");
  for (int k = 0; k < 256; k++) {
    const InfoWindow& w = s.images[k];
    if (!w.open) continue;
    const char* call = w.d.bits == 32 ? (w.d.fit_to_screen ? "ZEF_CreateImage" : "ZEF_CreateImageFL")
                                      : (w.d.fit_to_screen ? "ZEF_CreateImage8" : "ZEF_CreateImage8FL");
    char prefix[64], suffix[96];
    snprintf(prefix, sizeof prefix, "\t%s(%d,\"", call, k);
    snprintf(suffix, sizeof suffix, "\",%d,%d,%d,%d,%d);\n", w.d.x, w.d.y, w.d.width, w.d.height, w.d.zoom);
    AppendText(&src, prefix, s.image_titles[k], suffix);
  }
  Append(&src, "\t// [Text Window]\n");
  for (int k = 0; k < 256; k++) {
    const InfoWindow& w = s.texts[k];
    if (w.open) AppendFormat(&src, "\tZEF_OpenTextWindow(%d,%d,%d,%d,%d);\n", k, w.d.x, w.d.y, w.d.width, w.d.height);
  }
  if (s.input_box.open) {
    const ZefWindowDescription& d = s.input_box.d;
    Append(&src, "\t// [Input Box]\n");
    AppendFormat(&src, "\tZEF_OpenInputBox(%d,%d,%d);\n", d.x, d.y, d.rows);
    AppendFormat(&src, "\tZEF_ResizeInputBox(%d,%d);\n", d.label_width, d.field_width);
    for (int i = 0; i < d.texts; i++) {
      char prefix[64];
      snprintf(prefix, sizeof prefix, "\tZEF_SetInputBoxTitle(%d,\"", i);
      AppendText(&src, prefix, s.row_labels[i], "\");\n");
    }
  }
  if (s.button_box.open) {
    const ZefWindowDescription& d = s.button_box.d;
    Append(&src, "\t// [Button Box]\n");
    AppendFormat(&src, "\tZEF_OpenButtonBox(%d,%d,%d,%d);\n", d.x, d.y, d.columns, d.rows);
    AppendFormat(&src, "\tZEF_ResizeButtonBox(%d,%d);\n", d.width, d.height);
    for (int i = 0; i < d.texts; i++) {
      char prefix[64];
      snprintf(prefix, sizeof prefix, "\tZEF_SetButtonBoxTitle(%d,\"", i);
      AppendText(&src, prefix, s.button_labels[i], "\");\n");
    }
  }
  // Room for it was kept by every append.
  memcpy(out + src.length, kLastLine, sizeof kLastLine);
}

// ------------------------------------------------------------ the listing
void Coloured(int text, int back, const char* piece) {
  ZEF_PushColor(text, back);
  ZEF_Printf("%s", piece);
  ZEF_PopColor();
}

void ColouredNumber(int text, int value) {
  char piece[16];
  snprintf(piece, sizeof piece, "%d ", value);
  Coloured(text, BLACK, piece);
}

void PrintListing(const Snapshot& s) {
  Coloured(YELLOW, BLACK, "******* Window information *******\n");
  bool header = false;
  for (int k = 0; k < 256; k++) {
    const InfoWindow& w = s.images[k];
    if (!w.open) continue;
    if (!header) Coloured(GREEN, BLACK, "[Image Window]\n");
    header = true;
    ZEF_Printf(" %d ", k);
    ColouredNumber(AZURE, w.d.bits);
    ColouredNumber(MAGENTA, w.d.fit_to_screen);
    ZEF_Printf(" '%s' X:%d Y:%d W:%d H:%d ZM:%d%%\n", s.image_titles[k], w.d.x, w.d.y, w.d.width, w.d.height,
               w.d.zoom);
  }
  Coloured(GREEN, BLACK, "[Text Window]\n");
  for (int k = 0; k < 256; k++) {
    const InfoWindow& w = s.texts[k];
    if (w.open) ZEF_Printf(" %d X:%d Y:%d W:%d H:%d\n", k, w.d.x, w.d.y, w.d.width, w.d.height);
  }
  if (s.input_box.open) {
    const ZefWindowDescription& d = s.input_box.d;
    Coloured(GREEN, BLACK, "[Input Box]\n");
    ZEF_Printf(" X:%d Y:%d ITEM:%d ", d.x, d.y, d.rows);
    ZEF_Printf("ISIZE:%d ESIZE:%d\n", d.label_width, d.field_width);
  }
  if (s.button_box.open) {
    const ZefWindowDescription& d = s.button_box.d;
    Coloured(GREEN, BLACK, "[Button Box]\n");
    ZEF_Printf(" X:%d Y:%d NX:%d NY:%d ", d.x, d.y, d.columns, d.rows);
    ZEF_Printf("SIZE:%dx%d\n", d.width, d.height);
  }
  Coloured(YELLOW, BLACK, "**********************************\n");
}

// The confirmation in the narrow code page: "the layout source list was saved
// to the clipboard".
void PrintSaved() {
  char narrow[256];
  ZP_WideToNarrow(u"クリップボードにレイアウト作成ソースリストを保存しました．\n", narrow, sizeof narrow);
  Coloured(YELLOW, NAVY, narrow);
}

// ------------------------------------------------------------ text windows
bool DescribeTextWindow(int slot, ZefWindowDescription* d) {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  if (slot < 0 || slot > 255 || !ZEF_TextTable[slot].in_use) return false;
  d->width = ZEF_TextTable[slot].width;
  d->height = ZEF_TextTable[slot].height;
  return true;
}

}  // namespace

void ZEF_InstallTextDescriber() { ZEF_SetDescriber(ZEF_KIND_TEXT, {DescribeTextWindow, nullptr}); }

void ZEF_PrintWindowInfo(int index) {
  if (ZEF_SelectTextWindow(index) != 0) return;
  Snapshot* snapshot = new (std::nothrow) Snapshot();
  char* source = new (std::nothrow) char[ZEF_INFO_SOURCE_SIZE];
  TextColours before;
  if (snapshot && source && TextSaveColours(index, &before)) {
    Take(snapshot);
    BuildSource(*snapshot, source);
    // The listing starts in white on black whatever colours were in force.
    ZEF_PushColor(WHITE, BLACK);
    PrintListing(*snapshot);
    if (ZP_OpenClipboard()) {
      ZP_EmptyClipboard();
      bool copied = ZP_SetClipboardData(ZP_CF_TEXT, source, strlen(source) + 1);
      ZP_CloseClipboard();
      if (copied) {
        PrintSaved();
      } else {
        ZP_MessageBox(0, u"GlobalAlloc() failed. (ID_INFO)", u"Pause", ZP_MB_OK);
      }
    }
    ZEF_PopColor();
    // Pushes and pops drop the deepest levels of a full stack: the whole
    // colour state of the window comes back as it was.
    TextRestoreColours(index, before);
  }
  delete snapshot;
  delete[] source;
}
