// A user program for the process tests of the runtime shell.  The first
// argument picks what it does; it reports on stdout, one line per event.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/testseam.h"
#include "imagewin/imagewin.h"
#include "shell/shell.h"
#include "textwin/textwin.h"

static const char* g_mode = "";

static bool Mode(const char* m) { return strcmp(g_mode, m) == 0; }

static void Say(const char* format, int value) {
  printf(format, value);
  fflush(stdout);
}

static void PumpUntilExit() {
  while (zef_exit.load() == 0) {
    ZEF_DoEvents();
    ZP_Sleep(2);
  }
}

// Runs on the main thread when the popup opens: one request through the mailbox.
static uint32_t RequestFromPopup(const ZpMenuView*) {
  RequestOpenTextWindow(0);
  int open;
  {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    open = ZEF_TextTable[0].in_use;
  }
  Say("served %d\n", open);
  return IDM_EXIT;
}

static uint32_t ChooseExit(const ZpMenuView*) { return IDM_EXIT; }

// On the main thread: it stops answering (no pumping) until stdin has a line or ends.
static uint32_t HangTheMainThread(const ZpMenuView*) {
  Say("main thread stuck %d\n", 1);
  pollfd p = {0, POLLIN, 0};
  while (poll(&p, 1, -1) < 0) {
  }
  return 0;
}

// On the main thread: Exit arrives while this request waits for a user thread
// that does not serve it.
static uint32_t ExitWhileWaiting(const ZpMenuView*) {
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
  RequestOpenTextWindow(0);
  Say("request returned %d\n", zef_exit.load());
  return 0;
}

void ZEF_Setup() {
  Say("instance %d\n", zef_runtime.instance);
  if (Mode("exit-before-start")) {
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
    return;
  }
  if (Mode("manual")) return;  // started by the user, from the screen
  if (Mode("dirs")) {
    printf("open=[%s]\nsave=[%s]\nlog=[%s]\n", zef_images.open_directory, zef_images.save_directory, zef_text.log_directory);
    fflush(stdout);
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
    return;
  }
  if (Mode("exit-while-waiting")) {
    ZP_TestSetMenuHook(ExitWhileWaiting);
    ZP_TestClick(zef_runtime.main_window, 2, 10, 10, 0);
    ZP_Sleep(3000);  // busy: neither pumping nor serving
    return;
  }
  if (Mode("main-thread-stuck")) {
    ZP_TestSetMenuHook(HangTheMainThread);
    ZP_TestClick(zef_runtime.main_window, 2, 10, 10, 0);
    return;
  }
  if (Mode("request")) {
    ZP_TestSetMenuHook(RequestFromPopup);
    ZP_TestClick(zef_runtime.main_window, 2, 10, 10, 0);
    return;
  }
  zef_start = 1;
}

void ZEF_Main() {
  Say("main running=%d\n", zef_running.load());
  if (Mode("instance")) {
    // Until stdin reaches its end or a line arrives.
    while (zef_exit.load() == 0) {
      ZEF_DoEvents();
      pollfd p = {0, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) break;
    }
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
    PumpUntilExit();
    return;
  }
  if (Mode("manual")) {
    // Reports Stop once, then waits for Exit.
    bool reported = false;
    while (zef_exit.load() == 0) {
      ZEF_DoEvents();
      ZP_Sleep(2);
      if (zef_stop.load() && !reported) {
        Say("stop=%d\n", 1);
        reported = true;
      }
    }
    return;
  }
  if (Mode("endless")) {
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
    Say("posted %d\n", 1);
    for (;;) ZP_Sleep(1);  // ignores zef_stop and zef_exit
  }
  if (Mode("exit-menubar")) ZP_TestClickMenuBar(zef_runtime.main_window, 2);
  else if (Mode("exit-popup")) {
    ZP_TestSetMenuHook(ChooseExit);
    ZP_TestClickFrame(zef_runtime.main_window, ZP_HT_CAPTION, 2, 0);
  } else if (Mode("exit-key-x")) ZP_TestKey(zef_runtime.main_window, 'X', u"x", 0);
  else if (Mode("exit-key-esc")) ZP_TestKey(zef_runtime.main_window, ZP_KEY_ESCAPE, nullptr, 0);
  else if (Mode("exit-close")) ZP_PostMessage(zef_runtime.main_window, ZP_MSG_CLOSE, 0, 0);
  else if (Mode("main-returns")) {
    ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, ZP_KEY_ESCAPE, 0);
    return;  // the thread goes on pumping until Exit
  }
  PumpUntilExit();
  Say("stop=%d\n", zef_stop.load());
}

int main(int argc, char** argv) {
  if (argc > 1) g_mode = argv[1];
  int rc = ZEF_Run(argc, argv);
  Say("exit=%d\n", zef_exit.load());
  Say("returned %d\n", rc);
  return rc;
}
