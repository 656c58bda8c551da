// Termination requests from outside (SIGTERM from the session or `kill`,
// SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal goes away) become
// a close message to a named window, so the program ends through its own exit
// path.  The handler only writes a byte to a pipe; a watcher thread that does
// nothing but read that pipe posts the message.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "backend.h"

namespace {
int g_pipe[2] = {-1, -1};
std::mutex g_mutex;          // guards the two fields below
ZpWindow g_target = 0;
bool g_pending = false;      // a request arrived while no window was named

void OnSignal(int) {
  int saved = errno;
  char c = 1;
  ssize_t n = write(g_pipe[1], &c, 1);
  (void)n;  // a full pipe already holds a request
  errno = saved;
}

void Watch() {
  for (;;) {
    char buf[16];
    ssize_t n = read(g_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::lock_guard<std::mutex> lk(g_mutex);
    if (g_target == 0 || !ZP_PostMessage(g_target, ZP_MSG_CLOSE, 0, 0)) g_pending = true;
  }
}

bool Install() {
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  std::thread(Watch).detach();
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // One request each: the handler is taken off when it runs, so a second
  // signal of the same kind ends a program that no longer answers.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old;
    // A signal the parent set to be ignored (nohup, a shell's background job) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
  return true;
}
}  // namespace

void ZP_CloseOnTerminate(ZpWindow w) {
  static bool installed = Install();
  if (!installed) return;
  std::lock_guard<std::mutex> lk(g_mutex);
  g_target = w;
  if (w != 0 && g_pending && ZP_PostMessage(w, ZP_MSG_CLOSE, 0, 0)) g_pending = false;
}
