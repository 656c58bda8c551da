// zefmv --compose against each output format's own size limit: JPEG takes
// 65500 pixels a side, GIF 65535, PNG, BMP and TIFF far more.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "support.h"
#include "tests/runtime/composer/test_movies.h"

namespace {

struct Outcome { int code; std::string err; };

Outcome Compose(const std::string& movie, int views, const std::string& output) {
  std::string err = testmovie::ScratchDir() + "/formats_err.txt";
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(ZEF_BUILD_DIR) + "/zefmv --compose '" + movie +
                    "' --output '" + output + "' --views " + std::to_string(views) + " >/dev/null 2>'" + err +
                    "' </dev/null";
  int st = std::system(cmd.c_str());
  return Outcome{WIFEXITED(st) ? WEXITSTATUS(st) : -1, zt::ReadText(err)};
}

// The width a file's header states (ImageMagick's default policy refuses
// pictures this wide, so the header is read here).
long WidthOf(const std::string& path) {
  std::string f = zt::ReadText(path);
  auto u8 = [&](size_t i) { return i < f.size() ? (uint32_t)(uint8_t)f[i] : 0u; };
  auto le = [&](size_t i, int n) { uint32_t v = 0; for (int k = n - 1; k >= 0; k--) v = v << 8 | u8(i + k); return v; };
  auto be = [&](size_t i, int n) { uint32_t v = 0; for (int k = 0; k < n; k++) v = v << 8 | u8(i + k); return v; };
  if (f.compare(0, 4, "\x89PNG") == 0) return be(16, 4);
  if (f.compare(0, 2, "BM") == 0) return le(18, 4);
  if (f.compare(0, 3, "GIF") == 0) return le(6, 2);
  if (f.compare(0, 4, std::string("II*\0", 4)) == 0) {  // the first directory's ImageWidth
    uint32_t at = le(4, 4), count = le(at, 2);
    for (uint32_t i = 0; i < count; i++) {
      size_t e = at + 2 + 12 * (size_t)i;
      if (le(e, 2) == 256) return le(e + 2, 2) == 3 ? le(e + 8, 2) : le(e + 8, 4);
    }
  }
  return -1;
}

TEST(HeadlessFormats, EachOutputTypeHasItsOwnWidthLimit) {
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing: no movie to compose";
  std::string dir = testmovie::ScratchDir();
  std::string movie = dir + "/wide_frames.avi";  // 2114 x 16 frames
  ASSERT_TRUE(testmovie::Make(movie, "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 3, 2114, 16));
  struct Case { int views; const char* ext; int code; };
  const Case cases[] = {
      {31, "jpg", 4},  // 65534 pixels: more than JPEG holds
      {31, "gif", 0},  // within GIF's 65535
      {32, "gif", 4},  // 67648 pixels
      {32, "png", 0},
      {32, "bmp", 0},
      {32, "tif", 0},
  };
  for (const Case& c : cases) {
    std::string out = dir + "/formats_" + std::to_string(c.views) + "." + c.ext;
    SCOPED_TRACE(out);
    Outcome o = Compose(movie, c.views, out);
    EXPECT_EQ(o.code, c.code) << o.err;
    if (c.code == 0) {
      EXPECT_EQ(WidthOf(out), 2114L * c.views);
    } else {
      EXPECT_NE(o.err.find("too large"), std::string::npos) << o.err;
    }
  }
}

}  // namespace
