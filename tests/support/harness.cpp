// Starts the runtime with the offscreen backend and runs every test of the
// suite on the user thread; the process exit code is the test result.
#include "harness.h"

#include <cstdlib>
#include <cstring>

static int g_result = 1;

bool PumpUntil(const std::function<bool()>& cond, int ms) {
  int t0 = ZEF_GetMilliseconds();
  while (!cond()) {
    if ((unsigned)(ZEF_GetMilliseconds() - t0) > (unsigned)ms) return cond();
    ZEF_DoEvents();
    ZP_Sleep(1);
  }
  return true;
}

void WaitHandled() {
  // Twice: what the handlers ask of the GUI thread (focus, geometry) comes
  // back as messages once more.
  for (int round = 0; round < 2; round++) {
    ZP_TestSyncGui();
    ZEF_DoEvents();
  }
  ZP_TestSyncWindow(zef_runtime.main_window);
  ZEF_DoEvents();
}

std::string ClipboardText() {
  if (!ZP_OpenClipboard()) return "";
  size_t size = 0;
  char* data = (char*)ZP_GetClipboardData(ZP_CF_TEXT, &size);
  ZP_CloseClipboard();
  if (!data) return "";
  std::string text(data, strnlen(data, size));
  free(data);
  return text;
}

void ClearClipboard() {
  if (!ZP_OpenClipboard()) return;
  ZP_EmptyClipboard();
  ZP_CloseClipboard();
}

static BoxRecorder* g_recorder = nullptr;

static std::string Narrow(const char16_t* s) {
  char out[1024];
  ZP_WideToNarrow(s, out, sizeof out);
  return out;
}

static int RecordBox(const char16_t* text, const char16_t* caption, uint32_t) {
  if (g_recorder) {
    g_recorder->texts.push_back(Narrow(text));
    g_recorder->captions.push_back(Narrow(caption));
  }
  return 1;
}

BoxRecorder::BoxRecorder() {
  g_recorder = this;
  ZP_TestSetMessageBoxHook(RecordBox);
}

BoxRecorder::~BoxRecorder() {
  ZP_TestSetMessageBoxHook(nullptr);
  g_recorder = nullptr;
}

std::string BoxRecorder::All() const {
  std::string all;
  for (size_t i = 0; i < texts.size(); i++) all += captions[i] + ": " + texts[i] + "\n";
  return all;
}

void ZEF_Setup() { zef_start = 1; }

void ZEF_Main() {
  g_result = RUN_ALL_TESTS();
  // Exit through the main window, as the user would.
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int rc = ZEF_Run(argc, argv);
  return rc != 0 ? rc : g_result;
}
