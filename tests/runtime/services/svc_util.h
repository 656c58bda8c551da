// Helpers of the platform-services suite: temporary folders, files, UTF-16
// paths and ImageMagick as the independent decoder.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace svc {

// A fresh folder under /tmp, removed with its files when the object goes.
struct TempDir {
  std::string path;
  // mkdtemp replaces the six X's in place, so the template has to be a writable array. If it
  // fails, path falls back to plain /tmp.
  TempDir() {
    char tmpl[] = "/tmp/zef_svc_XXXXXX";
    char* p = mkdtemp(tmpl);
    path = p ? p : "/tmp";
  }
  ~TempDir() {
    // rfind with position 0 tests the prefix only. After the /tmp fallback it does not match, so
    // the shared folder is never deleted.
    if (path.rfind("/tmp/zef_svc_", 0) == 0) {
      std::string cmd = "rm -rf '" + path + "'";
      if (system(cmd.c_str()) != 0) {}
    }
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

inline std::u16string wide(const std::string& s) {
  // One unit per input byte plus one for the terminator; the returned count then trims the string.
  std::u16string w(s.size() + 1, u'\0');
  int n = ZP_NarrowToWide(s.c_str(), w.data(), (int)w.size());
  w.resize((size_t)n);
  return w;
}

inline std::string narrow(const char16_t* s) {
  // Room for four bytes per UTF-16 unit and a terminator: 3 units reserve 13 bytes.
  std::string out(ZP_WideLength(s) * 4 + 1, '\0');
  int n = ZP_WideToNarrow(s, out.data(), (int)out.size());
  out.resize((size_t)n);
  return out;
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector skips fwrite, as its data() may be null. fclose stands left of && below, so it
  // runs even after a short write, and a failed flush also counts.
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  // A file that cannot be opened and an empty one give the same empty result.
  if (!f) return out;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Returns the raw status of system(), which is 0 when the command succeeded.
inline int run(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()); }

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
  // Both sizes are stored before the early return, so after a failure the caller reads 0 x 0.
  if (width) *width = w;
  if (height) *height = h;
  if (w <= 0 || h <= 0) return out;
  std::string cmd = "convert '" + path + "[0]' -depth 8 " + (alpha ? "rgba:-" : "rgb:-") + " 2>/dev/null";
  p = popen(cmd.c_str(), "r");
  if (!p) return out;
  unsigned char px[4];
  size_t n = alpha ? 4 : 3;
  // The count is tested first, so no more than w * h pixels are read. A stream that ends early
  // gives a shorter vector, and a partial last pixel is dropped.
  while (out.size() < (size_t)w * h && fread(px, 1, n, p) == n)
    out.push_back((alpha ? (uint32_t)px[3] << 24 : 0u) | (uint32_t)px[0] << 16 | px[1] << 8 | px[2]);
  pclose(p);
  return out;
}
inline std::vector<uint32_t> magick_rgb(const std::string& path, int* width = nullptr, int* height = nullptr) {
  return magick_pixels(path, false, width, height);
}

// The largest difference among the three low bytes; the shift stops at 16, so alpha is ignored.
// 0x102030 against 0x132028 differs by 3, 0 and 8, which gives 8.
inline int channel_diff(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s <= 16; s += 8) {
    int d = std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
    if (d > worst) worst = d;
  }
  return worst;
}

}  // namespace svc
