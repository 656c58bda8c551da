// The snapping rule, the millisecond clock and the status-line padding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/shell.h"

namespace {

const int SW = 1280, SH = 1024;

// Screen strips as the rebuild makes them, then the given windows in order.
SnapTable MakeTable(std::initializer_list<ZpRect> windows) {
  SnapTable t;
  t.count = 0;
  SnapTableAppend(t, ZpRect{-1000, 0, 0, SH});
  SnapTableAppend(t, ZpRect{0, -1000, SW, 0});
  SnapTableAppend(t, ZpRect{SW, 0, SW + 1000, SH});
  SnapTableAppend(t, ZpRect{0, SH, SW, SH + 1000});
  for (const ZpRect& r : windows) SnapTableAppend(t, r);
  return t;
}

ZpRect Move(const ZpRect& r, int dx, int dy) {
  return ZpRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

struct SnapCase {
  const char* name;
  ZpRect current;   // where the moving window is now
  ZpRect proposed;  // where the drag would put it
  ZpRect expected;
};

const ZpRect kOther = {300, 300, 500, 500};  // another library window
const ZpRect kFar = {900, 100, 1100, 200};   // the moving window before the drag

class SnapRule : public testing::TestWithParam<SnapCase> {};

TEST_P(SnapRule, ShiftsTheProposedRectangle) {
  const SnapCase& c = GetParam();
  SnapTable t = MakeTable({kOther, c.current});
  ZpRect r = c.proposed;
  SnapRectAgainst(t, c.current, &r);
  EXPECT_EQ(r.left, c.expected.left) << c.name;
  EXPECT_EQ(r.top, c.expected.top) << c.name;
  EXPECT_EQ(r.right, c.expected.right) << c.name;
  EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
  // The size never changes.
  EXPECT_EQ(r.right - r.left, c.proposed.right - c.proposed.left);
  EXPECT_EQ(r.bottom - r.top, c.proposed.bottom - c.proposed.top);
}

const SnapCase kSnapCases[] = {
    // screen edges through the border strips: 7 pixels snap, 8 do not
    {"left edge at 7", kFar, {7, 600, 207, 700}, {0, 600, 200, 700}},
    {"left edge at 8", kFar, {8, 600, 208, 700}, {8, 600, 208, 700}},
    {"left edge at -7", kFar, {-7, 600, 193, 700}, {0, 600, 200, 700}},
    {"right edge 5 short", kFar, {1075, 600, 1275, 700}, {1080, 600, 1280, 700}},
    {"right edge 8 short", kFar, {1072, 600, 1272, 700}, {1072, 600, 1272, 700}},
    {"top at 6", kFar, {700, 6, 900, 106}, {700, 0, 900, 100}},
    {"top at 8", kFar, {700, 8, 900, 108}, {700, 8, 900, 108}},
    {"bottom 4 short", kFar, {700, 920, 900, 1020}, {700, 924, 900, 1024}},
    {"corner", kFar, {3, 1020, 203, 1027}, {0, 1017, 200, 1024}},
    // side by side with another window, tops lined up
    {"right of other, gap 5, tops 3 apart", kFar, {505, 303, 705, 403}, {500, 300, 700, 400}},
    {"right of other, overlap 3, tops 3 apart", kFar, {497, 303, 697, 403}, {500, 300, 700, 400}},
    {"right of other, bottoms 7 apart", kFar, {506, 393, 706, 493}, {500, 400, 700, 500}},
    {"right of other, tops 8 apart", kFar, {505, 308, 705, 408}, {500, 308, 700, 408}},
    {"left of other, gap 7", kFar, {93, 350, 293, 450}, {100, 350, 300, 450}},
    {"right of other, gap 8", kFar, {508, 350, 708, 450}, {508, 350, 708, 450}},
    {"beside but no vertical overlap", kFar, {505, 520, 705, 620}, {505, 520, 705, 620}},
    // one above the other, lefts lined up
    {"below other, gap 4", kFar, {350, 504, 550, 604}, {350, 500, 550, 600}},
    {"below other, lefts 3 apart", kFar, {303, 504, 503, 604}, {300, 500, 500, 600}},
    {"above other, rights 2 apart", kFar, {298, 195, 498, 295}, {300, 200, 500, 300}},
    {"below other, gap 8", kFar, {350, 508, 550, 608}, {350, 508, 550, 608}},
    // the entry equal to the moving window is the window itself
    {"own old place is no target", kFar, {1105, 100, 1205, 200}, {1105, 100, 1205, 200}},
};

INSTANTIATE_TEST_SUITE_P(Table, SnapRule, testing::ValuesIn(kSnapCases));

TEST(Snap, EqualRectanglesDoNotAttractEachOther) {
  // Two windows with the same rectangle: moving one 5 pixels right of the
  // other's right edge would snap, but the other is taken for the mover itself.
  const ZpRect same = {100, 100, 300, 200};
  SnapTable t = MakeTable({same, same});
  ZpRect r = Move(same, 205, 0);
  SnapRectAgainst(t, same, &r);
  EXPECT_EQ(r.left, 305);
}

TEST(Snap, EarlierEntriesWin) {
  // Window A's right edge at 500, window B's at 503: a window proposed at
  // x = 506 snaps to A, which comes first in the table.
  SnapTable t = MakeTable({{300, 300, 500, 500}, {303, 300, 503, 500}});
  ZpRect r = {506, 350, 606, 450};
  SnapRectAgainst(t, kFar, &r);
  EXPECT_EQ(r.left, 500);
}

TEST(Snap, EachAxisShiftsOnce) {
  // Both strips and the other window are near; the result is the proposal
  // moved once per axis, by the first match of each.
  SnapTable t = MakeTable({{0, 0, 200, 100}});
  ZpRect r = {4, 103, 104, 153};  // below the window at the screen's left edge
  SnapRectAgainst(t, kFar, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 100);
}

TEST(Snap, TableStopsAtItsCapacity) {
  SnapTable t;
  t.count = 0;
  for (int i = 0; i < ZEF_SNAP_CAPACITY; i++) EXPECT_TRUE(SnapTableAppend(t, ZpRect{i, i, i, i}));
  EXPECT_FALSE(SnapTableAppend(t, ZpRect{1, 1, 1, 1}));
  EXPECT_EQ(t.count, ZEF_SNAP_CAPACITY);
}

// ------------------------------------------------------------ the millisecond clock
struct ClockCase {
  double ticks_per_second;
  double before_ms, after_ms;  // two instants in milliseconds of counter time
  unsigned expected_difference;
};

class Clock : public testing::TestWithParam<ClockCase> {};

TEST_P(Clock, UnsignedDifferencesSurviveTheWrap) {
  const ClockCase& c = GetParam();
  double per_tick = 1000.0 / c.ticks_per_second;
  uint64_t t0 = (uint64_t)(c.before_ms * c.ticks_per_second / 1000.0);
  uint64_t t1 = (uint64_t)(c.after_ms * c.ticks_per_second / 1000.0);
  int a = ZEF_TicksToMilliseconds(t0, per_tick);
  int b = ZEF_TicksToMilliseconds(t1, per_tick);
  EXPECT_EQ((unsigned)b - (unsigned)a, c.expected_difference);  // unsigned: no signed overflow
}

const double kWrap = 4294967296.0;  // 2^32 milliseconds
const ClockCase kClockCases[] = {
    {1e9, 1000.0, 1020.0, 20},
    {1e9, kWrap - 5.0, kWrap + 10.0, 15},        // across the 32-bit wrap
    {1e9, kWrap - 1.0, kWrap, 1},
    {1e7, 3.0 * kWrap - 1000.0, 3.0 * kWrap + 1000.0, 2000},
    {1e9, 2147483647.0 - 3.0, 2147483647.0 + 3.0, 6},  // across the sign change
};
INSTANTIATE_TEST_SUITE_P(Table, Clock, testing::ValuesIn(kClockCases));

TEST(ClockReading, TakesTheFloorOfMilliseconds) {
  const double per_tick = 1000.0 / 1e9;
  EXPECT_EQ(ZEF_TicksToMilliseconds(1999999, per_tick), 1);
  EXPECT_EQ(ZEF_TicksToMilliseconds(2000000, per_tick), 2);
  EXPECT_EQ(ZEF_TicksToMilliseconds(0, per_tick), 0);
  // The low 32 bits of the count of milliseconds.
  EXPECT_EQ((unsigned)ZEF_TicksToMilliseconds((uint64_t)(kWrap * 1e6) + 7000000, per_tick), 7u);
}

// ------------------------------------------------------------ status text
struct StatusCase { int length; int blanks; };
class StatusPadding : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusPadding, CentresRoughly) {
  std::string text(GetParam().length, 'a');
  char out[ZEF_STATUS_MAX];
  ZEF_FormatStatusText(text.c_str(), out);
  std::string expected = std::string(GetParam().blanks, ' ') + text;
  EXPECT_EQ(std::string(out), expected);
}

const StatusCase kStatusCases[] = {{0, 18}, {1, 18}, {5, 16}, {12, 12}, {35, 1}, {36, 0}, {37, 0}, {63, 0}};
INSTANTIATE_TEST_SUITE_P(Table, StatusPadding, testing::ValuesIn(kStatusCases));

TEST(StatusText, LongTextIsCutAt63Characters) {
  std::string text(300, 'b');
  char out[ZEF_STATUS_MAX + 16];
  memset(out, 'X', sizeof out);
  ZEF_FormatStatusText(text.c_str(), out);
  EXPECT_EQ(strlen(out), 63u);
  EXPECT_EQ(out[ZEF_STATUS_MAX], 'X');  // nothing written past the buffer
}

}  // namespace
