// The window log: the file name, the three states with every result code and
// message, what the output and the line input write, copying the file to the
// clipboard, and closing logs with their window and at Exit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support.h"
#include "tw_util.h"

namespace {

class Log : public TextWin {
 protected:
  zt::TempDir dir{"zef_log_"};
  char saved_directory[260];
  int saved_instance = 0;

  void SetUp() override {
    TextWin::SetUp();
    memcpy(saved_directory, zef_text.log_directory, sizeof saved_directory);
    saved_instance = zef_runtime.instance;
    UseFolder(dir.path + "/");
  }
  void TearDown() override {
    TextWin::TearDown();
    memcpy(zef_text.log_directory, saved_directory, sizeof saved_directory);
    zef_runtime.instance = saved_instance;
  }
  static void UseFolder(const std::string& folder) {
    snprintf(zef_text.log_directory, sizeof zef_text.log_directory, "%s", folder.c_str());
  }
  std::string LogPath(int window) const {
    return dir.file("ZEFLIB" + std::to_string(zef_runtime.instance) + std::to_string(window) + ".LOG");
  }
  std::string LogOf(int window) const { return zt::ReadText(LogPath(window)); }
  static int State(int window) { return tw::Slot(window).log_state; }
};

// Window 12 of instance 3 logs to ZEFLIB312.LOG, window 0 of instance 0 to
// ZEFLIB00.LOG, in the log folder.
TEST_F(Log, FileNameJoinsInstanceAndWindowWithoutSeparator) {
  struct {
    int instance, window;
    const char* name;
  } cases[] = {{3, 12, "ZEFLIB312.LOG"}, {0, 0, "ZEFLIB00.LOG"}, {9, 255, "ZEFLIB9255.LOG"}};
  for (auto& c : cases) {
    zef_runtime.instance = c.instance;
    ASSERT_EQ(ZEF_OpenTextWindow(c.window, 0, 0, 200, 100), 0);
    ASSERT_EQ(ZEF_StartLog(c.window), 0) << c.name;
    ZEF_Printf("%s", c.name);
    EXPECT_EQ(zt::ReadText(dir.file(c.name)), c.name);
    ZEF_DestroyTextWindow(c.window);
  }
}

TEST_F(Log, ResultCodesOfWindowsThatAreNotOpen) {
  ASSERT_EQ(ZEF_OpenTextWindow(1, 0, 0, 200, 100), 0);
  for (int index : {-1, 0, 2, 255, 256, 100000}) {
    EXPECT_EQ(ZEF_StartLog(index), ZEF_LOG_START_NOT_OPEN) << index;
    EXPECT_EQ(ZEF_StopLog(index), ZEF_LOG_STOP_NOT_OPEN) << index;
    EXPECT_EQ(ZEF_CopyLog(index), ZEF_LOG_COPY_NOT_OPEN) << index;
  }
  EXPECT_EQ(ZEF_LOG_START_NOT_OPEN, 3);
  EXPECT_EQ(ZEF_LOG_STOP_NOT_OPEN, 2);
  EXPECT_EQ(ZEF_LOG_COPY_NOT_OPEN, 4);
}

// The three states: each call from each state, its result, the state after
// and what is written.  Stop with no log says nothing.
TEST_F(Log, StatesAndResults) {
  BoxRecorder boxes;
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  EXPECT_EQ(ZEF_StopLog(0), ZEF_LOG_NONE);
  EXPECT_EQ(State(0), 0);
  EXPECT_FALSE(zt::FileExists(LogPath(0)));
  ZEF_Printf("before\n");
  EXPECT_EQ(ZEF_StartLog(0), 0);
  EXPECT_EQ(State(0), 1);
  ZEF_Printf("a\n");
  EXPECT_EQ(ZEF_StartLog(0), ZEF_LOG_ALREADY_ON);
  EXPECT_EQ(State(0), 1);
  EXPECT_EQ(LogOf(0), "a\r\n");  // the second start did not truncate
  EXPECT_EQ(ZEF_StopLog(0), 0);
  EXPECT_EQ(State(0), 2);
  ZEF_Printf("b\n");
  EXPECT_EQ(ZEF_StopLog(0), 0);
  EXPECT_EQ(State(0), 2);
  EXPECT_EQ(ZEF_StartLog(0), 0);
  EXPECT_EQ(State(0), 1);
  ZEF_Printf("c\n");
  EXPECT_EQ(LogOf(0), "a\r\nc\r\n");
  EXPECT_EQ(boxes.All(), "");
}

// Each piece is on disk as soon as it is printed; line ends are CR LF; the
// text is as formatted (no breaks where the screen wraps, no trace of
// colours); a prompt and its typed answer share a line; a carriage return of
// the text stays as it is.
TEST_F(Log, WhatOutputAndInputWrite) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 80, 100), 0);  // ten cells a line
  ASSERT_EQ(ZEF_StartLog(0), 0);
  ZEF_Printf("%s=%d", "x", 5);
  EXPECT_EQ(LogOf(0), "x=5");
  ZEF_PushColor(0xFF0000, 0x0000FF);
  ZEF_Printf(" a line longer than the window\n");
  ZEF_PopColor();
  ZEF_Printf("\xE6\x97\xA5\xE6\x9C\xAC\n\ncr\r\n");
  ZEF_Printf("Cmd>");
  tw::Type(tw::Slot(0).window, u"ls -l\r");
  char line[256];
  ZEF_Input(line);
  ASSERT_STREQ(line, "ls -l");
  EXPECT_EQ(LogOf(0),
            "x=5 a line longer than the window\r\n\xE6\x97\xA5\xE6\x9C\xAC\r\n\r\ncr\r\r\nCmd>ls -l\r\n");
}

// A new log replaces an earlier file of the same name; stopping and starting
// again appends.
TEST_F(Log, NewLogTruncatesAnEarlierFile) {
  ASSERT_TRUE(zt::WriteBytes(LogPath(0), {'o', 'l', 'd', '\r', '\n'}));
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  EXPECT_EQ(LogOf(0), "");
  ZEF_Printf("new");
  EXPECT_EQ(LogOf(0), "new");
}

// The file cannot be created: the message with caption "Error", result 2,
// no log.  The folder /proc/ refuses new files even to root; a pipe or a
// folder of the log's name is refused rather than waited for or written.
TEST_F(Log, StartThatCannotCreateTheFile) {
  struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"folder refusing new files", "/proc/"},
      {"missing folder", dir.path + "/missing/"},
      {"pipe of the log's name", dir.path + "/fifo/"},
      {"folder of the log's name", dir.path + "/folder/"},
      {"read-only folder", dir.path + "/readonly/"},
  };
  std::string name = "ZEFLIB" + std::to_string(zef_runtime.instance) + "0.LOG";
  ASSERT_EQ(mkdir((dir.path + "/fifo").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir.path + "/fifo/" + name).c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir.path + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir.path + "/folder/" + name).c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir.path + "/readonly").c_str(), 0500), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  for (auto& c : cases) {
    // Root writes into read-only folders anyway.
    if (c.folder.find("readonly") != std::string::npos && geteuid() == 0) continue;
    BoxRecorder boxes;
    UseFolder(c.folder);
    EXPECT_EQ(ZEF_StartLog(0), ZEF_LOG_NOT_CREATED) << c.name;
    EXPECT_EQ(State(0), 0) << c.name;
    EXPECT_EQ(boxes.All(), "Error: Can't create file for LOG!\n") << c.name;
    ZEF_Printf("not logged\n");
    EXPECT_EQ(ZEF_StopLog(0), ZEF_LOG_NONE) << c.name;
  }
  struct stat st;
  ASSERT_EQ(stat((dir.path + "/folder/" + name).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(zt::FileExists(dir.path + "/readonly/" + name));
  chmod((dir.path + "/readonly").c_str(), 0700);
}

// Copy while logging and while stopped: the clipboard holds the whole file
// with its CR LF line ends, and the log goes on in the same file.
TEST_F(Log, CopyPutsTheFileOnTheClipboardAndLoggingGoesOn) {
  BoxRecorder boxes;
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  ZEF_Printf("first\n\xE3\x81\x82 second\n");
  ClearClipboard();
  EXPECT_EQ(ZEF_CopyLog(0), 0);
  EXPECT_EQ(ClipboardText(), "first\r\n\xE3\x81\x82 second\r\n");
  EXPECT_EQ(State(0), 1);
  ZEF_Printf("third\n");
  ASSERT_EQ(ZEF_StopLog(0), 0);
  ZEF_Printf("hidden\n");
  EXPECT_EQ(ZEF_CopyLog(0), 0);
  EXPECT_EQ(ClipboardText(), "first\r\n\xE3\x81\x82 second\r\nthird\r\n");
  EXPECT_EQ(State(0), 2);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  ZEF_Printf("fourth\n");
  EXPECT_EQ(LogOf(0), "first\r\n\xE3\x81\x82 second\r\nthird\r\nfourth\r\n");
  EXPECT_EQ(boxes.All(), "");
}

// Copy before any log of this run: the file an earlier run left, or the
// message "Can't open LOG file!" with the clipboard left alone.
TEST_F(Log, CopyWithoutLogThisRun) {
  ASSERT_EQ(ZEF_OpenTextWindow(4, 0, 0, 200, 100), 0);
  {
    BoxRecorder boxes;
    ASSERT_TRUE(zt::WriteBytes(LogPath(4), {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\r', '\n'}));
    ClearClipboard();
    EXPECT_EQ(ZEF_CopyLog(4), 0);
    EXPECT_EQ(ClipboardText(), "earlier\r\n");
    EXPECT_EQ(State(4), 0);
    EXPECT_EQ(boxes.All(), "");
  }
  {
    BoxRecorder boxes;
    unlink(LogPath(4).c_str());
    EXPECT_EQ(ZEF_CopyLog(4), ZEF_LOG_NOT_READ);
    EXPECT_EQ(boxes.All(), "Pause: Can't open LOG file!\n");
    EXPECT_EQ(ClipboardText(), "earlier\r\n");
  }
}

// A log too large to copy (a sparse file of 2 GiB): the message, result 3,
// the clipboard emptied, the log going on.
TEST_F(Log, CopyOfAnOversizedLog) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  if (truncate(LogPath(0).c_str(), 2ll << 30) != 0) GTEST_SKIP() << "no sparse file of 2 GiB here";
  ClearClipboard();
  ASSERT_TRUE(ZP_OpenClipboard());
  ZP_SetClipboardData(ZP_CF_TEXT, "before", 7);
  ZP_CloseClipboard();
  {
    BoxRecorder boxes;
    EXPECT_EQ(ZEF_CopyLog(0), ZEF_LOG_NO_MEMORY);
    EXPECT_EQ(boxes.All(), "Pause: No enough memory (copy log)\n");
  }
  EXPECT_EQ(ClipboardText(), "");
  EXPECT_EQ(State(0), 1);
  unlink(LogPath(0).c_str());
}

// A copy whose file has gone still leaves an active log working.
TEST_F(Log, CopyOfAVanishedFileKeepsTheLogGoing) {
  BoxRecorder boxes;
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  ZEF_Printf("gone\n");
  std::string moved = dir.file("moved.LOG");
  ASSERT_EQ(rename(LogPath(0).c_str(), moved.c_str()), 0);
  EXPECT_EQ(ZEF_CopyLog(0), ZEF_LOG_NOT_READ);
  EXPECT_EQ(boxes.All(), "Pause: Can't open LOG file!\n");
  EXPECT_EQ(State(0), 1);
  ZEF_Printf("still\n");
  EXPECT_EQ(zt::ReadText(moved), "gone\r\nstill\r\n");
}

// Closing the window closes its log; the window opened again starts with no
// log, and a new start replaces the file.
TEST_F(Log, ClosingTheWindowClosesItsLog) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  ZEF_Printf("kept\n");
  ASSERT_EQ(ZEF_DestroyTextWindow(0), 0);
  EXPECT_EQ(tw::Slot(0).log_file, nullptr);
  EXPECT_EQ(State(0), 0);
  EXPECT_EQ(LogOf(0), "kept\r\n");
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  EXPECT_EQ(State(0), 0);
  EXPECT_EQ(ZEF_StopLog(0), ZEF_LOG_NONE);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  EXPECT_EQ(LogOf(0), "");
}

// Exit closes every log (logging and stopped) and leaves each complete.
TEST_F(Log, CloseAllLogsEndsEveryLog) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(7, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(9, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_StartLog(0), 0);
  ASSERT_EQ(ZEF_StartLog(7), 0);
  ZEF_SelectTextWindow(0);
  ZEF_Printf("zero\n");
  ZEF_SelectTextWindow(7);
  ZEF_Printf("seven\n");
  ASSERT_EQ(ZEF_StopLog(7), 0);
  ZEF_CloseAllLogs();
  for (int i : {0, 7, 9}) {
    EXPECT_EQ(State(i), 0) << i;
    EXPECT_EQ(tw::Slot(i).log_file, nullptr) << i;
  }
  ZEF_Printf("after\n");
  EXPECT_EQ(LogOf(0), "zero\r\n");
  EXPECT_EQ(LogOf(7), "seven\r\n");
  EXPECT_FALSE(zt::FileExists(LogPath(9)));
}

// The popup items and Ctrl+C reach the log of the window clicked.
TEST_F(Log, MenuItemsAndCtrlC) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 200, 100), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(2, 0, 0, 200, 100), 0);
  ZpWindow w2 = tw::Slot(2).window;
  ZEF_SelectTextWindow(0);
  struct {
    uint32_t id;
    int state;
  } steps[] = {{IDM_TW_START_LOG, 1}, {IDM_TW_STOP_LOG, 2}, {IDM_TW_START_LOG, 1}};
  for (auto& s : steps) {
    ZP_PostMessage(w2, ZP_MSG_COMMAND, s.id, 0);
    EXPECT_TRUE(PumpUntil([&] { return State(2) == s.state; })) << s.id;
  }
  EXPECT_EQ(State(0), 0);
  ZEF_SelectTextWindow(2);
  ZEF_Printf("menu\n");
  ClearClipboard();
  tw::PressCtrl(w2, 'C');
  EXPECT_TRUE(PumpUntil([] { return ClipboardText() == "menu\r\n"; })) << ClipboardText();
}

}  // namespace
