// Helpers of the platform-services suite: UTF-16 paths and ImageMagick as the
// independent decoder (folders, files and commands from support.h).
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "support.h"

namespace svc {

using TempDir = zt::TempDir;

inline std::u16string wide(const std::string& s) {
  std::u16string w(s.size() + 1, u'\0');
  int n = ZP_NarrowToWide(s.c_str(), w.data(), (int)w.size());
  w.resize((size_t)n);
  return w;
}

inline std::string narrow(const char16_t* s) {
  std::string out(ZP_WideLength(s) * 4 + 1, '\0');
  int n = ZP_WideToNarrow(s, out.data(), (int)out.size());
  out.resize((size_t)n);
  return out;
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) { return zt::WriteBytes(path, bytes); }
inline std::vector<uint8_t> read_file(const std::string& path) { return zt::ReadBytes(path); }
inline bool file_exists(const std::string& path) { return zt::FileExists(path); }
inline int run(const std::string& cmd) { return zt::RunQuiet(cmd); }

// The first frame of a picture file as ImageMagick decodes it: 0x00RRGGBB
// (with alpha: 0xAARRGGBB), top-down.
inline std::vector<uint32_t> magick_pixels(const std::string& path, bool alpha, int* width = nullptr,
                                           int* height = nullptr) {
  std::vector<uint32_t> out;
  std::string size_cmd = "identify -format '%w %h\\n' '" + path + "[0]' 2>/dev/null";
  FILE* p = popen(size_cmd.c_str(), "r");
  int w = 0, h = 0;
  if (p) {
    if (fscanf(p, "%d %d", &w, &h) != 2) w = h = 0;
    pclose(p);
  }
  if (width) *width = w;
  if (height) *height = h;
  if (w <= 0 || h <= 0) return out;
  std::string cmd = "convert '" + path + "[0]' -depth 8 " + (alpha ? "rgba:-" : "rgb:-") + " 2>/dev/null";
  p = popen(cmd.c_str(), "r");
  if (!p) return out;
  unsigned char px[4];
  size_t n = alpha ? 4 : 3;
  while (out.size() < (size_t)w * h && fread(px, 1, n, p) == n)
    out.push_back((alpha ? (uint32_t)px[3] << 24 : 0u) | (uint32_t)px[0] << 16 | px[1] << 8 | px[2]);
  pclose(p);
  return out;
}
inline std::vector<uint32_t> magick_rgb(const std::string& path, int* width = nullptr, int* height = nullptr) {
  return magick_pixels(path, false, width, height);
}

inline int channel_diff(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s <= 16; s += 8) {
    int d = std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
    if (d > worst) worst = d;
  }
  return worst;
}

}  // namespace svc
