// Hostile movies for the frame source, built with AddressSanitizer and
// UndefinedBehaviorSanitizer: small movies made by ffmpeg, mutated at random
// (a fixed seed, so a run can be repeated) and read in order, by seeks and
// many at once, for a bounded time; and two regression files made here: an
// MJPEG AVI whose headers give a smaller height than its frames, and a
// transport stream whose frame size changes.  Any fault aborts the run.
//
//   fuzz_frame_source SECONDS [WORK_DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/video_capture.h"
#include "support.h"

namespace {

std::string g_dir;

bool Ffmpeg(const std::string& args, const std::string& out) {
  std::string cmd = "ffmpeg -hide_banner -loglevel error -y " + args + " '" + out + "' </dev/null";
  return std::system(cmd.c_str()) == 0;
}

struct Deliveries { int good, bad; };
void Count(void* user, int, const uint32_t* pixels) {
  Deliveries* d = (Deliveries*)user;
  if (pixels) d->good++; else d->bad++;
}

// Reads the movie every way the composer does; returns the frames delivered.
int Exercise(const std::string& path, std::mt19937& rng) {
  ZefCapture* c = ZEF_CaptureOpen(path.c_str());
  if (c == nullptr) return -1;
  long long count = (long long)ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_COUNT);
  int w = (int)ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_WIDTH), h = (int)ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_HEIGHT);
  for (int id = 0; id < 8; id++) ZEF_CaptureGetProperty(c, id);
  int got = 0;
  if (w > 0 && h > 0 && (long long)w * h <= (1 << 24)) {
    std::vector<uint32_t> px((size_t)w * h + 1, 0xA5A5A5A5u);
    uint32_t guard = px.back();
    for (int i = 0; i < 40 && ZEF_CaptureReadFrame(c, px.data(), w); i++) got++;
    std::uniform_int_distribution<long long> pick(-2, count + 2);
    for (int i = 0; i < 12; i++) {
      ZEF_CaptureSetProperty(c, ZEF_CAP_POS_FRAMES, (double)pick(rng));
      if (ZEF_CaptureReadFrame(c, px.data(), w)) got++;
      if (ZEF_CaptureQueryFrame(c) != nullptr) got++;
    }
    if (px.back() != guard) {
      fprintf(stderr, "FAIL: a frame was written past its %d x %d pixels (%s)\n", w, h, path.c_str());
      abort();
    }
    long long frames[6];
    for (long long& f : frames) f = pick(rng);
    Deliveries d = {0, 0};
    ZEF_CaptureReadFrames(c, frames, 6, Count, &d);
    if (d.good + d.bad != 6) {
      fprintf(stderr, "FAIL: %d of 6 frames reported (%s)\n", d.good + d.bad, path.c_str());
      abort();
    }
    got += d.good;
  }
  ZEF_CaptureRelease(c);
  return got;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (at + 4 <= b.size()) memcpy(&b[at], &v, 4);
}

// An MJPEG AVI of 320 x 240 frames whose headers say 120 rows.
bool MakeShortHeaderAvi(const std::string& path) {
  if (!Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 20 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p", path))
    return false;
  std::vector<uint8_t> b = zt::ReadBytes(path);
  for (size_t i = 0; i + 8 < b.size() && i < 4096; i++) {
    if (memcmp(&b[i], "avih", 4) == 0) Put32(b, i + 8 + 36, 120);
    if (memcmp(&b[i], "strf", 4) == 0) Put32(b, i + 8 + 8, 120);
    if (memcmp(&b[i], "strh", 4) == 0) {  // rcFrame bottom
      uint16_t v = 120;
      if (i + 8 + 54 <= b.size()) memcpy(&b[i + 8 + 54], &v, 2);
    }
  }
  zt::WriteBytes(path, b);
  return true;
}

bool MakeSizeChangeTs(const std::string& path) {
  std::string a = path + ".a.ts", b = path + ".b.ts";
  const char* enc = " -c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p -f mpegts";
  return Ffmpeg(std::string("-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30") + enc, a) &&
         Ffmpeg(std::string("-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 30") + enc, b) &&
         std::system(("cat '" + a + "' '" + b + "' > '" + path + "'").c_str()) == 0;
}

void Mutate(std::vector<uint8_t>& b, std::mt19937& rng) {
  if (b.empty()) return;
  int steps = 1 + (int)(rng() % 8);
  for (int s = 0; s < steps && !b.empty(); s++) {
    size_t at = rng() % b.size();
    switch (rng() % 6) {
      case 0: b[at] ^= (uint8_t)(1u << (rng() % 8)); break;
      case 1:
        for (size_t i = at; i < b.size() && i < at + 1 + rng() % 16; i++) b[i] = (uint8_t)rng();
        break;
      case 2: {  // interesting values
        static const uint32_t v[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF, 0x10000};
        Put32(b, at, v[rng() % 7]);
        break;
      }
      case 3: b.resize(at + 1); break;  // cut short
      case 4: {                         // a piece repeated
        size_t len = std::min<size_t>(b.size() - at, 1 + rng() % 4096);
        std::vector<uint8_t> piece(b.begin() + at, b.begin() + at + len);
        b.insert(b.begin() + rng() % b.size(), piece.begin(), piece.end());
        break;
      }
      default: {  // a piece removed
        size_t len = std::min<size_t>(b.size() - at, 1 + rng() % 4096);
        b.erase(b.begin() + at, b.begin() + at + len);
        break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc >= 2 ? atof(argv[1]) : 40.0;
  zt::TempDir scratch("zef_fuzz_");  // removed at the end unless WORK_DIR is given
  g_dir = argc >= 3 ? argv[2] : scratch.path;
  setenv("XDG_CACHE_HOME", (g_dir + "/cache").c_str(), 1);
  std::mt19937 rng(8151);

  // The regression files: frames at the first frame's size, never a fault.
  std::string avi = g_dir + "/short_header.avi", ts = g_dir + "/size_change.ts";
  if (!MakeShortHeaderAvi(avi) || !MakeSizeChangeTs(ts)) {
    fprintf(stderr, "FAIL: ffmpeg could not make the regression files\n");
    return 1;
  }
  struct Want { const std::string* path; int w, h; long long frames; };
  for (const Want& want : {Want{&avi, 320, 240, 20}, Want{&ts, 320, 240, 60}}) {
    ZefCapture* c = ZEF_CaptureOpen(want.path->c_str());
    if (c == nullptr || ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_WIDTH) != want.w ||
        ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_HEIGHT) != want.h ||
        ZEF_CaptureGetProperty(c, ZEF_CAP_FRAME_COUNT) != want.frames) {
      fprintf(stderr, "FAIL: %s: not %d x %d with %lld frames\n", want.path->c_str(), want.w, want.h, want.frames);
      return 1;
    }
    ZEF_CaptureRelease(c);
    int got = Exercise(*want.path, rng);
    if (got < want.frames) {
      fprintf(stderr, "FAIL: %s: %d frames read\n", want.path->c_str(), got);
      return 1;
    }
    printf("regression %s: %d frames read\n", want.path->c_str(), got);
  }

  // Seeds, small and short.
  struct Seed { const char* file; const char* options; };
  const Seed seeds[] = {
      {"s.mp4", "-c:v libx264 -preset veryfast -g 8 -bf 2 -pix_fmt yuv420p"},
      {"s.avi", "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p"},
      {"s.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 8 -b:v 100k"},
      {"s.ts", "-c:v mpeg2video -g 8 -bf 2 -f mpegts"},
      {"s.mkv", "-c:v ffv1 -g 8"},
      {"s.mov", "-c:v libx264 -preset veryfast -g 8 -bf 2 -pix_fmt yuv420p -metadata:s:v:0 rotate=90"},
  };
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::string> ext;
  for (const Seed& s : seeds) {
    std::string p = g_dir + "/" + s.file;
    if (!Ffmpeg(std::string("-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 24 ") + s.options, p)) continue;
    bytes.push_back(zt::ReadBytes(p));
    ext.push_back(strrchr(s.file, '.'));
  }
  if (bytes.empty()) {
    fprintf(stderr, "FAIL: ffmpeg could not make the seed movies\n");
    return 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  long long runs = 0, opened = 0, frames = 0;
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    size_t k = rng() % bytes.size();
    std::vector<uint8_t> b = bytes[k];
    Mutate(b, rng);
    // The mutant stays on disk under a fixed name, to be repeated after a fault.
    std::string p = g_dir + "/mutant" + ext[k];
    zt::WriteBytes(p, b);
    int got = Exercise(p, rng);
    runs++;
    if (got >= 0) {
      opened++;
      frames += got;
    }
  }
  printf("%lld mutated movies (%lld opened, %lld frames delivered) in %.0f s: no fault\n", runs, opened, frames,
         seconds);
  return 0;
}
