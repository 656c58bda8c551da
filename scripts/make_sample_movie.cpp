// zef-sample-movie: writes a short sample movie for the composer, a scene with
// depth filmed by a camera moving sideways.  Layers far away (hills) move
// little, near ones (posts, bushes) a lot, so a multi-view image of it shows
// the parallax.  640 x 360, 120 frames at 25 frames per second, MJPEG in AVI.
//
//   zef-sample-movie OUTPUT.avi [FRAMES] [WIDTH HEIGHT]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// OpenCV's headers mix enumerations in ways C++20 warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#pragma GCC diagnostic pop

// One layer of repeated shapes: period in scene pixels, parallax factor (1 = near).
static void DrawLayer(cv::Mat& img, double cam, double factor, int period, int kind, int base_y,
                      cv::Scalar colour, int seed) {
  int w = img.cols;
  double shift = cam * factor;
  int first = (int)std::floor(shift / period) - 1;
  for (int i = first; i * period - shift < w + period; i++) {
    unsigned h = (unsigned)(i * 2654435761u + seed * 40503u);
    int x = (int)std::lround(i * period - shift) + (int)(h % (period / 3 + 1));
    int size = 20 + (int)((h >> 8) % 30);
    cv::Scalar c = colour + cv::Scalar((h >> 4) % 40, (h >> 12) % 40, (h >> 20) % 40);
    switch (kind) {
      case 0: {  // hills
        std::vector<cv::Point> p = {{x - size * 4, base_y}, {x, base_y - size * 3}, {x + size * 4, base_y}};
        cv::fillConvexPoly(img, p, c, cv::LINE_AA);
        break;
      }
      case 1:  // houses
        cv::rectangle(img, {x, base_y - size * 2}, {x + size * 2, base_y}, c, cv::FILLED);
        cv::rectangle(img, {x + size / 2, base_y - size * 3 / 2}, {x + size, base_y - size}, {40, 200, 240},
                      cv::FILLED);
        break;
      case 2:  // trees
        cv::rectangle(img, {x - 4, base_y - size * 2}, {x + 4, base_y}, {30, 60, 90}, cv::FILLED);
        cv::circle(img, {x, base_y - size * 2}, size, c, cv::FILLED, cv::LINE_AA);
        break;
      default:  // posts with a red top
        cv::rectangle(img, {x - 7, base_y - size * 5}, {x + 7, base_y}, c, cv::FILLED);
        cv::circle(img, {x, base_y - size * 5}, 12, {40, 40, 230}, cv::FILLED, cv::LINE_AA);
        break;
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 2 || argc == 4 || argc > 5) {
    fprintf(stderr, "usage: zef-sample-movie OUTPUT.avi [FRAMES] [WIDTH HEIGHT]\n");
    return 2;
  }
  int frames = argc >= 3 ? atoi(argv[2]) : 120;
  int w = argc == 5 ? atoi(argv[3]) : 640, h = argc == 5 ? atoi(argv[4]) : 360;
  if (frames < 1 || frames > 100000 || w < 64 || h < 64 || w > 7680 || h > 4320) {
    fprintf(stderr, "zef-sample-movie: frames 1..100000, size 64x64..7680x4320\n");
    return 2;
  }
  cv::VideoWriter out(argv[1], cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(w, h));
  if (!out.isOpened()) {
    fprintf(stderr, "zef-sample-movie: cannot write %s\n", argv[1]);
    return 1;
  }
  cv::Mat img(h, w, CV_8UC3);
  double sx = w / 640.0, horizon = h * 0.55;
  for (int f = 0; f < frames; f++) {
    double cam = f * 6.0 * sx;  // the camera moves right by 6 pixels a frame at the near layer
    // Sky.
    for (int y = 0; y < (int)horizon; y++)
      img.row(y).setTo(cv::Scalar(235 - y * 80 / horizon, 200 - y * 40 / horizon, 150));
    // Ground with furrows that move with their depth.
    for (int y = (int)horizon; y < h; y++) {
      double depth = (y - horizon + 1) / (h - horizon);  // 0 at the horizon, 1 at the bottom
      double shift = cam * depth;
      cv::Vec3b* row = img.ptr<cv::Vec3b>(y);
      for (int x = 0; x < w; x++) {
        int band = (int)std::floor((x + shift) / (24.0 * sx * (0.3 + depth)));
        uint8_t g = (uint8_t)(band & 1 ? 130 : 100);
        row[x] = cv::Vec3b(40, g, (uint8_t)(60 + 40 * depth));
      }
    }
    DrawLayer(img, cam, 0.1, (int)(260 * sx), 0, (int)horizon, {120, 110, 100}, 1);
    DrawLayer(img, cam, 0.3, (int)(180 * sx), 1, (int)(horizon + 12 * sx), {60, 90, 160}, 2);
    DrawLayer(img, cam, 0.6, (int)(120 * sx), 2, (int)(horizon + 50 * sx), {40, 140, 40}, 3);
    DrawLayer(img, cam, 1.0, (int)(150 * sx), 3, h - (int)(10 * sx), {200, 200, 210}, 4);
    char label[32];
    snprintf(label, sizeof label, "%d", f + 1);
    cv::putText(img, label, {8, (int)(24 * sx) + 4}, cv::FONT_HERSHEY_SIMPLEX, 0.7 * sx, {20, 20, 20}, 2,
                cv::LINE_AA);
    out.write(img);
  }
  out.release();
  printf("%s\n", argv[1]);
  return 0;
}
