// zef-sample-movie: writes a sample movie for the composer, a scene with
// depth filmed by a camera moving sideways.  Layers far away (hills) move
// little, near ones (posts, bushes) a lot, so a multi-view image of it shows
// the parallax.  640 x 360, 120 frames at 25 frames per second, MJPEG in AVI,
// written through FFmpeg's libraries.
//
//   zef-sample-movie OUTPUT [FRAMES] [WIDTH HEIGHT] [--h264] [--gop N] [--noise N]
//
// --h264 writes H.264 (libx264, B-frames) in the container of the output's
// extension instead, with a key frame every --gop frames (250); --noise adds
// that much grain to every frame (0..64), so that it does not compress trivially.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Draws each frame as a packed RGB picture, converts it to the encoder's YUV format and muxes the
// resulting packets. Setup opens the encoder, then the output file, and writes the header before
// the first packet. Each batch slot owns an Image, a scaler and an AVFrame, so the drawing threads
// need no locks; main joins them before it passes the frames to Send in order. The picture depends
// only on frame number and size, so the batch size does not change it.
struct Image {
  int w, h;
  std::vector<uint8_t> rgb;  // packed red, green, blue
  void Put(int x, int y, const uint8_t* c) {
    // Clips single pixels, so Disc and Hill may reach past the edges; x = -1 would otherwise land
    // at the end of the row above.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    memcpy(&rgb[((size_t)y * w + x) * 3], c, 3);
  }
  void Rect(int x0, int y0, int x1, int y1, const uint8_t* c) {
    // Both corners are inclusive. Clipping the bounds first leaves an empty loop for a rectangle
    // wholly outside the picture.
    for (int y = std::max(0, y0); y <= std::min(h - 1, y1); y++)
      for (int x = std::max(0, x0); x <= std::min(w - 1, x1); x++) memcpy(&rgb[((size_t)y * w + x) * 3], c, 3);
  }
  void Disc(int cx, int cy, int r, const uint8_t* c) {
    for (int y = cy - r; y <= cy + r; y++)
      for (int x = cx - r; x <= cx + r; x++)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(x, y, c);
  }
  // A hill: a triangle with its base on row base_y.
  void Hill(int cx, int base_y, int half, int height, const uint8_t* c) {
    for (int y = base_y - height; y <= base_y; y++) {
      // The half width grows linearly from 0 at the top: with half 80 and height 60 it is 40 after
      // 30 rows and 80 at the base. The max keeps a height of 0 from dividing by zero.
      int span = (int)((double)half * (y - (base_y - height)) / std::max(height, 1));
      for (int x = cx - span; x <= cx + span; x++) Put(x, y, c);
    }
  }
};

uint8_t Clamp(int v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One layer of repeated shapes: period in scene pixels, parallax factor (1 = near).
void DrawLayer(Image& img, double cam, double factor, int period, int kind, int base_y, const int* colour, int seed,
               double sx) {
  double shift = cam * factor;
  // Starts one period early and runs one past the right edge, so shapes slide in and out instead
  // of popping. With width 640, shift 36 and period 120, i runs from -1 to 6.
  int first = (int)std::floor(shift / period) - 1;
  for (int i = first; i * period - shift < img.w + period; i++) {
    // Hashes only the shape's index and the layer's seed, so a shape keeps its place, size and
    // colour from frame to frame while it slides. The unsigned product may wrap, also for a
    // negative i.
    unsigned hsh = (unsigned)(i * 2654435761u + seed * 40503u);
    // Moves the shape right by up to a third of the period, which breaks up the even spacing.
    int x = (int)std::lround(i * period - shift) + (int)(hsh % (period / 3 + 1));
    // 20 to 49 pixels at a width of 640, scaled with the picture.
    int size = (int)((20 + (int)((hsh >> 8) % 30)) * sx);
    uint8_t c[3] = {Clamp(colour[0] + (int)((hsh >> 20) % 40)), Clamp(colour[1] + (int)((hsh >> 12) % 40)),
                    Clamp(colour[2] + (int)((hsh >> 4) % 40))};
    switch (kind) {
      case 0: img.Hill(x, base_y, size * 4, size * 3, c); break;
      case 1: {  // houses with a lit window
        img.Rect(x, base_y - size * 2, x + size * 2, base_y, c);
        const uint8_t lit[3] = {240, 200, 40};
        img.Rect(x + size / 2, base_y - size * 3 / 2, x + size, base_y - size, lit);
        break;
      }
      case 2: {  // trees
        const uint8_t trunk[3] = {90, 60, 30};
        img.Rect(x - 4, base_y - size * 2, x + 4, base_y, trunk);
        img.Disc(x, base_y - size * 2, size, c);
        break;
      }
      default: {  // posts with a red top
        const uint8_t red[3] = {230, 40, 40};
        img.Rect(x - 7, base_y - size * 5, x + 7, base_y, c);
        img.Disc(x, base_y - size * 5, 12, red);
        break;
      }
    }
  }
}

// The frame number in seven-segment digits at the top left.
void DrawNumber(Image& img, int number, double sx) {
  static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  char text[16];
  snprintf(text, sizeof text, "%d", number);
  // At width 640 a stroke is 3 pixels, a digit 12 by 24, and the next one starts 18 further on;
  // the minimum of 2 keeps small pictures readable.
  int s = std::max(2, (int)(3 * sx)), dw = 4 * s, dh = 8 * s, x = 8;
  const uint8_t ink[3] = {20, 20, 20};
  for (const char* p = text; *p; p++, x += dw + 2 * s) {
    // The table has entries for the digits only, so number must not be negative; DrawScene passes
    // f + 1.
    int m = kSegments[*p - '0'], y = 8;
    // Each bit switches on one bar: 1 top, 2 upper right, 4 lower right, 8 bottom, 16 lower left,
    // 32 upper left, 64 middle.
    if (m & 1) img.Rect(x, y, x + dw, y + s - 1, ink);
    if (m & 2) img.Rect(x + dw - s + 1, y, x + dw, y + dh / 2, ink);
    if (m & 4) img.Rect(x + dw - s + 1, y + dh / 2, x + dw, y + dh, ink);
    if (m & 8) img.Rect(x, y + dh - s + 1, x + dw, y + dh, ink);
    if (m & 16) img.Rect(x, y + dh / 2, x + s - 1, y + dh, ink);
    if (m & 32) img.Rect(x, y, x + s - 1, y + dh / 2, ink);
    if (m & 64) img.Rect(x, y + dh / 2 - s / 2, x + dw, y + dh / 2 + s / 2, ink);
  }
}

void DrawScene(Image& img, int f) {
  int w = img.w, h = img.h;
  double sx = w / 640.0, horizon = h * 0.55;
  double cam = f * 6.0 * sx;  // the camera moves right by 6 pixels a frame at the near layer
  // The sky rows and the ground rows below cover the whole picture, so nothing remains of the
  // frame drawn earlier in this slot.
  for (int y = 0; y < (int)horizon; y++) {
    uint8_t c[3] = {150, Clamp((int)(200 - y * 40 / horizon)), Clamp((int)(235 - y * 80 / horizon))};
    img.Rect(0, y, w - 1, y, c);
  }
  // Ground with furrows that move with their depth.
  for (int y = (int)horizon; y < h; y++) {
    // Runs from just above 0 at the horizon to 1 on the bottom row, where the ground moves as fast
    // as the posts.
    double depth = (y - horizon + 1) / (h - horizon);
    double shift = cam * depth;
    uint8_t* row = &img.rgb[(size_t)y * w * 3];
    for (int x = 0; x < w; x++) {
      // Furrows widen towards the viewer: at width 640 from about 7 pixels at the horizon to 31 at
      // the bottom. Odd and even bands get different greens.
      int band = (int)std::floor((x + shift) / (24.0 * sx * (0.3 + depth)));
      row[x * 3] = (uint8_t)(60 + 40 * depth);
      row[x * 3 + 1] = (uint8_t)(band & 1 ? 130 : 100);
      row[x * 3 + 2] = 40;
    }
  }
  const int hills[3] = {100, 110, 120}, houses[3] = {160, 90, 60}, trees[3] = {40, 140, 40}, posts[3] = {210, 200, 200};
  // Far to near, because later layers paint over earlier ones. At width 640 the hills move 0.6
  // pixels a frame and the posts 6.
  DrawLayer(img, cam, 0.1, (int)(260 * sx), 0, (int)horizon, hills, 1, sx);
  DrawLayer(img, cam, 0.3, (int)(180 * sx), 1, (int)(horizon + 12 * sx), houses, 2, sx);
  DrawLayer(img, cam, 0.6, (int)(120 * sx), 2, (int)(horizon + 50 * sx), trees, 3, sx);
  DrawLayer(img, cam, 1.0, (int)(150 * sx), 3, h - (int)(10 * sx), posts, 4, sx);
  DrawNumber(img, f + 1, sx);
}

// Grain on the luma plane: a fast generator, new values every frame.
void AddNoise(AVFrame* frame, int amount, uint32_t* state) {
  if (amount <= 0) return;
  for (int y = 0; y < frame->height; y++) {
    // Steps by linesize, since the rows of a frame may be padded beyond its width.
    uint8_t* row = frame->data[0] + (size_t)y * frame->linesize[0];
    for (int x = 0; x < frame->width; x++) {
      *state = *state * 1664525u + 1013904223u;
      // Takes the top byte, as the low bits of such a generator repeat quickly. Amount 5 gives a
      // remainder of 0 to 10, so -5 to 5 is added.
      int v = row[x] + (int)((*state >> 24) % (2 * amount + 1)) - amount;
      row[x] = Clamp(v);
    }
  }
}

int Fail(const char* what, const char* path) {
  fprintf(stderr, "zef-sample-movie: %s %s\n", what, path);
  return 1;
}

bool Send(AVCodecContext* enc, AVFrame* frame, AVFormatContext* fmt, AVStream* st) {
  // One frame in may give no packet or several, because the encoder can hold frames back. A null
  // frame starts the final drain.
  if (avcodec_send_frame(enc, frame) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  bool ok = true;
  for (;;) {
    int r = avcodec_receive_packet(enc, pkt);
    // EAGAIN means the encoder wants another frame, EOF that the drain is complete; neither is a
    // failure.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) { ok = false; break; }
    // The muxer may have replaced the stream's time base when writing the header. With 1/1000
    // there, pts 50 in 1/25 units becomes 2000.
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    // Takes over the packet's data and leaves pkt blank for the next round.
    if (av_interleaved_write_frame(fmt, pkt) < 0) { ok = false; break; }
  }
  av_packet_free(&pkt);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> plain;
  bool h264 = false;
  int gop = 250, noise = 0;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--h264") == 0) h264 = true;
    else if (strcmp(argv[i], "--gop") == 0 && i + 1 < argc) gop = atoi(argv[++i]);
    else if (strcmp(argv[i], "--noise") == 0 && i + 1 < argc) noise = atoi(argv[++i]);
    else plain.push_back(argv[i]);
  }
  // Three plain arguments would be a width without a height.
  if (plain.empty() || plain.size() == 3 || plain.size() > 4) {
    fprintf(stderr, "usage: zef-sample-movie OUTPUT [FRAMES] [WIDTH HEIGHT] [--h264] [--gop N] [--noise N]\n");
    return 2;
  }
  const char* out = plain[0];
  int frames = plain.size() >= 2 ? atoi(plain[1]) : 120;
  int w = plain.size() == 4 ? atoi(plain[2]) : 640, h = plain.size() == 4 ? atoi(plain[3]) : 360;
  // Sizes must be even because 4:2:0 chroma has half the width and half the height of luma.
  if (frames < 1 || frames > 1000000 || w < 64 || h < 64 || w > 7680 || h > 4320 || (w & 1) || (h & 1) || gop < 1 ||
      noise < 0 || noise > 64) {
    fprintf(stderr, "zef-sample-movie: frames 1..1000000, even sizes 64x64..7680x4320, gop >= 1, noise 0..64\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* fmt = nullptr;
  // Null lets FFmpeg choose the container from the file name's extension.
  if (avformat_alloc_output_context2(&fmt, nullptr, h264 ? nullptr : "avi", out) < 0 || fmt == nullptr)
    return Fail("cannot write", out);
  const AVCodec* codec = avcodec_find_encoder(h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MJPEG);
  if (codec == nullptr) return Fail("no encoder for", out);
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->width = w;
  enc->height = h;
  // One tick per frame, so the frame number serves as pts.
  enc->time_base = {1, 25};
  enc->framerate = {25, 1};
  enc->pix_fmt = h264 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
  if (h264) {
    enc->gop_size = gop;
    enc->max_b_frames = 3;
    av_opt_set(enc->priv_data, "preset", "veryfast", 0);
  } else {
    // Asks for a constant quantiser instead of a bit rate; global_quality is in lambda units,
    // hence the factor.
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 3;
  }
  // Has to be set before the encoder opens, since it decides whether the codec headers go into
  // extradata or into the stream.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(enc, codec, nullptr) < 0) return Fail("cannot open the encoder for", out);
  // Copied after opening, when the encoder has filled in its extradata.
  avcodec_parameters_from_context(st->codecpar, enc);
  st->time_base = enc->time_base;
  if (!(fmt->oformat->flags & AVFMT_NOFILE) && avio_open(&fmt->pb, out, AVIO_FLAG_WRITE) < 0)
    return Fail("cannot write", out);
  if (avformat_write_header(fmt, nullptr) < 0) return Fail("cannot write", out);
  // Frames are drawn in batches on several threads, then encoded in order.
  int batch = (int)std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  // Limits memory, as each slot holds a full picture and a frame: 3840 x 2160 is above the limit
  // and gets at most 8.
  if ((long long)w * h > 4000000) batch = std::min(batch, 8);
  std::vector<AVFrame*> frames_out(batch);
  std::vector<SwsContext*> sws(batch);
  std::vector<Image> images(batch, Image{w, h, std::vector<uint8_t>((size_t)w * h * 3)});
  for (int b = 0; b < batch; b++) {
    // The size stays the same; only the pixel format changes.
    sws[b] = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    frames_out[b] = av_frame_alloc();
    if (sws[b] == nullptr || frames_out[b] == nullptr) return Fail("out of memory for", out);
    frames_out[b]->format = enc->pix_fmt;
    frames_out[b]->width = w;
    frames_out[b]->height = h;
    if (av_frame_get_buffer(frames_out[b], 0) < 0) return Fail("out of memory for", out);
  }
  for (int f0 = 0; f0 < frames; f0 += batch) {
    // The last batch may be short: 120 frames in batches of 16 end with 8.
    int n = std::min(batch, frames - f0);
    std::vector<std::thread> draw;
    // Elements of int, unlike the packed bits of vector<bool>, can be written by different threads
    // at once.
    std::vector<int> ok(n, 1);
    for (int b = 0; b < n; b++)
      draw.emplace_back([&, b] {
        AVFrame* frame = frames_out[b];
        // The encoder may still hold a reference to this slot's buffer from the previous batch;
        // the frame then gets a new one instead of changing a picture still to be encoded.
        if (av_frame_make_writable(frame) < 0) {
          ok[b] = 0;
          return;
        }
        DrawScene(images[b], f0 + b);
        const uint8_t* src[1] = {images[b].rgb.data()};
        int src_stride[1] = {w * 3};
        sws_scale(sws[b], src, src_stride, 0, h, frame->data, frame->linesize);
        // Seeded from the frame number, so the grain too is independent of the number of threads.
        uint32_t state = 12345u + 7919u * (uint32_t)(f0 + b);
        AddNoise(frame, noise, &state);
        frame->pts = f0 + b;
      });
    for (auto& t : draw) t.join();
    for (int b = 0; b < n; b++)
      if (!ok[b] || !Send(enc, frames_out[b], fmt, st)) return Fail("cannot encode", out);
  }
  // Drains the frames the encoder still holds, such as those kept for B-frames, before the trailer
  // closes the container.
  if (!Send(enc, nullptr, fmt, st) || av_write_trailer(fmt) < 0) return Fail("cannot finish", out);
  for (int b = 0; b < batch; b++) {
    sws_freeContext(sws[b]);
    av_frame_free(&frames_out[b]);
  }
  avcodec_free_context(&enc);
  if (!(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  printf("%s\n", out);
  return 0;
}
