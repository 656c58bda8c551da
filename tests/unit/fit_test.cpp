// The fit rule of image windows and the zoom steps, as pure functions.
#include <gtest/gtest.h>

#include "imagewin/imagewin.h"

namespace {

const ImageLimits kScreen = {104, 8, 1280, 1004};

struct FitCase {
  int width, height, zoom;
  int result, fitted_zoom, view_width, view_height;
};

TEST(FitRule, ScreenLimitExamples) {
  const FitCase cases[] = {
      {640, 480, 100, 0, 100, 640, 480},    // fits as requested
      {2000, 1000, 100, 0, 64, 1280, 640},  // reduced to the screen width
      {10, 10, 100, 0, 1040, 104, 104},     // raised to the minimum window width
      {640, 480, 0, 0, 17, 108, 81},        // zoom 0: smallest zoom reaching the minimum
      {640, 480, -50, 0, 17, 108, 81},      // negative zoom as 0
      {1, 1, 100, 0, 10400, 104, 104},
      {640, 480, 111, 0, 111, 710, 532},    // a fitting request is kept exactly
      {300, 200, 123, 0, 123, 369, 246},
      {1281, 10, 100, 0, 99, 1268, 9},      // one pixel too wide
      {640, 480, 1000, 0, 200, 1280, 960},  // reduced to the screen width
      {10, 2000, 100, 2, 0, 0, 0},          // minimum width and maximum height conflict
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.zoom);
    ImageFit fit = {-1, -1, -1};
    ASSERT_EQ(ZEF_FitImage(c.width, c.height, c.zoom, kScreen, &fit), c.result);
    if (c.result != 0) {
      EXPECT_EQ(fit.zoom, -1);  // untouched on failure
      continue;
    }
    EXPECT_EQ(fit.zoom, c.fitted_zoom);
    EXPECT_EQ(fit.view_width, c.view_width);
    EXPECT_EQ(fit.view_height, c.view_height);
  }
}

TEST(FitRule, ViewStaysInsideLimitsForLargeInputs) {
  // Huge sizes and zooms must not overflow into a negative or empty view.
  const int sizes[][2] = {{100000, 100000}, {0x7FFFFFFF, 1}, {1, 0x3FFFFFFF}, {5000, 3}};
  const int zooms[] = {1, 100, 0x7FFFFFFF, -0x7FFFFFFF};
  for (auto& s : sizes)
    for (int z : zooms) {
      SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << "@" << z);
      ImageFit fit = {0, 0, 0};
      if (ZEF_FitImage(s[0], s[1], z, kScreen, &fit) != 0) continue;
      EXPECT_GE(fit.zoom, 1);
      EXPECT_GE(fit.view_width, kScreen.min_width);
      EXPECT_GE(fit.view_height, kScreen.min_height);
      EXPECT_LE(fit.view_width, kScreen.max_width);
      EXPECT_LE(fit.view_height, kScreen.max_height);
    }
}

TEST(FitRule, WideLimitsAllowTinyViews) {
  const ImageLimits wide = {1, 1, 2560, 2048};
  ImageFit fit;
  ASSERT_EQ(ZEF_FitImage(10, 10, 100, wide, &fit), 0);
  EXPECT_EQ(fit.zoom, 100);
  EXPECT_EQ(fit.view_width, 10);
  ASSERT_EQ(ZEF_FitImage(640, 480, 0, wide, &fit), 0);
  EXPECT_EQ(fit.zoom, 1);  // 1 % of 640 x 480 is 6 x 4, the smallest non-empty view
  EXPECT_EQ(fit.view_width, 6);
  EXPECT_EQ(fit.view_height, 4);
  ASSERT_EQ(ZEF_FitImage(2000, 1000, 200, wide, &fit), 0);
  EXPECT_EQ(fit.zoom, 128);
  EXPECT_EQ(fit.view_width, 2560);
}

TEST(ZoomSteps, SequencesAndFixedPointsAtTheSmallEnd) {
  int z = 100;
  const int in[] = {111, 123, 137};
  for (int expect : in) EXPECT_EQ(z = ZEF_ZoomStepIn(z), expect);
  z = 100;
  const int out[] = {90, 81, 73};
  for (int expect : out) EXPECT_EQ(z = ZEF_ZoomStepOut(z), expect);
  for (int small = 1; small <= 4; small++) EXPECT_EQ(ZEF_ZoomStepIn(small), small);
  EXPECT_EQ(ZEF_ZoomStepIn(5), 6);
  for (int small = 1; small <= 5; small++) EXPECT_EQ(ZEF_ZoomStepOut(small), small);
  EXPECT_EQ(ZEF_ZoomStepOut(6), 5);
  EXPECT_EQ(ZEF_ZoomStepIn(0x7FFFFFFF), 0x7FFFFFFF);  // stays in range at the top
}

}  // namespace
