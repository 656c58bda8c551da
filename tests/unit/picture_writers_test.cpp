// The writers into a begun file: resolutions stored by every format with one
// and read back by ImageMagick, and animated GIFs (one shared table, frames
// whole, delays, the loop, the same pixel the same index in every frame).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support.h"

namespace {

int write_picture(const std::string& path, const char16_t* mime, int w, int h, const uint32_t* px, int dpi) {
  int r = 0;
  ZpSaveFile f = ZP_SaveFileBegin(path.c_str(), &r);
  if (!f) return r;
  r = ZP_WritePicture(f, mime, w, h, 32, px, w * 4, nullptr, 90, dpi);
  if (r != ZP_FILE_OK) {
    ZP_SaveFileCancel(f);
    return r;
  }
  return ZP_SaveFileCommit(f);
}

int write_gif(const std::string& path, int w, int h, const std::vector<uint32_t>& frames,
              const std::vector<int>& seq, int delay_cs) {
  int r = 0;
  ZpSaveFile f = ZP_SaveFileBegin(path.c_str(), &r);
  if (!f) return r;
  r = ZP_WriteAnimatedGif(f, w, h, frames.data(), (int)(frames.size() / ((size_t)w * h)), seq.data(),
                          (int)seq.size(), delay_cs);
  if (r != ZP_FILE_OK) {
    ZP_SaveFileCancel(f);
    return r;
  }
  return ZP_SaveFileCommit(f);
}

// Every image of a GIF as giflib reads it.
struct Gif {
  bool ok = false;
  int width = 0, height = 0, global_colours = 0;
  bool local_tables = false, whole = true;
  std::vector<std::vector<uint8_t>> index;
};

Gif slurp(const std::string& path) {
  Gif g;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif) return g;
  if (DGifSlurp(gif) == GIF_OK) {
    g.ok = true;
    g.width = gif->SWidth;
    g.height = gif->SHeight;
    g.global_colours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    for (int i = 0; i < gif->ImageCount; i++) {
      const SavedImage& im = gif->SavedImages[i];
      if (im.ImageDesc.ColorMap) g.local_tables = true;
      if (im.ImageDesc.Left || im.ImageDesc.Top || im.ImageDesc.Width != g.width || im.ImageDesc.Height != g.height)
        g.whole = false;
      g.index.emplace_back(im.RasterBits, im.RasterBits + (size_t)im.ImageDesc.Width * im.ImageDesc.Height);
    }
  }
  DGifCloseFile(gif, &err);
  return g;
}

// Frame k of a GIF as ImageMagick composes it, 0x00RRGGBB.
std::vector<uint32_t> magick_frame(const std::string& path, int k) {
  std::string raw = zt::RunOutput("convert '" + path + "[" + std::to_string(k) + "]' -depth 8 rgb:- 2>/dev/null");
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 2 < raw.size(); i += 3)
    out.push_back((uint32_t)(uint8_t)raw[i] << 16 | (uint32_t)(uint8_t)raw[i + 1] << 8 | (uint8_t)raw[i + 2]);
  return out;
}

}  // namespace

// The resolution given is what ImageMagick reads, in every format that has
// one; without one each format keeps its default.
TEST(PictureWriters, ResolutionReadBack) {
  zt::TempDir dir("zef_dpi_");
  const int w = 7, h = 5;
  std::vector<uint32_t> px((size_t)w * h);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint32_t)(i * 0x050301);
  struct Format { const char16_t* mime; const char* ext; };
  const Format formats[] = {{u"image/png", "png"}, {u"image/tiff", "tif"}, {u"image/jpeg", "jpg"},
                            {u"image/bmp", "bmp"}};
  const int dpis[] = {72, 96, 127, 150, 254, 300, 600, 720, 1200, 2400, 4800, 10000};
  for (const Format& f : formats)
    for (int dpi : dpis) {
      SCOPED_TRACE(testing::Message() << f.ext << " at " << dpi);
      std::string path = dir.file("r" + std::to_string(dpi) + "." + f.ext);
      ASSERT_EQ(write_picture(path, f.mime, w, h, px.data(), dpi), ZP_FILE_OK);
      std::string got = zt::RunOutput("identify -units PixelsPerInch -format '%x %y' '" + path + "'");
      double x = 0, y = 0;
      ASSERT_EQ(sscanf(got.c_str(), "%lf %lf", &x, &y), 2) << got;
      // PNG and BMP hold whole dots a metre, which ImageMagick reads as dots
      // a centimetre to two places: D itself only within that precision.
      bool metric = std::string(f.ext) == "png" || std::string(f.ext) == "bmp";
      EXPECT_NEAR(x, dpi, metric ? 0.02 : 0.0) << got;
      EXPECT_NEAR(y, dpi, metric ? 0.02 : 0.0) << got;
      if (std::string(f.ext) == "tif") {  // stored in inches, as print shops expect
        std::string unit = zt::RunOutput("identify -format '%[tiff:resolution-unit]%U' '" + path + "'");
        EXPECT_NE(unit.find("PixelsPerInch"), std::string::npos) << unit;
      }
    }
  // dpi 0: PNG has no resolution chunk, JPEG and BMP keep 72.
  std::string png = dir.file("plain.png"), jpg = dir.file("plain.jpg");
  ASSERT_EQ(write_picture(png, u"image/png", w, h, px.data(), 0), ZP_FILE_OK);
  ASSERT_EQ(write_picture(jpg, u"image/jpeg", w, h, px.data(), 0), ZP_FILE_OK);
  std::string bytes = zt::ReadText(png);
  EXPECT_EQ(bytes.find("pHYs"), std::string::npos);
  EXPECT_EQ(zt::RunOutput("identify -units PixelsPerInch -format '%x' '" + jpg + "'"), "72");
}

// Bad arguments write nothing and leave the target as it was.
TEST(PictureWriters, RefusedWritesLeaveNoFile) {
  zt::TempDir dir("zef_wr_");
  const uint32_t px[4] = {1, 2, 3, 4};
  std::vector<uint32_t> frames(4, 0x102030);
  const int bad_seq[2] = {0, 1};   // frame 1 of a one-frame animation
  struct Case { const char* name; int expect; };
  const Case cases[] = {{"unknown", ZP_FILE_NO_ENCODER}, {"dpi", ZP_FILE_BAD_ARGUMENT},
                        {"gif_seq", ZP_FILE_BAD_ARGUMENT}, {"gif_size", ZP_FILE_TOO_LARGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    int r = 0;
    ZpSaveFile f = ZP_SaveFileBegin(path.c_str(), &r);
    ASSERT_NE(f, nullptr);
    std::string which = c.name;
    if (which == "unknown") r = ZP_WritePicture(f, u"image/x-none", 2, 2, 32, px, 8, nullptr, 90, 300);
    if (which == "dpi") r = ZP_WritePicture(f, u"image/png", 2, 2, 32, px, 8, nullptr, 90, 70000);
    if (which == "gif_seq") r = ZP_WriteAnimatedGif(f, 2, 2, frames.data(), 1, bad_seq, 2, 10);
    if (which == "gif_size") r = ZP_WriteAnimatedGif(f, 70000, 1, frames.data(), 1, bad_seq, 1, 10);
    EXPECT_EQ(r, c.expect);
    ZP_SaveFileCancel(f);
    EXPECT_FALSE(zt::FileExists(path));
  }
  // A folder we may not write: nothing begins, nothing is left.
  if (geteuid() != 0) {
    std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    int r = 0;
    EXPECT_EQ(ZP_SaveFileBegin((locked + "/a.gif").c_str(), &r), nullptr);
    EXPECT_NE(r, ZP_FILE_OK);
    EXPECT_FALSE(zt::FileExists(locked + "/a.gif"));
  }
}

// Frames of a gradient that slides (thousands of colours in all) over a
// still half: the animation has the steps of the sequence with their delay,
// one global table and no local ones, whole frames, the loop, pixels that do
// not change keep their index, and each step looks like its frame.
TEST(PictureWriters, AnimatedGif) {
  zt::TempDir dir("zef_anim_");
  const int w = 96, h = 40, n = 4;
  std::vector<uint32_t> frames((size_t)w * h * n);
  for (int k = 0; k < n; k++)
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t c;
        if (y >= h / 2) {  // the still half, below the moving one: a gradient of its own
          c = (uint32_t)(x * 255 / (w - 1)) << 16 | (uint32_t)((y - h / 2) * 12) << 8 | (uint32_t)(255 - x * 2);
        } else {          // the moving half
          int u = (x + k * 9) % w;
          c = (uint32_t)(u * 2) << 16 | (uint32_t)(u * 255 / (w - 1)) << 8 | (uint32_t)(y * 12);
        }
        frames[((size_t)k * h + y) * w + x] = 0xEE000000u | c;  // the top byte is ignored
      }
  struct Case { const char* name; std::vector<int> seq; int delay; };
  const Case cases[] = {{"forwards", {0, 1, 2, 3}, 10}, {"bounce", {0, 1, 2, 3, 2, 1}, 7}, {"one", {2}, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(std::string(c.name) + ".gif");
    ASSERT_EQ(write_gif(path, w, h, frames, c.seq, c.delay), ZP_FILE_OK);
    std::string delays = zt::RunOutput("identify -format '%T\\n' '" + path + "'");
    std::string want;
    for (size_t i = 0; i < c.seq.size(); i++) want += std::to_string(c.delay) + "\n";
    EXPECT_EQ(delays, want);
    Gif g = slurp(path);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.global_colours, 256);
    EXPECT_FALSE(g.local_tables);
    EXPECT_TRUE(g.whole);
    ASSERT_EQ(g.index.size(), c.seq.size());
    std::string bytes = zt::ReadText(path);
    EXPECT_NE(bytes.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 15)), std::string::npos);
    for (size_t i = 1; i < c.seq.size(); i++)
      for (size_t p = 0; p < (size_t)w * h; p++)
        if (frames[(size_t)c.seq[i] * w * h + p] == frames[(size_t)c.seq[0] * w * h + p]) {
          ASSERT_EQ(g.index[i][p], g.index[0][p]) << "step " << i << " pixel " << p;
        }
    for (size_t i = 0; i < c.seq.size(); i++) {
      std::vector<uint32_t> im = magick_frame(path, (int)i);
      ASSERT_EQ(im.size(), (size_t)w * h);
      double err = 0;
      for (size_t p = 0; p < im.size(); p++)
        for (int s = 0; s <= 16; s += 8)
          err += std::abs((int)((im[p] >> s) & 0xFF) - (int)((frames[(size_t)c.seq[i] * w * h + p] >> s) & 0xFF));
      EXPECT_LT(err / (im.size() * 3.0), 8.0) << "step " << i;
    }
  }
}

// Frames with few colours in all keep them exactly.
TEST(PictureWriters, AnimatedGifExactColours) {
  zt::TempDir dir("zef_anim_");
  const int w = 9, h = 5, n = 3;
  const uint32_t colours[n] = {0xFF0000, 0x00FF00, 0x123456};
  std::vector<uint32_t> frames((size_t)w * h * n);
  for (int k = 0; k < n; k++)
    for (int p = 0; p < w * h; p++) frames[(size_t)k * w * h + p] = p % 2 ? colours[k] : 0xFFFFFF;
  std::string path = dir.file("few.gif");
  ASSERT_EQ(write_gif(path, w, h, frames, {0, 1, 2}, 5), ZP_FILE_OK);
  for (int k = 0; k < n; k++) {
    std::vector<uint32_t> im = magick_frame(path, k);
    ASSERT_EQ(im.size(), (size_t)w * h);
    for (int p = 0; p < w * h; p++) ASSERT_EQ(im[p], frames[(size_t)k * w * h + p]) << k << " " << p;
  }
}
