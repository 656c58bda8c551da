// The composer's player and make commands in the real runtime: a coded
// 100-frame movie chosen through the file dialog, buttons pressed through the
// press counters (and once by a real click), the loop run step by step, and
// the frames on screen read back from image windows 0 and 1.
#include <atomic>
#include <cstring>
#include <deque>
#include <thread>
#include <string>

#include "forms/forms.h"
#include "textwin/textwin.h"
#include "harness.h"
#include "tests/runtime/composer/test_movies.h"
#include "app/player.h"

namespace {

constexpr int kW = 160, kH = 120, kFrames = 100;

std::string g_movie;
std::deque<std::string> g_answers;  // file dialog answers; "" cancels
std::string g_out;                  // what the composer printed

void Record(const char* text) {
  g_out += text;
  ZEF_Printf("%s", text);
}

std::string g_offered;  // the file name the last dialog offered
std::string g_folder;   // the folder it started in
std::string g_filter;   // its first filter: description, then patterns
std::atomic<int> g_dialogs{0};  // dialogs answered, for other threads to see

std::string Narrow(const char16_t* w) {
  if (w == nullptr) return "";
  char b[2048];
  ZP_WideToNarrow(w, b, sizeof b);
  return b;
}

bool AnswerDialog(ZpFileDialog* d) {
  g_dialogs++;
  g_offered = Narrow(d->file);
  g_folder = Narrow(d->initial_dir);
  g_filter = d->filter_count > 0 ? Narrow(d->filters[0].description) + "|" + Narrow(d->filters[0].pattern) : "";
  if (g_answers.empty()) {  // nothing more to choose: leave the selection loop
    zef_composer_quit = 1;
    return false;
  }
  std::string a = g_answers.front();
  g_answers.pop_front();
  if (a.empty()) return false;
  ZP_NarrowToWide(a.c_str(), d->file, 260);
  return true;
}

// Code of the frame in image window 0, -1 when it is closed.
int Shown() {
  if (!ZEF_ImageTable[0].in_use) return -1;
  return testmovie::Decode32(ZEF_Image32[0], ZEF_ImageTable[0].width, 0, kW, kH);
}
// Codes of the views in image window 1 (left to right).
std::vector<int> Views() {
  std::vector<int> v;
  const ImageSlot& s = ZEF_ImageTable[1];
  if (!s.in_use) return v;
  for (int x = 0; x + kW <= s.width; x += kW) v.push_back(testmovie::Decode32(ZEF_Image32[1], s.width, x, kW, kH));
  return v;
}

class Composer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zef_composer_print = Record;
    ZP_TestSetFileDialogHook(AnswerDialog);
    ZEF_ComposerSetup();
    if (!testmovie::HaveFfmpeg()) return;
    g_movie = testmovie::ScratchDir() + "/coded.avi";
    if (!testmovie::Make(g_movie, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", kFrames, kW, kH)) g_movie.clear();
  }
  void SetUp() override {
    if (g_movie.empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
    zef_composer_quit = 0;
    zef_stop = 0;
    g_answers.clear();
    // A fresh movie for every test, after a "break" as the user would.
    if (capture != nullptr) ZEF_ComposerAction(11);
    g_answers.push_back(g_movie);
    ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
    g_out.clear();
  }
  void TearDown() override { zef_stop = 0; }
  // Presses button i through its counter and runs one step of the loop.
  void Press(int i) {
    ZEF_ButtonPresses[i]++;
    ZEF_ComposerStep();
  }
  // Halts playback with "pause" and returns the code then on screen.
  int PauseNow() {
    ZEF_ButtonPresses[1]++;
    ZEF_ComposerStep();
    EXPECT_EQ(paused, 1);
    return Shown();
  }
  // Shows the frame with code c (halted).
  void ShowCode(int c) {
    if (!paused) PauseNow();
    ZEF_CaptureSetProperty(capture, ZEF_CAP_POS_FRAMES, c);
    Press(5);  // ">" reads the next frame, which is c
    ASSERT_EQ(Shown(), c);
  }
};

TEST_F(Composer, SetupLaysOutConsoleAndLabelledPanel) {
  ASSERT_NE(zef_forms.button_box_window, 0u);
  EXPECT_EQ(zef_forms.button_box.columns, 2);
  EXPECT_EQ(zef_forms.button_box.rows, 11);
  for (int i = 0; i < ZEF_PANEL_BUTTONS; i++) {
    char16_t text[64];
    ZP_GetWindowText(zef_forms.button_box.buttons[i], text, 64);
    char narrow[64];
    ZP_WideToNarrow(text, narrow, 64);
    EXPECT_STREQ(narrow, zef_panel_labels[i]) << "button " << i;
  }
  EXPECT_TRUE(ZEF_TextTable[0].in_use);
  EXPECT_EQ(ZEF_TextTable[0].width, 152);
  EXPECT_EQ(ZEF_TextTable[0].height, 469);
}

TEST_F(Composer, OpeningSetsMarksAndShowsTheSecondFrameFirst) {
  EXPECT_EQ(frame_count, 100.0);
  EXPECT_EQ(mark_left, 1);
  EXPECT_EQ(mark_right, 100);
  ASSERT_TRUE(ZEF_ImageTable[0].in_use);
  EXPECT_STREQ(ZEF_ImageTable[0].title, "ZEFLIB window");
  EXPECT_EQ(ZEF_ImageTable[0].width, kW);
  EXPECT_EQ(ZEF_ImageTable[0].height, kH);
  ZEF_ComposerStep();
  EXPECT_EQ(Shown(), 1);  // frame 2: the first was read and discarded
  ZEF_ComposerStep();
  EXPECT_EQ(Shown(), 2);
}

TEST_F(Composer, PrintsThePositionsOfTheNewMovie) {
  g_out.clear();
  g_answers.push_back(g_movie);
  ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_EQ(g_out, "L:1 R:100\nnum:" + std::to_string(view_num) + "\n" +
                       (view_num == 10 ? "dt:9.900000\n" : g_out.substr(g_out.find("dt:"))));
}

TEST_F(Composer, UnloadableMovieIsReportedAndTheDialogComesAgain) {
  zef_movie_path[0] = 0;
  g_answers = {"", "/nonexistent/none.avi", "", g_movie};
  ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_EQ(g_out.substr(0, g_out.find("L:")),
            "[] : Can't load .\n[/nonexistent/none.avi] : Can't load .\n[/nonexistent/none.avi] : Can't load .\n");
  EXPECT_STREQ(zef_movie_path, g_movie.c_str());
}

TEST_F(Composer, OnlyTheFirstDialogOffersTheMovieOfTheCommandLine) {
  ZEF_ComposerAction(11);
  strcpy(zef_initial_movie, g_movie.c_str());
  zef_first_dialog_done = 0;
  g_answers = {g_movie};
  ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_EQ(g_offered, g_movie);
  ZEF_ComposerAction(11);
  g_answers = {g_movie};
  ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_NE(g_offered, g_movie);  // later dialogs offer the library's default name
  zef_initial_movie[0] = 0;
}

TEST_F(Composer, MovieDialogsOfferMovieFilesFirstInTheLastMoviesFolder) {
  ZEF_ComposerAction(11);  // "break": the dialog after it
  g_answers = {g_movie};
  ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_EQ(g_folder, testmovie::ScratchDir());
  EXPECT_EQ(g_filter.substr(0, 12), "Movie files|") << g_filter;
  for (const char* ext : {"*.mp4;", "*.mkv;", "*.avi;", "*.webm;", "*.mov;", "*.ts;", "*.mpg;"})
    EXPECT_NE(g_filter.find(ext), std::string::npos) << ext;
  // The first dialog too, when a movie was named on the command line.
  ZEF_ComposerAction(11);
  strcpy(zef_initial_movie, g_movie.c_str());
  zef_first_dialog_done = 0;
  g_answers = {g_movie};
  ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_EQ(g_filter.substr(0, 12), "Movie files|");
  zef_initial_movie[0] = 0;
}

TEST_F(Composer, FirstDialogRefusesANameLongerThanThePathBuffer) {
  // 100 three-byte characters: short enough for the dialog's 260 units, too
  // long for the 260-byte path buffer.  The choice counts as cancelled (the
  // previous movie reopens) instead of a cut name being tried.
  ZEF_ComposerAction(11);
  std::string long_name = "/tmp/";
  for (int i = 0; i < 100; i++) long_name += "\xE3\x81\x82";
  long_name += ".avi";
  strcpy(zef_initial_movie, g_movie.c_str());
  zef_first_dialog_done = 0;
  g_answers = {long_name};
  EXPECT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_EQ(g_out.find("Can't load"), std::string::npos) << g_out;
  EXPECT_STREQ(zef_movie_path, g_movie.c_str());
  zef_initial_movie[0] = 0;
}

TEST_F(Composer, PlaybackRewindsAtTheEnd) {
  ShowCode(98);
  Press(0);  // play
  ZEF_ComposerStep();
  EXPECT_EQ(Shown(), 99);
  ZEF_ComposerStep();  // no frame: rewind, image unchanged
  EXPECT_EQ(Shown(), 99);
  ZEF_ComposerStep();
  EXPECT_EQ(Shown(), 0);
}

TEST_F(Composer, OnlyPauseAndBreakActWhilePlaying) {
  ZEF_ButtonPresses[2]++;  // "prop" while playing
  for (int i = 0; i < 3; i++) ZEF_ComposerStep();
  EXPECT_EQ(g_out.find("POS_MSEC"), std::string::npos);
  int c = PauseNow();
  EXPECT_EQ(g_out, "pause\n");
  ZEF_ComposerStep();  // button pass: the pending "prop" prints once
  EXPECT_EQ(g_out.substr(g_out.find("POS_MSEC")).substr(0, 9), "POS_MSEC:");
  EXPECT_NE(g_out.find("POS_FRAMES: " + std::to_string(c + 1) + ".000000\n"), std::string::npos);
  EXPECT_NE(g_out.find("FRAME_WIDTH: 160.000000\nFRAME_HEIGHT: 120.000000\nFPS: 25.000000\n"), std::string::npos);
  EXPECT_NE(g_out.find("FRAME_COUNT: 100.000000\n"), std::string::npos);
  g_out.clear();
  ZEF_ComposerStep();
  EXPECT_EQ(g_out, "");
}

struct StepCase { int from; int button; int expect; };

TEST_F(Composer, StepsAndJumpsShowTheRightFrame) {
  const StepCase cases[] = {
      {10, 4, 9},   {1, 4, 0},   {0, 4, 0},     // "<", never below 0
      {10, 5, 11},  {99, 5, 99},                // ">", at the end the last frame again
      {30, 6, 20},  {5, 6, 0},                  // "< 10"
      {30, 7, 40},  {95, 7, 99}, {99, 7, 99},   // "> 10" stops at the last frame
      {50, 8, 1},   {50, 9, 99},                // "<<" (position 1) and ">>"
  };
  for (const auto& c : cases) {
    ShowCode(c.from);
    Press(c.button);
    EXPECT_EQ(Shown(), c.expect) << "button " << zef_panel_labels[c.button] << " from " << c.from;
  }
}

TEST_F(Composer, MarksMoveOnlyTowardEachOtherAndAlwaysPrint) {
  ShowCode(49);   // frame 50
  g_out.clear();
  Press(16);      // mark>
  EXPECT_EQ(mark_right, 50);
  EXPECT_EQ(g_out, "L:1 R:50\nnum:" + std::to_string(view_num) + "\n" + g_out.substr(g_out.find("dt:")));
  ShowCode(59);   // frame 60 is after the right mark
  g_out.clear();
  Press(14);      // mark< only prints
  EXPECT_EQ(mark_left, 1);
  EXPECT_EQ(g_out.substr(0, 9), "L:1 R:50\n");
  ShowCode(9);
  Press(14);
  EXPECT_EQ(mark_left, 10);
  ShowCode(5);    // frame 6 is before the left mark
  Press(16);
  EXPECT_EQ(mark_right, 50);
  ShowCode(70);
  Press(15);      // goto<
  EXPECT_EQ(Shown(), 9);
  Press(17);      // goto>
  EXPECT_EQ(Shown(), 49);
}

TEST_F(Composer, ViewCountStaysWithin2And32) {
  PauseNow();
  for (int i = 0; i < 40; i++) Press(12);
  EXPECT_EQ(view_num, 2);
  g_out.clear();
  Press(12);
  EXPECT_EQ(g_out, "L:1 R:100\nnum:2\ndt:49.500000\n");
  for (int i = 0; i < 40; i++) Press(13);
  EXPECT_EQ(view_num, 32);
  g_out.clear();
  Press(13);
  EXPECT_EQ(g_out, "L:1 R:100\nnum:32\ndt:3.093750\n");
  view_num = 10;
}

TEST_F(Composer, AfterStopPlayPrintsButDoesNotResume) {
  // Stop as the user gives it: the C key in the main window.
  ZEF_ComposerStep();
  int c = Shown();
  EXPECT_EQ(c, 1);
  ZP_PostMessage(zef_runtime.main_window, ZP_MSG_KEYDOWN, 'C', 0);
  ASSERT_TRUE(PumpUntil([] { return zef_stop.load() == 1; }));
  ZEF_ComposerStep();
  EXPECT_EQ(Shown(), c);
  Press(0);
  EXPECT_EQ(g_out, "play\n");
  EXPECT_EQ(paused, 0);
  for (int i = 0; i < 3; i++) ZEF_ComposerStep();
  EXPECT_EQ(Shown(), c);
  zef_stop = 0;
  ZEF_ComposerStep();
  EXPECT_EQ(Shown(), c + 1);
}

struct MakeCase { int left, right, views, reverse; };

TEST_F(Composer, MakeHoldsExactlyTheFramesOfThePositions) {
  const MakeCase cases[] = {
      {1, 100, 10, 0}, {1, 100, 10, 1}, {1, 100, 2, 0}, {1, 100, 2, 1},
      {10, 50, 4, 0},  {10, 50, 4, 1},  {1, 100, 32, 0}, {37, 37, 3, 0},
  };
  PauseNow();
  for (const auto& c : cases) {
    mark_left = c.left;
    mark_right = c.right;
    view_num = c.views;
    ComputeViewPositions(mark_left, mark_right, view_num);
    Press(c.reverse ? 18 : 19);
    ASSERT_TRUE(ZEF_ImageTable[1].in_use);
    EXPECT_STREQ(ZEF_ImageTable[1].title, "Multi View");
    EXPECT_EQ(ZEF_ImageTable[1].width, kW * c.views);
    EXPECT_EQ(ZEF_ImageTable[1].height, kH);
    EXPECT_EQ(ZEF_CurrentImage, 1);
    std::vector<int> want;
    for (int s = 0; s < c.views; s++) want.push_back(view_positions[c.reverse ? c.views - s : s] - 1);
    EXPECT_EQ(Views(), want) << c.left << ".." << c.right << " in " << c.views << (c.reverse ? " make<" : " make>");
    // The frame read last stays in the movie window; play continues after it.
    int last = (c.reverse ? view_positions[0] : view_positions[c.views]) - 1;
    EXPECT_EQ(Shown(), last);
    EXPECT_EQ(ZEF_CaptureGetProperty(capture, ZEF_CAP_POS_FRAMES), last + 1);
  }
  // The 2-view examples: frames 1 and 50, and 100 and 50.
  view_num = 2;
  mark_left = 1;
  mark_right = 100;
  ComputeViewPositions(1, 100, 2);
  Press(19);
  EXPECT_EQ(Views(), (std::vector<int>{0, 49}));
  Press(18);
  EXPECT_EQ(Views(), (std::vector<int>{99, 49}));
  view_num = 10;
  Press(20);  // clear
  EXPECT_FALSE(ZEF_ImageTable[1].in_use);
}

TEST_F(Composer, MakeByARealClickOnThePanel) {
  PauseNow();
  ZEF_ButtonPressed(19);
  ZpRect r;
  ZP_GetClientRect(zef_forms.button_box.buttons[19], &r);
  ZP_TestClick(zef_forms.button_box.buttons[19], 1, r.right / 2, r.bottom / 2, 0);
  ASSERT_TRUE(PumpUntil([] { return ZEF_ButtonPresses[19] == 1; }));
  ZEF_ComposerStep();
  EXPECT_EQ(Views(), (std::vector<int>{0, 9, 19, 29, 39, 49, 59, 69, 79, 89}));
}

TEST_F(Composer, MakeDoesNotDependOnTheMovieWindow) {
  // The movie window closed, re-created smaller, or 8-bit: the composite is
  // still made from the movie, and the small window is never written past.
  PauseNow();
  const std::vector<int> want = {0, 9, 19, 29, 39, 49, 59, 69, 79, 89};
  ZEF_DestroyImage(0);
  Press(19);
  EXPECT_EQ(Views(), want) << "movie window closed";
  Press(5);  // steps read but draw nothing
  EXPECT_FALSE(ZEF_ImageTable[0].in_use);
  struct Window { int w, h, bits; };
  for (const Window& win : {Window{kW / 2, kH / 2, 32}, Window{kW, kH, 8}}) {
    ZEF_DestroyImage(0);
    ZEF_CreateImageEx(100, 0, "small", 0, 250, win.w, win.h, win.bits);
    ASSERT_TRUE(ZEF_ImageTable[0].in_use);
    if (win.bits == 32) ZEF_Image32[0][win.w * win.h - 1] = 0x123456;
    Press(18);
    EXPECT_EQ(Views(), (std::vector<int>{99, 89, 79, 69, 59, 49, 39, 29, 19, 9})) << win.w << "x" << win.h;
    Press(5);
    EXPECT_EQ(ZEF_ImageTable[0].width, win.w);
    if (win.bits == 32) {
      EXPECT_EQ(ZEF_Image32[0][win.w * win.h - 1], 0x123456u);
    }
  }
}

TEST_F(Composer, FrameCountAboveTheRealOneNeverShowsAWrongFrame) {
  // The backend's count is an estimate: pretend it says 150.
  frame_count = 150.0;
  mark_right = 150;
  ComputeViewPositions(mark_left, mark_right, view_num);
  ShowCode(40);
  Press(9);  // ">>" to 150: no such frame, image unchanged
  EXPECT_EQ(Shown(), 40);
  ShowCode(95);
  Press(7);  // "> 10"
  EXPECT_EQ(Shown(), 95);
  Press(19);
  std::vector<int> views = Views();
  ASSERT_EQ(views.size(), 10u);
  for (int s = 0; s < 10; s++) {
    int frame = view_positions[s];
    if (frame <= kFrames) EXPECT_EQ(views[s], frame - 1) << "view " << s;
    else EXPECT_EQ(views[s], 0) << "view " << s << " (no frame " << frame << "): left black";
  }
  EXPECT_EQ(Views()[9], 0);
  // Black strips decode as 0; make sure they really are untouched black.
  EXPECT_EQ(ZEF_Image32[1][60 * ZEF_ImageTable[1].width + 9 * kW + 80], 0u);
  // One clear line in the console says so.
  EXPECT_NE(g_out.find("make: 3 of 10 views cannot be decoded, the first is view 8 (frame 105; the movie has 100 "
                       "frames)"),
            std::string::npos)
      << g_out;
}

TEST_F(Composer, BreakClosesTheWindowsAndACancelledDialogReopensTheMovie) {
  PauseNow();
  Press(19);
  ASSERT_TRUE(ZEF_ImageTable[1].in_use);
  view_num = 7;
  Press(12);  // view_num 6
  Press(14);  // left mark somewhere
  EXPECT_EQ(ZEF_ComposerAction(11), 1);
  EXPECT_FALSE(ZEF_ImageTable[0].in_use);
  EXPECT_FALSE(ZEF_ImageTable[1].in_use);
  EXPECT_EQ(capture, nullptr);
  g_answers = {""};
  ASSERT_EQ(ZEF_ComposerSelectMovie(), 0);
  EXPECT_STREQ(zef_movie_path, g_movie.c_str());
  EXPECT_EQ(mark_left, 1);
  EXPECT_EQ(mark_right, 100);
  EXPECT_EQ(view_num, 6);  // kept across movies
  ZEF_ComposerStep();
  EXPECT_EQ(Shown(), 1);
  view_num = 10;
}

TEST_F(Composer, BreakWhilePlaying) {
  ZEF_ComposerStep();
  ZEF_ButtonPresses[11]++;
  EXPECT_EQ(ZEF_ComposerStep(), 1);
  EXPECT_FALSE(ZEF_ImageTable[0].in_use);
  EXPECT_EQ(capture, nullptr);
}

TEST_F(Composer, MainLoopEndsOnTheQuitFlag) {
  g_answers = {g_movie};
  // The loop's own selection takes the movie and plays until the flag is set
  // from another thread.
  zef_composer_quit = 0;
  // Once the loop plays, with a frame read and shown: the movie is chosen,
  // then the user thread has pumped twice (each pump begins a step, so the
  // step between them has read a frame).  The helper touches no window
  // state or image buffer, only the box's queue through the test seam.
  int dialogs = g_dialogs.load();
  ZpWindow box = zef_forms.button_box_window;
  std::thread t([dialogs, box] {
    for (int i = 0; i < 10000 && g_dialogs.load() == dialogs; i++) ZP_Sleep(1);
    ZP_TestSyncWindow(box);
    ZP_TestSyncWindow(box);
    zef_composer_quit = 1;
  });
  ZEF_ComposerMain();
  t.join();
  EXPECT_EQ(view_num, 10);
}

}  // namespace
