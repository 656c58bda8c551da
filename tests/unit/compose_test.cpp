// View positions, frame conversion, the plain-buffer strip rule, the order of
// the make steps and the headless command's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/compose.h"
#include "app/headless.h"

namespace {

// Checks how a frame range is divided into view positions, how BGR frames become 32-bit words, how
// strips are clipped into an image, and how the command line is read. ComputeViewPositions fills
// the global view_positions and reports through the zef_composer_print hook, so its tests hold a
// PrintCapture, which sends that text to g_printed for as long as it lives. ZEF_PlanViews works on
// the same division but fills a plan of its own and must leave g_printed empty. The argument tests
// need no movie, since only the text of the options is judged.
std::string g_printed;
// Appends, so the comparison holds however many pieces the text arrives in.
void Capture(const char* text) { g_printed += text; }

struct PrintCapture {
  // Initialised before the constructor body replaces the hook, so it holds the previous one; the
  // destructor puts that back even when an ASSERT leaves the test early.
  ZefPrintFunc saved = zef_composer_print;
  PrintCapture() {
    g_printed.clear();
    zef_composer_print = Capture;
  }
  ~PrintCapture() { zef_composer_print = saved; }
};

struct PositionsCase {
  int left, right, num;
  // Holds num + 1 entries, because num views need both ends of the range.
  std::vector<int> positions;
  const char* printed;
};

TEST(ComputeViewPositions, ExamplesFillTheTableAndPrintThreeLines) {
  std::vector<int> p32(33);
  // The positions are 1 + trunc((i * 99 + 0.5) / 32). For i = 16 that is 1584.5 / 32 = 49.5, cut
  // to 49, so position 50.
  for (int i = 0; i <= 32; i++) p32[i] = 1 + (int)((i * 99.0 + 0.5) / 32.0);
  p32[32] = 100;
  const PositionsCase cases[] = {
      {1, 100, 10, {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, "L:1 R:100\nnum:10\ndt:9.900000\n"},
      {1, 100, 2, {1, 50, 100}, "L:1 R:100\nnum:2\ndt:49.500000\n"},
      {37, 37, 4, {37, 37, 37, 37, 37}, "L:37 R:37\nnum:4\ndt:0.000000\n"},
      {1, 100, 32, p32, "L:1 R:100\nnum:32\ndt:3.093750\n"},
      // The 0.5 is added before the division: 1 + trunc((1*3+0.5)/4) = 1, not a rounding of 0.75.
      {1, 4, 4, {1, 1, 2, 3, 4}, "L:1 R:4\nnum:4\ndt:0.750000\n"},
  };
  for (const auto& c : cases) {
    PrintCapture cap;
    ComputeViewPositions(c.left, c.right, c.num);
    std::vector<int> got(view_positions, view_positions + c.num + 1);
    EXPECT_EQ(got, c.positions) << c.left << ".." << c.right << " in " << c.num;
    EXPECT_EQ(g_printed, c.printed);
  }
  // The 32-view table: 1, 4, 7, 10, ... checked by hand at a few places.
  EXPECT_EQ(p32[1], 4);
  EXPECT_EQ(p32[16], 50);
  EXPECT_EQ(p32[31], 96);
}

TEST(ComputeViewPositions, CountOutsideTheRangeNeverWritesPastTheTable) {
  PrintCapture cap;
  // The table is global and may still hold 100 from an earlier test, so a marker goes in first.
  // The count of 1000 is cut to 32, which puts the right limit at index 32.
  view_positions[ZEF_MAX_VIEWS] = -7;
  ComputeViewPositions(1, 100, 1000);
  EXPECT_EQ(view_positions[32], 100);
  ComputeViewPositions(1, 100, 0);  // kept at 2: no division by zero
  EXPECT_EQ(view_positions[2], 100);
  EXPECT_EQ(view_positions[1], 50);
}

TEST(ConvertBgrToRgb32, ReordersBytesIntoWordsWithAZeroTop) {
  const uint8_t bgr[] = {0x01, 0x02, 0x03, 0xFF, 0x00, 0x80, 0x10, 0x20, 0x30};
  // The filler has a non-zero top byte, so a conversion that left that byte alone would show.
  uint32_t out[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  ConvertBgrToRgb32(3, out, bgr);
  EXPECT_EQ(out[0], 0x00030201u);
  EXPECT_EQ(out[1], 0x008000FFu);
  EXPECT_EQ(out[2], 0x00302010u);
  EXPECT_EQ(out[3], 0xDEADBEEFu);  // count respected
}

TEST(ConvertBgrToRgb32, EveryCountAndByteAgreeWithThePixelRule) {
  // counts across the 16-pixel vector steps, the 4-pixel steps and the tail
  std::vector<uint8_t> bgr(3 * 70);
  // 37 is odd, so the pattern repeats only after 256 bytes; all 210 bytes differ and any misplaced
  // one is noticed.
  for (size_t i = 0; i < bgr.size(); i++) bgr[i] = (uint8_t)(i * 37 + 11);
  for (int count = 0; count <= 70; count++) {
    // One word more than the largest count, so a guard word follows the output even at 70.
    std::vector<uint32_t> out(71, 0xDEADBEEF);
    ConvertBgrToRgb32(count, out.data(), bgr.data());
    for (int i = 0; i < count; i++)
      EXPECT_EQ(out[i], (uint32_t)bgr[3 * i + 2] << 16 | (uint32_t)bgr[3 * i + 1] << 8 | bgr[3 * i]) << count << " " << i;
    EXPECT_EQ(out[count], 0xDEADBEEFu) << count;
  }
}

// A 6 x 3 image surrounded by guard words; a 2-wide block written at various x.
struct StripCase { int x, width, height; std::vector<int> written_columns; int rows; };

TEST(WriteStripToBuffer, ClipsToTheImageOnEverySide) {
  // At x = -1 the strip loses its first column and image column 0 takes source column 1. At the
  // largest int, x + width does not fit in an int, so the clipping must not depend on that sum. A
  // height of 9 is cut to the image's 3 rows.
  const StripCase cases[] = {
      {0, 2, 3, {0, 1}, 3},  {4, 2, 3, {4, 5}, 3},  {5, 2, 3, {5}, 3},    {6, 2, 3, {}, 0},
      {1000, 2, 3, {}, 0},   {-1, 2, 3, {0}, 3},    {-2, 2, 3, {}, 0},    {2, 2, 9, {2, 3}, 3},
      {2, 2, 1, {2, 3}, 1},  {2147483647, 2, 3, {}, 0}, {-2147483647 - 1, 2, 3, {}, 0},
  };
  for (const auto& c : cases) {
    const int W = 6, H = 3, guard = 16;
    // 16 guard words on each side are more than two rows of 6, so a write that misses by a row or
    // two is caught.
    std::vector<uint32_t> mem(guard + W * H + guard, 0xEEEEEEEE);
    uint32_t* img = mem.data() + guard;
    for (int i = 0; i < W * H; i++) img[i] = 0;
    std::vector<uint32_t> src((size_t)c.width * c.height);
    // Each source word names its row and column and is never 0, so it cannot be mistaken for an
    // untouched image word.
    for (int r = 0; r < c.height; r++)
      for (int j = 0; j < c.width; j++) src[(size_t)r * c.width + j] = 0x100 * (r + 1) + j + 1;
    ZEF_WriteStripToBuffer(img, W, H, src.data(), c.x, c.width, c.height);
    for (int i = 0; i < guard; i++) {
      ASSERT_EQ(mem[i], 0xEEEEEEEEu);
      ASSERT_EQ(mem[guard + W * H + i], 0xEEEEEEEEu);
    }
    for (int r = 0; r < H; r++)
      for (int col = 0; col < W; col++) {
        bool in = r < c.rows && std::find(c.written_columns.begin(), c.written_columns.end(), col) !=
                                    c.written_columns.end();
        // col - c.x is the source column: with x = -1, column 0 of row 0 expects 0x100 + 1 + 1 =
        // 0x102. The subtraction runs only for written columns, so the smallest int never reaches
        // it.
        uint32_t want = in ? 0x100u * (r + 1) + (uint32_t)(col - c.x) + 1 : 0u;
        EXPECT_EQ(img[r * W + col], want) << "x " << c.x << " at " << col << "," << r;
      }
  }
}

TEST(MakeIndex, ForwardAndReverseOrders) {
  std::vector<int> fwd, rev;
  // Step 4 is included, since a make of 4 views visits 5 positions.
  for (int s = 0; s <= 4; s++) {
    fwd.push_back(ZEF_MakeIndex(4, s, 0));
    rev.push_back(ZEF_MakeIndex(4, s, 1));
  }
  EXPECT_EQ(fwd, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(rev, (std::vector<int>{4, 3, 2, 1, 0}));
}

// ------------------------------------------------------------ headless arguments
TEST(PlanViews, StepsInTheOrderOfEachMakeWithoutPrinting) {
  struct Case { int left, right, num, reverse; std::vector<int> steps; };
  // A reverse make reads the forward table backwards: 1, 50, 100 becomes 100, 50, 1.
  const Case cases[] = {
      {1, 100, 10, 0, {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {1, 100, 10, 1, {100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 1}},
      {1, 100, 2, 0, {1, 50, 100}},
      {1, 100, 2, 1, {100, 50, 1}},
      {37, 37, 3, 1, {37, 37, 37, 37}},
      {1, 100, 99, 0, {}},  // kept at 32 views
  };
  for (const auto& c : cases) {
    PrintCapture cap;
    ZefViewPlan plan;
    ZEF_PlanViews(c.left, c.right, c.num, c.reverse, &plan);
    EXPECT_EQ(g_printed, "") << "the plan prints nothing";
    // An empty list marks the case whose count is reduced; only its last entries are checked.
    if (c.steps.empty()) {
      EXPECT_EQ(plan.views, 32);
      EXPECT_EQ(plan.step_frame[32], 100);
      continue;
    }
    // Stops here on a mismatch, because plan.views sets how much of step_frame is read next.
    ASSERT_EQ(plan.views, c.num);
    std::vector<int> got(plan.step_frame, plan.step_frame + plan.views + 1);
    EXPECT_EQ(got, c.steps) << c.left << ".." << c.right << " in " << c.num << (c.reverse ? " make<" : " make>");
  }
}

struct ArgsCase {
  std::vector<const char*> argv;
  int rc;
  // 10 views is the parser's default, and left and right stay 0 when not given. Rows that expect
  // rc 2 leave these fields out, as they are not compared.
  int views = 0, left = 0, right = 0, reverse = 0;
  int help = 0, verbose = 0;
};

TEST(HeadlessArgs, ValidAndInvalidCommandLines) {
  // Both ends of the 2 to 32 range are tried from inside and outside. Equal limits 7 and 7 pass, 9
  // and 5 do not, and 99999999999999 is too large for an int.
  const ArgsCase cases[] = {
      {{"--compose", "m.avi", "--output", "o.png"}, 0, 10, 0, 0, 0},
      {{"--compose", "m.avi", "--output", "o.PNG", "--views", "32", "--left", "5", "--right", "9", "--reverse"},
       0, 32, 5, 9, 1},
      {{"--output", "o.bmp", "--views", "2", "--compose", "m.avi"}, 0, 2, 0, 0, 0},
      {{"--compose", "m.avi", "--output", "o.jpeg"}, 0, 10, 0, 0, 0},
      {{"--compose", "m.avi", "--output", "o.tiff"}, 0, 10, 0, 0, 0},
      {{"--compose", "m.avi", "--output", "o.gif", "--left", "7", "--right", "7"}, 0, 10, 7, 7, 0},
      {{"--compose", "m.avi", "--output", "o.png", "--verbose"}, 0, 10, 0, 0, 0, 0, 1},
      {{"--compose", "--help"}, 0, 10, 0, 0, 0, 1},                           // help, not a movie "--help"
      {{"--compose", "-h"}, 0, 10, 0, 0, 0, 1},
      {{"--help"}, 0, 10, 0, 0, 0, 1},
      {{"--compose", "m.avi"}, 2},                                            // no output
      {{"--output", "o.png"}, 2},                                             // no movie
      {{"--compose", "m.avi", "--output", "o.webp"}, 2},                      // no encoder for it
      {{"--compose", "m.avi", "--output", "png"}, 2},                         // no extension
      {{"--compose", "m.avi", "--output", "o.png", "--views", "1"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--views", "33"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--views", "ten"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--views", "10x"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--views", "99999999999999"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--left", "0"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--right", "-3"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--left", "9", "--right", "5"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "--views"}, 2},            // missing value
      {{"--compose", "m.avi", "--output", "o.png", "--frobnicate"}, 2},
      {{"--compose", "m.avi", "--output", "o.png", "extra"}, 2},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv = {(char*)"zefmv"};
    for (const char* a : c.argv) argv.push_back((char*)a);
    HeadlessArgs a;
    char error[256];
    int rc = ZEF_ParseHeadlessArgs((int)argv.size(), argv.data(), &a, error, sizeof error);
    std::string line;
    for (const char* s : c.argv) line += std::string(s) + " ";
    ASSERT_EQ(rc, c.rc) << line << ": " << error;
    // A refused line must explain itself; its parsed values are not looked at.
    if (rc != 0) {
      EXPECT_NE(error[0], 0) << line;
      continue;
    }
    EXPECT_EQ(a.views, c.views) << line;
    EXPECT_EQ(a.left, c.left) << line;
    EXPECT_EQ(a.right, c.right) << line;
    EXPECT_EQ(a.reverse, c.reverse) << line;
    EXPECT_EQ(a.help, c.help) << line;
    EXPECT_EQ(a.verbose, c.verbose) << line;
  }
}

TEST(HeadlessArgs, WhatCountsAsTheHeadlessCommand) {
  char p[] = "zefmv", m[] = "movie.avi", c[] = "--compose", h[] = "--help", v[] = "--version";
  char* none[] = {p};
  char* movie[] = {p, m};
  char* compose[] = {p, c, m};
  char* help[] = {p, h};
  char* version[] = {p, v};
  char* two[] = {p, m, m};
  EXPECT_FALSE(ZEF_IsHeadlessCommand(1, none));
  EXPECT_FALSE(ZEF_IsHeadlessCommand(2, movie));  // a movie alone starts the desktop interface
  EXPECT_TRUE(ZEF_IsHeadlessCommand(3, compose));
  EXPECT_TRUE(ZEF_IsHeadlessCommand(2, help));
  EXPECT_TRUE(ZEF_IsHeadlessCommand(2, version));
  // Two plain names count as headless although neither is an option; only a single one opens the
  // desktop.
  EXPECT_TRUE(ZEF_IsHeadlessCommand(3, two));
}

TEST(HeadlessArgs, MimeTypesByExtension) {
  // Case is ignored and the dot in the directory name does not matter.
  EXPECT_EQ(std::u16string(ZEF_MimeOfPath("a/b.c/x.Jpg")), u"image/jpeg");
  EXPECT_EQ(std::u16string(ZEF_MimeOfPath("x.tif")), u"image/tiff");
  EXPECT_EQ(std::u16string(ZEF_MimeOfPath("x.bmp")), u"image/bmp");
  // The only dot is in the directory, so there is no extension. The pointer is compared directly,
  // because a string cannot be built from null.
  EXPECT_EQ(ZEF_MimeOfPath("dir.png/file"), nullptr);
  EXPECT_EQ(ZEF_MimeOfPath(nullptr), nullptr);
}

}  // namespace
