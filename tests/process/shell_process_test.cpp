// The runtime shell as real processes: instance numbers, the eleventh copy,
// start-up without input, and the ways a program ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string ProgramPath(const char* name) { return std::string(ZEF_TESTS_BIN_DIR) + "/prog_" + name; }

// A fresh folder for the instance lock files of one test.
std::string FreshRuntimeDir() {
  char tmpl[] = "/tmp/zef-shell-test-XXXXXX";
  char* d = mkdtemp(tmpl);
  return d ? std::string(d) : std::string("/tmp");
}

// One started copy of a test program with pipes on stdin, stdout and stderr.
struct Proc {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  std::string out_text, err_text;
  int status = -1;
  Clock::time_point ended;
  bool ignore_hangup = false;

  // animation: the main window's drop-in keeps its pauses (the suite's
  // environment skips them).
  bool Start(const std::string& program, const std::string& mode, const std::string& runtime_dir,
             const std::string& cwd = "", bool animation = false) {
    int pin[2], pout[2], perr[2];
    // Close-on-exec, so later copies do not hold this copy's pipes open.
    if (pipe2(pin, O_CLOEXEC) || pipe2(pout, O_CLOEXEC) || pipe2(perr, O_CLOEXEC)) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(pin[0], 0);
      dup2(pout[1], 1);
      dup2(perr[1], 2);
      for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]}) close(fd);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("ZEFLIB_AUTOANSWER", "1", 1);
      if (runtime_dir.empty()) unsetenv("ZEFLIB_RUNTIME_DIR");
      else setenv("ZEFLIB_RUNTIME_DIR", runtime_dir.c_str(), 1);
      if (animation) unsetenv("ZEFLIB_NO_ANIMATION");
      if (ignore_hangup) signal(SIGHUP, SIG_IGN);  // as nohup starts it
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      execl(program.c_str(), program.c_str(), mode.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);
    in = pin[1];
    out = pout[0];
    err = perr[0];
    fcntl(out, F_SETFL, O_NONBLOCK);
    fcntl(err, F_SETFL, O_NONBLOCK);
    return true;
  }

  // Reads what is there, waiting at most ms.
  void Read(int ms) {
    pollfd p[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    if (poll(p, 2, ms) <= 0) return;
    char buf[4096];
    ssize_t n;
    while (out >= 0 && (n = read(out, buf, sizeof buf)) > 0) out_text.append(buf, (size_t)n);
    while (err >= 0 && (n = read(err, buf, sizeof buf)) > 0) err_text.append(buf, (size_t)n);
  }

  // Waits until stdout holds `text` (true) or the time is up.
  bool WaitFor(const std::string& text, int ms = 20000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (out_text.find(text) == std::string::npos) {
      if (Clock::now() > end) return false;
      Read(50);
    }
    return true;
  }

  // Waits for the process to end; false when it is still running after ms.
  bool Wait(int ms = 20000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      Read(10);
      int st;
      pid_t r = waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        ended = Clock::now();
        status = st;
        Read(0);
        Read(0);
        return true;
      }
      if (Clock::now() > end) return false;
    }
  }

  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  int EndSignal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

  // One signal mask of /proc/<pid>/status ("SigCgt", "SigIgn", "ShdPnd"), 0 when unreadable.
  uint64_t SignalMask(const char* field) const {
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return 0;
    char line[256];
    uint64_t mask = 0;
    size_t n = strlen(field);
    while (fgets(line, sizeof line, f))
      if (strncmp(line, field, n) == 0 && line[n] == ':') mask = strtoull(line + n + 1, nullptr, 16);
    fclose(f);
    return mask;
  }
  bool Catches(int sig) const { return (SignalMask("SigCgt") >> (sig - 1)) & 1; }

  void CloseInput() {
    if (in >= 0) close(in);
    in = -1;
  }

  void Kill() {
    if (pid > 0 && status == -1) {
      kill(pid, SIGKILL);
      Wait(5000);
    }
  }

  ~Proc() {
    Kill();
    CloseInput();
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }
};

int InstanceOf(const Proc& p) {
  size_t at = p.out_text.find("instance ");
  return at == std::string::npos ? -1 : atoi(p.out_text.c_str() + at + 9);
}

// ------------------------------------------------------------ instance numbers
TEST(Instances, LowestFreeNumberFirstAndTenAtMost) {
  std::string dir = FreshRuntimeDir();
  std::vector<Proc> copies(10);
  // Four copies take 0..3 (in any order, as they start together).
  for (int i = 0; i < 4; i++) ASSERT_TRUE(copies[i].Start(ProgramPath("shell_probe"), "instance", dir));
  std::vector<bool> seen(10, false);
  for (int i = 0; i < 4; i++) {
    ASSERT_TRUE(copies[i].WaitFor("main running=1")) << copies[i].err_text;
    int n = InstanceOf(copies[i]);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 4);
    EXPECT_FALSE(seen[n]);
    seen[n] = true;
  }
  // The fifth takes 4.
  ASSERT_TRUE(copies[4].Start(ProgramPath("shell_probe"), "instance", dir));
  ASSERT_TRUE(copies[4].WaitFor("main running=1"));
  EXPECT_EQ(InstanceOf(copies[4]), 4);

  // Copy 1 ends normally, copy 2 is killed: the next two copies take 1, then 2.
  int holder1 = -1, holder2 = -1;
  for (int i = 0; i < 4; i++) {
    if (InstanceOf(copies[i]) == 1) holder1 = i;
    if (InstanceOf(copies[i]) == 2) holder2 = i;
  }
  ASSERT_GE(holder1, 0);
  ASSERT_GE(holder2, 0);
  copies[holder1].CloseInput();
  ASSERT_TRUE(copies[holder1].Wait());
  EXPECT_EQ(copies[holder1].ExitCode(), 0);
  copies[holder2].Kill();

  Proc again1, again2;
  ASSERT_TRUE(again1.Start(ProgramPath("shell_probe"), "instance", dir));
  ASSERT_TRUE(again1.WaitFor("main running=1"));
  EXPECT_EQ(InstanceOf(again1), 1);
  ASSERT_TRUE(again2.Start(ProgramPath("shell_probe"), "instance", dir));
  ASSERT_TRUE(again2.WaitFor("main running=1"));
  EXPECT_EQ(InstanceOf(again2), 2);

  // Fill up to ten copies: 5..9.
  for (int i = 5; i < 10; i++) ASSERT_TRUE(copies[i].Start(ProgramPath("shell_probe"), "instance", dir));
  for (int i = 5; i < 10; i++) {
    ASSERT_TRUE(copies[i].WaitFor("main running=1"));
    int n = InstanceOf(copies[i]);
    EXPECT_GE(n, 5);
    EXPECT_LE(n, 9);
  }

  // The eleventh copy says so and leaves with 1, without running the user program.
  Proc eleventh;
  ASSERT_TRUE(eleventh.Start(ProgramPath("shell_probe"), "instance", dir));
  ASSERT_TRUE(eleventh.Wait());
  EXPECT_EQ(eleventh.ExitCode(), 1);
  EXPECT_NE(eleventh.err_text.find("Over instance limit!"), std::string::npos) << eleventh.err_text;
  EXPECT_NE(eleventh.err_text.find("ZEFLIB"), std::string::npos);
  EXPECT_EQ(eleventh.out_text.find("instance"), std::string::npos);

  // Every copy ends cleanly when asked.
  for (Proc* p : {&again1, &again2}) p->CloseInput();
  for (Proc& p : copies) p.CloseInput();
  for (Proc* p : {&again1, &again2}) {
    ASSERT_TRUE(p->Wait());
    EXPECT_EQ(p->ExitCode(), 0);
  }
  for (int i = 0; i < 10; i++) {
    if (i == holder2 || i == holder1) continue;
    ASSERT_TRUE(copies[i].Wait());
    EXPECT_EQ(copies[i].ExitCode(), 0) << copies[i].err_text;
  }
}

// ------------------------------------------------------------ the lock folder
// A lock folder the program does not control is refused, and the message
// says what is wrong and where; "Over instance limit!" is kept for ten copies.
TEST(LockFolder, RefusesFoldersItDoesNotControl) {
  std::string base = FreshRuntimeDir();
  std::string uid = std::to_string(geteuid());
  ASSERT_EQ(mkdir((base + "/open").c_str(), 0700), 0);
  ASSERT_EQ(chmod((base + "/open").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((base + "/real").c_str(), 0700), 0);
  ASSERT_EQ(symlink("real", (base + "/link").c_str()), 0);
  ASSERT_EQ(mkdir((base + "/shown").c_str(), 0700), 0);
  ASSERT_EQ(symlink("../real", (base + "/shown/default").c_str()), 0);  // the display's folder
  ASSERT_EQ(mkdir((base + "/xdg").c_str(), 0755), 0);
  { std::ofstream f(base + "/file"); f << "x"; }
  bool root = geteuid() == 0;
  if (root) {  // a folder of another user
    ASSERT_EQ(mkdir((base + "/theirs").c_str(), 0700), 0);
    ASSERT_EQ(chown((base + "/theirs").c_str(), 65534, 65534), 0);
  }
  struct Case { std::string dir, xdg, says; };
  std::vector<Case> cases = {
      {base + "/open", "", "the folder " + base + "/open is not private (owner " + uid + ", mode 0777)"},
      {base + "/link", "", "the folder " + base + "/link is a symbolic link"},
      {base + "/shown", "", "the folder " + base + "/shown/default is a symbolic link"},
      {base + "/file", "", base + "/file is not a folder"},
      {"", base + "/xdg", "the folder " + base + "/xdg is not private (owner " + uid + ", mode 0755)"},
  };
  if (root) cases.push_back({base + "/theirs", "", "the folder " + base + "/theirs is not private (owner 65534, mode 0700)"});
  const char* saved_xdg = getenv("XDG_RUNTIME_DIR");
  std::string keep = saved_xdg ? saved_xdg : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    if (!c.xdg.empty()) setenv("XDG_RUNTIME_DIR", c.xdg.c_str(), 1);
    Proc p;
    ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "instance", c.dir));
    if (saved_xdg) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(p.Wait());
    EXPECT_EQ(p.ExitCode(), 1);
    EXPECT_NE(p.err_text.find("ZEFLIB: " + c.says), std::string::npos) << p.err_text;
    EXPECT_EQ(p.err_text.find("Over instance limit!"), std::string::npos) << p.err_text;
    EXPECT_EQ(p.out_text.find("instance"), std::string::npos);
  }
  // Nothing was made inside the folders that were refused.
  EXPECT_EQ(access((base + "/open/default").c_str(), F_OK), -1);
  EXPECT_EQ(access((base + "/real/instance0.lock").c_str(), F_OK), -1);
}

// ------------------------------------------------------------ start and exit
struct EndCase {
  const char* mode;
  bool main_runs;          // ZEF_Main was entered
  bool returns;            // ZEF_Run returned (rather than the process being ended)
};

class Ending : public testing::TestWithParam<EndCase> {};

TEST_P(Ending, EndsCleanlyWithTheExitFlagAcknowledged) {
  const EndCase& c = GetParam();
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), c.mode, FreshRuntimeDir()));
  ASSERT_TRUE(p.Wait()) << p.out_text << p.err_text;
  EXPECT_EQ(p.ExitCode(), 0) << p.err_text;
  EXPECT_NE(p.out_text.find("instance 0"), std::string::npos);
  EXPECT_EQ(p.out_text.find("main running=1") != std::string::npos, c.main_runs) << p.out_text;
  if (c.returns) {
    EXPECT_NE(p.out_text.find("exit=2"), std::string::npos) << p.out_text;
    EXPECT_NE(p.out_text.find("returned 0"), std::string::npos) << p.out_text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Ending,
    testing::Values(EndCase{"exit-before-start", false, true},  // through the idle loop
                    EndCase{"main-returns", true, true},        // ZEF_Setup started it, no input
                    EndCase{"exit-menubar", true, true}, EndCase{"exit-popup", true, true},
                    EndCase{"exit-key-x", true, true}, EndCase{"exit-key-esc", true, true},
                    EndCase{"exit-close", true, true}, EndCase{"request", false, true}),
    [](const testing::TestParamInfo<EndCase>& i) {
      std::string n = i.param.mode;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

TEST(Ending, ExitRaisesStopForTheRunningProgram) {
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "exit-key-x", FreshRuntimeDir()));
  ASSERT_TRUE(p.Wait());
  EXPECT_NE(p.out_text.find("stop=1"), std::string::npos) << p.out_text;
}

TEST(Ending, RequestFromTheMainThreadIsServedByTheIdleLoop) {
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "request", FreshRuntimeDir()));
  ASSERT_TRUE(p.Wait());
  EXPECT_NE(p.out_text.find("served 1"), std::string::npos) << p.out_text << p.err_text;
}

TEST(Ending, ExitDuringAWaitingRequestEndsWithoutHanging) {
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "exit-while-waiting", FreshRuntimeDir()));
  ASSERT_TRUE(p.Wait(30000)) << p.out_text;
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_NE(p.out_text.find("request returned 2"), std::string::npos) << p.out_text;
}

TEST(Ending, AnEndlessMainIsCutOffAfterTheGracePeriod) {
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "endless", FreshRuntimeDir()));
  ASSERT_TRUE(p.WaitFor("posted 1"));
  auto posted = Clock::now();
  ASSERT_TRUE(p.Wait(30000));
  double seconds = std::chrono::duration<double>(p.ended - posted).count();
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 20.0);
  EXPECT_EQ(p.ExitCode(), 0);
  EXPECT_EQ(p.out_text.find("returned"), std::string::npos);  // ended, not returned
}

// ------------------------------------------------------------ termination signals
// SIGTERM (session end, kill), SIGINT (Ctrl+C) and SIGHUP (terminal gone) take
// the Exit path: the program ends cleanly, its exit flag acknowledged.
class TerminationSignal : public testing::TestWithParam<int> {};

TEST_P(TerminationSignal, EndsTheProgramThroughExit) {
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "manual", FreshRuntimeDir()));
  ASSERT_TRUE(p.WaitFor("instance 0")) << p.err_text;
  ASSERT_EQ(kill(p.pid, GetParam()), 0);
  ASSERT_TRUE(p.Wait(30000)) << p.out_text;
  EXPECT_EQ(p.EndSignal(), 0);
  EXPECT_EQ(p.ExitCode(), 0) << p.err_text;
  EXPECT_NE(p.out_text.find("exit=2"), std::string::npos) << p.out_text;
  EXPECT_NE(p.out_text.find("returned 0"), std::string::npos) << p.out_text;
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminationSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

TEST(TerminationSignals, ASecondSignalEndsAProgramThatNoLongerAnswers) {
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "main-thread-stuck", FreshRuntimeDir()));
  ASSERT_TRUE(p.WaitFor("main thread stuck 1")) << p.err_text;
  ASSERT_TRUE(p.Catches(SIGTERM));
  ASSERT_EQ(kill(p.pid, SIGTERM), 0);
  // The first request was taken (the handler is gone) but the main thread does not answer.
  auto end = Clock::now() + std::chrono::seconds(20);
  while (p.Catches(SIGTERM) && Clock::now() < end) p.Read(5);
  ASSERT_FALSE(p.Catches(SIGTERM));
  ASSERT_EQ(kill(p.pid, SIGTERM), 0);
  ASSERT_TRUE(p.Wait(30000));
  EXPECT_EQ(p.EndSignal(), SIGTERM);
}

TEST(TerminationSignals, AHangupIgnoredByTheParentStaysIgnored) {
  Proc p;
  p.ignore_hangup = true;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "manual", FreshRuntimeDir()));
  ASSERT_TRUE(p.WaitFor("instance 0")) << p.err_text;
  EXPECT_TRUE(p.Catches(SIGTERM));
  EXPECT_FALSE(p.Catches(SIGHUP));
  EXPECT_TRUE((p.SignalMask("SigIgn") >> (SIGHUP - 1)) & 1);
  ASSERT_EQ(kill(p.pid, SIGTERM), 0);
  ASSERT_TRUE(p.Wait(30000));
  EXPECT_EQ(p.ExitCode(), 0);
}

// ------------------------------------------------------------ start-up
TEST(StartUp, TheDropInTakesAtLeast1060Milliseconds) {
  Proc p;
  auto t0 = Clock::now();
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "exit-before-start", FreshRuntimeDir(), "", true));
  ASSERT_TRUE(p.WaitFor("instance 0"));  // the user thread starts after the animation
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 1.06);
  ASSERT_TRUE(p.Wait());
}

struct DirCase { const char* cwd; const char* expect_log; const char* expect_open; };
class StartUpDirs : public testing::TestWithParam<DirCase> {};

TEST_P(StartUpDirs, LogFolderGetsOneFinalSeparator) {
  const DirCase& c = GetParam();
  std::string cwd = c.cwd[0] ? c.cwd : FreshRuntimeDir();
  std::string expect_log = c.cwd[0] ? c.expect_log : cwd + "/";
  std::string expect_open = c.cwd[0] ? c.expect_open : cwd;
  Proc p;
  ASSERT_TRUE(p.Start(ProgramPath("shell_probe"), "dirs", FreshRuntimeDir(), cwd));
  ASSERT_TRUE(p.Wait());
  EXPECT_NE(p.out_text.find("log=[" + expect_log + "]"), std::string::npos) << p.out_text;
  EXPECT_NE(p.out_text.find("open=[" + expect_open + "]"), std::string::npos) << p.out_text;
  EXPECT_NE(p.out_text.find("save=[" + expect_open + "]"), std::string::npos) << p.out_text;
}

INSTANTIATE_TEST_SUITE_P(Folders, StartUpDirs,
                         testing::Values(DirCase{"/", "/", "/"},          // the root keeps its one
                                         DirCase{"", "", ""}));           // a fresh folder gets one

}  // namespace
