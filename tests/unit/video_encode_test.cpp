// Movies of the animated preview, read back by ffprobe and ffmpeg: codec,
// even size, frame count, frame rate, the steps in order; failures leave
// neither the movie nor a temporary file, and an old movie stays as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/video_encode.h"
#include "support.h"

namespace {

uint32_t flat(int k) {
  static const uint32_t kColours[] = {0xE02010, 0x20C040, 0x3050E0, 0xF0F0F0, 0x101010, 0xC0C020};
  return kColours[k % 6];
}

std::vector<uint32_t> flat_frames(int w, int h, int n) {
  std::vector<uint32_t> px((size_t)w * h * n);
  for (int k = 0; k < n; k++)
    for (size_t p = 0; p < (size_t)w * h; p++) px[(size_t)k * w * h + p] = flat(k);
  return px;
}

// The video stream's fields as ffprobe gives them, name=value.
std::map<std::string, std::string> probe(const std::string& path) {
  std::string out = zt::RunOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=codec_name,width,height,pix_fmt,nb_read_frames,avg_frame_rate:"
                                  "format=duration -of default=nw=1 '" + path + "'");
  std::map<std::string, std::string> fields;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return fields;
}

int files_in(const std::string& dir) {
  return std::atoi(zt::RunOutput("ls -A '" + dir + "' | wc -l").c_str());
}

}  // namespace

TEST(VideoEncode, ReadBackByFfprobe) {
  zt::TempDir dir("zef_video_");
  struct Case { const char* name; int w, h, delay; std::vector<int> seq; const char* codecs; const char* rate; };
  const Case cases[] = {
      {"a.mp4", 64, 48, 100, {0, 1, 2, 3, 4}, "h264 mpeg4", "10/1"},
      {"b.MP4", 33, 21, 40, {0, 1, 2, 3, 4, 3, 2, 1}, "h264 mpeg4", "25/1"},
      {"c.webm", 64, 48, 100, {0, 1, 2, 3, 4, 3, 2, 1}, "vp9 vp8", "10/1"},
      {"d.WebM", 31, 17, 250, {4, 0}, "vp9 vp8", "4/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> px = flat_frames(c.w, c.h, 5);
    std::string path = dir.file(c.name);
    char error[256] = "x";
    ASSERT_EQ(ZEF_WriteVideo(path.c_str(), px.data(), 5, c.w, c.h, c.seq.data(), (int)c.seq.size(), c.delay, error,
                             sizeof error), 0) << error;
    EXPECT_STREQ(error, "");
    std::map<std::string, std::string> f = probe(path);
    EXPECT_NE(std::string(c.codecs).find(f["codec_name"]), std::string::npos) << f["codec_name"];
    EXPECT_EQ(f["nb_read_frames"], std::to_string(c.seq.size()));
    EXPECT_EQ(f["avg_frame_rate"], c.rate);
    EXPECT_NEAR(std::atof(f["duration"].c_str()), c.seq.size() * c.delay / 1000.0, 0.002);
    EXPECT_EQ(f["pix_fmt"], "yuv420p");
    int even_w = c.w + (c.w & 1), even_h = c.h + (c.h & 1);
    EXPECT_EQ(f["width"], std::to_string(even_w));
    EXPECT_EQ(f["height"], std::to_string(even_h));
    // The steps in order: every decoded frame has its picture's colour,
    // the padded last column and row included.
    std::string raw = zt::RunOutput("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
    size_t frame_bytes = (size_t)even_w * even_h * 3;
    ASSERT_EQ(raw.size(), frame_bytes * c.seq.size());
    for (size_t i = 0; i < c.seq.size(); i++) {
      uint32_t want = flat(c.seq[i]);
      const size_t probes[] = {0, (size_t)(even_h / 2 * even_w + even_w / 2), (size_t)even_w * even_h - 1};
      for (size_t p : probes) {
        const unsigned char* q = reinterpret_cast<const unsigned char*>(raw.data()) + i * frame_bytes + p * 3;
        for (int s = 0; s < 3; s++)
          EXPECT_NEAR(q[s], (int)((want >> (16 - 8 * s)) & 0xFF), 12) << "step " << i << " pixel " << p;
      }
    }
  }
}

// Refused arguments and folders that cannot be written: -1, a reason on one
// line, and no file.
TEST(VideoEncode, FailuresLeaveNoFile) {
  zt::TempDir dir("zef_video_");
  std::vector<uint32_t> px = flat_frames(8, 8, 2);
  const int seq[2] = {0, 1}, bad_seq[2] = {0, 2};
  ASSERT_EQ(mkdir(dir.file("folder.mp4").c_str(), 0700), 0);
  struct Case { std::string path; const int* seq; int delay; const char* says; };
  const Case cases[] = {
      {dir.file("a.avi"), seq, 100, ".mp4 or .webm"},
      {dir.file("b.mp4"), bad_seq, 100, "picture 2 of 2"},
      {dir.file("c.webm"), seq, 0, "delay"},
      {dir.file("missing/d.mp4"), seq, 100, "d.mp4"},
      {dir.file("folder.mp4"), seq, 100, "folder.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char error[256] = "";
    EXPECT_EQ(ZEF_WriteVideo(c.path.c_str(), px.data(), 2, 8, 8, c.seq, 2, c.delay, error, sizeof error), -1);
    EXPECT_NE(std::string(error).find(c.says), std::string::npos) << error;
    EXPECT_EQ(std::string(error).find('\n'), std::string::npos);
  }
  EXPECT_EQ(files_in(dir.path), 1);  // the folder alone
  if (geteuid() != 0) {  // a folder we may not write (root may write any)
    std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    char error[256] = "";
    EXPECT_EQ(ZEF_WriteVideo((locked + "/e.webm").c_str(), px.data(), 2, 8, 8, seq, 2, 100, error, sizeof error), -1);
    EXPECT_NE(std::string(error).find("e.webm"), std::string::npos) << error;
    EXPECT_EQ(files_in(locked), 0);
    chmod(locked.c_str(), 0700);
  }
}

// A write that fails on the way (the file size limit) leaves the old movie
// as it was and no temporary file.
TEST(VideoEncode, FailedWriteKeepsTheOldFile) {
  zt::TempDir dir("zef_video_");
  std::string path = dir.file("old.mp4");
  ASSERT_TRUE(zt::WriteText(path, "old movie"));
  const int w = 320, h = 240, n = 6;
  std::vector<uint32_t> px((size_t)w * h * n);
  uint32_t s = 12345;
  for (auto& p : px) p = (s = s * 1103515245u + 12345u) >> 8;   // noise: big frames
  std::vector<int> seq = {0, 1, 2, 3, 4, 5};
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {20000, 20000};
    setrlimit(RLIMIT_FSIZE, &lim);
    char error[256] = "";
    int r = ZEF_WriteVideo(path.c_str(), px.data(), n, w, h, seq.data(), n, 100, error, sizeof error);
    _exit(r == -1 && error[0] ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(zt::ReadText(path), "old movie");
  EXPECT_EQ(files_in(dir.path), 1);
}
