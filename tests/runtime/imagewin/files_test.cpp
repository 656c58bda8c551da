// Image files: loading into the current image, saving in five formats (read
// back with ImageMagick), the extension rule, the dialogs with their
// remembered filters and folders, and dropped files.
#include <sys/stat.h>

#include <fstream>

#include "dib_blocks.h"
#include "iw_util.h"
#include "shell/shell.h"

using iw::Px32;
using iw::Px8;
using iw::Slot;

namespace {

// The remembered filters as the program starts (constant-initialised globals).
const int kInitialOpenFilter = zef_images.open_filter_index;
const int kInitialSaveFilter = zef_images.save_filter_index;

std::string Path(const std::string& name) { return iw::ScratchDir() + "/" + name; }

// Writes a binary PPM of the given pixels and converts it with ImageMagick.
bool MakePicture(const std::string& out, int w, int h, uint32_t (*colour)(int, int),
                 const std::string& options = "", const std::string& prefix = "") {
  std::string ppm = Path("src.ppm");
  {
    std::ofstream f(ppm, std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t c = colour(x, y);
        char rgb[3] = {(char)(c >> 16), (char)(c >> 8), (char)c};
        f.write(rgb, 3);
      }
  }
  return iw::Shell("convert '" + ppm + "' " + options + " '" + prefix + out + "' 2>/dev/null") == 0 &&
         iw::FileExists(out);
}

uint32_t Orange(int, int) { return 0xFF8000; }
uint32_t Ramp(int x, int y) { return (uint32_t)((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF)); }
// Over 70 x 40 pixels from black at the top-left to white at the bottom-right.
uint32_t ToWhite(int x, int y) { return (uint32_t)(x * 255 / 69 << 16 | y * 255 / 39 << 8 | (x + y) * 255 / 108); }
const uint32_t kSixteen[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
uint32_t Sixteen(int x, int y) { return kSixteen[(x / 4 + y / 4) % 16]; }

uint32_t Before(int x, int y) { return (uint32_t)(0x102030 + x + 1000 * y); }

TEST_F(ImageWin, LoadAtAPointChangesOnlyTheCoveredPixels) {
  std::string file = Path("orange.png");
  ASSERT_TRUE(MakePicture(file, 100, 50, Orange));
  ASSERT_EQ(ZEF_CreateImage(1, "load", -1, -1, 640, 480, 100), 0);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) Px32(1, x, y) = Before(x, y);
  ASSERT_EQ(ZEF_LoadImage(file.c_str(), 10, 20), 0);
  int wrong = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      bool covered = x >= 10 && x <= 109 && y >= 20 && y <= 69;
      wrong += Px32(1, x, y) != (covered ? 0xFF8000u : Before(x, y));
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ImageWin, LargerPictureIsClippedToTheSlot) {
  std::string file = Path("ramp.png");
  ASSERT_TRUE(MakePicture(file, 1000, 1000, Ramp));
  ASSERT_EQ(ZEF_CreateImage(2, "clip", -1, -1, 320, 240, 100), 0);
  ASSERT_EQ(ZEF_LoadImage(file.c_str(), 0, 0), 0);
  int wrong = 0;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) wrong += Px32(2, x, y) != Ramp(x, y);
  EXPECT_EQ(wrong, 0);
  // Negative positions cut the picture's top-left instead.
  ASSERT_EQ(ZEF_LoadImage(file.c_str(), -5, -7), 0);
  EXPECT_EQ(Px32(2, 0, 0), Ramp(5, 7));
  EXPECT_EQ(Px32(2, 319, 239), Ramp(324, 246));
}

TEST_F(ImageWin, SixteenColourPictureSetsTheFirstSixteenEntries) {
  std::string file = Path("sixteen.png");
  ASSERT_TRUE(MakePicture(file, 64, 64, Sixteen, "-colors 16 -type Palette", "PNG8:"));
  std::string info = iw::Capture("identify -format '%[type] %k' '" + file + "'");
  ASSERT_NE(info.find("Palette"), std::string::npos) << info;
  ASSERT_EQ(ZEF_CreateImage8(3, "pal", -1, -1, 64, 64, 100), 0);
  ASSERT_EQ(ZEF_LoadImage(file.c_str(), 0, 0), 0);
  uint32_t table[256];
  ASSERT_EQ(ZEF_GetPalette(table), 0);
  // Entries 16..255 keep the grey ramp; 0..15 hold the picture's colours.
  for (int i = 16; i < 256; i++) ASSERT_EQ(table[i], (uint32_t)(i << 16 | i << 8 | i)) << i;
  int found = 0;
  for (uint32_t c : kSixteen)
    for (int i = 0; i < 16; i++)
      if (table[i] == c) {
        found++;
        break;
      }
  EXPECT_EQ(found, 16);
  int wrong = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) wrong += table[Px8(3, x, y)] != Sixteen(x, y);
  EXPECT_EQ(wrong, 0);
}

// A channel of n bits expanded: v * 255 / (2^n - 1) rounded.
uint32_t Level(uint32_t v, int bits) { return (v * 255 * 2 + ((1u << bits) - 1)) / (2 * ((1u << bits) - 1)); }

// What a bottom-up 16-bit BMP file holds at (x, y), expanded: the stored
// value read straight from the file, each channel scaled to the full range.
uint32_t Expanded16(const std::vector<uint8_t>& f, int w, int h, int x, int y, bool green6) {
  size_t row = ((size_t)w * 2 + 3) & ~(size_t)3;
  const uint8_t* p = f.data() + dib::Get32(f.data() + 10) + row * (size_t)(h - 1 - y) + 2 * (size_t)x;
  uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8;
  if (green6) return Level(v >> 11 & 31, 5) << 16 | Level(v >> 5 & 63, 6) << 8 | Level(v & 31, 5);
  return Level(v >> 10 & 31, 5) << 16 | Level(v >> 5 & 31, 5) << 8 | Level(v & 31, 5);
}

// BMP files made by ImageMagick, of every kind it writes that the loader
// takes, load with the pixels ImageMagick finds in them; 16-bit ones with
// each channel expanded to the full range (white is 255, 255, 255).
TEST_F(ImageWin, BmpFilesLoadPixelExact) {
  // magick: the pixels ImageMagick decodes; else the expansion of the stored 16-bit values.
  struct Case { const char* what; const char* options; const char* prefix; uint32_t (*colour)(int, int); bool magick; };
  const Case cases[] = {
      {"24-bit, 40-byte header", "", "BMP3:", Ramp, true},
      {"24-bit, 124-byte header", "", "BMP:", Ramp, true},
      {"32-bit bit fields with alpha", "-alpha on", "BMP:", Ramp, true},
      {"8-bit colour table", "-colors 200 -type Palette", "BMP3:", Ramp, true},
      {"4-bit colour table", "-colors 16 -type Palette", "BMP3:", Sixteen, true},
      {"1-bit", "-monochrome", "BMP3:", Ramp, true},
      {"8-bit run-length", "-colors 100 -type Palette -compress RLE", "BMP3:", Sixteen, true},
      {"16-bit 5-6-5 bit fields", "-define bmp:subtype=RGB565", "BMP:", ToWhite, false},
      {"16-bit 5-5-5 bit fields", "-define bmp:subtype=RGB555", "BMP:", ToWhite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = Path("kind.bmp");
    ASSERT_TRUE(MakePicture(file, 70, 40, c.colour, c.options, c.prefix));
    ASSERT_EQ(ZEF_CreateImage(5, "bmp", -1, -1, 70, 40, 100), 0);
    ASSERT_EQ(ZEF_LoadImage(file.c_str(), 0, 0), 0);
    iw::Decoded d = iw::DecodeWithMagick(file);
    ASSERT_EQ(d.width, 70);
    std::vector<uint8_t> bytes = zt::ReadBytes(file);
    bool green6 = strstr(c.options, "565") != nullptr;
    int wrong = 0, white = 0;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 70; x++) {
        uint32_t want = c.magick ? d.at(x, y) : Expanded16(bytes, 70, 40, x, y, green6);
        wrong += Px32(5, x, y) != want;
        white += want == 0xFFFFFF;
      }
    EXPECT_EQ(wrong, 0);
    if (!c.magick) {
      EXPECT_GT(white, 0);  // the ramp reaches white
    }
    ZEF_DestroyImage(5);
  }
  // 16-bit 5-5-5 without masks, laid out by hand: white is white.
  dib::Dib d;
  d.w = 3, d.h = 1, d.bits = 16, d.values = {0x7FFF, 0x0421, 0x7C00};
  std::vector<uint8_t> block = dib::Build(d);
  std::string file = Path("555.bmp");
  ASSERT_TRUE(zt::WriteBytes(file, dib::File(block, dib::PixelOffset(d))));
  ASSERT_EQ(ZEF_CreateImage(5, "bmp", -1, -1, 3, 1, 100), 0);
  ASSERT_EQ(ZEF_LoadImage(file.c_str(), 0, 0), 0);
  EXPECT_EQ(Px32(5, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Px32(5, 1, 0), 0x080808u);
  EXPECT_EQ(Px32(5, 2, 0), 0xFF0000u);
}

// Run-length files whose codes skip pixels (a move, an early end of a row,
// an early end of the data) leave those pixels of the slot as they were, on
// every load alike; what the codes reach takes the table's colours.
TEST_F(ImageWin, RunLengthFilesLeaveSkippedPixelsAlone) {
  struct Case { const char* what; int bits; std::vector<uint8_t> codes; std::vector<std::pair<int, int>> covered; };
  // 6 x 3, rows bottom-up: the covered points are top-down (x, y) with their index x + 1.
  const Case cases[] = {
      {"a move", 8, {1, 1, 0, 2, 3, 1, 1, 5, 0, 1}, {{0, 2}, {4, 1}}},
      {"rows ended early", 8, {0, 3, 1, 2, 3, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},
       {{0, 2}, {1, 2}, {2, 2}, {0, 0}, {1, 0}, {2, 0}}},
      {"no end code", 8, {1, 1, 0, 0, 1, 1}, {{0, 2}, {0, 1}}},
      {"4-bit, a move", 4, {2, 0x12, 0, 2, 1, 2, 1, 0x44, 0, 1}, {{0, 2}, {1, 2}, {3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dib::Dib d;
    d.w = 6, d.h = 3, d.bits = c.bits, d.compression = c.bits == 8 ? 1 : 2, d.rle = c.codes;
    d.table = dib::Table(c.bits == 8 ? 256 : 16);
    // Colour k + 1 at x = k on every covered point: the codes above put index x + 1 there.
    std::string file = Path("rle.bmp");
    std::vector<uint8_t> block = dib::Build(d);
    ASSERT_TRUE(zt::WriteBytes(file, dib::File(block, dib::PixelOffset(d))));
    ASSERT_EQ(ZEF_CreateImage(6, "rle", -1, -1, 6, 3, 100), 0);
    for (int load = 0; load < 2; load++) {
      for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) Px32(6, x, y) = Before(x, y);
      ASSERT_EQ(ZEF_LoadImage(file.c_str(), 0, 0), 0);
      for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) {
          bool covered = false;
          for (auto& p : c.covered) covered = covered || (p.first == x && p.second == y);
          EXPECT_EQ(Px32(6, x, y), covered ? d.table[(size_t)x + 1] : Before(x, y)) << x << "," << y;
        }
    }
    ZEF_DestroyImage(6);
  }
}

TEST_F(ImageWin, FailedLoadsChangeNothing) {
  ASSERT_EQ(ZEF_CreateImage8(4, "keep", -1, -1, 16, 16, 100), 0);
  memset(ZEF_Image8[4], 9, 16 * 16);
  std::string junk = Path("junk.png");
  {
    std::ofstream f(junk, std::ios::binary);
    f << "this is not a picture";
  }
  // A PNG header that claims 20000 x 10000 pixels: refused before decoding.
  std::string bomb = Path("bomb.png");
  {
    std::ofstream py(Path("bomb.py"));
    py << "import struct, sys, zlib\n"
          "w, h = 20000, 10000\n"
          "def chunk(t, d):\n"
          "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
          "row = bytes(1 + w // 8)\n"
          "z = zlib.compressobj(9)\n"
          "data = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
          "ihdr = struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0)\n"
          "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data)\n"
          "open(sys.argv[1], 'wb').write(png + chunk(b'IEND', b''))\n";
  }
  ASSERT_EQ(iw::Shell("python3 '" + Path("bomb.py") + "' '" + bomb + "'"), 0);
  // A path longer than 259 characters whose first 259 name an existing file.
  std::string cut = Path(std::string(259 - Path("").size(), 'p'));
  ASSERT_TRUE(MakePicture(cut, 4, 4, Orange, "", "PNG:"));
  const std::string files[] = {Path("missing.png"), junk, bomb, "", cut + ".png"};
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_EQ(ZEF_LoadImage(f.c_str(), 0, 0), 1);
  }
  EXPECT_EQ(ZEF_LoadImage(nullptr, 0, 0), 1);
  for (int i = 0; i < 256; i++) ASSERT_EQ(ZEF_Image8[4][i], 9);
  uint32_t table[256];
  ASSERT_EQ(ZEF_GetPalette(table), 0);
  EXPECT_EQ(table[200], 0xC8C8C8u);
  // A freed current slot.
  ZEF_DestroyImage(4);
  std::string ok = Path("ok.png");
  ASSERT_TRUE(MakePicture(ok, 4, 4, Orange));
  EXPECT_EQ(ZEF_LoadImage(ok.c_str(), 0, 0), 2);
  ZEF_CurrentImage = 256;
  EXPECT_EQ(ZEF_LoadImage(ok.c_str(), 0, 0), 2);
}

TEST_F(ImageWin, SaveAppendsTheExtensionUnlessPresent) {
  ASSERT_EQ(ZEF_CreateImage(5, "ext", -1, -1, 8, 8, 100), 0);
  struct Case { const char* given; int format; const char* written; const char* magick; };
  const Case cases[] = {
      {"photo", 1, "photo.jpg", "JPEG"},
      {"photo2.JPG", 1, "photo2.JPG", "JPEG"},
      {"photo.png", 0, "photo.png.bmp", "BMP"},
      {"a", 4, "a.tif", "TIFF"},
      {"b.GIF", 2, "b.GIF", "GIF"},
      {"c.Png", 3, "c.Png", "PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(ZEF_SaveImage(Path(c.given).c_str(), c.format, 8, 8), 0);
    std::string written = Path(c.written);
    ASSERT_TRUE(iw::FileExists(written));
    EXPECT_NE(iw::Capture("identify -format '%m' '" + written + "[0]'").find(c.magick),
              std::string::npos);
  }
  EXPECT_FALSE(iw::FileExists(Path("photo2.JPG.jpg")));
}

TEST_F(ImageWin, SaveResultCodes) {
  ASSERT_EQ(ZEF_CreateImage(6, "codes", -1, -1, 8, 8, 100), 0);
  EXPECT_EQ(ZEF_SaveImage(Path("zero").c_str(), 3, 0, 8), 2);
  EXPECT_EQ(ZEF_SaveImage(Path("zero").c_str(), 3, 8, 0), 2);
  EXPECT_EQ(ZEF_SaveImage(Path("neg").c_str(), 3, -8, 8), 2);
  EXPECT_EQ(ZEF_SaveImage("/nonexistent-folder/x", 3, 8, 8), 1);
  EXPECT_EQ(ZEF_SaveImage(Path("fmt").c_str(), 5, 8, 8), 1);
  EXPECT_EQ(ZEF_SaveImage(Path("fmt").c_str(), -1, 8, 8), 1);
  // A path so long that the extension would not fit 260 characters.
  std::string longname = iw::ScratchDir() + "/" + std::string(300, 'n');
  EXPECT_EQ(ZEF_SaveImage(longname.c_str(), 3, 8, 8), 1);
  // A name ending in a separator names a folder: nothing is written in it.
  iw::Shell("mkdir -p '" + Path("sub") + "'");
  EXPECT_EQ(ZEF_SaveImage((Path("sub") + "/").c_str(), 3, 8, 8), 1);
  EXPECT_FALSE(iw::FileExists(Path("sub/.png")));
  EXPECT_FALSE(iw::FileExists(Path("sub.png")));
  ZEF_DestroyImage(6);
  EXPECT_EQ(ZEF_SaveImage(Path("freed").c_str(), 3, 8, 8), 3);
  EXPECT_FALSE(iw::FileExists(Path("freed.png")));
}

// File names are bytes: names that are not UTF-8 are written and read under
// exactly their bytes, never under a name with replacement characters.
TEST_F(ImageWin, FileNamesAreTheirBytes) {
  ASSERT_EQ(ZEF_CreateImage(15, "bytes", -1, -1, 8, 8, 100), 0);
  const char* const names[] = {"caf\xe9", "\xff\xfe", "cut\xe2\x82", "euro\xe2\x82\xac"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) Px32(15, x, y) = Ramp(x * 30, y * 30);
    std::string base = Path(std::string("bytes-") + n);
    ASSERT_EQ(ZEF_SaveImage(base.c_str(), 3, 8, 8), 0);
    ASSERT_TRUE(iw::FileExists(base + ".png"));
    memset(ZEF_Image32[15], 0, 8 * 8 * 4);
    ASSERT_EQ(ZEF_LoadImage((base + ".png").c_str(), 0, 0), 0);
    EXPECT_EQ(Px32(15, 7, 7), Ramp(7 * 30, 7 * 30));
  }
  // A file another program wrote under such a name loads.
  std::string foreign = Path("\xe9t\xe9.png");
  ASSERT_TRUE(MakePicture(foreign, 8, 8, Orange));
  ASSERT_EQ(ZEF_LoadImage(foreign.c_str(), 0, 0), 0);
  EXPECT_EQ(Px32(15, 3, 3), 0xFF8000u);
  std::string listing = iw::Capture("ls '" + iw::ScratchDir() + "'");
  EXPECT_EQ(listing.find("\xef\xbf\xbd"), std::string::npos) << "a name with U+FFFD was written";
}

TEST_F(ImageWin, ThirtyTwoBitSlotIsWrittenAsTwentyFourBitRGB) {
  ASSERT_EQ(ZEF_CreateImage(7, "rgb", -1, -1, 37, 11, 100), 0);
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 37; x++) Px32(7, x, y) = 0xAB000000u | Ramp(x * 7, y * 23);
  for (int format : {0, 3, 4}) {
    SCOPED_TRACE(format);
    std::string base = Path("rgb" + std::to_string(format));
    ASSERT_EQ(ZEF_SaveImage(base.c_str(), format, 37, 11), 0);
    std::string file = base + (format == 0 ? ".bmp" : format == 3 ? ".png" : ".tif");
    std::string kind = iw::Capture("identify -format '%[channels] %z' '" + file + "'");
    EXPECT_EQ(kind.find('a'), std::string::npos) << kind;  // no alpha channel
    EXPECT_NE(kind.find(" 8"), std::string::npos) << kind;
    iw::Decoded d = iw::DecodeWithMagick(file);
    ASSERT_EQ(d.width, 37);
    ASSERT_EQ(d.height, 11);
    int wrong = 0;
    for (int y = 0; y < 11; y++)
      for (int x = 0; x < 37; x++) wrong += d.at(x, y) != Ramp(x * 7, y * 23);
    EXPECT_EQ(wrong, 0);
  }
  // A larger rectangle gets black borders on the right and at the bottom.
  ASSERT_EQ(ZEF_SaveImage(Path("border").c_str(), 3, 40, 12), 0);
  iw::Decoded b = iw::DecodeWithMagick(Path("border.png"));
  ASSERT_EQ(b.width, 40);
  EXPECT_EQ(b.at(36, 10), Ramp(36 * 7, 10 * 23));
  EXPECT_EQ(b.at(39, 5), 0u);
  EXPECT_EQ(b.at(3, 11), 0u);
}

TEST_F(ImageWin, EightBitSlotOfWidthThreeIsWrittenIndexedWithItsTable) {
  ASSERT_EQ(ZEF_CreateImage8(8, "idx", -1, -1, 3, 5, 100), 0);
  uint32_t table[256];
  for (int i = 0; i < 256; i++) table[i] = (uint32_t)((255 - i) << 16 | (i * 3 & 0xFF) << 8 | 0x40);
  ASSERT_EQ(ZEF_SetPalette(table, 256), 0);
  for (int y = 0; y < 5; y++) {
    for (int x = 0; x < 3; x++) Px8(8, x, y) = (uint8_t)(y * 50 + x * 7);
    Px8(8, 3, y) = 0xFF;  // the padding byte belongs to no pixel
  }
  for (int format : {0, 3}) {
    SCOPED_TRACE(format);
    std::string base = Path("idx" + std::to_string(format));
    ASSERT_EQ(ZEF_SaveImage(base.c_str(), format, 3, 5), 0);
    std::string file = base + (format == 0 ? ".bmp" : ".png");
    std::string verbose = iw::Capture("identify -verbose '" + file + "'");
    EXPECT_NE(verbose.find("Type: Palette"), std::string::npos) << verbose.substr(0, 600);
    iw::Decoded d = iw::DecodeWithMagick(file);
    ASSERT_EQ(d.width, 3);
    ASSERT_EQ(d.height, 5);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 3; x++) EXPECT_EQ(d.at(x, y), table[Px8(8, x, y)]) << x << "," << y;
  }
  // Loaded back into a fresh 8-bit slot: the same colours.
  ASSERT_EQ(ZEF_CreateImage8(9, "back", -1, -1, 3, 5, 100), 0);
  ASSERT_EQ(ZEF_LoadImage(Path("idx3.png").c_str(), 0, 0), 0);
  uint32_t back[256];
  ASSERT_EQ(ZEF_GetPalette(back), 0);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(back[Px8(9, x, y)], table[Px8(8, x, y)]);
}

// ------------------------------------------------------------ dialogs
struct DialogSeen {
  bool save;
  std::u16string title, file, dir;
  int filter_index, filter_count;
  uint32_t flags;
  std::u16string first_description, last_pattern;
};
DialogSeen g_seen;
int g_dialogs = 0;
std::u16string g_answer;  // empty = cancel
int g_answer_filter = 0;

bool DialogHook(ZpFileDialog* d) {
  g_dialogs++;
  g_seen.save = d->save;
  g_seen.title = d->title ? d->title : u"(default)";
  g_seen.file = d->file;
  g_seen.dir = d->initial_dir ? d->initial_dir : u"";
  g_seen.filter_index = d->filter_index;
  g_seen.filter_count = d->filter_count;
  g_seen.flags = d->flags;
  g_seen.first_description = d->filters[0].description;
  g_seen.last_pattern = d->filters[d->filter_count - 1].pattern;
  d->filter_index = g_answer_filter;  // as if the user switched the filter
  if (g_answer.empty()) return false;
  std::u16string a = g_answer.substr(0, 259);
  memcpy(d->file, a.c_str(), (a.size() + 1) * sizeof(char16_t));
  return true;
}

std::u16string Wide(const std::string& s) {
  char16_t w[520];
  ZP_NarrowToWide(s.c_str(), w, 520);
  return w;
}

class Dialogs : public ImageWin {
 protected:
  void SetUp() override {
    ImageWin::SetUp();
    g_dialogs = 0;
    g_answer.clear();
    g_answer_filter = 0;
    ZP_TestSetFileDialogHook(DialogHook);
  }
};

TEST_F(Dialogs, OpenDialogRemembersFilterAndFolder) {
  EXPECT_EQ(kInitialOpenFilter, 9);
  zef_images.open_filter_index = kInitialOpenFilter;
  std::string start_dir_narrow = zef_images.open_directory;
  char out[260] = "untouched";
  // Cancelled: nothing changes, even though the filter was switched.
  g_answer_filter = 3;
  EXPECT_EQ(ZEF_OpenFileDialog("Pick one", out), 1);
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_FALSE(g_seen.save);
  EXPECT_EQ(g_seen.title, u"Pick one");
  EXPECT_EQ(g_seen.filter_index, 9);
  EXPECT_EQ(g_seen.file, u"*.AVI");
  EXPECT_EQ(g_seen.filter_count, 9);
  EXPECT_EQ(g_seen.first_description, u"All Files (*.*)");
  EXPECT_EQ(g_seen.last_pattern, u"*.AVI ");
  EXPECT_EQ(g_seen.dir, std::u16string(zef_images.open_directory_w));
  EXPECT_EQ(g_seen.flags, (uint32_t)(ZP_OFN_FILEMUSTEXIST | ZP_OFN_PATHMUSTEXIST | ZP_OFN_HIDEREADONLY));
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(zef_images.open_filter_index, 9);
  EXPECT_EQ(std::string(zef_images.open_directory), start_dir_narrow);

  // A JPEG file chosen with the JPEG filter.
  std::string sub = iw::ScratchDir() + "/pics";
  iw::Shell("mkdir -p '" + sub + "'");
  std::string chosen = sub + "/shot.jpg";
  ASSERT_TRUE(MakePicture(chosen, 4, 4, Orange));
  g_answer = Wide(chosen);
  g_answer_filter = 3;
  ASSERT_EQ(ZEF_OpenFileDialog(nullptr, out), 0);
  EXPECT_EQ(g_seen.title, u"(default)");
  EXPECT_EQ(std::string(out), chosen);
  EXPECT_EQ(zef_images.open_filter_index, 3);
  EXPECT_EQ(std::string(zef_images.open_directory), sub + "/");

  // A chosen name whose narrow form would not fit 260 bytes counts as failed.
  g_answer = u"/tmp/" + std::u16string(200, u'\u00e9');
  g_answer_filter = 5;
  strcpy(out, "untouched");
  EXPECT_EQ(ZEF_OpenFileDialog(nullptr, out), 1);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(zef_images.open_filter_index, 3);

  // The next dialog starts there, on the JPEG filter.
  g_answer.clear();
  ZEF_OpenFileDialog("again", out);
  EXPECT_EQ(g_seen.filter_index, 3);
  EXPECT_EQ(g_seen.file, u"*.JPG;*.JPEG;*.JPE");
  EXPECT_EQ(g_seen.dir, Wide(sub + "/"));
}

TEST_F(Dialogs, SaveDialogStartsWithNonameAndRemembers) {
  EXPECT_EQ(kInitialSaveFilter, 2);
  zef_images.save_filter_index = kInitialSaveFilter;
  char out[260] = "untouched";
  g_answer_filter = 5;
  EXPECT_EQ(ZEF_SaveFileDialog(out), 1);
  EXPECT_TRUE(g_seen.save);
  EXPECT_EQ(g_seen.title, u"Save as");
  EXPECT_EQ(g_seen.file, u"noname");
  EXPECT_EQ(g_seen.filter_index, 2);
  EXPECT_EQ(g_seen.filter_count, 6);
  EXPECT_EQ(g_seen.last_pattern, u"*.TIF;*.TIFF");
  EXPECT_EQ(g_seen.flags, (uint32_t)(ZP_OFN_PATHMUSTEXIST | ZP_OFN_OVERWRITEPROMPT));
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(zef_images.save_filter_index, 2);

  std::string target = iw::ScratchDir() + "/saved/out";
  iw::Shell("mkdir -p '" + iw::ScratchDir() + "/saved'");
  g_answer = Wide(target);
  g_answer_filter = 5;
  ASSERT_EQ(ZEF_SaveFileDialog(out), 0);
  EXPECT_EQ(std::string(out), target);
  EXPECT_EQ(zef_images.save_filter_index, 5);
  EXPECT_EQ(std::string(zef_images.save_directory), iw::ScratchDir() + "/saved/");
  g_answer.clear();
  ZEF_SaveFileDialog(out);
  EXPECT_EQ(g_seen.file, u"noname");
  EXPECT_EQ(g_seen.filter_index, 5);
  EXPECT_EQ(g_seen.dir, Wide(iw::ScratchDir() + "/saved/"));
}

// The menu commands Load and Save as, through the popup menu and the dialogs.
uint32_t g_menu_choice = 0;
uint32_t ChooseItem(const ZpMenuView*) { return g_menu_choice; }

TEST_F(Dialogs, LoadAndSaveAsCommands) {
  ZP_TestSetMenuHook(ChooseItem);
  ASSERT_EQ(ZEF_CreateImage(10, "cmd", -1, -1, 120, 60, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(11, "current", -1, -1, 120, 60, 100), 0);
  ASSERT_EQ(ZEF_CurrentImage, 11);
  std::string pic = Path("menu_load.png");
  ASSERT_TRUE(MakePicture(pic, 120, 60, Ramp));

  g_menu_choice = IDM_LOAD_IMAGE;
  g_answer = Wide(pic);
  g_answer_filter = 5;
  ZP_TestClick(Slot(10).window, 2, 5, 5, 0);
  EXPECT_TRUE(PumpUntil([] { return Px32(10, 119, 59) == Ramp(119, 59); }));
  EXPECT_EQ(ZEF_CurrentImage, 10);  // the window stays current
  EXPECT_EQ(Px32(11, 119, 59), 0u);

  // Save as with the JPEG filter: quality 100 for this save, then restored.
  ZEF_JpegQuality = 30;
  g_menu_choice = IDM_SAVE_AS;
  std::string out = Path("menu_save");
  g_answer = Wide(out);
  g_answer_filter = 3;
  ZP_TestClick(Slot(10).window, 2, 5, 5, 0);
  EXPECT_TRUE(PumpUntil([&] { return iw::FileExists(out + ".jpg"); }));
  EXPECT_EQ(ZEF_JpegQuality, 30);
  std::string q = iw::Capture("identify -format '%Q' '" + out + ".jpg'");
  EXPECT_EQ(q, "100");
  ZEF_JpegQuality = 100;

  // The "All Files" filter saves BMP.
  g_answer = Wide(Path("menu_all"));
  g_answer_filter = 1;
  ZP_TestClick(Slot(10).window, 2, 5, 5, 0);
  EXPECT_TRUE(PumpUntil([&] { return iw::FileExists(Path("menu_all.bmp")); }));
  // Cancelling the dialog saves nothing.
  g_answer.clear();
  int before = g_dialogs;
  ZP_TestClick(Slot(10).window, 2, 5, 5, 0);
  EXPECT_TRUE(PumpUntil([&] { return g_dialogs == before + 1; }));
}

// A Save as that fails says so in a message box naming the file and the
// reason; one that works shows none.
std::vector<std::u16string> g_boxes;
int RecordBox(const char16_t* text, const char16_t*, uint32_t) {
  g_boxes.push_back(text);
  return ZP_IDOK;
}

TEST_F(Dialogs, SaveAsThatFailsSaysWhy) {
  ZP_TestSetMenuHook(ChooseItem);
  ZP_TestSetMessageBoxHook(RecordBox);
  ASSERT_EQ(ZEF_CreateImage(16, "save", -1, -1, 40, 30, 100), 0);
  ASSERT_EQ(ZEF_CreateImageFL(17, "wide", -1, -1, 65501, 64, 100), 0);
  ASSERT_EQ(symlink("/dev/null", Path("device.png").c_str()), 0);
  struct Case { int slot; std::string answer; int filter; const char* written; const char* reason; };
  const Case cases[] = {
      {16, Path("no-such-folder/x"), 5, "no-such-folder/x.png", "does not exist"},
      {16, Path("device.png"), 5, "device.png", "not a regular file"},
      {17, Path("wide"), 3, "wide.jpg", "too large"},
      {16, Path("fine"), 5, nullptr, nullptr},
  };
  g_menu_choice = IDM_SAVE_AS;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    g_boxes.clear();
    g_answer = Wide(c.answer);
    g_answer_filter = c.filter;
    int before = g_dialogs;
    ZP_TestClick(Slot(c.slot).window, 2, 5, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_dialogs == before + 1 && (!c.reason ? iw::FileExists(Path("fine.png"))
                                                                              : !g_boxes.empty()); }));
    WaitHandled();  // the click is handled to its end: a second box would be there
    if (!c.reason) {
      EXPECT_TRUE(g_boxes.empty());
      continue;
    }
    ASSERT_EQ(g_boxes.size(), 1u);
    char text[1024];
    ZP_WideToNarrow(g_boxes[0].c_str(), text, sizeof text);
    EXPECT_NE(std::string(text).find(Path(c.written)), std::string::npos) << text;
    EXPECT_NE(std::string(text).find(c.reason), std::string::npos) << text;
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ZP_TestSetMessageBoxHook(nullptr);
}

TEST_F(ImageWin, DroppingThreeFilesLoadsTheFirst) {
  std::string a = Path("drop_a.png"), b = Path("drop_b.png"), c = Path("drop_c.png");
  ASSERT_TRUE(MakePicture(a, 40, 30, Orange));
  ASSERT_TRUE(MakePicture(b, 200, 200, Ramp));
  ASSERT_TRUE(MakePicture(c, 200, 200, Sixteen));
  ASSERT_EQ(ZEF_CreateImage(12, "drop", -1, -1, 160, 80, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(13, "current", -1, -1, 64, 64, 100), 0);
  for (int y = 0; y < 80; y++)
    for (int x = 0; x < 160; x++) Px32(12, x, y) = 0x0000FF;
  std::u16string wa = Wide(a), wb = Wide(b), wc = Wide(c);
  const char16_t* paths[] = {wa.c_str(), wb.c_str(), wc.c_str()};
  ZP_TestDropFiles(Slot(12).window, paths, 3);
  EXPECT_TRUE(PumpUntil([] { return Px32(12, 0, 0) == 0xFF8000u; }));
  WaitHandled();
  EXPECT_EQ(Px32(12, 39, 29), 0xFF8000u);
  EXPECT_EQ(Px32(12, 40, 29), 0x0000FFu);  // the rest keeps its old pixels
  EXPECT_EQ(Px32(12, 100, 70), 0x0000FFu);
  EXPECT_EQ(ZEF_CurrentImage, 13);  // the previous current image is restored
  EXPECT_TRUE(PumpUntil([] { return iw::GrabClient(Slot(12).window).at(5, 5) == 0xFF8000u; }));
}

}  // namespace

namespace {

// Dropped names fill the drop's 256-unit buffer up to its last unit; a longer
// name is not cut into another file's name.
uint32_t Blue(int, int) { return 0x0000FF; }

TEST_F(ImageWin, DroppedNameUpToTheBufferLoadsLongerIsRefused) {
  std::string dir = Path("");
  std::string fits = dir + std::string(255 - dir.size(), 'f');
  std::string longer = fits + "g";
  ASSERT_EQ(fits.size(), 255u);
  ASSERT_TRUE(MakePicture(fits, 4, 4, Orange, "", "PNG:"));
  ASSERT_TRUE(MakePicture(longer, 8, 8, Blue, "", "PNG:"));
  ASSERT_EQ(ZEF_CreateImage(14, "names", -1, -1, 16, 16, 100), 0);
  // The longer name first: once the second drop has loaded, the first one
  // has been handled too.
  std::u16string wl = Wide(longer), wf = Wide(fits);
  const char16_t* first[] = {wl.c_str()};
  const char16_t* second[] = {wf.c_str()};
  ZP_TestDropFiles(Slot(14).window, first, 1);
  ZP_TestDropFiles(Slot(14).window, second, 1);
  EXPECT_TRUE(PumpUntil([] { return Px32(14, 0, 0) == 0xFF8000u; }));
  EXPECT_EQ(Px32(14, 6, 6), 0u);  // the longer name loaded nothing
}

}  // namespace
