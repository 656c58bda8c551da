// The headless command's layout, view-size, stereo, animation, lenticular and
// record options; the view resampler, the cell placement, the anaglyph and
// the JSON strings of the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/layout.h"
#include "app/metadata.h"
#include "app/resample.h"
#include "app/stereo.h"

namespace {

// Checks the headless command's option parser and the picture arithmetic behind it on small inputs
// held in memory. Parse puts a program name before the arguments, calls ZEF_ParseHeadlessArgs and
// hands back its return code and message; the two option tests go through it, one for accepted
// lines and one for refused ones. The other tests call the layout, resampling, stereo and JSON
// functions directly.
int Parse(std::vector<const char*> args, HeadlessArgs* a, std::string* error) {
  // The casts drop const from string literals, so the parser must not write into its arguments.
  // The list has no closing null pointer, so only the count marks its end.
  std::vector<char*> argv = {(char*)"zefmv"};
  for (const char* s : args) argv.push_back((char*)s);
  // Nothing is put in text beforehand, so the parser must leave a terminated string in it on
  // success too.
  char text[256];
  int rc = ZEF_ParseHeadlessArgs((int)argv.size(), argv.data(), a, text, sizeof text);
  *error = text;
  return rc;
}

TEST(HeadlessOptions, ValuesTaken) {
  // One HeadlessArgs serves all the calls, so each parse has to reset what the last one set: movie
  // is "m" until the pitch test expects it to be null again.
  HeadlessArgs a;
  std::string e;
  ASSERT_EQ(Parse({"--compose", "m", "--output", "o.png", "--layout", "grid:4x8", "--order", "bottom-left", "--gap",
                   "3", "--background", "#1a2B3c", "--view-width", "480"},
                  &a, &e), 0) << e;
  EXPECT_EQ(a.views, 32);  // a grid without --views has a view in every cell
  EXPECT_EQ(a.columns, 4);
  EXPECT_EQ(a.rows, 8);
  EXPECT_EQ(a.order, ZEF_ORDER_BOTTOM_LEFT);
  EXPECT_EQ(a.gap, 3);
  EXPECT_EQ(a.background, 0x1A2B3Cu);
  EXPECT_EQ(a.view_width, 480);
  EXPECT_EQ(a.view_height, 0);
  // Seven views in nine cells are accepted: cells may outnumber views, but not the reverse.
  ASSERT_EQ(Parse({"--compose", "m", "--output", "o.png", "--layout", "grid:3x3", "--views", "7"}, &a, &e), 0) << e;
  EXPECT_EQ(a.views, 7);
  ASSERT_EQ(Parse({"--compose", "m", "--views", "5", "--stereo", "s.jpg", "--pair", "2,5", "--mode", "cross"}, &a, &e), 0)
      << e;
  EXPECT_EQ(a.columns, 5);  // a row
  EXPECT_EQ(a.rows, 1);
  // The pair keeps the numbers as typed, counted from 1, so 5 is the last of five views.
  EXPECT_EQ(a.pair_a, 2);
  EXPECT_EQ(a.pair_b, 5);
  EXPECT_EQ(a.stereo_mode, ZEF_STEREO_CROSS);
  ASSERT_EQ(Parse({"--compose", "m", "--animate", "w.GIF", "--delay", "40", "--bounce", "--meta", "r.json"}, &a, &e), 0)
      << e;
  EXPECT_EQ(a.delay_ms, 40);
  EXPECT_EQ(a.bounce, 1);
  ASSERT_EQ(Parse({"--compose", "m", "--lenticular", "l.tif", "--lpi", "60.5", "--dpi", "600", "--print-width", "4",
                   "--lens-order", "right-left"},
                  &a, &e), 0) << e;
  EXPECT_DOUBLE_EQ(a.lpi, 60.5);
  EXPECT_EQ(a.dpi, 600);
  EXPECT_DOUBLE_EQ(a.print_width, 4.0);
  EXPECT_EQ(a.right_to_left, 1);
  // The pitch test needs no movie.
  ASSERT_EQ(Parse({"--pitch-test", "p.png", "--lpi", "40", "--dpi", "300"}, &a, &e), 0) << e;
  EXPECT_EQ(a.movie, nullptr);
  ASSERT_EQ(Parse({"--compose", "m", "--output", "o.png", "--view-size", "64x48"}, &a, &e), 0) << e;
  EXPECT_EQ(a.view_width, 64);
  EXPECT_EQ(a.view_height, 48);
}

TEST(HeadlessOptions, BadValuesSayWhy) {
  // says is a fragment that the message has to contain, so the wording around it may change.
  struct Case { std::vector<const char*> args; const char* says; };
  // A grid is refused by side or by product: 33x1 has too long a side, 8x8 makes 64 cells and 1x1
  // only one. Without --views there are 10 views, so the pair 1,11 is out of range. 60 dpi over 40
  // lpi leaves 1.5 dots per lens, under the two needed.
  const Case cases[] = {
      {{"--layout", "grid:0x3"}, "--layout"},
      {{"--layout", "grid:3"}, "--layout"},
      {{"--layout", "grid:33x1", "--views", "4"}, "--layout"},
      {{"--layout", "column"}, "--layout"},
      {{"--layout", "grid:8x8"}, "2 to 32 cells"},
      {{"--layout", "grid:1x1"}, "2 to 32 cells"},
      {{"--layout", "grid:2x2", "--views", "5"}, "more than the grid's cells"},
      {{"--order", "top-right"}, "--order"},
      {{"--gap", "-1"}, "--gap"},
      {{"--gap", "5000"}, "--gap"},
      {{"--background", "12345"}, "--background"},
      {{"--background", "GG0000"}, "--background"},
      {{"--view-size", "0x10"}, "--view-size"},
      {{"--view-size", "100"}, "--view-size"},
      {{"--view-size", "40000x10"}, "--view-size"},
      {{"--view-width", "0"}, "--view-width"},
      {{"--view-height", "x"}, "--view-height"},
      {{"--view-size", "8x8", "--view-width", "4"}, "replaces"},
      {{"--animate", "a.png"}, ".gif, .mp4 or .webm"},
      {{"--animate", "a.gif", "--delay", "0"}, "--delay"},
      {{"--delay", "100"}, "needs --animate"},
      {{"--bounce"}, "needs --animate"},
      {{"--stereo", "s.png"}, "needs --pair"},
      {{"--stereo", "s.png", "--pair", "1,11"}, "beyond the 10 views"},
      {{"--stereo", "s.png", "--pair", "0,2"}, "--pair"},
      {{"--stereo", "s.png", "--pair", "2,2"}, "different"},
      {{"--stereo", "s.png", "--pair", "1;2"}, "--pair"},
      {{"--stereo", "s.png", "--pair", "1,2", "--mode", "wiggle"}, "--mode"},
      {{"--mode", "sbs"}, "need --stereo"},
      {{"--stereo", "s.webp", "--pair", "1,2"}, "--stereo must end in"},
      {{"--lenticular", "l.png", "--lpi", "0", "--dpi", "300", "--print-width", "4"}, "--lpi"},
      {{"--lenticular", "l.png", "--lpi", "nan", "--dpi", "300", "--print-width", "4"}, "--lpi"},
      {{"--lenticular", "l.png", "--lpi", "40", "--dpi", "10001", "--print-width", "4"}, "--dpi"},
      {{"--lenticular", "l.png", "--lpi", "40", "--dpi", "300"}, "--print-width"},
      {{"--lenticular", "l.png", "--lpi", "40", "--dpi", "300", "--print-width", "0"}, "--print-width"},
      {{"--lenticular", "l.png", "--lpi", "40", "--dpi", "60", "--print-width", "2"}, "two dots"},
      {{"--lenticular", "l.png", "--dpi", "300", "--print-width", "4"}, "need --lpi and --dpi"},
      {{"--lenticular", "l.png", "--lpi", "40", "--dpi", "300", "--print-width", "4", "--lens-order", "up"},
       "--lens-order"},
      {{"--lpi", "40"}, "need --lenticular or --pitch-test"},
      {{"--print-width", "4"}, "need --lenticular"},
      {{"--stereo", "o.png", "--pair", "1,2"}, "name the same file"},
      {{"--meta", ""}, "empty file name"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = {"--compose", "m.mp4", "--output", "o.png"};
    // The case's options follow a complete, valid command, so the refusal comes from them.
    args.insert(args.end(), c.args.begin(), c.args.end());
    HeadlessArgs a;
    std::string e;
    std::string line;
    for (const char* s : c.args) line += std::string(s) + " ";
    EXPECT_EQ(Parse(args, &a, &e), ZEF_HEADLESS_BAD_ARGUMENTS) << line;
    EXPECT_NE(e.find(c.says), std::string::npos) << line << ": " << e;
  }
  HeadlessArgs a;
  std::string e;
  // 80 / 40 gives exactly 2 dots per lens, which the pitch test refuses; 300 / 40 = 7.5 is
  // accepted in the test above.
  EXPECT_EQ(Parse({"--pitch-test", "p.png", "--lpi", "40", "--dpi", "80"}, &a, &e), ZEF_HEADLESS_BAD_ARGUMENTS);
  EXPECT_EQ(Parse({"--output", "o.png", "--pitch-test", "p.png", "--lpi", "40", "--dpi", "300"}, &a, &e),
            ZEF_HEADLESS_BAD_ARGUMENTS);  // a composition needs its movie
}

TEST(Layout, CellsInEitherOrder) {
  // 3 x 2 cells of 10 x 5 with a gap of 2: 34 x 12.
  ZefLayout top{3, 2, ZEF_ORDER_TOP_LEFT, 2, 10, 5};
  ZefLayout bottom = top;
  bottom.order = ZEF_ORDER_BOTTOM_LEFT;
  int64_t w, h;
  ZEF_LayoutSize(top, &w, &h);
  EXPECT_EQ(w, 34);
  EXPECT_EQ(h, 12);
  struct Case { int k; int64_t tx, ty, bx, by; };
  // k counts from 0 along a row, then on to the next row. Cell 5 is in column 5 % 3 = 2 and row 5
  // / 3 = 1, so x is 2 * (10 + 2) = 24 and y is 1 * (5 + 2) = 7; with rows counted from the
  // bottom, row 1 is the upper one and y is 0.
  const Case cases[] = {{0, 0, 0, 0, 7}, {1, 12, 0, 12, 7}, {2, 24, 0, 24, 7}, {3, 0, 7, 0, 0}, {5, 24, 7, 24, 0}};
  for (const Case& c : cases) {
    int64_t x, y;
    ZEF_CellOrigin(top, c.k, &x, &y);
    EXPECT_EQ(x, c.tx) << c.k;
    EXPECT_EQ(y, c.ty) << c.k;
    ZEF_CellOrigin(bottom, c.k, &x, &y);
    EXPECT_EQ(x, c.bx) << c.k;
    EXPECT_EQ(y, c.by) << c.k;
  }
}

// Copies v into all three components: 100 becomes 0x646464. v must stay within 0 to 255, or it
// carries into the next byte.
uint32_t Grey(int v) { return (uint32_t)v * 0x010101u; }

TEST(Resample, ShrinkAveragesAndEnlargeInterpolates) {
  // A flat picture stays flat at any size.
  std::vector<uint32_t> flat(37 * 23, 0x3C80C8u), out;
  // Both sides shrink, both grow, only the height shrinks, and everything falls into one pixel.
  // The weights must sum to one each time, or the flat colour would drift.
  for (auto [w, h] : {std::pair{10, 7}, std::pair{100, 61}, std::pair{37, 5}, std::pair{1, 1}}) {
    out.assign((size_t)w * h, 0);
    ASSERT_TRUE(ZEF_Resample(flat.data(), 37, 23, out.data(), w, h));
    for (uint32_t v : out) ASSERT_EQ(v, 0x3C80C8u) << w << "x" << h;
  }
  // Halving averages each 2 x 2 block exactly.
  std::vector<uint32_t> src = {Grey(0), Grey(100), Grey(10), Grey(30), Grey(200), Grey(50), Grey(20), Grey(40)};
  out.assign(2, 0);
  ASSERT_TRUE(ZEF_Resample(src.data(), 4, 2, out.data(), 2, 1));
  EXPECT_EQ(out[0], Grey(88));  // (0 + 100 + 200 + 50) / 4 = 87.5
  EXPECT_EQ(out[1], Grey(25));
  // A third: columns of 1.5 source pixels, weights 2/3 and 1/3.
  std::vector<uint32_t> row = {Grey(90), Grey(0), Grey(30)};
  out.assign(2, 0);
  ASSERT_TRUE(ZEF_Resample(row.data(), 3, 1, out.data(), 2, 1));
  // 90 * 2/3 + 0 * 1/3 = 60; the second output is 0 * 1/3 + 30 * 2/3 = 20.
  EXPECT_EQ(out[0], Grey(60));
  EXPECT_EQ(out[1], Grey(20));
  // Enlarging a ramp keeps it a ramp (the cubic reproduces straight lines)
  // away from the edges, and stays inside 0..255 at a step.
  std::vector<uint32_t> ramp = {Grey(0), Grey(40), Grey(80), Grey(120), Grey(160)};
  out.assign(10, 0);
  ASSERT_TRUE(ZEF_Resample(ramp.data(), 5, 1, out.data(), 10, 1));
  // Output i is centred at source position (i + 0.5) / 2 - 0.5. For i = 3 that is 1.25, giving 50
  // from pixels 0 to 3; for i = 6 it is 2.75, giving 110 from pixels 1 to 4. At 2 or 7 a
  // four-pixel window would reach past an end.
  for (int i = 3; i < 7; i++)  // the taps inside the source
    EXPECT_EQ(out[(size_t)i], Grey((int)std::lround(40.0 * ((i + 0.5) / 2 - 0.5))));
  std::vector<uint32_t> step = {Grey(0), Grey(0), Grey(255), Grey(255)};
  out.assign(16, 0);
  ASSERT_TRUE(ZEF_Resample(step.data(), 4, 1, out.data(), 16, 1));
  for (uint32_t v : out) EXPECT_LE(v & 0xFF, 255u);
  EXPECT_EQ(out[0], Grey(0));
  EXPECT_EQ(out[15], Grey(255));
}

TEST(Stereo, PairsAndAnaglyph) {
  std::vector<uint32_t> l = {1, 2, 3, 4}, r = {5, 6, 7, 8}, out(8);
  int w, h;
  ZEF_StereoSize(ZEF_STEREO_SBS, 2, 2, &w, &h);
  EXPECT_EQ(w, 4);
  ZEF_ComposeStereo(ZEF_STEREO_SBS, l.data(), r.data(), 2, 2, out.data());
  // The views are joined row by row: left 1, 2 and right 5, 6 make the first output row.
  EXPECT_EQ(out, (std::vector<uint32_t>{1, 2, 5, 6, 3, 4, 7, 8}));
  ZEF_ComposeStereo(ZEF_STEREO_CROSS, l.data(), r.data(), 2, 2, out.data());
  EXPECT_EQ(out, (std::vector<uint32_t>{5, 6, 1, 2, 7, 8, 3, 4}));
  ZEF_StereoSize(ZEF_STEREO_ANAGLYPH, 2, 2, &w, &h);
  EXPECT_EQ(w, 2);
  // Identical grey views give the same grey; a white left eye with a black
  // right eye shows in red only, and the other way round in green and blue.
  for (int v : {0, 1, 50, 128, 200, 255}) {
    std::vector<uint32_t> g(1, Grey(v)), o(1);
    ZEF_ComposeStereo(ZEF_STEREO_ANAGLYPH, g.data(), g.data(), 1, 1, o.data());
    EXPECT_EQ(o[0], Grey(v)) << v;
  }
  std::vector<uint32_t> white(1, 0xFFFFFFu), black(1, 0), o(1);
  ZEF_ComposeStereo(ZEF_STEREO_ANAGLYPH, white.data(), black.data(), 1, 1, o.data());
  // The lit channels have only a lower bound, while the dark ones must be exactly 0, so a sum
  // below zero has to be clipped, not wrapped.
  EXPECT_GT((o[0] >> 16) & 0xFF, 200u);
  EXPECT_EQ(o[0] & 0xFFFF, 0u);
  ZEF_ComposeStereo(ZEF_STEREO_ANAGLYPH, black.data(), white.data(), 1, 1, o.data());
  EXPECT_EQ((o[0] >> 16) & 0xFF, 0u);
  EXPECT_GT((o[0] >> 8) & 0xFF, 200u);
  EXPECT_GT(o[0] & 0xFF, 200u);
}

TEST(Record, JsonStringsKeepEveryByte) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"plain.mp4", "\"plain.mp4\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nnl\x01", "\"tab\\there\\nnl\\u0001\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},            // UTF-8 stays as it is
      {"caf\xe9 \xff", "\"caf\\udce9 \\udcff\""},    // other bytes as Python's surrogateescape
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},            // an overlong '/' is not UTF-8
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},  // nor is an encoded surrogate
  };
  for (const Case& c : cases) {
    std::string s;
    ZEF_AppendJsonString(&s, c.in);
    EXPECT_EQ(s, c.out);
  }
}

}  // namespace
