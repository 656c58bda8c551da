// Prints how long saving a 10-view composition of full-HD frames (19200 x
// 1080) takes in every format, with the file size and the memory the save
// adds, and each time against the BMP save of the same image in the same run.
// The frames come from ffmpeg (testsrc2, ten frames 30 apart, tiled 10 x 1),
// once clean and once with film grain.  Figures only; nothing is checked.
//
//   bench_save [WORK_DIR]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

static const int W = 19200, H = 1080;

static double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// VmRSS or VmHWM of this process in KiB.
static long Status(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long v = -1;
  size_t n = strlen(key);
  while (fgets(line, sizeof line, f))
    if (!strncmp(line, key, n)) v = atol(line + n + 1);
  fclose(f);
  return v;
}

// Sets the peak resident size back to the current one.
static void ResetPeak() {
  if (FILE* f = fopen("/proc/self/clear_refs", "w")) {
    fputs("5", f);
    fclose(f);
  }
}

static bool Compose(const std::string& filter, std::vector<uint32_t>* px) {
  std::string cmd = "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30 -vf '" + filter +
                    "select=not(mod(n\\,30)),tile=10x1' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::vector<uint8_t> rgb((size_t)W * H * 3);
  size_t got = fread(rgb.data(), 1, rgb.size(), p);
  pclose(p);
  if (got != rgb.size()) return false;
  px->resize((size_t)W * H);
  for (size_t i = 0; i < px->size(); i++)
    (*px)[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return true;
}

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  struct Image { const char* name; const char* filter; };
  const Image images[] = {{"clean", ""}, {"grain", "noise=alls=14:allf=t+u,"}};
  const char16_t* mimes[] = {u"image/bmp", u"image/jpeg", u"image/gif", u"image/png", u"image/tiff"};
  const char* names[] = {"BMP", "JPEG", "GIF", "PNG", "TIFF"};
  const char* exts[] = {"bmp", "jpg", "gif", "png", "tif"};
  printf("%d x %d, 10 views of testsrc2 1920 x 1080; time includes the flush to disk\n", W, H);
  printf("%-6s %-5s %9s %8s %12s %10s\n", "image", "type", "seconds", "x BMP", "bytes", "added MiB");
  for (const Image& img : images) {
    std::vector<uint32_t> px;
    if (!Compose(img.filter, &px)) {
      fprintf(stderr, "ffmpeg could not make the %s image\n", img.name);
      return 1;
    }
    double bmp = 0;
    for (int f = 0; f < 5; f++) {
      std::string path = dir + "/bench_save_" + img.name + "." + exts[f];
      ResetPeak();
      long rss = Status("VmRSS:");
      auto t0 = std::chrono::steady_clock::now();
      int r = ZP_SavePicture(path.c_str(), mimes[f], W, H, 32, px.data(), W * 4, nullptr, 100);
      double s = SecondsSince(t0);
      long added = Status("VmHWM:") - rss;
      if (f == 0) bmp = s;
      FILE* out = fopen(path.c_str(), "rb");
      long bytes = -1;
      if (out) {
        fseek(out, 0, SEEK_END);
        bytes = ftell(out);
        fclose(out);
      }
      printf("%-6s %-5s %9.3f %8.2f %12ld %10.1f%s\n", img.name, names[f], s, bmp > 0 ? s / bmp : 0.0, bytes,
             added / 1024.0, r == ZP_FILE_OK ? "" : "  (failed)");
      unlink(path.c_str());
    }
  }
  return 0;
}
