// zefmv's headless composition as a real process: exit codes, the printed
// positions, one progress line per view, and an image whose views are the
// frames the positions name (read back through ImageMagick).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support.h"
#include "tests/runtime/composer/test_movies.h"

namespace {

// code is the exit status, or -1 when the shell did not end by a normal exit, so a crash cannot be
// taken for one of the expected codes. out and err hold copies of the printed text.
struct Result { int code; std::string out, err; };

std::string Slurp(const std::string& path) { return zt::ReadText(path); }

// Runs zefmv through the shell and waits for it. args goes into the command line as it stands, so
// callers quote paths that need it. The two capture files are reused by the next call; a Result
// owns its text, so an earlier one stays valid after later runs.
Result Zefmv(const std::string& args) {
  std::string dir = testmovie::ScratchDir();
  // No display and no platform chosen for it: the command starts its own off-screen one.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(ZEF_BUILD_DIR) +
                    "/zefmv " + args + " >" + dir + "/out.txt 2>" + dir + "/err.txt </dev/null";
  int st = std::system(cmd.c_str());
  Result r;
  // system() returns a wait status, not an exit code; it has to be taken apart before it can be
  // compared with 2, 3 or 4.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = Slurp(dir + "/out.txt");
  r.err = Slurp(dir + "/err.txt");
  return r;
}

// Counts the lines that begin with prefix; a match further inside a line does not count. An empty
// text gives 0.
int CountLines(const std::string& s, const std::string& prefix) {
  int n = 0;
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find('\n', p);
    // A last line without a newline still counts: e becomes the size, and p then lands one past
    // it, which ends the loop.
    if (e == std::string::npos) e = s.size();
    if (s.compare(p, prefix.size(), prefix) == 0) n++;
    p = e + 1;
  }
  return n;
}

// Frame codes of the views in an image file, through ImageMagick's raw output.
std::vector<int> ViewsOf(const std::string& path, int frame_w, int frame_h, int views) {
  // Gives one frame code per view of a single-row image with no gaps. An empty result means that
  // convert failed or that the image has an unexpected number of bytes, so comparing with the
  // expected codes also checks the size.
  std::string raw = testmovie::ScratchDir() + "/views.rgb";
  std::string cmd = "convert '" + path + "' -depth 8 rgb:'" + raw + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::string px = Slurp(raw);
  int w = frame_w * views;
  // Three bytes a pixel: ten views of 160 x 120 must give 1600 * 120 * 3 = 576000 bytes. Without
  // this check the indexing below could run past the text.
  if (px.size() != (size_t)w * frame_h * 3) return {};
  std::vector<int> codes;
  // The code is read from the green byte, hence the + 1. For v = 2 and frame_w = 160 the view's
  // first pixel is number 320, so its green value is byte 961. The cast to uint8_t keeps values
  // above 127 from turning negative where char is signed.
  for (int v = 0; v < views; v++)
    codes.push_back(testmovie::DecodeWith(
        [&](int x, int y) { return (int)(uint8_t)px[((size_t)y * w + v * frame_w + x) * 3 + 1]; }, frame_w,
        frame_h));
  return codes;
}

// Shares one coded 100-frame movie among the tests. An empty movie_ means that it could not be
// made, and then each test of this fixture is skipped rather than failed.
class Headless : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the movie is encoded a single time. movie_ is
  // cleared when encoding fails, because SetUp takes a non-empty name as proof that the file is
  // there.
  static void SetUpTestSuite() {
    if (!testmovie::HaveFfmpeg()) return;
    movie_ = testmovie::ScratchDir() + "/coded_h264.mp4";
    if (!testmovie::Make(movie_, "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p", 100)) movie_.clear();
  }
  void SetUp() override {
    if (movie_.empty()) GTEST_SKIP() << "ffmpeg could not make the test movie";
  }
  static std::string movie_;
};
std::string Headless::movie_;

// The codes are 0-based while the marks are 1-based. With marks 1 and 100 and ten views the step
// is 99 / 10 = 9.9; view 2 is frame 1 + (int)((99 + 0.5) / 10) = 10, which carries code 9. Forward
// order begins at the left mark and leaves out the right one; reverse begins at the right mark and
// leaves out the left one, so its last code is 9 and not 0.
TEST_F(Headless, ComposesTheViewsOfMakeInBothOrders) {
  struct Case { const char* extra; int views; std::vector<int> codes; const char* lines; };
  const Case cases[] = {
      {"", 10, {0, 9, 19, 29, 39, 49, 59, 69, 79, 89}, "L:1 R:100\nnum:10\ndt:9.900000\n"},
      {"--reverse", 10, {99, 89, 79, 69, 59, 49, 39, 29, 19, 9}, "L:1 R:100\nnum:10\ndt:9.900000\n"},
      {"--views 2", 2, {0, 49}, "L:1 R:100\nnum:2\ndt:49.500000\n"},
      {"--views 2 --reverse", 2, {99, 49}, "L:1 R:100\nnum:2\ndt:49.500000\n"},
      {"--views 4 --left 10 --right 50", 4, {9, 19, 29, 39}, "L:10 R:50\nnum:4\ndt:10.000000\n"},
      {"--views 3 --left 37 --right 37", 3, {36, 36, 36}, "L:37 R:37\nnum:3\ndt:0.000000\n"},
  };
  for (const auto& c : cases) {
    std::string out = testmovie::ScratchDir() + "/views.png";
    // The cases share one file name, so the old image goes first; otherwise a run that wrote
    // nothing could pass on the picture of the case before.
    std::remove(out.c_str());
    Result r = Zefmv("--compose '" + movie_ + "' --output '" + out + "' " + c.extra);
    ASSERT_EQ(r.code, 0) << c.extra << ": " << r.err;
    // Standard output is compared whole: the marks, the count, the step and then the path of the
    // written image, with nothing else between or after.
    EXPECT_EQ(r.out, std::string(c.lines) + out + "\n") << c.extra;
    EXPECT_EQ(CountLines(r.err, "view "), c.views) << r.err;
    EXPECT_EQ(ViewsOf(out, 160, 120, c.views), c.codes) << c.extra;
  }
}

// The codes must survive the lossy formats and GIF's palette too. Three views of frames 1 to 100
// fall on frames 1, 34 and 67, since 99.5 / 3 gives 33 and 198.5 / 3 gives 66.
TEST_F(Headless, EveryFormatIsWritten) {
  for (const char* ext : {"bmp", "jpg", "gif", "png", "tif"}) {
    std::string out = testmovie::ScratchDir() + "/views." + ext;
    Result r = Zefmv("--compose '" + movie_ + "' --output '" + out + "' --views 3");
    ASSERT_EQ(r.code, 0) << ext << ": " << r.err;
    EXPECT_EQ(ViewsOf(out, 160, 120, 3), (std::vector<int>{0, 33, 66})) << ext;
  }
}

// Pins the exit codes scripts can rely on: 2 for a bad command line, 3 for a movie that cannot be
// opened, 4 for an image that cannot be written. The message is checked with the code, so the
// right number for a wrong reason still fails.
TEST_F(Headless, ExitCodesForUserErrors) {
  std::string dir = testmovie::ScratchDir();
  struct Case { std::string args; int code; const char* says; };
  const Case cases[] = {
      {"--compose '" + movie_ + "'", 2, "usage:"},
      {"--compose '" + movie_ + "' --output " + dir + "/x.png --views 33", 2, "usage:"},
      {"--compose '" + movie_ + "' --output " + dir + "/x.xyz", 2, "usage:"},
      {"--nonsense", 2, "usage:"},
      {"--compose " + dir + "/missing.avi --output " + dir + "/x.png", 3, "cannot open"},
      {"--compose '" + movie_ + "' --output /nonexistent-folder/x.png", 4, "cannot write"},
  };
  for (const auto& c : cases) {
    Result r = Zefmv(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  // A movie that opens but whose image would be too wide for the output's
  // encoder (8192 x 32 pixels as JPEG) is an image that cannot be written,
  // not a movie that cannot be opened.
  std::string wide = dir + "/wide.avi";
  // 32 views of 8192 pixels make a row 262144 pixels wide, and JPEG stores its width in 16 bits,
  // at most 65535. 32 is also a view count the command line takes, while 33 above is refused with
  // 2. Three frames are enough, since views may repeat a frame.
  ASSERT_TRUE(testmovie::Make(wide, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 3, 8192, 64));
  Result r = Zefmv("--compose " + wide + " --output " + dir + "/wide.jpg --views 32");
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  // Help that was asked for goes to standard output with code 0; the usage text after a mistake is
  // looked for on standard error with code 2.
  for (const char* asks : {"--help", "--compose --help", "--compose -h"}) {
    Result help = Zefmv(asks);
    EXPECT_EQ(help.code, 0) << asks;
    EXPECT_NE(help.out.find("--compose MOVIE [--output FILE]"), std::string::npos) << asks;
  }
  Result version = Zefmv("--version");
  EXPECT_EQ(version.code, 0);
  // rfind with start 0 can match at the beginning only, so this is a test for the prefix.
  EXPECT_EQ(version.out.rfind("zefmv ", 0), 0u);
}

// Every line on stderr is one of ours.
bool OnlyOurLines(const std::string& err) {
  // An empty text passes. A blank line does not, because it has neither of the two prefixes.
  size_t p = 0;
  while (p < err.size()) {
    size_t e = err.find('\n', p);
    if (e == std::string::npos) e = err.size();
    std::string line = err.substr(p, e - p);
    if (line.rfind("view ", 0) != 0 && line.rfind("zefmv: ", 0) != 0) return false;
    p = e + 1;
  }
  return true;
}

// Movies that break simpler readers: each composes the frames its positions
// name, or ends with a clear message.
TEST_F(Headless, MoviesOfEveryKindComposeTheRightFramesOrSayWhy) {
  std::string dir = testmovie::ScratchDir();
  const std::string h264 = "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p";
  // 72 frames at 24 per second, then 90 at 30.
  std::string vfr = dir + "/vfr.mkv";
  // The two timings meet without a gap: frame 72 would be at 72 / 24 = 3 seconds, where the second
  // formula starts. Passthrough keeps ffmpeg from evening out the timestamps by repeating or
  // dropping frames, which would shift the codes. The backslashes keep the commas inside the
  // expression from ending the filter.
  ASSERT_TRUE(testmovie::Make(
      vfr, "-vf setpts='if(lt(N\\,72)\\,N/24\\,3+(N-72)/30)/TB' -fps_mode passthrough " + h264, 162));
  // A fast-start MP4 cut at half.
  std::string cut = dir + "/cut.mp4";
  // Fast start puts the movie's index ahead of its data, so the cut file still opens, but the
  // index names frames whose data is gone.
  ASSERT_TRUE(testmovie::Make(cut, h264 + " -movflags +faststart", 200));
  struct stat st;
  ASSERT_EQ(stat(cut.c_str(), &st), 0);
  ASSERT_EQ(truncate(cut.c_str(), st.st_size / 2), 0);
  // The number of frames left depends on the encoder, so it is measured instead of written down.
  // More than 50 must remain for the four views to lie well apart.
  int cut_frames = (int)testmovie::FrameCount(cut);
  ASSERT_GT(cut_frames, 50);
  // 320 x 240 then 160 x 120 in one transport stream.
  std::string a = dir + "/big.ts", b = dir + "/small.ts", resize = dir + "/resize.ts";
  ASSERT_TRUE(testmovie::Make(a, h264 + " -f mpegts", 40, 320, 240));
  // The codes go on from 40 in the small part, so a frame's code equals its place in the joined
  // stream. The fourth view, code 59, comes from this part and must still fill a 320 x 240 view,
  // the size of the stream's first frame.
  ASSERT_TRUE(testmovie::Make(b, h264 + " -f mpegts", 40, 160, 120, 40));
  ASSERT_EQ(std::system(("cat '" + a + "' '" + b + "' > '" + resize + "'").c_str()), 0);
  // A name that is not UTF-8.
  std::string odd = dir + "/caf\xe9 \xff.mp4";
  // A hard link gives the same movie a second name without copying it.
  ASSERT_EQ(link(movie_.c_str(), odd.c_str()), 0);

  // w and h are the size of one view. codes stays empty for the cut movie, whose frames are worked
  // out below, and for the cases that must fail; says is looked at for those failures only.
  struct Case {
    std::string movie, extra;
    int code, w, h;
    std::vector<int> codes;
    const char* says;
  };
  // Views are spread by frame number, not by time: 162 frames in eight views give a step of 161 /
  // 8 = 20.125 and codes 0, 20, 40 up to 140, although the frame rate changes at frame 72.
  const Case cases[] = {
      {vfr, "--views 8", 0, 160, 120, {0, 20, 40, 60, 80, 100, 120, 140}, ""},
      {vfr, "--views 3 --left 144 --right 162", 0, 160, 120, {143, 149, 155}, ""},
      {cut, "--views 4", 0, 160, 120, {}, ""},
      {cut, "--views 4 --right 900", 2, 0, 0, {}, "1.."},
      {movie_, "--left 150", 2, 0, 0, {}, "outside the movie's frames 1..100"},
      {resize, "--views 4", 0, 320, 240, {0, 19, 39, 59}, ""},
      {odd, "--views 3", 0, 160, 120, {0, 33, 66}, ""},
  };
  for (const auto& c : cases) {
    std::string out = dir + "/kinds.png";
    std::remove(out.c_str());
    Result r = Zefmv("--compose '" + c.movie + "' --output '" + out + "' " + c.extra);
    ASSERT_EQ(r.code, c.code) << c.movie << " " << c.extra << ": " << r.err;
    EXPECT_TRUE(OnlyOurLines(r.err)) << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      // The range in the message must end at the last frame that can be decoded, not at the 200
      // frames that were encoded.
      if (c.movie == cut) {
        EXPECT_NE(r.err.find("1.." + std::to_string(cut_frames)), std::string::npos) << r.err;
      }
      struct stat none;
      EXPECT_NE(stat(out.c_str(), &none), 0) << "no image is written";
      continue;
    }
    // The cut movie's successful case asks for 4 views; the others have as many as they have
    // codes.
    int views = c.codes.empty() ? 4 : (int)c.codes.size();
    std::vector<int> codes = ViewsOf(out, c.w, c.h, views);
    ASSERT_EQ((int)codes.size(), views) << c.movie << " " << c.extra;
    if (!c.codes.empty()) {
      EXPECT_EQ(codes, c.codes) << c.movie << " " << c.extra;
    }
    if (c.movie == cut) {
      // The default right mark is the last frame that decodes.
      int last = 1 + (int)((3.0 * (cut_frames - 1) + 0.5) / 4.0);
      EXPECT_EQ(codes, (std::vector<int>{0, 1 + (int)((cut_frames - 1 + 0.5) / 4.0) - 1,
                                         1 + (int)((2.0 * (cut_frames - 1) + 0.5) / 4.0) - 1, last - 1}));
    }
  }
}

// A frame whose data is destroyed: the view names it and no image is written.
TEST_F(Headless, AViewThatCannotBeDecodedIsAnError) {
  std::string dir = testmovie::ScratchDir();
  std::string avi = dir + "/broken.avi";
  ASSERT_TRUE(testmovie::Make(avi, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 100));
  std::string bytes = Slurp(avi);
  // The 50th frame chunk ("00dc", size, data) is overwritten with zeros.
  size_t at = bytes.find("movi");
  int seen = 0;
  while (at != std::string::npos && (at = bytes.find("00dc", at + 4)) != std::string::npos)
    if (++seen == 50) break;
  ASSERT_NE(at, std::string::npos);
  // The chunk's length stands after its four-letter name, and memcpy reads it because the address
  // need not be aligned. Name and length are kept and only the data after these 8 bytes is zeroed,
  // so the file's structure still holds and just this one picture is lost.
  uint32_t size;
  memcpy(&size, bytes.data() + at + 4, 4);
  ASSERT_LT(at + 8 + size, bytes.size());
  std::fill(bytes.begin() + (long)at + 8, bytes.begin() + (long)(at + 8 + size), '\0');
  ASSERT_TRUE(zt::WriteText(avi, bytes));
  std::string out = dir + "/broken.png";
  std::remove(out.c_str());
  // With marks 1 and 99 the second view is frame 1 + (int)(98.5 / 2) = 50, the destroyed one,
  // while the first view decodes. The code is 3, that of an unreadable movie, not 4.
  Result r = Zefmv("--compose '" + avi + "' --output '" + out + "' --views 2 --left 1 --right 99");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("view 2/2: frame 50 cannot be decoded"), std::string::npos) << r.err;
  struct stat none;
  EXPECT_NE(stat(out.c_str(), &none), 0);
}

// Only our lines on stderr, unless --verbose lets FFmpeg speak.
TEST_F(Headless, StderrCarriesOnlyOurLinesUnlessVerbose) {
  std::string dir = testmovie::ScratchDir();
  // The file has a name of its own and the first run must be the first to read it: the test counts
  // one indexing line there and none in the next run.
  std::string cut = dir + "/cut_quiet.mp4";
  ASSERT_TRUE(testmovie::Make(cut, "-c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p -movflags +faststart", 60));
  struct stat st;
  ASSERT_EQ(stat(cut.c_str(), &st), 0);
  ASSERT_EQ(truncate(cut.c_str(), st.st_size / 2), 0);
  std::string out = dir + "/quiet.png";
  Result quiet = Zefmv("--compose '" + cut + "' --output '" + out + "' --views 3");
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_TRUE(OnlyOurLines(quiet.err)) << quiet.err;
  EXPECT_EQ(CountLines(quiet.err, "zefmv: indexing"), 1) << quiet.err;
  // The index is cached: a second run has nothing to index.
  Result again = Zefmv("--compose '" + cut + "' --output '" + out + "' --views 3");
  EXPECT_EQ(CountLines(again.err, "zefmv: indexing"), 0) << again.err;
  Result loud = Zefmv("--verbose --compose '" + cut + "' --output '" + out + "' --views 3");
  ASSERT_EQ(loud.code, 0) << loud.err;
  // This also shows that the cut file does make FFmpeg complain, without which the quiet check
  // above would prove nothing.
  EXPECT_FALSE(OnlyOurLines(loud.err)) << "FFmpeg's own warnings about the cut file: " << loud.err;
}

// ---------------------------------------------------------------- layouts, stereo pairs, the record

// The 1-based frames of n views between the marks, in output order.
std::vector<int> Frames(int left, int right, int n, bool reverse) {
  // Works out the expected frames inside the test, without asking the program. p holds n + 1
  // positions, both marks included, and n of them are used: forward leaves out the right mark,
  // reverse the left one. For 1, 100 and n = 10 the forward list is 1, 10, 20 up to 90, and the
  // reverse list is 100, 90 down to 10. n must be at least 1 for a useful result.
  std::vector<int> p((size_t)n + 1);
  p[0] = left;
  p[(size_t)n] = right;
  for (int i = 1; i < n; i++) p[(size_t)i] = left + (int)(((double)i * (right - left) + 0.5) / n);
  std::vector<int> f;
  for (int s = 0; s < n; s++) f.push_back(p[(size_t)(reverse ? n - s : s)]);
  return f;
}

// A width of 0 means that the picture could not be read. At checks no bounds, so callers assert
// the size before they look at pixels; c is 0 for red, 1 for green and 2 for blue.
struct Raw {
  int w = 0, h = 0;
  std::string rgb;
  int At(int x, int y, int c) const { return (uint8_t)rgb[((size_t)y * w + x) * 3 + (size_t)c]; }
};
// A picture file as 8-bit RGB through ImageMagick.
Raw ReadRaw(const std::string& path) {
  // The raw data carries no dimensions, so they are asked for first, and the byte count is then
  // held against them. A failure at any step gives an empty Raw.
  Raw r;
  std::string size = zt::RunOutput("identify -format '%w %h' '" + path + "'");
  if (sscanf(size.c_str(), "%d %d", &r.w, &r.h) != 2) return Raw{};
  std::string raw = testmovie::ScratchDir() + "/raw.rgb";
  if (std::system(("convert '" + path + "' -depth 8 rgb:'" + raw + "'").c_str()) != 0) return Raw{};
  r.rgb = Slurp(raw);
  if (r.rgb.size() != (size_t)r.w * r.h * 3) return Raw{};
  return r;
}
// Reads the frame code of one cell whose top-left pixel is x0, y0. The cell has to lie inside the
// picture.
int CellCode(const Raw& r, int x0, int y0, int w, int h) {
  return testmovie::DecodeWith([&](int x, int y) { return r.At(x0 + x, y0 + y, 1); }, w, h);
}

// ffmpeg's own decode of 0-based frame k as RGB.
std::string FfmpegFrame(const std::string& movie, int k) {
  // ffmpeg's n counts decoded frames from 0, so callers subtract 1 from a frame number. A failed
  // run gives an empty text, which the caller catches by its size.
  std::string raw = testmovie::ScratchDir() + "/ff.rgb";
  std::string cmd = "ffmpeg -hide_banner -loglevel error -y -i '" + movie + "' -vf 'select=eq(n\\," +
                    std::to_string(k) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  return Slurp(raw);
}

// Checks where each view lands, the gaps and the empty cells, for an H.264 and an MJPEG movie. A
// single given dimension keeps the 4:3 shape: width 240 gives height 180, and height 61 gives
// width 81 from 81.33.
TEST_F(Headless, EachCellHoldsItsViewInEveryLayout) {
  std::string dir = testmovie::ScratchDir();
  std::string mjpeg = dir + "/cells_mjpeg.avi";
  ASSERT_TRUE(testmovie::Make(mjpeg, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 100));
  struct Case {
    const char* extra;
    int columns, rows, views, vw, vh, gap;
    bool bottom, reverse;
    uint32_t background;
  };
  const Case cases[] = {
      {"--layout grid:4x2", 4, 2, 8, 160, 120, 0, false, false, 0},
      {"--layout grid:4x2 --order bottom-left --reverse", 4, 2, 8, 160, 120, 0, true, true, 0},
      {"--layout grid:3x3 --views 7 --gap 4 --background 336699", 3, 3, 7, 160, 120, 4, false, false, 0x336699},
      {"--layout grid:2x3 --views 5 --order bottom-left --view-size 80x60", 2, 3, 5, 80, 60, 0, true, false, 0},
      {"--views 3 --view-width 240 --gap 2 --background ff0000", 3, 1, 3, 240, 180, 2, false, false, 0xFF0000},
      {"--views 4 --view-height 61", 4, 1, 4, 81, 61, 0, false, false, 0},
  };
  for (const std::string& movie : {movie_, mjpeg})
    for (const Case& c : cases) {
      std::string what = movie + " " + c.extra;
      std::string out = dir + "/cells.png";
      std::remove(out.c_str());
      Result r = Zefmv("--compose '" + movie + "' --output '" + out + "' " + c.extra);
      ASSERT_EQ(r.code, 0) << what << ": " << r.err;
      Raw img = ReadRaw(out);
      // Gaps lie between cells and not around them: three columns of 160 with a gap of 4 make 488
      // pixels.
      ASSERT_EQ(img.w, c.columns * c.vw + (c.columns - 1) * c.gap) << what;
      ASSERT_EQ(img.h, c.rows * c.vh + (c.rows - 1) * c.gap) << what;
      std::vector<int> frames = Frames(1, 100, c.views, c.reverse);
      for (int k = 0; k < c.columns * c.rows; k++) {
        int col = k % c.columns, row = k / c.columns;
        // k counts cells in view order, while y0 counts from the top of the picture. In the
        // bottom-left order of a 4 x 2 grid, cell 0 is therefore in row 1 and cell 4 in row 0.
        if (c.bottom) row = c.rows - 1 - row;
        int x0 = col * (c.vw + c.gap), y0 = row * (c.vh + c.gap);
        if (k >= c.views) {  // an empty cell is black
          // Holds with the 336699 background as well: that colour fills the gaps, not the unused
          // cells. Two channels at two places are added up, and the sum can be 0 only if both are.
          EXPECT_EQ(img.At(x0 + c.vw / 2, y0 + c.vh / 2, 0) + img.At(x0 + 1, y0 + 1, 2), 0) << what << " cell " << k;
          continue;
        }
        EXPECT_EQ(CellCode(img, x0, y0, c.vw, c.vh), frames[(size_t)k] - 1) << what << " cell " << k;
        if (c.gap > 0 && col + 1 < c.columns) {  // the gap right of the cell
          uint32_t g = (uint32_t)img.At(x0 + c.vw, y0, 0) << 16 | (uint32_t)img.At(x0 + c.vw, y0, 1) << 8 |
                       (uint32_t)img.At(x0 + c.vw, y0, 2);
          EXPECT_EQ(g, c.background) << what << " cell " << k;
        }
      }
      // A full-size cell is ffmpeg's own decode of its frame.
      if (c.vw == 160 && c.views == 8) {
        int k = 5;
        int col = k % c.columns, row = c.bottom ? c.rows - 1 - k / c.columns : k / c.columns;
        std::string ff = FfmpegFrame(movie, frames[(size_t)k] - 1);
        ASSERT_EQ(ff.size(), (size_t)160 * 120 * 3) << what;
        long long diff = 0;
        for (int y = 0; y < 120; y++)
          for (int x = 0; x < 160; x++)
            for (int ch = 0; ch < 3; ch++)
              diff += std::abs(img.At(col * 160 + x, row * 120 + y, ch) - (int)(uint8_t)ff[((size_t)y * 160 + x) * 3 + ch]);
        // The bound is a mean over all channels, so small rounding differences in the colour
        // conversion pass, while a wrong frame or swapped channels would not.
        EXPECT_LT((double)diff / (160.0 * 120 * 3), 1.5) << what << ": mean difference from ffmpeg's decode";
      }
    }
}

TEST_F(Headless, StereoPairs) {
  std::string dir = testmovie::ScratchDir();
  std::string out = dir + "/pair.png";
  struct Case { const char* mode; int width; std::vector<int> codes; };
  // Views 2 and 5 of 6 between frames 1 and 100: frames 17 and 67.
  const Case cases[] = {{"sbs", 320, {16, 66}}, {"cross", 320, {66, 16}}};
  for (const Case& c : cases) {
    std::remove(out.c_str());
    Result r = Zefmv("--compose '" + movie_ + "' --views 6 --stereo '" + out + "' --pair 2,5 --mode " + c.mode);
    ASSERT_EQ(r.code, 0) << c.mode << ": " << r.err;
    // The search for the last line starts at size - 2 to step over the final newline; the
    // picture's path has to be that line.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), out + "\n") << r.out;
    Raw img = ReadRaw(out);
    ASSERT_EQ(img.w, c.width);
    // Side by side puts the pair's first view on the left; cross swaps the two for viewing with
    // crossed eyes.
    EXPECT_EQ(CellCode(img, 0, 0, 160, 120), c.codes[0]) << c.mode;
    EXPECT_EQ(CellCode(img, 160, 0, 160, 120), c.codes[1]) << c.mode;
  }
  // The anaglyph of two views of the same frame is grey where they are grey.
  std::string frame = dir + "/frame37.png";
  // Equal marks make both views frame 37, so this image is a reference for the grey level. It is
  // two views wide, but only its top-left pixel is read.
  ASSERT_EQ(Zefmv("--compose '" + movie_ + "' --output '" + frame + "' --views 2 --left 37 --right 37").code, 0);
  std::remove(out.c_str());
  Result r = Zefmv("--compose '" + movie_ + "' --views 3 --left 37 --right 37 --stereo '" + out +
                   "' --pair 1,3 --mode anaglyph --view-size 80x60");
  ASSERT_EQ(r.code, 0) << r.err;
  Raw img = ReadRaw(out), src = ReadRaw(frame);
  ASSERT_EQ(img.w, 80);
  ASSERT_EQ(img.h, 60);
  int worst = 0;
  // An anaglyph takes its colour channels from two different pictures. With the same frame in both
  // there is no shift between them, and a difference between channels can come only from the
  // mixing itself; 4 levels are allowed for rounding.
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 80; x++) {
      int red = img.At(x, y, 0), green = img.At(x, y, 1), blue = img.At(x, y, 2);
      worst = std::max({worst, std::abs(red - green), std::abs(green - blue)});
    }
  EXPECT_LE(worst, 4) << "largest difference between the channels";
  // The grey ground keeps its level (the frame's top-left pixel is ground).
  EXPECT_NEAR(img.At(0, 0, 1), src.At(0, 0, 1), 3);
  EXPECT_EQ(CellCode(img, 0, 0, 80, 60), 36);
}

// The record parsed by Python's JSON reader: the same frames as the console's
// lines, their times, the layout and the files; a name that is not UTF-8
// comes back as the same bytes.
TEST_F(Headless, TheRecordListsWhatWasMade) {
  std::string dir = testmovie::ScratchDir();
  std::string odd = dir + "/rec\xe9\xff.mp4";
  // link() fails when the new name exists, so one left behind is removed first.
  std::remove(odd.c_str());
  ASSERT_EQ(link(movie_.c_str(), odd.c_str()), 0);
  // The quotes and the space in the record's own name test the handling of paths.
  std::string out = dir + "/rec.png", meta = dir + "/rec \"1\".json", pair = dir + "/rec_pair.jpg";
  Result r = Zefmv("--compose '" + odd + "' --output '" + out + "' --layout grid:3x2 --views 5 --left 3 --right 90 "
                   "--reverse --order bottom-left --gap 1 --background 00ff00 --view-width 80 --stereo '" + pair +
                   "' --pair 1,2 --meta '" + meta + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "L:3 R:90\nnum:5\ndt:17.400000\n" + out + "\n" + pair + "\n" + meta + "\n");
  std::string script = dir + "/record.py";
  // surrogateescape lets Python carry bytes that are not UTF-8 through its text type, and fsencode
  // turns them back. Paths are printed as hex, so the comparison is exact and does not depend on
  // the terminal's encoding.
  ASSERT_TRUE(zt::WriteText(script,
      "import json, os, sys\n"
      "d = json.load(open(sys.argv[1], encoding='utf-8', errors='surrogateescape'))\n"
      "m = d['movie']\n"
      "print(os.fsencode(m['path']).hex(), m['width'], m['height'], m['fps'], m['frames'])\n"
      "print(d['marks']['left'], d['marks']['right'], d['order'], d['dt'])\n"
      "for v in d['views']: print('view %d/%d: frame %d' % (v['view'], len(d['views']), v['frame']), v['time'])\n"
      "l = d['layout']\n"
      "print(l['kind'], l['columns'], l['rows'], l['order'], l['gap'], l['background'], l['view_width'], l['view_height'])\n"
      "for o in d['outputs']: print(o['kind'], os.fsencode(o['path']).hex())\n"));
  int status = 0;
  std::string parsed = zt::RunOutput("python3 '" + script + "' '" + meta + "'", &status);
  ASSERT_EQ(status, 0) << parsed;
  auto hex = [](const std::string& s) {
    std::string h;
    char b[3];
    // As unsigned char the byte E9 prints as e9. A signed char would be widened to ffffffe9, which
    // does not fit into b.
    for (unsigned char c : s) {
      snprintf(b, sizeof b, "%02x", c);
      h += b;
    }
    return h;
  };
  // Python prints a whole number without a decimal point only if the JSON has none, so the rate
  // must stand in the record as 25 and not as 25.0. The step is (90 - 3) / 5 = 17.4.
  std::string want = hex(odd) + " 160 120 25 100\n3 90 make< 17.4\n";
  std::vector<int> frames = Frames(3, 90, 5, true);
  std::string lines;
  for (int k = 0; k < 5; k++) {
    char line[64], time[32];
    snprintf(line, sizeof line, "view %d/5: frame %d", k + 1, frames[(size_t)k]);
    // Frame 1 is at time 0, so frame 90 at 25 frames a second is at 89 / 25 = 3.56.
    snprintf(time, sizeof time, " %g\n", (frames[(size_t)k] - 1) / 25.0);
    lines += std::string(line) + "\n";
    want += line + std::string(time);
  }
  // The outputs list the image and the stereo pair; the record does not list itself. A width of 80
  // alone gives the height 60.
  want += "grid 3 2 bottom-left 1 00FF00 80 60\nimage " + hex(out) + "\nstereo " + hex(pair) + "\n";
  EXPECT_EQ(parsed, want);
  // The same frames as the console's lines (which come in the order of decoding).
  std::vector<std::string> console, listed;
  for (auto [text, into] : {std::pair{&r.err, &console}, std::pair{&lines, &listed}}) {
    size_t p = 0;
    while (p < text->size()) {
      size_t e = text->find('\n', p);
      if (text->compare(p, 5, "view ") == 0) into->push_back(text->substr(p, e - p));
      p = e + 1;
    }
    // Both lists are sorted because the console's order depends on decoding; what counts is that
    // view numbers and frames pair up the same way.
    std::sort(into->begin(), into->end());
  }
  EXPECT_EQ(console, listed);
}

// Bad values exit with 2 and one line saying why, and write nothing; a
// picture too large for its format exits with 4 before any view is decoded.
TEST_F(Headless, BadValuesWriteNothing) {
  std::string dir = testmovie::ScratchDir() + "/bad";
  // The folder starts empty, so the listing at the end of a case shows any file the run left
  // behind, under whatever name.
  ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
  std::string files = " --output " + dir + "/o.png --meta " + dir + "/o.json ";
  struct Case { std::string args; int code; const char* says; };
  // The size cases need no huge movie, because the scaled size alone decides: a pair of views
  // 32768 wide is 65536 pixels, one more than JPEG can store.
  const Case cases[] = {
      {"--layout grid:0x3", 2, "--layout takes"},
      {"--layout grid:2x2 --views 6", 2, "more than the grid's cells"},
      {"--stereo " + dir + "/s.png --pair 1,11", 2, "beyond the 10 views"},
      {"--stereo " + dir + "/s.png --pair 1,2 --mode wobble", 2, "--mode takes"},
      {"--lenticular " + dir + "/l.png --lpi 0 --dpi 300 --print-width 4", 2, "--lpi takes"},
      {"--lenticular " + dir + "/l.png --lpi 40 --dpi 10001 --print-width 4", 2, "--dpi takes"},
      {"--view-size 10x", 2, "--view-size takes"},
      {"--background blue", 2, "--background takes"},
      {"--animate " + dir + "/a.avi", 2, ".gif, .mp4 or .webm"},
      {"--left 101", 2, "outside the movie's frames"},
      {"--views 2 --view-width 32768 --output " + dir + "/w.jpg", 4, "too large"},
      {"--stereo " + dir + "/s.jpg --pair 1,2 --view-width 32768", 4, "too large"},
      {"--layout grid:2x1 --view-height 32768 --gap 4096 --output " + dir + "/t.gif", 4, "too large"},
      {"--animate " + dir + "/a.webm --view-width 20000 --views 3", 4, "too large"},
  };
  for (const Case& c : cases) {
    // A case with its own --output does not get the default one as well, so the format under test
    // is the one that is judged. The record is asked for either way and must not appear either.
    bool own_output = c.args.find("--output") != std::string::npos;
    Result r = Zefmv("--compose '" + movie_ + "'" + (own_output ? " --meta " + dir + "/o.json " : files) + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(CountLines(r.err, "view "), 0) << c.args << ": " << r.err;
    EXPECT_EQ(zt::RunOutput("ls -A '" + dir + "'"), "") << c.args;
  }
}

// ---------------------------------------------------------------- animations and lenticular prints

// A lossless movie whose frame i is one flat colour of its own.
uint32_t FlatColour(int i) { return (uint32_t)(i * 2) << 16 | (uint32_t)(255 - i * 2) << 8 | (uint32_t)(i * 37 % 256); }
// Pipes raw frames into ffmpeg. The colours are 0xRRGGBB: frame 3 is red 6, green 249, blue 111.
// Red is twice the frame number, so the colours differ from each other as long as there are at
// most 128 frames. FFV1 in an RGB format brings them back exactly, which the print test needs to
// tell views apart by equality.
bool MakeFlatMovie(const std::string& path, int frames) {
  std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s 160x120 -r 25 -i - "
                    "-c:v ffv1 -pix_fmt bgr0 '" + path + "'";
  FILE* p = popen(cmd.c_str(), "w");
  if (p == nullptr) return false;
  std::vector<uint8_t> bgr((size_t)160 * 120 * 3);
  for (int i = 0; i < frames; i++) {
    uint32_t c = FlatColour(i);
    for (size_t k = 0; k < bgr.size(); k += 3) {
      // bgr24 stores blue first, so the low byte of the colour goes first.
      bgr[k] = (uint8_t)c;
      bgr[k + 1] = (uint8_t)(c >> 8);
      bgr[k + 2] = (uint8_t)(c >> 16);
    }
    if (fwrite(bgr.data(), 1, bgr.size(), p) != bgr.size()) break;
  }
  return pclose(p) == 0;
}

// steps are indexes into the views, in playing order. Bouncing over four views gives 0 1 2 3 2 1,
// with neither end shown twice when the animation repeats; over two views it adds nothing. GIF
// delays are in hundredths of a second, so 70 milliseconds reads back as 7.
TEST_F(Headless, AnimatedPreviews) {
  std::string dir = testmovie::ScratchDir();
  std::string gif = dir + "/wiggle.gif";
  struct Case { const char* extra; int views; std::vector<int> steps; const char* delay; };
  const Case cases[] = {
      {"--views 4", 4, {0, 1, 2, 3}, "10"},
      {"--views 4 --bounce --delay 70", 4, {0, 1, 2, 3, 2, 1}, "7"},
      {"--views 2 --bounce --reverse --delay 250", 2, {0, 1}, "25"},
  };
  for (const Case& c : cases) {
    std::remove(gif.c_str());
    Result r = Zefmv("--compose '" + movie_ + "' --animate '" + gif + "' --view-size 80x60 " + c.extra);
    ASSERT_EQ(r.code, 0) << c.extra << ": " << r.err;
    std::string delays = zt::RunOutput("identify -format '%T %w %h\\n' '" + gif + "'");
    std::string want;
    for (size_t i = 0; i < c.steps.size(); i++) want += std::string(c.delay) + " 80 60\n";
    // One line a frame, so this compares the number of frames together with their delays and
    // sizes.
    EXPECT_EQ(delays, want) << c.extra;
    std::vector<int> frames = Frames(1, 100, c.views, strstr(c.extra, "--reverse") != nullptr);
    for (size_t i = 0; i < c.steps.size(); i++) {
      // The suffix is ImageMagick's way to pick one frame of an animation; without it the whole
      // sequence would be converted and the byte count would not fit.
      Raw step = ReadRaw(gif + "[" + std::to_string(i) + "]");
      ASSERT_EQ(step.w, 80) << c.extra;
      EXPECT_EQ(CellCode(step, 0, 0, 80, 60), frames[(size_t)c.steps[i]] - 1) << c.extra << " step " << i;
    }
  }
  // As movies: one frame a step at 1000 / delay frames a second, decoded by ffmpeg.
  std::vector<int> frames = Frames(1, 100, 4, false);
  // A delay of 40 milliseconds is 1000 / 40 = 25 frames a second.
  for (const char* ext : {"mp4", "webm"}) {
    std::string movie = dir + "/wiggle." + ext;
    Result r = Zefmv("--compose '" + movie_ + "' --animate '" + movie + "' --views 4 --bounce --delay 40 "
                     "--view-size 80x60");
    ASSERT_EQ(r.code, 0) << ext << ": " << r.err;
    EXPECT_EQ(zt::RunOutput("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,width,height "
                            "-of csv=p=0 '" + movie + "'"),
              "80,60,25/1\n") << ext;
    std::string raw = dir + "/wiggle.gray";
    ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -i '" + movie +
                           "' -f rawvideo -pix_fmt gray '" + raw + "'").c_str()), 0);
    std::string px = Slurp(raw);
    // Six steps at one byte a pixel make 28800 bytes; a dropped or doubled frame changes the
    // total.
    ASSERT_EQ(px.size(), (size_t)80 * 60 * 6) << ext;
    std::vector<int> got, want;
    for (int i = 0; i < 6; i++) {
      got.push_back(testmovie::DecodeWith(
          [&](int x, int y) { return (int)(uint8_t)px[(size_t)i * 80 * 60 + (size_t)y * 80 + x]; }, 80, 60));
      want.push_back(frames[(size_t)std::vector<int>{0, 1, 2, 3, 2, 1}[(size_t)i]] - 1);
    }
    EXPECT_EQ(got, want) << ext;
  }
}

// Each printed column has the colour of the view the lens rule gives it, a
// lens every dpi / lpi columns without drift over a thousand lenses, and the
// resolution is stored.
TEST_F(Headless, LenticularPrintsAndThePitchTest) {
  // The first case has a pitch that is not a whole number, 300 / 37.3 = 8.043 columns, over 8100
  // columns and 1007 lenses. A pitch rounded to 8 would be about 43 columns off by its end. The
  // second has exactly 10 columns a lens and the reversed view order.
  std::string dir = testmovie::ScratchDir();
  std::string flat = dir + "/flat.mkv";
  ASSERT_TRUE(MakeFlatMovie(flat, 40));
  struct Case { const char* order; double lpi; int dpi; double inches; int views; };
  const Case cases[] = {{"left-right", 37.3, 300, 27.0, 5}, {"right-left", 60.0, 600, 2.0, 4}};
  for (const Case& c : cases) {
    std::string out = dir + "/print.png";
    std::remove(out.c_str());
    char args[256];
    // Views only 2 pixels high keep the print small: 8100 columns need just 101 rows.
    snprintf(args, sizeof args, "--views %d --view-size 160x2 --lpi %g --dpi %d --print-width %g --lens-order %s",
             c.views, c.lpi, c.dpi, c.inches, c.order);
    Result r = Zefmv("--compose '" + flat + "' --lenticular '" + out + "' " + args);
    ASSERT_EQ(r.code, 0) << args << ": " << r.err;
    int width = (int)std::lround(c.inches * c.dpi);
    Raw img = ReadRaw(out);
    ASSERT_EQ(img.w, width) << args;
    ASSERT_EQ(img.h, (int)std::lround(width * 2.0 / 160.0)) << args;
    EXPECT_EQ(zt::RunOutput("identify -units PixelsPerInch -format '%x %y' '" + out + "'"),
              std::to_string(c.dpi) + " " + std::to_string(c.dpi)) << args;
    std::vector<int> frames = Frames(1, 40, c.views, false);
    bool rtl = strcmp(c.order, "right-left") == 0;
    std::vector<int> lens_starts;
    int mismatched = 0, previous = -1;
    for (int x = 0; x < width; x++) {
      uint32_t got = (uint32_t)img.At(x, img.h / 2, 0) << 16 | (uint32_t)img.At(x, img.h / 2, 1) << 8 |
                     (uint32_t)img.At(x, img.h / 2, 2);
      // view stays -1 when the colour belongs to none of the views, for example after blending two
      // of them, and the column then counts as mismatched.
      int view = -1;
      for (int v = 0; v < c.views; v++)
        if (got == FlatColour(frames[(size_t)v] - 1)) view = v;
      // Lens floor(t) and the place within it t - floor(t), from the column's centre.
      double t = (x + 0.5) * c.lpi / c.dpi;
      // At 37.3 lenses an inch, 300 dots and five views, column 7 has t = 0.9325 and shows view 4;
      // column 8 has t = 1.0568 and starts the next lens with view 0.
      int want = (int)((t - std::floor(t)) * c.views);
      if (rtl) want = c.views - 1 - want;
      if (view != want) mismatched++;
      // Undoes the reversed order, so phase rises from 0 within a lens for both orders. A fall
      // therefore marks the first column of the next lens.
      int phase = rtl ? c.views - 1 - view : view;
      if (x > 0 && phase < previous) lens_starts.push_back(x);
      previous = phase;
    }
    EXPECT_EQ(mismatched, 0) << args;
    // Lens k starts at the first column whose centre lies past k * dpi / lpi.
    double pitch = c.dpi / c.lpi;
    ASSERT_GT(lens_starts.size(), 10u) << args;
    double worst = 0;
    // The lens at column 0 has no fall before it and is not in the list, so entry k is the start
    // of lens k + 1.
    for (size_t k = 0; k < lens_starts.size(); k++)
      worst = std::max(worst, std::fabs(lens_starts[k] - (k + 1) * pitch));
    EXPECT_LE(worst, 1.0) << args << ": columns from where lens starts belong";
    // The bound of one column above holds for single starts; the average over the whole print
    // shows a small steady error in the pitch.
    double average = (double)(lens_starts.back() - lens_starts.front()) / (double)(lens_starts.size() - 1);
    EXPECT_NEAR(average, pitch, 0.01) << args;
    // Only the first case is long enough for a thousand lenses; the second has about 120.
    if (c.lpi < 40) {
      EXPECT_GE(lens_starts.size(), 1000u);
    }
  }
  // The calibration sheet needs no movie and carries its resolution.
  std::string sheet = dir + "/pitch.tif";
  Result r = Zefmv("--pitch-test '" + sheet + "' --lpi 40 --dpi 300");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, sheet + "\n");
  EXPECT_EQ(zt::RunOutput("identify -units PixelsPerInch -format '%x' '" + sheet + "'"), "300");
}

}  // namespace
