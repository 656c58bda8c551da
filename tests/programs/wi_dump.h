// Shared by the window-layout program and the programs built from the source
// it generates: runs the window-information command in a text window and
// writes what it produced into the current folder, <tag>.source (the
// clipboard's text) and <tag>.listing (the printed listing, read back through
// the window's log, carriage returns dropped).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testseam.h"
#include "textwin/textwin.h"

inline std::string WiClipboardText() {
  std::string text;
  if (!ZP_OpenClipboard()) return text;
  size_t size = 0;
  char* data = (char*)ZP_GetClipboardData(ZP_CF_TEXT, &size);
  ZP_CloseClipboard();
  if (data) text.assign(data, strnlen(data, size));
  free(data);
  return text;
}

inline std::string WiReadFile(const char* name) {
  std::string text;
  FILE* f = fopen(name, "rb");
  if (!f) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

inline void WiWriteFile(const std::string& name, const std::string& text) {
  FILE* f = fopen(name.c_str(), "wb");
  if (!f) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Runs the command in text window `window` as its popup item does and waits
// (at most 20 s) for the source on the clipboard.  false when it did not come.
inline bool WiDump(int window, const char* tag) {
  if (ZP_OpenClipboard()) {
    ZP_EmptyClipboard();
    ZP_CloseClipboard();
  }
  char log_name[520];
  TextLogFileName(window, log_name, sizeof log_name);
  ZEF_StartLog(window);
  size_t before = WiReadFile(log_name).size();
  ZP_PostMessage(ZEF_TextTable[window].window, ZP_MSG_COMMAND, IDM_WINDOW_INFO, 0);
  std::string source;
  int t0 = ZEF_GetMilliseconds();
  while ((source = WiClipboardText()).empty() && (unsigned)(ZEF_GetMilliseconds() - t0) < 20000u) {
    ZEF_DoEvents();
    ZP_Sleep(1);
  }
  ZEF_StopLog(window);
  std::string listing;
  for (char c : WiReadFile(log_name).substr(before))
    if (c != '\r') listing += c;
  WiWriteFile(std::string(tag) + ".source", source);
  WiWriteFile(std::string(tag) + ".listing", listing);
  printf("%s: %s\n", tag, source.empty() ? "no source" : "written");
  fflush(stdout);
  return !source.empty();
}

// Ends the program with Esc pressed in the main window.
inline void WiExit() {
  ZP_TestKey(zef_runtime.main_window, ZP_KEY_ESCAPE, u"\x1b", 0);
  while (!zef_exit.load()) {
    ZEF_DoEvents();
    ZP_Sleep(1);
  }
}
