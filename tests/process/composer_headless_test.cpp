// zefmv's headless composition as a real process: exit codes, the printed
// positions, one progress line per view, and an image whose views are the
// frames the positions name (read back through ImageMagick).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support.h"
#include "tests/runtime/composer/test_movies.h"

namespace {

struct Result { int code; std::string out, err; };

std::string Slurp(const std::string& path) { return zt::ReadText(path); }

Result Zefmv(const std::string& args) {
  std::string dir = testmovie::ScratchDir();
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(ZEF_BUILD_DIR) + "/zefmv " + args + " >" +
                    dir + "/out.txt 2>" + dir + "/err.txt </dev/null";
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
  Result help = Zefmv("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--compose MOVIE --output FILE"), std::string::npos);
  Result version = Zefmv("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("zefmv ", 0), 0u);
}

}  // namespace
