// zefmv's headless composition as a real process: exit codes, the printed
// positions, one progress line per view, and an image whose views are the
// frames the positions name (read back through ImageMagick).
#include <gtest/gtest.h>

#include <algorithm>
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

struct Result { int code; std::string out, err; };

std::string Slurp(const std::string& path) { return zt::ReadText(path); }

Result Zefmv(const std::string& args) {
  std::string dir = testmovie::ScratchDir();
  // No display and no platform chosen for it: the command starts its own off-screen one.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(ZEF_BUILD_DIR) +
                    "/zefmv " + args + " >" + dir + "/out.txt 2>" + dir + "/err.txt </dev/null";
  int st = std::system(cmd.c_str());
  Result r;
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = Slurp(dir + "/out.txt");
  r.err = Slurp(dir + "/err.txt");
  return r;
}

int CountLines(const std::string& s, const std::string& prefix) {
  int n = 0;
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find('\n', p);
    if (e == std::string::npos) e = s.size();
    if (s.compare(p, prefix.size(), prefix) == 0) n++;
    p = e + 1;
  }
  return n;
}

// Frame codes of the views in an image file, through ImageMagick's raw output.
std::vector<int> ViewsOf(const std::string& path, int frame_w, int frame_h, int views) {
  std::string raw = testmovie::ScratchDir() + "/views.rgb";
  std::string cmd = "convert '" + path + "' -depth 8 rgb:'" + raw + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::string px = Slurp(raw);
  int w = frame_w * views;
  if (px.size() != (size_t)w * frame_h * 3) return {};
  std::vector<int> codes;
  for (int v = 0; v < views; v++)
    codes.push_back(testmovie::DecodeWith(
        [&](int x, int y) { return (int)(uint8_t)px[((size_t)y * w + v * frame_w + x) * 3 + 1]; }, frame_w,
        frame_h));
  return codes;
}

class Headless : public ::testing::Test {
 protected:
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
    std::remove(out.c_str());
    Result r = Zefmv("--compose '" + movie_ + "' --output '" + out + "' " + c.extra);
    ASSERT_EQ(r.code, 0) << c.extra << ": " << r.err;
    EXPECT_EQ(r.out, std::string(c.lines) + out + "\n") << c.extra;
    EXPECT_EQ(CountLines(r.err, "view "), c.views) << r.err;
    EXPECT_EQ(ViewsOf(out, 160, 120, c.views), c.codes) << c.extra;
  }
}

TEST_F(Headless, EveryFormatIsWritten) {
  for (const char* ext : {"bmp", "jpg", "gif", "png", "tif"}) {
    std::string out = testmovie::ScratchDir() + "/views." + ext;
    Result r = Zefmv("--compose '" + movie_ + "' --output '" + out + "' --views 3");
    ASSERT_EQ(r.code, 0) << ext << ": " << r.err;
    EXPECT_EQ(ViewsOf(out, 160, 120, 3), (std::vector<int>{0, 33, 66})) << ext;
  }
}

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
  ASSERT_TRUE(testmovie::Make(wide, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 3, 8192, 64));
  Result r = Zefmv("--compose " + wide + " --output " + dir + "/wide.jpg --views 32");
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  for (const char* asks : {"--help", "--compose --help", "--compose -h"}) {
    Result help = Zefmv(asks);
    EXPECT_EQ(help.code, 0) << asks;
    EXPECT_NE(help.out.find("--compose MOVIE --output FILE"), std::string::npos) << asks;
  }
  Result version = Zefmv("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("zefmv ", 0), 0u);
}

// Every line on stderr is one of ours.
bool OnlyOurLines(const std::string& err) {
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
  ASSERT_TRUE(testmovie::Make(
      vfr, "-vf setpts='if(lt(N\\,72)\\,N/24\\,3+(N-72)/30)/TB' -fps_mode passthrough " + h264, 162));
  // A fast-start MP4 cut at half.
  std::string cut = dir + "/cut.mp4";
  ASSERT_TRUE(testmovie::Make(cut, h264 + " -movflags +faststart", 200));
  struct stat st;
  ASSERT_EQ(stat(cut.c_str(), &st), 0);
  ASSERT_EQ(truncate(cut.c_str(), st.st_size / 2), 0);
  int cut_frames = (int)testmovie::FrameCount(cut);
  ASSERT_GT(cut_frames, 50);
  // 320 x 240 then 160 x 120 in one transport stream.
  std::string a = dir + "/big.ts", b = dir + "/small.ts", resize = dir + "/resize.ts";
  ASSERT_TRUE(testmovie::Make(a, h264 + " -f mpegts", 40, 320, 240));
  ASSERT_TRUE(testmovie::Make(b, h264 + " -f mpegts", 40, 160, 120, 40));
  ASSERT_EQ(std::system(("cat '" + a + "' '" + b + "' > '" + resize + "'").c_str()), 0);
  // A name that is not UTF-8.
  std::string odd = dir + "/caf\xe9 \xff.mp4";
  ASSERT_EQ(link(movie_.c_str(), odd.c_str()), 0);

  struct Case {
    std::string movie, extra;
    int code, w, h;
    std::vector<int> codes;
    const char* says;
  };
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
      if (c.movie == cut) {
        EXPECT_NE(r.err.find("1.." + std::to_string(cut_frames)), std::string::npos) << r.err;
      }
      struct stat none;
      EXPECT_NE(stat(out.c_str(), &none), 0) << "no image is written";
      continue;
    }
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
  uint32_t size;
  memcpy(&size, bytes.data() + at + 4, 4);
  ASSERT_LT(at + 8 + size, bytes.size());
  std::fill(bytes.begin() + (long)at + 8, bytes.begin() + (long)(at + 8 + size), '\0');
  ASSERT_TRUE(zt::WriteText(avi, bytes));
  std::string out = dir + "/broken.png";
  std::remove(out.c_str());
  Result r = Zefmv("--compose '" + avi + "' --output '" + out + "' --views 2 --left 1 --right 99");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("view 2/2: frame 50 cannot be decoded"), std::string::npos) << r.err;
  struct stat none;
  EXPECT_NE(stat(out.c_str(), &none), 0);
}

// Only our lines on stderr, unless --verbose lets FFmpeg speak.
TEST_F(Headless, StderrCarriesOnlyOurLinesUnlessVerbose) {
  std::string dir = testmovie::ScratchDir();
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
  EXPECT_FALSE(OnlyOurLines(loud.err)) << "FFmpeg's own warnings about the cut file: " << loud.err;
}

}  // namespace
