// The capture adapter on real movies of several codecs made by ffmpeg: every
// frame read, after sequential reads and after seeks in any order, must be the
// frame the block code names.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/video_capture.h"
#include "tests/runtime/composer/test_movies.h"

namespace {

constexpr int kFrames = 100, kW = 160, kH = 120;

// Movies are made once per codec for the whole binary.
std::string MovieFor(const testmovie::Codec& c) {
  static std::map<std::string, std::string> made;
  auto it = made.find(c.name);
  if (it != made.end()) return it->second;
  std::string path = testmovie::ScratchDir() + "/" + c.file;
  if (!testmovie::Make(path, c.options, kFrames, kW, kH)) path.clear();
  made[c.name] = path;
  return path;
}

class CaptureTest : public ::testing::TestWithParam<testmovie::Codec> {
 protected:
  void SetUp() override {
    if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    path_ = MovieFor(GetParam());
    ASSERT_FALSE(path_.empty()) << "ffmpeg could not encode " << GetParam().name;
    cap_ = ZEF_CaptureOpen(path_.c_str());
    ASSERT_NE(cap_, nullptr);
  }
  void TearDown() override { ZEF_CaptureRelease(cap_); }
  // Reads the next frame and returns its code, -1 when there is none.
  int Next() {
    const uint8_t* f = ZEF_CaptureQueryFrame(cap_);
    return f ? testmovie::DecodeBgr(f, kW, kH) : -1;
  }
  std::string path_;
  ZefCapture* cap_ = nullptr;
};

TEST_P(CaptureTest, SequentialReadGivesEveryFrameInOrderThenNone) {
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FRAME_WIDTH), kW);
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FRAME_HEIGHT), kH);
  EXPECT_NEAR(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FPS), GetParam().fps, 0.01);
  for (int i = 0; i < kFrames; i++) {
    ASSERT_EQ(Next(), i);
    ASSERT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_POS_FRAMES), i + 1);
  }
  EXPECT_EQ(Next(), -1);
  EXPECT_EQ(Next(), -1);
}

TEST_P(CaptureTest, SeekThenReadGivesTheFrameAtThatIndex) {
  // Far jumps both ways, key frames (multiples of 12) and their neighbours,
  // short steps ahead (read forward) and back, the first and the last frame.
  const int targets[] = {50, 0, 99, 11, 12, 13, 1, 98, 37, 38, 45, 44, 70, 23, 24, 2, 97, 60, 59, 61, 0, 83};
  for (int k : targets) {
    ASSERT_EQ(ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, (double)k), 1);
    EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_POS_FRAMES), k);
    ASSERT_EQ(Next(), k) << "after a seek to " << k;
    EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_POS_FRAMES), k + 1);
    // Reading on after a seek continues in order.
    if (k + 1 < kFrames) {
      ASSERT_EQ(Next(), k + 1) << "after a seek to " << k;
    }
  }
}

TEST_P(CaptureTest, SeekPastTheEndGivesNoFrameAndTheMovieStaysUsable) {
  for (double k : {100.0, 101.0, 150.0, 1e9}) {
    ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, k);
    EXPECT_EQ(Next(), -1) << "after a seek to " << k;
  }
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 42.0);
  EXPECT_EQ(Next(), 42);
  // Negative and fractional positions: kept at 0, truncated.
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, -5.0);
  EXPECT_EQ(Next(), 0);
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 30.9);
  EXPECT_EQ(Next(), 30);
}

TEST_P(CaptureTest, ShortStepAheadReadsForwardWithoutSeeking) {
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 40.0);
  ASSERT_EQ(Next(), 40);
  long long seeks = ZEF_CaptureStats(cap_).seeks;
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 50.0);
  EXPECT_EQ(Next(), 50);
  EXPECT_EQ(ZEF_CaptureStats(cap_).seeks, seeks);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CaptureTest, ::testing::ValuesIn(testmovie::kCodecs),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(CaptureOpen, MissingOrBrokenFilesGiveNoCapture) {
  EXPECT_EQ(ZEF_CaptureOpen(""), nullptr);
  EXPECT_EQ(ZEF_CaptureOpen(nullptr), nullptr);
  EXPECT_EQ(ZEF_CaptureOpen("/nonexistent/movie.avi"), nullptr);
  std::string junk = testmovie::ScratchDir() + "/junk.avi";
  FILE* f = fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("this is not a movie at all, just some text in a file named like one", f);
  fclose(f);
  ZefCapture* c = ZEF_CaptureOpen(junk.c_str());
  if (c != nullptr) {  // a backend may open it; it must then deliver nothing
    EXPECT_EQ(ZEF_CaptureQueryFrame(c), nullptr);
    ZEF_CaptureRelease(c);
  }
}

TEST(CaptureOpen, NullCaptureIsHarmless) {
  EXPECT_EQ(ZEF_CaptureQueryFrame(nullptr), nullptr);
  EXPECT_EQ(ZEF_CaptureGetProperty(nullptr, 1), 0.0);
  EXPECT_EQ(ZEF_CaptureSetProperty(nullptr, 1, 3.0), 0);
  ZEF_CaptureRelease(nullptr);
}

}  // namespace

namespace {

// Movies whose frame rate changes: a one-second gap after frame 49 (MP4, where
// the average rate gives it away on open) and a half-second gap in Matroska,
// which the capture learns when a read in order crosses the gap.
TEST(CaptureVariableRate, SeeksAreExactOnceTheRateIsKnownToVary) {
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case { const char* file; const char* options; bool read_through_first; };
  const Case cases[] = {
      {"vfr.mp4", "-vf setpts='N/(25*TB)+gte(N\\,50)/TB' -fps_mode passthrough -c:v libx264 -preset ultrafast "
                  "-g 12 -bf 2 -pix_fmt yuv420p", false},
      {"vfr.mkv", "-vf setpts='N/(25*TB)+gte(N\\,50)*0.5/TB' -fps_mode passthrough -c:v ffv1 -g 12", true},
  };
  for (const auto& c : cases) {
    std::string path = testmovie::ScratchDir() + "/" + c.file;
    ASSERT_TRUE(testmovie::Make(path, c.options, kFrames, kW, kH)) << c.file;
    ZefCapture* cap = ZEF_CaptureOpen(path.c_str());
    ASSERT_NE(cap, nullptr);
    if (c.read_through_first)
      while (ZEF_CaptureQueryFrame(cap) != nullptr) {
      }
    for (int k : {80, 99, 66, 40, 75, 50, 49, 51, 90, 35, 0, 98, 60}) {
      ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, (double)k);
      const uint8_t* f = ZEF_CaptureQueryFrame(cap);
      ASSERT_NE(f, nullptr) << c.file << " frame " << k;
      EXPECT_EQ(testmovie::DecodeBgr(f, kW, kH), k) << c.file << " after a seek to " << k;
    }
    // Once learnt, far seeks are seeks, not reads from the start.
    ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, 95.0);
    ZEF_CaptureQueryFrame(cap);
    long long reads = ZEF_CaptureStats(cap).skips;
    ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, 40.0);
    EXPECT_EQ(testmovie::DecodeBgr(ZEF_CaptureQueryFrame(cap), kW, kH), 40);
    EXPECT_LT(ZEF_CaptureStats(cap).skips - reads, 30) << c.file;
    ZEF_CaptureRelease(cap);
  }
}

}  // namespace

namespace {

// 23.976 frames per second on the 90 kHz clock of a transport stream: the
// frame times alternate between two tick counts, so a duration measured over
// a few frames drifts by a frame some minutes into the movie.
TEST(CaptureLongMovie, FarSeeksInAFilmRateTransportStream) {
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const int w = 80, h = 48, frames = 12000;
  std::string path = testmovie::ScratchDir() + "/film_long.ts";
  ASSERT_TRUE(testmovie::Make(path,
                              "-vf setpts=N*1001/24000/TB -r 24000/1001 -c:v libx264 -preset ultrafast -g 24 -bf 2 "
                              "-pix_fmt yuv420p -f mpegts",
                              frames, w, h));
  for (int k : {11999, 11315, 10677, 10586, 9871, 8000, 4000}) {
    ZefCapture* cap = ZEF_CaptureOpen(path.c_str());  // fresh: nothing learnt by reading
    ASSERT_NE(cap, nullptr);
    ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, (double)k);
    const uint8_t* f = ZEF_CaptureQueryFrame(cap);
    ASSERT_NE(f, nullptr) << "frame " << k;
    EXPECT_EQ(testmovie::DecodeBgr(f, w, h), k) << "after a seek to " << k;
    ZEF_CaptureRelease(cap);
  }
}

}  // namespace
