// Prints how long saving and loading a multi-view sized picture takes per
// format (32 views of 320 x 240), and the GIF quantiser with and without
// error diffusion.  Figures only; nothing is checked.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gif_writer.h"
#include "platform/platform.h"

// One synthetic picture is encoded to GIF in memory, once per dither setting, then saved to a
// temporary file and loaded back through each registered encoder in turn. Every step is timed with
// the steady clock, and a failed save or load is marked in its row without stopping the loop.
static double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int main() {
  const int w = 320 * 32, h = 240;
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[(size_t)y * w + x] = (uint32_t)((x * 7 + y * 3) & 255) << 16 | (uint32_t)((x / 40 + y) & 255) << 8 |
                              (uint32_t)((x ^ y) & 255);
  printf("picture %d x %d\n", w, h);
  for (uint32_t opt : {0u, (uint32_t)ZP_GIF_DITHER}) {
    auto t0 = std::chrono::steady_clock::now();
    // A fresh vector for each pass, so the printed size is that of one encoding.
    std::vector<uint8_t> out;
    zp_gif_encode(w, h, 32, px.data(), w * 4, nullptr, opt, &out);
    printf("gif encode %-9s %8.1f ms  %zu bytes\n", opt ? "dithered" : "nearest", ms_since(t0), out.size());
  }
  // The process id keeps runs at the same time apart, and the encoder index added below gives each
  // format its own file.
  std::string base = "/tmp/zef_bench_codecs_" + std::to_string(getpid());
  for (int i = 0; i < ZP_GetEncoderCount(); i++) {
    const char16_t* mime = ZP_GetEncoderMime(i);
    std::string path = base + "." + std::to_string(i);
    auto t0 = std::chrono::steady_clock::now();
    bool ok = ZP_SavePicture(path.c_str(), mime, w, h, 32, px.data(), w * 4, nullptr, 100) == ZP_FILE_OK;
    double save = ms_since(t0);
    // The clock restarts here so that the load time leaves out the save. The load is tried even
    // after a failed save.
    t0 = std::chrono::steady_clock::now();
    ZpPicture p = ZP_LoadPicture(path.c_str(), (uint64_t)w * h, nullptr);
    double load = ms_since(t0);
    char name[64];
    ZP_WideToNarrow(mime, name, sizeof name);
    printf("%-11s save %8.1f ms%s  load %8.1f ms%s\n", name, save, ok ? "" : " (failed)", load, p ? "" : " (failed)");
    ZP_FreePicture(p);
    unlink(path.c_str());
  }
  return 0;
}
