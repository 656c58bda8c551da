// The frame source on real movies made by ffmpeg, one per container and
// codec: the frame count must be the one `ffprobe -count_frames` gives, the
// frames must come upright as ffmpeg shows them, and 50 frame numbers taken in
// random order must each give the frame ffmpeg decodes for that number
// (ffmpeg's own frames, dumped once per movie as blue-green-red-0 bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/movie_index.h"
#include "app/video_capture.h"
#include "tests/runtime/composer/test_movies.h"

namespace {

constexpr int kW = 160, kH = 120;

bool HaveEncoder(const char* name) {
  return zt::RunOutput(std::string("ffmpeg -hide_banner -encoders 2>/dev/null | grep -c ' ") + name + " '") != "0\n";
}

// Every frame ffmpeg decodes, as it shows them (turned upright), optionally
// through extra filters; frame n is the n-th of the dump.
struct Reference {
  int w = 0, h = 0;
  std::vector<uint8_t> bytes;  // w * h * 4 per frame
  long long frames() const { return w > 0 ? (long long)(bytes.size() / ((size_t)w * h * 4)) : 0; }
  const uint8_t* frame(long long n) const { return bytes.data() + (size_t)n * w * h * 4; }
};

Reference Dump(const std::string& path, const std::string& filters) {
  Reference r;
  std::string size = zt::RunOutput("ffmpeg -hide_banner -loglevel error -i '" + path + "' " + filters +
                         " -frames:v 1 -f image2pipe -c:v ppm - 2>/dev/null | head -c 20");
  int w = 0, h = 0;
  if (sscanf(size.c_str(), "P6 %d %d", &w, &h) != 2) return r;
  r.w = w;
  r.h = h;
  std::string raw = zt::RunOutput("ffmpeg -hide_banner -loglevel error -i '" + path + "' " + filters +
                " -fps_mode passthrough -f rawvideo -pix_fmt bgr0 - 2>/dev/null");
  r.bytes.assign(raw.begin(), raw.end());
  return r;
}

// Mean absolute difference of the colour bytes of two bgr0 frames (top bytes ignored).
double MeanDiff(const uint8_t* a, const uint8_t* b, size_t pixels, int* max_diff) {
  long long sum = 0;
  int mx = 0;
  for (size_t i = 0; i < pixels * 4; i++) {
    if ((i & 3) == 3) continue;
    int d = std::abs((int)a[i] - (int)b[i]);
    sum += d;
    mx = std::max(mx, d);
  }
  if (max_diff) *max_diff = mx;
  return (double)sum / (double)(pixels * 3);
}

struct MovieCase {
  const char* name;
  const char* file;
  const char* options;     // ffmpeg output options; empty: made by a special step
  int frames, w, h;
  double tolerance;        // mean difference allowed per colour byte (0 = exact)
  bool codes;              // frames carry their index as block codes
  const char* encoder;     // needed encoder ("" none beyond the usual)
};

const MovieCase kMovies[] = {
    {"h264_mp4_open_gop", "h264.mp4",
     "-c:v libx264 -preset veryfast -g 12 -bf 3 -x264-params open-gop=1 -pix_fmt yuv420p", 100, kW, kH, 0, true, ""},
    {"h264_ts", "h264.ts", "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p -f mpegts", 100, kW, kH, 0,
     true, ""},
    {"mpeg2_ps", "mpeg2.mpg", "-c:v mpeg2video -g 12 -bf 2 -q:v 4 -f vob", 100, kW, kH, 0, true, ""},
    {"hevc_10bit_mkv", "hevc10.mkv",
     "-c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=12 -pix_fmt yuv420p10le", 100, kW, kH, 0, true,
     "libx265"},
    {"vp9_webm", "vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 12 -b:v 400k", 100, kW, kH, 0, true,
     ""},
    {"av1_mkv", "av1.mkv", "-c:v libaom-av1 -cpu-used 8 -g 12 -b:v 300k", 60, kW, kH, 0, true, "libaom-av1"},
    {"mjpeg_avi", "mjpeg.avi", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p", 100, kW, kH, 0, true, ""},
    {"ffv1_mkv", "ffv1.mkv", "-c:v ffv1 -g 12 -pix_fmt yuv420p", 100, kW, kH, 0, true, ""},
    {"prores_mov", "prores.mov", "-c:v prores_ks -profile:v 2", 60, kW, kH, 0, true, "prores_ks"},
    // 72 frames at 24 per second, then 90 at 30.
    {"vfr_mkv", "vfr.mkv",
     "-vf setpts='if(lt(N\\,72)\\,N/24\\,3+(N-72)/30)/TB' -fps_mode passthrough -c:v libx264 -preset veryfast -g 24 "
     "-bf 2 -pix_fmt yuv420p",
     162, kW, kH, 0, true, ""},
    {"rotate_90", "rot90.mp4", "-c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p -metadata:s:v:0 rotate=90", 50,
     kW, kH, 0, false, ""},
    {"rotate_180", "rot180.mp4", "-c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p -metadata:s:v:0 rotate=180",
     50, kW, kH, 0, false, ""},
    {"rotate_270", "rot270.mp4", "-c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p -metadata:s:v:0 rotate=270",
     50, kW, kH, 0, false, ""},
    // 320 x 240 then 160 x 120 in one transport stream: scaled to the first size.
    {"size_change_ts", "resize.ts", "", 80, 320, 240, 3.0, true, ""},
    // A fast-start MP4 cut at half its size.
    {"truncated_mp4", "truncated.mp4", "", 200, kW, kH, 0, true, ""},
    {"three_frames_mp4", "three.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p", 3, kW, kH, 0, true, ""},
};

const char kH264Ts[] = "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p -f mpegts";

// Makes the movie of a case; empty when ffmpeg cannot.
std::string MakeMovie(const MovieCase& c) {
  std::string path = testmovie::ScratchDir() + "/" + c.file;
  std::string name = c.name;
  if (name == "size_change_ts") {
    std::string a = path + ".a.ts", b = path + ".b.ts";
    if (!testmovie::Make(a, kH264Ts, c.frames / 2, 320, 240) ||
        !testmovie::Make(b, kH264Ts, c.frames - c.frames / 2, 160, 120, c.frames / 2) ||
        std::system(("cat '" + a + "' '" + b + "' > '" + path + "'").c_str()) != 0)
      return "";
    return path;
  }
  if (name == "truncated_mp4") {
    if (!testmovie::Make(path, "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p -movflags +faststart",
                         c.frames, c.w, c.h))
      return "";
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || truncate(path.c_str(), st.st_size / 2) != 0) return "";
    return path;
  }
  return testmovie::Make(path, c.options, c.frames, c.w, c.h) ? path : "";
}

class FrameExactness : public ::testing::TestWithParam<MovieCase> {};

TEST_P(FrameExactness, CountOrientationAndFiftyFramesInRandomOrderMatchFfmpeg) {
  const MovieCase& c = GetParam();
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  if (c.encoder[0] != 0 && !HaveEncoder(c.encoder)) GTEST_SKIP() << "ffmpeg has no " << c.encoder << " encoder";
  std::string path = MakeMovie(c);
  ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << c.name;
  long long count = testmovie::FrameCount(path);
  ASSERT_GT(count, 0);
  std::string filters = std::string(c.name) == "size_change_ts" ? "-vf scale=320:240" : "";
  Reference ref = Dump(path, filters);
  ASSERT_EQ(ref.frames(), count) << "ffmpeg's dump";

  ZefCapture* cap = ZEF_CaptureOpen(path.c_str());
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_COUNT), (double)count);
  int w = (int)ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_WIDTH), h = (int)ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_HEIGHT);
  ASSERT_EQ(w, ref.w) << "width as displayed";
  ASSERT_EQ(h, ref.h) << "height as displayed";

  std::mt19937 rng(20261223u);
  std::uniform_int_distribution<long long> pick(0, count - 1);
  std::vector<uint32_t> got((size_t)w * h);
  double worst = 0.0;
  for (int t = 0; t < 50; t++) {
    long long k = pick(rng);
    ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, (double)k);
    ASSERT_EQ(ZEF_CaptureReadFrame(cap, got.data(), w), 1) << "frame " << k;
    ASSERT_EQ(ZEF_CaptureGetProperty(cap, ZEF_CAP_POS_FRAMES), (double)(k + 1));
    for (size_t i = 0; i < got.size(); i += 97) ASSERT_EQ(got[i] >> 24, 0u) << "top byte of frame " << k;
    int mx = 0;
    double d = MeanDiff((const uint8_t*)got.data(), ref.frame(k), got.size(), &mx);
    worst = std::max(worst, d);
    if (c.codes) {
      ASSERT_EQ(testmovie::Decode32(got.data(), w, 0, w, h), k) << "the frame's own code";
    }
    if (c.tolerance == 0) {
      ASSERT_EQ(mx, 0) << "frame " << k << " differs from ffmpeg's by up to " << mx << " (mean " << d << ")";
    } else {
      ASSERT_LE(d, c.tolerance) << "frame " << k;
    }
  }
  // A stated error must stay well below the difference of neighbouring frames.
  if (c.tolerance > 0 && count >= 2) {
    for (long long k = 0; k + 1 < count; k += std::max(1LL, count / 10)) {
      double neighbour = MeanDiff(ref.frame(k), ref.frame(k + 1), got.size(), nullptr);
      EXPECT_GT(neighbour, 3 * c.tolerance) << "frames " << k << " and " << k + 1;
    }
  }
  RecordProperty("worst_mean_difference", std::to_string(worst));
  // Past the end: no frame, and the capture stays usable.
  ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, (double)count);
  EXPECT_EQ(ZEF_CaptureReadFrame(cap, got.data(), w), 0);
  ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, 0.0);
  EXPECT_EQ(ZEF_CaptureReadFrame(cap, got.data(), w), 1);
  ZEF_CaptureRelease(cap);
}

INSTANTIATE_TEST_SUITE_P(Movies, FrameExactness, ::testing::ValuesIn(kMovies),
                         [](const auto& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------- every codec of the suites
// The codecs the other suites use (test_movies.h), bare H.264 without frame
// times and film rates on millisecond clocks among them: reading in order,
// seeks in any order and past the end.
std::string MovieFor(const testmovie::Codec& c) {
  static std::map<std::string, std::string> made;
  auto it = made.find(c.name);
  if (it != made.end()) return it->second;
  std::string path = testmovie::ScratchDir() + "/" + c.file;
  if (!testmovie::Make(path, c.options, 100, kW, kH)) path.clear();
  made[c.name] = path;
  return path;
}

// A capture open on one movie for a test, and its next frame's code.
template <class Base>
class CaptureOn : public Base {
 protected:
  void OpenMovie(const std::string& path) {
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the movie";
    cap_ = ZEF_CaptureOpen(path.c_str());
    ASSERT_NE(cap_, nullptr);
  }
  void TearDown() override { ZEF_CaptureRelease(cap_); }
  // Reads the next frame and returns its code, -1 when there is none.
  int Next() {
    const uint8_t* f = ZEF_CaptureQueryFrame(cap_);
    return f ? testmovie::DecodeBgr(f, kW, kH) : -1;
  }
  ZefCapture* cap_ = nullptr;
};

class CaptureTest : public CaptureOn<::testing::TestWithParam<testmovie::Codec>> {
 protected:
  void SetUp() override {
    if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    OpenMovie(MovieFor(GetParam()));
  }
};

TEST_P(CaptureTest, SequentialReadGivesEveryFrameInOrderThenNone) {
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FRAME_WIDTH), kW);
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FRAME_HEIGHT), kH);
  EXPECT_NEAR(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FPS), GetParam().fps, 0.01);
  for (int i = 0; i < 100; i++) {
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
    if (k + 1 < 100) {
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

INSTANTIATE_TEST_SUITE_P(Codecs, CaptureTest, ::testing::ValuesIn(testmovie::kCodecs),
                         [](const auto& c) { return std::string(c.param.name); });

// Movies whose frame rate changes: a one-second gap after frame 49 in MP4 and
// a half-second gap in Matroska, read through once first or not at all.
TEST(CaptureVariableRate, SeeksAreExactAndFarSeeksDoNotDecodeFromTheStart) {
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case { const char* file; const char* options; bool read_through_first; };
  const Case cases[] = {
      {"vfr.mp4", "-vf setpts='N/(25*TB)+gte(N\\,50)/TB' -fps_mode passthrough -c:v libx264 -preset ultrafast "
                  "-g 12 -bf 2 -pix_fmt yuv420p", false},
      {"vfr.mkv", "-vf setpts='N/(25*TB)+gte(N\\,50)*0.5/TB' -fps_mode passthrough -c:v ffv1 -g 12", true},
  };
  for (const auto& c : cases) {
    std::string path = testmovie::ScratchDir() + "/" + c.file;
    ASSERT_TRUE(testmovie::Make(path, c.options, 100, kW, kH)) << c.file;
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
    // A far seek back decodes from a key frame near the target, not from the start.
    ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, 95.0);
    ZEF_CaptureQueryFrame(cap);
    long long decoded = ZEF_CaptureStats(cap).decoded;
    ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, 40.0);
    EXPECT_EQ(testmovie::DecodeBgr(ZEF_CaptureQueryFrame(cap), kW, kH), 40);
    EXPECT_LT(ZEF_CaptureStats(cap).decoded - decoded, 30) << c.file;
    ZEF_CaptureRelease(cap);
  }
}

// ---------------------------------------------------------------- reading in order, and many frames at once
std::string SharedMovie() {
  static std::string path;
  if (path.empty()) {
    path = testmovie::ScratchDir() + "/shared.mp4";
    if (!testmovie::Make(path, "-c:v libx264 -preset veryfast -g 12 -bf 2 -pix_fmt yuv420p", 100)) path = "";
  }
  return path;
}

class Capture : public CaptureOn<::testing::Test> {
 protected:
  void SetUp() override {
    if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    OpenMovie(SharedMovie());
  }
};

TEST_F(Capture, SequentialReadGivesEveryFrameInOrderThenNone) {
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FRAME_WIDTH), kW);
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FRAME_HEIGHT), kH);
  EXPECT_NEAR(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FPS), 25.0, 0.01);
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_FOURCC), (double)('a' | 'v' << 8 | 'c' << 16 | '1' << 24));
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(Next(), i);
    ASSERT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_POS_FRAMES), i + 1);
    // The time of the frame read last, from its own time stamp (25 per second).
    ASSERT_NEAR(ZEF_CaptureGetProperty(cap_, ZEF_CAP_POS_MSEC), i * 40.0, 0.5);
  }
  EXPECT_EQ(ZEF_CaptureGetProperty(cap_, ZEF_CAP_POS_AVI_RATIO), 1.0);
  EXPECT_EQ(Next(), -1);
  EXPECT_EQ(Next(), -1);
}

TEST_F(Capture, StepsWithoutAKeyFrameBetweenDecodeForward) {
  // Key frames every 12 frames: 40 -> 46 decodes forward, 46 -> 10 seeks.
  EXPECT_TRUE(ZEF_CaptureIsKeyFrame(cap_, 0));
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 40.0);
  ASSERT_EQ(Next(), 40);
  long long seeks = ZEF_CaptureStats(cap_).seeks;
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 46.0);
  EXPECT_EQ(Next(), 46);
  EXPECT_EQ(ZEF_CaptureStats(cap_).seeks, seeks);
  ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 10.0);
  EXPECT_EQ(Next(), 10);
  EXPECT_EQ(ZEF_CaptureStats(cap_).seeks, seeks + 1);
}

TEST_F(Capture, ReadingInOrderAfterSeeksStaysInOrder) {
  // The decode-ahead is dropped by every seek: reads in order after jumps
  // both ways give the next frames.
  for (int k : {50, 0, 99, 11, 12, 13, 1, 98, 37, 45, 44, 70, 23, 2, 60, 59}) {
    ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, (double)k);
    ASSERT_EQ(Next(), k);
    for (int j = k + 1; j < std::min(k + 4, 100); j++) ASSERT_EQ(Next(), j) << "after a seek to " << k;
  }
}

struct Collected {
  std::map<int, int> codes;  // list position -> frame code (-1 not decoded)
};
void Collect(void* user, int i, const uint32_t* pixels) {
  ((Collected*)user)->codes[i] = pixels ? testmovie::Decode32(pixels, kW, 0, kW, kH) : -1;
}

TEST_F(Capture, ManyFramesAtOnceOnParallelSources) {
  struct Case { std::vector<long long> frames; };
  const Case cases[] = {
      {{0, 9, 19, 29, 39, 49, 59, 69, 79, 89}},
      {{99, 89, 79, 69, 59, 49, 39, 29, 19, 9}},
      {{5, 5, 5}},
      {{0, 1, 2, 3}},
      {{98, -1, 100, 3, 1000}},  // outside the movie: not decoded
  };
  for (const auto& c : cases) {
    Collected got;
    ZEF_CaptureSetProperty(cap_, ZEF_CAP_POS_FRAMES, 33.0);
    ZEF_CaptureReadFrames(cap_, c.frames.data(), (int)c.frames.size(), Collect, &got);
    ASSERT_EQ(got.codes.size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); i++) {
      long long f = c.frames[i];
      EXPECT_EQ(got.codes[(int)i], f >= 0 && f < 100 ? f : -1) << "position " << i;
    }
    // The read position is left as it was.
    EXPECT_EQ(Next(), 33);
  }
  EXPECT_GE(ZEF_CaptureStats(cap_).sources, 2);
}

// ---------------------------------------------------------------- the index cache
TEST(IndexCache, SecondOpenLoadsTheIndexAndBadOrStaleFilesAreRebuilt) {
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string dir = testmovie::ScratchDir() + "/cache_home";
  std::string movie = testmovie::ScratchDir() + "/cached.mp4";
  ASSERT_TRUE(testmovie::Make(movie, "-c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p", 40));
  setenv("XDG_CACHE_HOME", dir.c_str(), 1);
  std::string file = ZEF_IndexCacheFile(movie.c_str());
  ASSERT_EQ(file.rfind(dir + "/zeflib/", 0), 0u) << file;
  struct stat st;
  ASSERT_EQ(stat((dir + "/zeflib").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  auto open_and_check = [&](int want_cached, const char* when) {
    ZefCapture* c = ZEF_CaptureOpen(movie.c_str());
    ASSERT_NE(c, nullptr) << when;
    EXPECT_EQ(ZEF_CaptureStats(c).index_from_cache, want_cached) << when;
    EXPECT_EQ(ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_COUNT), 40.0) << when;
    ZEF_CaptureSetProperty(c, ZEF_CAP_POS_FRAMES, 27.0);
    const uint8_t* f = ZEF_CaptureQueryFrame(c);
    ASSERT_NE(f, nullptr) << when;
    EXPECT_EQ(testmovie::DecodeBgr(f, kW, kH), 27) << when;
    ZEF_CaptureRelease(c);
  };
  unlink(file.c_str());
  open_and_check(0, "first open");
  ASSERT_EQ(stat(file.c_str(), &st), 0) << "no cache file written";
  open_and_check(1, "second open");

  // Damage of several kinds: each is rebuilt (and the next open is cached again).
  struct Damage { const char* what; std::string shell; };
  const Damage damages[] = {
      {"cut short", "truncate -s 100 '" + file + "'"},
      {"empty", ": > '" + file + "'"},
      {"a byte flipped in the payload", "printf '\\x55' | dd of='" + file + "' bs=1 seek=300 conv=notrunc 2>/dev/null"},
      {"garbage", "head -c 5000 /dev/urandom > '" + file + "'"},
  };
  for (const auto& d : damages) {
    ASSERT_EQ(std::system(d.shell.c_str()), 0) << d.what;
    open_and_check(0, d.what);
    open_and_check(1, d.what);
  }
  // A stale file: the movie rewritten with another length.
  ASSERT_TRUE(testmovie::Make(movie, "-c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p", 40));
  ASSERT_EQ(std::system(("touch -d '2001-01-01' '" + movie + "'").c_str()), 0);
  open_and_check(0, "movie changed");
  // No temporary files are left beside the cache file.
  std::string left = zt::RunOutput("ls '" + dir + "/zeflib' | grep -vc '\\.index$'");
  EXPECT_EQ(left, "0\n");
  unsetenv("XDG_CACHE_HOME");
}

// ---------------------------------------------------------------- names and broken files
TEST(CaptureOpen, ANameThatIsNotUtf8AndOneWithAColonOpen) {
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_FALSE(SharedMovie().empty());
  std::string dir = testmovie::ScratchDir();
  for (std::string name : {std::string("caf\xe9 \xff.mp4"), std::string("http:x.mp4")}) {
    std::string path = dir + "/" + name;
    ASSERT_EQ(link(SharedMovie().c_str(), path.c_str()), 0);
    ZefCapture* c = ZEF_CaptureOpen(path.c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_COUNT), 100.0);
    ZEF_CaptureRelease(c);
    // Relative to the current folder too.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    c = ZEF_CaptureOpen(name.c_str());
    EXPECT_NE(c, nullptr) << name << " relative";
    ZEF_CaptureRelease(c);
    ASSERT_EQ(chdir(cwd), 0);
  }
}

TEST(CaptureOpen, MissingOrBrokenFilesGiveNoCapture) {
  EXPECT_EQ(ZEF_CaptureOpen(""), nullptr);
  EXPECT_EQ(ZEF_CaptureOpen(nullptr), nullptr);
  EXPECT_EQ(ZEF_CaptureOpen("/nonexistent/movie.avi"), nullptr);
  EXPECT_EQ(ZEF_CaptureOpen("/tmp"), nullptr);
  std::string junk = testmovie::ScratchDir() + "/junk.avi";
  FILE* f = fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("this is not a movie at all, just some text in a file named like one", f);
  fclose(f);
  ZefCapture* c = ZEF_CaptureOpen(junk.c_str());
  if (c != nullptr) {  // a demuxer may take it; it must then deliver nothing
    EXPECT_EQ(ZEF_CaptureQueryFrame(c), nullptr);
    ZEF_CaptureRelease(c);
  }
}

TEST(CaptureOpen, NullCaptureIsHarmless) {
  EXPECT_EQ(ZEF_CaptureQueryFrame(nullptr), nullptr);
  uint32_t px[4];
  EXPECT_EQ(ZEF_CaptureReadFrame(nullptr, px, 2), 0);
  EXPECT_EQ(ZEF_CaptureGetProperty(nullptr, 1), 0.0);
  EXPECT_EQ(ZEF_CaptureSetProperty(nullptr, 1, 3.0), 0);
  EXPECT_EQ(ZEF_CaptureIsKeyFrame(nullptr, 0), 0);
  ZEF_CaptureRelease(nullptr);
}

// 23.976 frames per second on the 90 kHz clock of a transport stream: far
// frames of a long movie, each on a fresh capture.
TEST(CaptureLongMovie, FarSeeksInAFilmRateTransportStream) {
  if (!testmovie::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const int w = 80, h = 48, frames = 12000;
  std::string path = testmovie::ScratchDir() + "/film_long.ts";
  ASSERT_TRUE(testmovie::Make(path,
                              "-vf setpts=N*1001/24000/TB -r 24000/1001 -c:v libx264 -preset ultrafast -g 24 -bf 2 "
                              "-pix_fmt yuv420p -f mpegts",
                              frames, w, h));
  for (int k : {11999, 11315, 10677, 10586, 9871, 8000, 4000}) {
    ZefCapture* cap = ZEF_CaptureOpen(path.c_str());
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(ZEF_CaptureGetProperty(cap, ZEF_CAP_FRAME_COUNT), (double)frames);
    ZEF_CaptureSetProperty(cap, ZEF_CAP_POS_FRAMES, (double)k);
    const uint8_t* f = ZEF_CaptureQueryFrame(cap);
    ASSERT_NE(f, nullptr) << "frame " << k;
    EXPECT_EQ(testmovie::DecodeBgr(f, w, h), k) << "after a seek to " << k;
    ZEF_CaptureRelease(cap);
  }
}

}  // namespace
