// Test movies whose every frame carries its own 0-based index as a block code:
// two rows of eight blocks (bits 0..7 and 8..15), white for 1 and black for 0,
// on a grey ground.  Large blocks survive every lossy codec, so a decoded
// frame tells its index exactly.  Movies are encoded by the ffmpeg program
// from raw frames written to its standard input.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support.h"

namespace testmovie {

inline bool HaveFfmpeg() { return std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0; }

// The frames ffprobe counts by decoding the first video stream; 0 when it cannot.
inline long long FrameCount(const std::string& path) {
  std::string out = zt::RunOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 '" + path + "'");
  return atoll(out.c_str());
}

struct Block { int x0, y0, x1, y1; };
// Sample area (centre half) of block b (0..15) in a width x height frame.
inline Block SampleArea(int b, int width, int height) {
  int col = b % 8, row = b / 8;
  int bw = width / 8, bh = height / 2;
  Block s;
  s.x0 = col * bw + bw / 4;
  s.x1 = col * bw + bw * 3 / 4;
  s.y0 = row * bh + bh / 4;
  s.y1 = row * bh + bh * 3 / 4;
  return s;
}

// Draws frame `index` as packed BGR.
inline void DrawFrame(std::vector<uint8_t>& bgr, int index, int width, int height) {
  bgr.assign((size_t)width * height * 3, 128);
  int bw = width / 8, bh = height / 2;
  for (int b = 0; b < 16; b++) {
    uint8_t v = ((index >> b) & 1) ? 255 : 0;
    int col = b % 8, row = b / 8;
    int m = bw / 8 + 1;  // grey gap around each block
    for (int y = row * bh + m; y < (row + 1) * bh - m; y++)
      for (int x = col * bw + m; x < (col + 1) * bw - m; x++) {
        uint8_t* p = &bgr[((size_t)y * width + x) * 3];
        p[0] = p[1] = p[2] = v;
      }
  }
}

// Reads the index from a frame through a luminance function lum(x, y).
template <class Lum>
int DecodeWith(Lum lum, int width, int height) {
  int index = 0;
  for (int b = 0; b < 16; b++) {
    Block s = SampleArea(b, width, height);
    long sum = 0, n = 0;
    for (int y = s.y0; y < s.y1; y++)
      for (int x = s.x0; x < s.x1; x++) { sum += lum(x, y); n++; }
    if (n > 0 && sum / n >= 128) index |= 1 << b;
  }
  return index;
}

inline int DecodeBgr(const uint8_t* bgr, int width, int height) {
  return DecodeWith([&](int x, int y) { return (int)bgr[((size_t)y * width + x) * 3 + 1]; }, width, height);
}
// From 0x00RRGGBB pixels with `stride` pixels per row, the frame's left edge at column x0.
inline int Decode32(const uint32_t* px, int stride, int x0, int width, int height) {
  return DecodeWith([&](int x, int y) { return (int)((px[(size_t)y * stride + x0 + x] >> 8) & 0xFF); },
                    width, height);
}

// Encodes `frames` coded frames (codes first, first + 1, ...) at 25 frames per second with the given ffmpeg
// output options (codec and its settings).  true when the file was written.
inline bool Make(const std::string& path, const std::string& codec_options, int frames, int width = 160,
                 int height = 120, int first = 0) {
  std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s " +
                    std::to_string(width) + "x" + std::to_string(height) + " -r 25 -i - " + codec_options +
                    " '" + path + "'";
  FILE* p = popen(cmd.c_str(), "w");
  if (p == nullptr) return false;
  std::vector<uint8_t> bgr;
  for (int i = 0; i < frames; i++) {
    DrawFrame(bgr, first + i, width, height);
    if (fwrite(bgr.data(), 1, bgr.size(), p) != bgr.size()) break;
  }
  int rc = pclose(p);
  struct stat st;
  return rc == 0 && stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Codec settings used across the suites; key frames every 12 frames so that
// seeks have to land between them.
struct Codec { const char* name; const char* file; const char* options; double fps = 25.0; };
inline const Codec kCodecs[] = {
    {"h264_mp4", "coded_h264.mp4", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p"},
    {"mjpeg_avi", "coded_mjpeg.avi", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p"},
    {"vp9_webm", "coded_vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 12 -b:v 400k"},
    {"ffv1_mkv", "coded_ffv1.mkv", "-c:v ffv1 -g 12"},
    // MPEG program and transport streams: the backend's seek to frame 0 lands
    // on a later key frame there.
    {"mpeg2_mpg", "coded_mpeg2.mpg", "-c:v mpeg2video -g 12 -bf 2 -q:v 4"},
    {"mpeg2_ts", "coded_mpeg2.ts", "-c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpegts"},
    // A bare H.264 stream: no frame times at all, and the seek to 0 lands late.
    {"h264_raw", "coded_raw.h264", "-c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p -f h264"},
    // The film rate 24000/1001 in Matroska and WebM, whose times are whole
    // milliseconds: 42 ms apart or 41, never the 41.708 of a frame.
    {"h264_mkv_23976", "coded_film.mkv",
     "-vf setpts=N*1001/24000/TB -r 24000/1001 -c:v libx264 -preset ultrafast -g 12 -bf 2 -pix_fmt yuv420p",
     24000.0 / 1001.0},
    {"vp9_webm_23976", "coded_film.webm",
     "-vf setpts=N*1001/24000/TB -r 24000/1001 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 12 -b:v 400k",
     24000.0 / 1001.0},
};

// A scratch folder of the test binary (made once, removed at exit).
inline std::string ScratchDir() { return zt::ProgramTempDir("zef_composer_"); }

}  // namespace testmovie
