// The window log: start, stop and copy, the file name, the writes of the
// output and the line input, and closing every log at Exit.
//
// The file holds the narrow text as written, with a carriage return before
// every line feed (the format of text files that editors and earlier logs
// share).  Each piece is flushed at once, so a program that is killed loses
// nothing it printed.  Files are only used when they are regular files: a
// pipe or a device of that name is refused rather than waited for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textwin/textwin.h"

bool TextLogFileName(int index, char* out, int max) {
  int n = snprintf(out, (size_t)max, "%sZEFLIB%d%d.LOG", zef_text.log_directory, zef_runtime.instance, index);
  return n > 0 && n < max;
}

void TextLogWrite(TextSlot* s, const char* text) {
  if (s->log_state != 1 || s->log_file == nullptr) return;
  const char* p = text;
  while (*p) {
    const char* lf = strchr(p, '\n');
    size_t n = lf ? (size_t)(lf - p) : strlen(p);
    if (n > 0) fwrite(p, 1, n, s->log_file);
    if (!lf) break;
    fputs("\r\n", s->log_file);
    p = lf + 1;
  }
  fflush(s->log_file);
}

void TextCloseLog(TextSlot* s) {
  if (s->log_file) fclose(s->log_file);
  s->log_file = nullptr;
  s->log_state = 0;
}

// Opens name for writing as an emptied regular file; it is emptied only once
// it is known to be one.
static FILE* CreateLogFile(const char* name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

static bool SlotOpen(int index) {
  return index >= 0 && index <= 255 && ZEF_TextTable[index].in_use;
}

int ZEF_StartLog(int index) {
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (!SlotOpen(index)) return ZEF_LOG_START_NOT_OPEN;
    TextSlot* s = &ZEF_TextTable[index];
    if (s->log_state == 1) return ZEF_LOG_ALREADY_ON;
    if (s->log_state == 2) {
      s->log_state = 1;
      return ZEF_OK;
    }
    char name[520];
    FILE* f = TextLogFileName(index, name, sizeof name) ? CreateLogFile(name) : nullptr;
    if (f) {
      s->log_file = f;
      s->log_state = 1;
      return ZEF_OK;
    }
  }
  // The box waits for the user: never under the lock.
  ZP_MessageBox(0, u"Can't create file for LOG!", u"Error", ZP_MB_OK);
  return ZEF_LOG_NOT_CREATED;
}

int ZEF_StopLog(int index) {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  if (!SlotOpen(index)) return ZEF_LOG_STOP_NOT_OPEN;
  TextSlot* s = &ZEF_TextTable[index];
  if (s->log_state == 0) return ZEF_LOG_NONE;
  s->log_state = 2;
  return ZEF_OK;
}

// The most a copy takes: the clipboard's text conversions count in int, and
// its text is held twice (narrow and UTF-16).  A longer log is refused as if
// its memory could not be had.
enum : uint64_t { ZEF_LOG_COPY_MAX = (1ull << 30) - 1 };

// Reads the whole regular file into a malloc'ed block with a zero after it.
// ZEF_OK, ZEF_LOG_NOT_READ or ZEF_LOG_NO_MEMORY.
static int ReadWholeFile(const char* name, char** text, size_t* length) {
  int fd = -1;
  uint64_t size = 0;
  if (ZP_OpenRegularFile(name, &fd, &size) != ZP_FILE_OK) return ZEF_LOG_NOT_READ;
  char* block = size <= ZEF_LOG_COPY_MAX ? (char*)malloc((size_t)size + 1) : nullptr;
  if (!block) {
    close(fd);
    return ZEF_LOG_NO_MEMORY;
  }
  size_t n = 0;
  while (n < size) {
    ssize_t got = read(fd, block + n, (size_t)size - n);
    if (got <= 0) break;
    n += (size_t)got;
  }
  close(fd);
  block[n] = 0;
  *text = block;
  *length = n;
  return ZEF_OK;
}

int ZEF_CopyLog(int index) {
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (!SlotOpen(index)) return ZEF_LOG_COPY_NOT_OPEN;
  }
  if (!ZP_OpenClipboard()) return ZEF_LOG_NO_CLIPBOARD;
  char name[520];
  char* text = nullptr;
  size_t length = 0;
  int result = ZEF_LOG_NOT_READ;
  {
    // Every write has been flushed; under the lock no write comes between,
    // and an active log goes on in the same file afterwards.
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    if (TextLogFileName(index, name, sizeof name)) result = ReadWholeFile(name, &text, &length);
  }
  // The messages wait for the user, so the clipboard is closed before them.
  if (result == ZEF_LOG_NOT_READ) {
    ZP_CloseClipboard();
    ZEF_Pause("Can't open LOG file!");
    return result;
  }
  ZP_EmptyClipboard();
  if (result == ZEF_LOG_NO_MEMORY) {
    ZP_CloseClipboard();
    ZEF_Pause("No enough memory (copy log)");
    return result;
  }
  ZP_SetClipboardData(ZP_CF_TEXT, text, length + 1);
  free(text);
  ZP_CloseClipboard();
  return ZEF_OK;
}

void ZEF_CloseAllLogs() {
  std::lock_guard<std::recursive_mutex> lock(TextLock());
  for (TextSlot& s : ZEF_TextTable)
    if (s.log_state != 0 || s.log_file) TextCloseLog(&s);
}
