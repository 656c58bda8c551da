// Lists of dropped files handed to a window with ZP_MSG_DROPFILES.
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"

// Keeps a copy of the file names behind a handle that lasts until ZP_DragFinish deletes it.
struct ZpDropRec {
  std::vector<std::u16string> files;
};

ZpDrop zp_drop_new(const std::vector<std::u16string>& files) {
  ZpDrop d = new ZpDropRec;
  d->files = files;
  return d;
}

// Index 0xFFFFFFFF asks for the number of files; without a buffer the result is the name's length,
// excluding the final zero.
int ZP_DragQueryFile(ZpDrop drop, uint32_t index, char16_t* buffer, int max) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return (int)drop->files.size();
  if (index >= drop->files.size()) return 0;
  const std::u16string& f = drop->files[index];
  if (!buffer || max <= 0) return (int)f.size();
  // A max of 5 copies at most 4 units.
  int n = (int)std::min<size_t>(f.size(), (size_t)(max - 1));
  memcpy(buffer, f.data(), (size_t)n * 2);
  buffer[n] = 0;
  return n;
}

void ZP_DragFinish(ZpDrop drop) { delete drop; }
