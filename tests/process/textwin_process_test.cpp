// Text-window programs run as real processes: keys and the console end them
// through the main window, and the demo prints and scrolls without faults.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support.h"

namespace {

struct ProgramRun {
  int code;
  std::string out;
};

ProgramRun RunProgram(const std::string& env, const char* name) {
  std::string cmd = env + " timeout 60 " + ZEF_TESTS_BIN_DIR + "/" + name + " 2>&1";
  ProgramRun r = {-1, ""};
  int status = -1;
  r.out = zt::RunOutput(cmd, &status);
  r.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(TextWinProcess, KeysAndConsoleEndTheProgram) {
  for (const char* way : {"x", "esc", "console"}) {
    ProgramRun r = RunProgram(std::string("TW_EXIT_WAY=") + way, "prog_tw_exit");
    EXPECT_EQ(r.code, 0) << way << "\n" << r.out;
    EXPECT_NE(r.out.find("tw_exit: exit requested"), std::string::npos) << way << "\n" << r.out;
  }
}

TEST(TextWinProcess, DemoPrintsAndEnds) {
  ProgramRun r = RunProgram("TW_DEMO_SECONDS=0", "prog_tw_demo");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("tw_demo: printed"), std::string::npos) << r.out;
}

}  // namespace
