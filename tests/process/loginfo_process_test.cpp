// Window logs and the window-information source in real processes: a log
// survives SIGKILL and Exit, a copy reads an earlier run's file, and the
// generated source, built into a second program, re-creates the layout.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support.h"

namespace {

struct ProgramRun {
  int status;
  std::string out;
  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs a program in folder `cwd` with its own instance folder (so that two
// runs in a row get the same instance number).
ProgramRun RunIn(const std::string& cwd, const std::string& env, const std::string& program) {
  std::string cmd = "cd '" + cwd + "' && env ZEFLIB_RUNTIME_DIR='" + cwd + "/.runtime' " + env +
                    " timeout 60 '" + program + "' 2>&1";
  ProgramRun r = {-1, ""};
  r.out = zt::RunOutput(cmd, &r.status);
  return r;
}

std::string Program(const char* name) { return std::string(ZEF_TESTS_BIN_DIR) + "/" + name; }

TEST(LogProcess, PrintedTextSurvivesSigkill) {
  zt::TempDir dir("zef_logkill_");
  ProgramRun r = RunIn(dir.path, "LOG_PROBE=kill", Program("prog_log_probe"));
  // timeout passes the signal on as 128 + 9.
  EXPECT_TRUE(r.Exited(128 + 9) || (WIFSIGNALED(r.status) && WTERMSIG(r.status) == 9)) << r.out;
  EXPECT_EQ(zt::ReadText(dir.file("ZEFLIB00.LOG")),
            "printed before the kill\r\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E without a line end");
}

// After Exit both logs are complete: window 3 up to its stop, window 0 with
// the typed line after its prompt and then only whole lines printed before
// Exit closed it.  A second run copies that file without starting a log; in
// a folder without one the copy says so.
TEST(LogProcess, LogsCompleteAfterExitAndCopiedByALaterRun) {
  zt::TempDir dir("zef_logexit_");
  ProgramRun r = RunIn(dir.path, "LOG_PROBE=exit", Program("prog_log_probe"));
  ASSERT_TRUE(r.Exited(0)) << r.out;
  std::string zero, three;
  for (int i = 0; i < 300; i++) {
    zero += "zero " + std::to_string(i) + "\r\n";
    if (i < 150) three += "three " + std::to_string(i) + "\r\n";
  }
  zero += "Cmd>typed \xE6\x97\xA5\r\n";
  std::string log0 = zt::ReadText(dir.file("ZEFLIB00.LOG"));
  EXPECT_EQ(zt::ReadText(dir.file("ZEFLIB03.LOG")), three);
  ASSERT_EQ(log0.compare(0, zero.size(), zero), 0) << log0.substr(0, 200);
  std::string late = log0.substr(zero.size()), expected_late;
  for (int i = 0; expected_late.size() < late.size(); i++) expected_late += "late " + std::to_string(i) + "\r\n";
  EXPECT_EQ(late, expected_late);

  ProgramRun copy = RunIn(dir.path, "LOG_PROBE=copy", Program("prog_log_probe"));
  EXPECT_TRUE(copy.Exited(0)) << copy.out;
  EXPECT_NE(copy.out.find("log_probe: copy 0"), std::string::npos) << copy.out;
  EXPECT_EQ(zt::ReadText(dir.file("clip.txt")), log0);

  zt::TempDir empty("zef_lognone_");
  ProgramRun none = RunIn(empty.path, "LOG_PROBE=copy", Program("prog_log_probe"));
  EXPECT_NE(none.out.find("log_probe: copy 2"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("Can't open LOG file!"), std::string::npos) << none.out;
}

// The round trip: the layout program runs the command after moving and
// resizing windows with frame drags; its source, pasted into the setup of a
// second program built against the library, gives the same listing and the
// same source again.
TEST(WindowInfoProcess, GeneratedSourceRebuildsTheLayout) {
  zt::TempDir dir("zef_roundtrip_");
  std::string first = dir.file("first"), second = dir.file("second");
  ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
  const std::string screen = "ZEFLIB_SCREEN=1600x1200";
  ProgramRun a = RunIn(first, screen, Program("prog_wi_layout"));
  ASSERT_TRUE(a.Exited(0)) << a.out;
  std::string source = zt::ReadText(first + "/first.source");
  std::string listing = zt::ReadText(first + "/first.listing");
  ASSERT_FALSE(source.empty()) << a.out;
  // The drags are in it: text window 3 moved, text window 0 resized.
  EXPECT_NE(source.find("\tZEF_OpenTextWindow(3,857,289,200,150);\n"), std::string::npos) << source;
  EXPECT_NE(source.find("\tZEF_OpenTextWindow(0,800,20,340,224);\n"), std::string::npos) << source;
  EXPECT_NE(source.find("\tZEF_SetButtonBoxTitle(0,\"two\\nlines\");\n"), std::string::npos) << source;

  std::string program = second + "/wi_copy.cpp";
  ASSERT_TRUE(zt::WriteText(program, "#include \"wi_dump.h\"\n\nvoid ZEF_Setup() {\n" + source +
                                         "\tzef_start = 1;\n}\n\nvoid ZEF_Main() {\n\tWiDump(0, \"second\");\n"
                                         "\tWiExit();\n}\n"));
  std::string build = dir.file("build");
  int status = zt::Shell("'" + std::string(ZEF_TESTS_BIN_DIR) + "/build-user-program' '" + program + "' '" +
                         build + "'");
  ASSERT_EQ(status, 0) << zt::ReadText(build + ".log");
  ProgramRun b = RunIn(second, screen, build + "/wi_copy");
  ASSERT_TRUE(b.Exited(0)) << b.out;
  EXPECT_EQ(zt::ReadText(second + "/second.listing"), listing);
  EXPECT_EQ(zt::ReadText(second + "/second.source"), source);
}

// The main window's Window Info. with no text window open while the program
// is idle: text window 0 is opened (at its default place) and the listing and
// source come from it.
TEST(WindowInfoProcess, MainWindowOpensTextWindowZeroFirst) {
  zt::TempDir dir("zef_barewin_");
  ProgramRun r = RunIn(dir.path, "WI_MODE=bare ZEFLIB_SCREEN=1600x1200", Program("prog_wi_layout"));
  ASSERT_TRUE(r.Exited(0)) << r.out;
  std::string source = zt::ReadText(dir.file("bare.source"));
  const std::string head = "\t// ZEFLIB --- Automatic Source Generator\n\t// [Image Window]\n"
                           "\tZEF_CreateImage(0,\"alone\",10,10,160,120,100);\n\t// [Text Window]\n"
                           "\tZEF_OpenTextWindow(0,";
  EXPECT_EQ(source.compare(0, head.size(), head), 0) << source;
  const std::string tail = ",400,300);\n\tZEF_SetForeground(ZEFMAINWINDOW);\n";
  ASSERT_GT(source.size(), tail.size());
  EXPECT_EQ(source.compare(source.size() - tail.size(), tail.size(), tail), 0) << source;
}

}  // namespace
