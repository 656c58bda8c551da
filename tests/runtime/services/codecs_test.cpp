// Picture files through the real codecs: round trips per format checked with
// ImageMagick, palettes of indexed pictures, pictures made by ImageMagick
// decoded by the layer, size limits and broken files.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "svc_util.h"

namespace {

using svc::TempDir;

struct Format { const char16_t* mime; const char* ext; bool lossy; bool indexed; };
const Format kFormats[] = {
    {u"image/bmp", "bmp", false, true},   {u"image/jpeg", "jpg", true, false},
    {u"image/gif", "gif", false, true},   {u"image/png", "png", false, true},
    {u"image/tiff", "tif", false, true},
};

// A smooth picture (so JPEG stays close) whose pixels all differ, with a
// stray top byte the encoder must drop.
std::vector<uint32_t> picture32(int w, int h) {
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[(size_t)y * w + x] = 0x5A000000u | (uint32_t)(40 + 30 * x) << 16 | (uint32_t)(60 + 25 * y) << 8 |
                              (uint32_t)(100 + 9 * (x + y));
  return px;
}

// A smooth colour table that is not a grey ramp, and indexes spread over it.
void palette8(ZpColor* pal) {
  for (int i = 0; i < 256; i++) pal[i] = (ZpColor)(i << 16 | (255 - i) << 8 | (i / 2 + 60));
}
uint8_t index8(int x, int y) { return (uint8_t)(x * 5 + y * 3 + 100); }  // neighbours are close colours

ZpPicture load(const std::string& path, uint64_t max_pixels = 1ull << 26) {
  return ZP_LoadPicture(path.c_str(), max_pixels, nullptr);
}

std::vector<uint8_t> png_chunk(const char* type, const std::vector<uint8_t>& data) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  std::vector<uint8_t> out;
  uint32_t len = (uint32_t)data.size();
  for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(len >> s));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : body) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  crc ^= 0xFFFFFFFFu;
  out.insert(out.end(), body.begin(), body.end());
  for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(crc >> s));
  return out;
}

// The start of a PNG file whose header claims w x h 24-bit pixels.
std::vector<uint8_t> png_header(uint32_t w, uint32_t h) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back((uint8_t)(v >> s));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  auto c = png_chunk("IHDR", ihdr);
  f.insert(f.end(), c.begin(), c.end());
  auto d = png_chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  f.insert(f.end(), d.begin(), d.end());
  return f;
}

// A BMP file header and info header claiming w x h 24-bit pixels (no pixels follow).
std::vector<uint8_t> bmp_header(int32_t w, int32_t h) {
  std::vector<uint8_t> f(54 + 64, 0x7F);  // 64 bytes of filler after the headers
  for (size_t i = 0; i < 54; i++) f[i] = 0;
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) f[at + k] = (uint8_t)(v >> (8 * k));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, 54 + 64);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  f[26] = 1;
  f[28] = 24;
  return f;
}

// A GIF whose screen and first image claim w x h pixels (no pixel data follows).
std::vector<uint8_t> gif_header(int w, int h) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h,
                            (uint8_t)(h >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, (uint8_t)w, (uint8_t)(w >> 8), (uint8_t)h, (uint8_t)(h >> 8), 0, 2, 2,
                     0x4C, 0x01, 0, 0x3B});
  return f;
}

// Entries of a PNG file's PLTE chunk (0x00RRGGBB); empty without one.
std::vector<ZpColor> png_palette(const std::vector<uint8_t>& f) {
  std::vector<ZpColor> pal;
  for (size_t at = 8; at + 12 <= f.size();) {
    uint32_t len = (uint32_t)f[at] << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
    if (std::memcmp(&f[at + 4], "PLTE", 4) == 0 && at + 8 + len <= f.size())
      for (uint32_t i = 0; i + 2 < len; i += 3)
        pal.push_back((ZpColor)f[at + 8 + i] << 16 | f[at + 9 + i] << 8 | f[at + 10 + i]);
    at += 12 + len;
  }
  return pal;
}

// The colour table a file stores for an indexed picture, read from its bytes.
std::vector<ZpColor> stored_table(const char* ext, const std::vector<uint8_t>& f) {
  std::vector<ZpColor> t;
  if (!strcmp(ext, "png")) return png_palette(f);
  if (!strcmp(ext, "bmp") && f.size() > 54 && f[28] == 8) {
    size_t at = 14 + (f[14] | f[15] << 8);
    for (int i = 0; i < 256 && at + 4 * i + 3 < f.size(); i++)
      t.push_back((ZpColor)f[at + 4 * i + 2] << 16 | f[at + 4 * i + 1] << 8 | f[at + 4 * i]);
  }
  if (!strcmp(ext, "gif") && f.size() > 13 && (f[10] & 0x80)) {
    int n = 2 << (f[10] & 7);
    for (int i = 0; i < n && 13 + 3 * i + 2 < (int)f.size(); i++)
      t.push_back((ZpColor)f[13 + 3 * i] << 16 | f[14 + 3 * i] << 8 | f[15 + 3 * i]);
  }
  return t;
}

}  // namespace

TEST(Codecs, EncodersAreListedInOrder) {
  ASSERT_EQ(ZP_GetEncoderCount(), 5);
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(std::u16string(ZP_GetEncoderMime(i)), std::u16string(kFormats[i].mime));
  EXPECT_EQ(ZP_GetEncoderMime(5), nullptr);
  EXPECT_EQ(ZP_GetEncoderMime(-1), nullptr);
}

// Every format, from 32-bit and 8-bit sources at odd widths with padded rows:
// ImageMagick and the layer's own decoder both see the source's colours.
TEST(Codecs, RoundTripPerFormat) {
  TempDir dir;
  ZpColor pal[256];
  palette8(pal);
  for (const Format& f : kFormats)
    for (int bits : {32, 8})
      for (int w : {3, 5}) {
        const int h = 4;
        SCOPED_TRACE(testing::Message() << f.ext << " bits " << bits << " width " << w);
        std::vector<uint32_t> want((size_t)w * h);
        std::vector<uint8_t> buf;
        int stride;
        if (bits == 32) {
          std::vector<uint32_t> px = picture32(w, h);
          stride = (w + 2) * 4;
          buf.assign((size_t)stride * h, 0xCD);
          for (int y = 0; y < h; y++) std::memcpy(&buf[(size_t)y * stride], &px[(size_t)y * w], (size_t)w * 4);
          for (size_t i = 0; i < want.size(); i++) want[i] = px[i] & 0xFFFFFFu;
        } else {
          stride = (w + 3) & ~3;
          buf.assign((size_t)stride * h, 0xCD);
          for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
              buf[(size_t)y * stride + x] = index8(x, y);
              want[(size_t)y * w + x] = pal[index8(x, y)];
            }
        }
        std::string path = dir.file(std::string("rt") + std::to_string(bits) + "_" + std::to_string(w) + "." + f.ext);
        ASSERT_EQ(ZP_SavePicture(path.c_str(), f.mime, w, h, bits, buf.data(), stride, bits == 8 ? pal : nullptr, 100),
                  ZP_FILE_OK);
        int mw = 0, mh = 0;
        std::vector<uint32_t> im = svc::magick_rgb(path, &mw, &mh);
        ASSERT_EQ(mw, w);
        ASSERT_EQ(mh, h);
        ASSERT_EQ(im.size(), want.size());
        ZpPicture p = load(path);
        ASSERT_NE(p, nullptr);
        ZpPictureInfo info;
        ASSERT_TRUE(ZP_GetPictureInfo(p, &info));
        ASSERT_EQ(info.width, w);
        ASSERT_EQ(info.height, h);
        int tolerance = f.lossy ? 24 : 0;
        for (size_t i = 0; i < want.size(); i++) {
          EXPECT_LE(svc::channel_diff(im[i], want[i]), tolerance) << "ImageMagick pixel " << i;
          EXPECT_LE(svc::channel_diff(info.pixels[i], want[i]), tolerance) << "layer pixel " << i;
          EXPECT_EQ(info.pixels[i] >> 24, 0xFFu) << "opaque " << i;
        }
        if (bits == 8 && f.indexed) {
          // Indexed sources stay indexed with their full table.
          EXPECT_EQ(info.palette_count, 256);
          for (int i = 0; i < info.palette_count && i < 256; i++)
            ASSERT_EQ(info.palette[i], pal[i]) << "decoded entry " << i;
          std::vector<ZpColor> table = stored_table(f.ext, svc::read_file(path));
          if (strcmp(f.ext, "tif") != 0) {
            ASSERT_EQ(table.size(), 256u);
            for (int i = 0; i < 256; i++) ASSERT_EQ(table[i], pal[i]) << "stored entry " << i;
          }
        }
        ZP_FreePicture(p);
      }
}

// JPEG quality reaches the encoder: a busy picture is smaller at low quality.
TEST(Codecs, JpegQualityIsUsed) {
  TempDir dir;
  const int w = 64, h = 64;
  std::vector<uint32_t> px((size_t)w * h);
  for (int i = 0; i < w * h; i++) px[i] = (uint32_t)(i * 2654435761u) & 0xFFFFFFu;
  std::string lo = dir.file("lo.jpg"), hi = dir.file("hi.jpg");
  ASSERT_EQ(ZP_SavePicture(lo.c_str(), u"image/jpeg", w, h, 32, px.data(), w * 4, nullptr, 10), ZP_FILE_OK);
  ASSERT_EQ(ZP_SavePicture(hi.c_str(), u"image/jpeg", w, h, 32, px.data(), w * 4, nullptr, 100), ZP_FILE_OK);
  EXPECT_LT(svc::read_file(lo).size() * 2, svc::read_file(hi).size());
}

// Pictures written by ImageMagick: run-length BMP, the first frame of an
// animated GIF, interlaced and transparent GIFs, a 16-colour palette PNG,
// alpha, TIFF and BigTIFF, a BMP named .dib.  Colours and alpha as ImageMagick sees them.
TEST(Codecs, DecodesFilesFromAnotherEncoder) {
  TempDir dir;
  // 16 distinct colours as raw input for the palette picture.
  std::vector<uint8_t> raw;
  for (int i = 0; i < 16; i++) raw.insert(raw.end(), {(uint8_t)(i * 16), (uint8_t)(255 - i * 9), (uint8_t)(i * 5)});
  ASSERT_TRUE(svc::write_file(dir.file("sixteen.rgb"), raw));
  struct Case { const char* name; std::string make; int palette; int tolerance; };
  const Case cases[] = {
      {"plain.bmp", "-size 5x3 gradient:red-blue -depth 8 -type TrueColor BMP3:%s", 0, 0},
      {"rle.bmp", "-size 7x5 pattern:checkerboard -colors 4 -type Palette -compress RLE BMP3:%s", -1, 0},
      {"photo.jpg", "-size 9x7 gradient:yellow-navy -quality 95 %s", 0, 3},
      {"first.gif", "-size 5x4 xc:red -size 5x4 xc:blue %s", -1, 0},
      {"interlaced.gif", "-size 7x19 gradient:red-blue -colors 50 -interlace GIF %s", -1, 0},
      {"holes.gif", "-size 4x2 xc:blue -alpha set -region 1x1+0+0 -alpha transparent %s", -1, 0},
      {"sixteen.png", "-size 4x4 -depth 8 rgb:" + dir.file("sixteen.rgb") + " PNG8:%s", 16, 0},
      {"rgb.png", "-size 6x3 gradient:white-black -depth 8 -type TrueColor PNG24:%s", 0, 0},
      {"alpha.png", "-size 3x3 xc:'rgba(255,0,0,0.5)' PNG32:%s", 0, 0},
      {"page.tif", "-size 5x5 gradient:cyan-magenta -depth 8 -type TrueColor -compress LZW %s", 0, 0},
      {"named.dib", "-size 3x2 xc:green BMP3:%s", 0, 0},
      {"big.tif", "-size 4x3 gradient:red-blue -depth 8 -type TrueColor TIFF64:%s", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    char cmd[1024];
    snprintf(cmd, sizeof cmd, c.make.c_str(), ("'" + path + "'").c_str());
    ASSERT_EQ(svc::run(std::string("convert ") + cmd), 0);
    int mw = 0, mh = 0;
    std::vector<uint32_t> want = svc::magick_pixels(path, true, &mw, &mh);
    ASSERT_GT(mw, 0);
    ZpPicture p = load(path);
    ASSERT_NE(p, nullptr);
    ZpPictureInfo info;
    ZP_GetPictureInfo(p, &info);
    ASSERT_EQ(info.width, mw);
    ASSERT_EQ(info.height, mh);
    for (size_t i = 0; i < want.size(); i++) {
      int a = (int)(info.pixels[i] >> 24), wa = (int)(want[i] >> 24);
      EXPECT_NEAR(a, wa, 1) << "alpha of pixel " << i;
      if (wa == 0) continue;  // the colour of a transparent pixel is nobody's business
      EXPECT_LE(svc::channel_diff(info.pixels[i], want[i]), c.tolerance) << "pixel " << i;
    }
    if (c.palette >= 0) {
      EXPECT_EQ(info.palette_count, c.palette);
    } else {
      EXPECT_GT(info.palette_count, 0);
    }
    if (!strcmp(c.name, "sixteen.png")) {
      std::vector<ZpColor> plte = png_palette(svc::read_file(path));
      ASSERT_EQ((int)plte.size(), info.palette_count);
      for (size_t i = 0; i < plte.size(); i++) EXPECT_EQ(info.palette[i], plte[i]);
    }
    ZP_FreePicture(p);
  }
}

// Headers claiming huge pictures are refused before anything is decoded, and
// the pixel limit is the caller's.
TEST(Codecs, RefusesPicturesAboveTheLimits) {
  TempDir dir;
  struct Case { const char* name; std::vector<uint8_t> bytes; uint64_t max_pixels; };
  const Case cases[] = {
      {"bomb.png", png_header(100000, 100000), ~0ull},
      {"wide.png", png_header(70000, 1), ~0ull},
      {"tall.png", png_header(1, 65536), ~0ull},
      {"big.png", png_header(30000, 30000), 1ull << 26},
      {"bomb.bmp", bmp_header(100000, 100000), ~0ull},
      {"bombneg.bmp", bmp_header(60000, -60000), ~0ull},
      {"bomb.gif", gif_header(65535, 65535), 1ull << 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    ASSERT_TRUE(svc::write_file(path, c.bytes));
    EXPECT_EQ(load(path, c.max_pixels), nullptr);
  }
  // A real 64 x 64 picture against limits just below and at its size.
  std::string path = dir.file("sq.png");
  ASSERT_EQ(svc::run("convert -size 64x64 xc:orange '" + path + "'"), 0);
  EXPECT_EQ(load(path, 64 * 64 - 1), nullptr);
  ZpPicture p = load(path, 64 * 64);
  ASSERT_NE(p, nullptr);
  ZP_FreePicture(p);
}

TEST(Codecs, BrokenOrForeignFilesGiveNothing) {
  TempDir dir;
  std::string good = dir.file("good.png");
  ASSERT_EQ(svc::run("convert -size 40x30 plasma:fractal -type TrueColor '" + good + "'"), 0);
  std::vector<uint8_t> bytes = svc::read_file(good);
  ASSERT_GT(bytes.size(), 100u);
  std::vector<uint8_t> garbage(4096);
  for (size_t i = 0; i < garbage.size(); i++) garbage[i] = (uint8_t)((i * 2654435761u) >> 13);
  struct Case { const char* name; std::vector<uint8_t> bytes; };
  const Case cases[] = {
      {"empty.png", {}},
      {"garbage.bmp", garbage},
      {"text.png", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"cut.png", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60)},
      {"meta.wmf", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0}},
      {"meta.emf", {1, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x10, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ', 'E', 'M', 'F'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    ASSERT_TRUE(svc::write_file(path, c.bytes));
    EXPECT_EQ(load(path), nullptr);
  }
  EXPECT_EQ(load(dir.file("missing.png")), nullptr);
  EXPECT_EQ(load(dir.path), nullptr);  // a folder
  EXPECT_EQ(ZP_LoadPicture(nullptr, 100, nullptr), nullptr);
  EXPECT_EQ(ZP_LoadPicture("", 100, nullptr), nullptr);
  // The content decides, not the name: a PNG called .jpg still loads.
  std::string renamed = dir.file("actually_png.jpg");
  ASSERT_TRUE(svc::write_file(renamed, bytes));
  ZpPicture p = load(renamed);
  ASSERT_NE(p, nullptr);
  ZP_FreePicture(p);
}

TEST(Codecs, SaveRefusesBadRequestsAndKeepsExistingFiles) {
  TempDir dir;
  uint32_t px[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::string keep = dir.file("keep.gif");
  ASSERT_TRUE(svc::write_file(keep, {'o', 'l', 'd'}));
  std::string ok_path = dir.file("x.png");
  std::string missing_dir = dir.file("no/such/dir/x.png");
  std::string folder_name = dir.file("sub/");
  std::vector<uint8_t> wide_row(70000, 1);
  struct Case {
    const char* what; const char* path; const char16_t* mime; int w, h, bits, stride; const void* px; int expect;
  };
  const Case cases[] = {
      {"unknown type", ok_path.c_str(), u"image/x-foo", 2, 2, 32, 8, px, ZP_FILE_NO_ENCODER},
      {"type compared exactly", ok_path.c_str(), u"IMAGE/PNG", 2, 2, 32, 8, px, ZP_FILE_NO_ENCODER},
      {"no type", ok_path.c_str(), nullptr, 2, 2, 32, 8, px, ZP_FILE_NO_ENCODER},
      {"no folder", missing_dir.c_str(), u"image/png", 2, 2, 32, 8, px, ZP_FILE_NOT_FOUND},
      {"a folder's name", folder_name.c_str(), u"image/png", 2, 2, 32, 8, px, ZP_FILE_BAD_NAME},
      {"zero width", ok_path.c_str(), u"image/png", 0, 2, 32, 8, px, ZP_FILE_BAD_ARGUMENT},
      {"bits 16", ok_path.c_str(), u"image/png", 2, 2, 16, 8, px, ZP_FILE_BAD_ARGUMENT},
      {"short stride", ok_path.c_str(), u"image/bmp", 2, 2, 32, 4, px, ZP_FILE_BAD_ARGUMENT},
      {"no pixels", ok_path.c_str(), u"image/png", 2, 2, 32, 8, nullptr, ZP_FILE_BAD_ARGUMENT},
      {"no path", nullptr, u"image/png", 2, 2, 32, 8, px, ZP_FILE_BAD_NAME},
      {"empty path", "", u"image/png", 2, 2, 32, 8, px, ZP_FILE_BAD_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ZP_SavePicture(c.path, c.mime, c.w, c.h, c.bits, c.px, c.stride, nullptr, 100), c.expect);
  }
  EXPECT_FALSE(svc::file_exists(dir.file("x.png")));
  EXPECT_FALSE(svc::file_exists(dir.file("sub")));
  // A GIF wider than the format allows fails and leaves the old file as it was.
  EXPECT_EQ(ZP_SavePicture(keep.c_str(), u"image/gif", 70000, 1, 8, wide_row.data(), 70000, nullptr, 100),
            ZP_FILE_TOO_LARGE);
  EXPECT_EQ(svc::read_file(keep), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // A successful save replaces it.
  EXPECT_EQ(ZP_SavePicture(keep.c_str(), u"image/gif", 2, 2, 32, px, 8, nullptr, 100), ZP_FILE_OK);
  EXPECT_EQ(svc::magick_rgb(keep), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
}

// Pictures go through the service thread: loads from several threads at once
// all succeed.
TEST(Codecs, LoadsFromSeveralThreads) {
  TempDir dir;
  std::string path = dir.file("t.bmp");
  ASSERT_EQ(svc::run("convert -size 33x17 gradient:red-blue BMP3:'" + path + "'"), 0);
  static std::string s_path;
  s_path = path;
  auto worker = [](void*) -> int {
    int good = 0;
    for (int i = 0; i < 20; i++) {
      ZpPicture p = ZP_LoadPicture(s_path.c_str(), 1 << 20, nullptr);
      ZpPictureInfo info;
      if (p && ZP_GetPictureInfo(p, &info) && info.width == 33 && info.height == 17) good++;
      ZP_FreePicture(p);
    }
    return good;
  };
  ZpThread t[3];
  for (ZpThread& th : t) th = ZP_CreateThread(worker, nullptr);
  EXPECT_EQ(worker(nullptr), 20);
  for (ZpThread& th : t) {
    ASSERT_TRUE(PumpUntil([&] { return !ZP_ThreadIsRunning(th); }, 30000));
    EXPECT_EQ(ZP_ThreadExitCode(th), 20);
    ZP_CloseThread(th);
  }
}

// ------------------------------------------------------------ files
namespace {
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
}  // namespace

// Only regular files are read or replaced, as the opened descriptor shows;
// each refusal says why.
TEST(Files, OnlyRegularFilesAreReadOrReplaced) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("null.png").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.gif").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("folder.png").c_str(), 0700), 0);
  uint32_t px[4] = {1, 2, 3, 4};
  struct Case { const char* name; int load, save; };
  const Case cases[] = {
      {"pipe.png", ZP_FILE_NOT_REGULAR, ZP_FILE_NOT_REGULAR},
      {"null.png", ZP_FILE_NOT_REGULAR, ZP_FILE_NOT_REGULAR},
      {"zero.gif", ZP_FILE_NOT_REGULAR, ZP_FILE_NOT_REGULAR},
      {"folder.png", ZP_FILE_NOT_REGULAR, ZP_FILE_NOT_REGULAR},
      {"missing.png", ZP_FILE_NOT_FOUND, ZP_FILE_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    int r = -1;
    EXPECT_EQ(ZP_LoadPicture(path.c_str(), 100, &r), nullptr);
    EXPECT_EQ(r, c.load);
    EXPECT_EQ(ZP_SavePicture(path.c_str(), u"image/png", 2, 2, 32, px, 8, nullptr, 100), c.save);
  }
  EXPECT_TRUE(S_ISFIFO(ModeOf(dir.file("pipe.png"))));
  EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("null.png"))));
  EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
  EXPECT_TRUE(S_ISDIR(ModeOf(dir.file("folder.png"))));
  EXPECT_STREQ(ZP_FileResultText(ZP_FILE_NOT_REGULAR), "not a regular file");
  EXPECT_STREQ(ZP_FileResultText(ZP_FILE_NO_SPACE), "no space left on the disk");
}

// A save replaces the file whole: the new file keeps the old one's
// permissions, a symbolic link stays a link to the replaced file, and no
// temporary file is left; a file we may not write stays as it is.
TEST(Files, ASaveReplacesTheFileWhole) {
  TempDir dir;
  uint32_t px[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::string kept = dir.file("kept.png");
  ASSERT_TRUE(svc::write_file(kept, {'o', 'l', 'd'}));
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  ASSERT_EQ(ZP_SavePicture(kept.c_str(), u"image/png", 2, 2, 32, px, 8, nullptr, 100), ZP_FILE_OK);
  EXPECT_EQ(ModeOf(kept) & 07777, 0640u);
  EXPECT_EQ(svc::magick_rgb(kept), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));

  std::string real = dir.file("real.bmp"), link = dir.file("link.bmp");
  ASSERT_TRUE(svc::write_file(real, {'o', 'l', 'd'}));
  ASSERT_EQ(symlink("real.bmp", link.c_str()), 0);
  ASSERT_EQ(ZP_SavePicture(link.c_str(), u"image/bmp", 2, 2, 32, px, 8, nullptr, 100), ZP_FILE_OK);
  EXPECT_TRUE(S_ISLNK(ModeOf(link)));
  EXPECT_EQ(svc::magick_rgb(real), (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));

  std::string locked = dir.file("locked.gif");
  ASSERT_TRUE(svc::write_file(locked, {'o', 'l', 'd'}));
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  int r = ZP_SavePicture(locked.c_str(), u"image/gif", 2, 2, 32, px, 8, nullptr, 100);
  if (geteuid() != 0) {  // root may write anything
    EXPECT_EQ(r, ZP_FILE_DENIED);
    EXPECT_EQ(svc::read_file(locked), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  std::string listing;
  if (DIR* d = opendir(dir.path.c_str())) {
    while (dirent* e = readdir(d)) listing += std::string(e->d_name) + " ";
    closedir(d);
  }
  EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
}

// Files larger than any picture within the limit could take in their format
// are refused before they are read: sparse files, so the test costs nothing.
TEST(Files, FilesTooLargeForTheirFormatAreRefusedUnread) {
  TempDir dir;
  struct Case { const char* name; std::string head; int64_t size; uint64_t max_pixels; };
  const Case cases[] = {
      {"huge.gif", "GIF89a", 40ll << 30, 100000000},
      {"large.gif", "GIF89a", 2ll << 30, 100000000},
      {"large.png", std::string("\x89PNG\r\n\x1a\n", 8), 2ll << 30, 100000000},
      {"large.bmp", "BM", 1ll << 30, 1 << 20},
      {"large.jpg", "\xff\xd8\xff", 1ll << 30, 1 << 20},
      {"large.tif", std::string("II*\0", 4), 1ll << 30, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    ASSERT_TRUE(svc::write_file(path, std::vector<uint8_t>(c.head.begin(), c.head.end())));
    ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    int r = -1;
    EXPECT_EQ(ZP_LoadPicture(path.c_str(), c.max_pixels, &r), nullptr);
    EXPECT_EQ(r, ZP_FILE_TOO_LARGE);
  }
}
