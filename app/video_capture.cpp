// The capture table over FFmpeg's libraries and our packet index
// (movie_index.h, movie_decoder.h).
//
// Decoded frames are converted by one swscale pass straight into the
// caller's buffer as blue-green-red-0 bytes (0x00RRGGBB words), in bands of
// rows whose top bytes are cleared while they are still in cache.  Frames of
// another size than the first are scaled to it in the same pass.  Turned
// movies are converted into a scratch frame and turned into place.
//
// While frames are read in order, a worker thread of the capture decodes the
// next one into a frame of its own while the caller converts the current one
// (a queue of one frame, dropped by any seek).  The worker only runs the
// decoder; it never sees the caller's buffers.
#include "video_capture.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "movie_decoder.h"
#include "movie_index.h"

int zef_capture_verbose = 0;

namespace {

// One conversion from a decoded frame to 0x00RRGGBB words at the movie's size.
struct Converter {
  SwsContext* sws = nullptr;
  int sw = 0, sh = 0, sfmt = -1, space = -1, range = -1;
  std::vector<uint32_t> turned;  // upright frame before it is turned into place
  void Free() {
    sws_freeContext(sws);
    sws = nullptr;
    sfmt = -1;
    std::vector<uint32_t>().swap(turned);
  }
  ~Converter() { sws_freeContext(sws); }
};

}  // namespace

struct ZefCapture {
  int in_use;
  std::string path;               // absolute
  ZefMovieIndex index;
  ZefDecoder main;
  long long count;                // frames
  int coded_w, coded_h;           // the first frame's stored size
  int width, height;              // as displayed
  ZefTurn turn;
  double fps;
  double fourcc;
  double time_base_ms;            // presentation time * time_base_ms = milliseconds
  long long next;                 // 0-based index of the frame the next read returns
  long long last_read;            // index of the frame handed out last, -1 none
  Converter convert;              // the caller's conversions
  std::vector<uint32_t> frame32;  // frame for ZEF_CaptureQueryFrame
  std::vector<uint8_t> frame24;
  ZefCaptureStats stats;
  AVFrame* current;               // the caller's frame, index current_n
  long long current_n;
  // Decode-ahead, guarded by lock: the worker decodes frame `want` (and the
  // ones after it) into a free slot; `busy` while it runs the decoder.
  struct Slot {
    AVFrame* frame;
    long long n;
    int state;  // 0 free, 1 being filled, 2 holds frame n
  };
  enum : int { AHEAD = 2 };
  std::mutex lock;
  std::condition_variable wake;
  std::thread worker;
  bool quit, busy;
  long long want;
  Slot ahead[AHEAD];
  double decoded_bytes;           // one decoded frame as the decoder gives it
  ~ZefCapture() {
    if (worker.joinable()) {
      {
        std::lock_guard<std::mutex> lk(lock);
        quit = true;
        wake.notify_all();
      }
      worker.join();
    }
  }
};

static ZefCapture zef_captures[ZEF_MAX_CAPTURES];

namespace {

int Cores() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : (n > 64 ? 64 : (int)n);
}

int SwsSpace(int space) {
  switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_DEFAULT;
  }
}

bool Prepare(Converter& v, const AVFrame* f, int w, int h) {
  int fmt = f->format, space = f->colorspace, range = f->color_range;
  if (v.sws != nullptr && v.sw == f->width && v.sh == f->height && v.sfmt == fmt && v.space == space &&
      v.range == range)
    return true;
  sws_freeContext(v.sws);
  v.sws = nullptr;
  v.sfmt = -1;
  if (fmt < 0 || av_pix_fmt_desc_get((AVPixelFormat)fmt) == nullptr) return false;
  v.sws = sws_getContext(f->width, f->height, (AVPixelFormat)fmt, w, h, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr,
                         nullptr, nullptr);
  if (v.sws == nullptr) return false;
  // Tagged colours (HD and UHD movies) use their own matrix and range.
  int* in_table;
  int* out_table;
  int in_full, out_full, brightness, contrast, saturation;
  if (sws_getColorspaceDetails(v.sws, &in_table, &in_full, &out_table, &out_full, &brightness, &contrast,
                               &saturation) >= 0) {
    bool full = in_full != 0 || range == AVCOL_RANGE_JPEG;
    if (SwsSpace(space) != SWS_CS_DEFAULT || full != (in_full != 0))
      sws_setColorspaceDetails(v.sws, sws_getCoefficients(SwsSpace(space)), full ? 1 : 0, out_table, out_full,
                               brightness, contrast, saturation);
  }
  v.sw = f->width;
  v.sh = f->height;
  v.sfmt = fmt;
  v.space = space;
  v.range = range;
  return true;
}

// Clears the top byte of each word (swscale writes 0xFF there): four words a
// step, on rows still in cache from the conversion.
void ClearTop(uint32_t* d, int w, int rows, int stride) {
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
#endif
  for (int r = 0; r < rows; r++, d += stride) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= w; x += 4) {
      __m128i v = _mm_loadu_si128((const __m128i*)(d + x));
      _mm_storeu_si128((__m128i*)(d + x), _mm_and_si128(v, mask));
    }
#endif
    for (; x < w; x++) d[x] &= 0x00FFFFFFu;
  }
}

// Converts f to w x h words into d (stride words per row), without turning.
bool ConvertPlain(Converter& v, const AVFrame* f, int w, int h, uint32_t* d, int stride) {
  if (f->width <= 0 || f->height <= 0 || f->data[0] == nullptr || !Prepare(v, f, w, h)) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get((AVPixelFormat)f->format);
  uint8_t* dst[4] = {(uint8_t*)d, nullptr, nullptr, nullptr};
  int dst_stride[4] = {stride * 4, 0, 0, 0};
  int planes = av_pix_fmt_count_planes((AVPixelFormat)f->format);
  bool pal = (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0;
  int band = pal ? f->height : 32 << desc->log2_chroma_h;  // whole chroma rows in every band
  int done = 0;
  for (int y = 0; y < f->height; y += band) {
    int n = std::min(band, f->height - y);
    const uint8_t* src[4] = {f->data[0], f->data[1], f->data[2], f->data[3]};
    for (int p = 0; p < planes && p < 4 && !pal; p++) {
      int shift = (p == 1 || p == 2) ? desc->log2_chroma_h : 0;
      src[p] = f->data[p] + (ptrdiff_t)(y >> shift) * f->linesize[p];
    }
    int out = sws_scale(v.sws, src, f->linesize, y, n, dst, dst_stride);
    if (out < 0) return false;
    if (out > h - done) out = h - done;
    ClearTop(d + (size_t)done * stride, w, out, stride);
    done += out;
  }
  return done == h;
}

// Converts f into d as displayed: width x height words, stride words apart.
bool Convert(ZefCapture* c, Converter& v, const AVFrame* f, uint32_t* d, int stride) {
  int w = c->coded_w, h = c->coded_h;
  const ZefTurn& t = c->turn;
  if (!t.transpose && !t.flip_x && !t.flip_y) return ConvertPlain(v, f, w, h, d, stride);
  v.turned.resize((size_t)w * h);
  if (!ConvertPlain(v, f, w, h, v.turned.data(), w)) return false;
  const uint32_t* s = v.turned.data();
  for (int y = 0; y < c->height; y++) {
    uint32_t* row = d + (size_t)y * stride;
    for (int x = 0; x < c->width; x++) {
      int sx = t.transpose ? y : x, sy = t.transpose ? x : y;
      if (t.flip_x) sx = w - 1 - sx;
      if (t.flip_y) sy = h - 1 - sy;
      row[x] = s[(size_t)sy * w + sx];
    }
  }
  return true;
}

// The codec's four-character code from the container (or FFmpeg's tables).
double FourCc(const AVCodecParameters* p) {
  unsigned tag = p->codec_tag;
  if (tag == 0) {
    const AVCodecTag* tables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
    tag = av_codec_get_tag(tables, p->codec_id);
  }
  return (double)tag;
}

// ---------------------------------------------------------------- decode-ahead
ZefCapture::Slot* FreeSlot(ZefCapture* c) {
  for (auto& s : c->ahead)
    if (s.state == 0) return &s;
  return nullptr;
}

void WorkerLoop(ZefCapture* c) {
  std::unique_lock<std::mutex> lk(c->lock);
  for (;;) {
    c->wake.wait(lk, [c] { return c->quit || (c->want >= 0 && FreeSlot(c) != nullptr); });
    if (c->quit) return;
    ZefCapture::Slot* s = FreeSlot(c);
    long long n = c->want;
    s->state = 1;
    s->n = n;
    c->busy = true;
    lk.unlock();
    bool ok = ZEF_DecoderGet(&c->main, n, s->frame);
    lk.lock();
    c->busy = false;
    s->state = ok ? 2 : 0;
    if (c->want == n) c->want = ok && n + 1 < c->count ? n + 1 : -1;
    c->wake.notify_all();
  }
}

void StartWorker(ZefCapture* c, long long from) {
  if (from < 0 || from >= c->count) return;
  if (!c->worker.joinable()) c->worker = std::thread(WorkerLoop, c);
  c->want = from;
  c->wake.notify_all();
}

void StopWorker(ZefCapture* c) {
  {
    std::lock_guard<std::mutex> lk(c->lock);
    c->quit = true;
    c->wake.notify_all();
  }
  if (c->worker.joinable()) c->worker.join();
  c->quit = false;
  c->busy = false;
  c->want = -1;
  for (auto& s : c->ahead) s.state = 0;
}

// Frame n of the main decoder into c->current: taken from the decode-ahead
// when it is there, else decoded here with the worker resting.  While reading
// in order (ahead), the worker goes on after n.
bool DecodeCurrent(ZefCapture* c, long long n, bool ahead) {
  std::unique_lock<std::mutex> lk(c->lock);
  for (;;) {
    for (auto& s : c->ahead)
      if (s.state == 2 && s.n == n) {
        std::swap(s.frame, c->current);
        s.state = 0;
        c->current_n = n;
        for (auto& t : c->ahead)
          if (t.state == 2 && t.n < n) t.state = 0;
        if (ahead && c->want < 0) {
          long long last = n;
          for (auto& t : c->ahead)
            if (t.state != 0) last = std::max(last, t.n);
          StartWorker(c, last + 1);
        }
        c->wake.notify_all();
        return true;
      }
    // The worker is on it: wait for it.
    bool coming = false;
    for (auto& s : c->ahead)
      if (s.state == 1 && s.n == n) coming = true;
    if (!coming) break;
    c->wake.wait(lk, [c, n] {
      for (auto& s : c->ahead)
        if (s.state == 1 && s.n == n) return false;
      return true;
    });
  }
  // Not decoded ahead: the worker rests, its frames are dropped.
  c->want = -1;
  c->wake.wait(lk, [c] { return !c->busy; });
  for (auto& s : c->ahead) s.state = 0;
  if (c->current_n != n) {
    lk.unlock();
    c->current_n = -1;
    if (!ZEF_DecoderGet(&c->main, n, c->current)) return false;
    c->current_n = n;
    lk.lock();
  }
  if (ahead) StartWorker(c, n + 1);
  return true;
}

// Frame n converted into d; while reading in order the decoder goes on with n + 1.
bool ReadInto(ZefCapture* c, long long n, uint32_t* d, int stride) {
  if (n < 0 || n >= c->count || c->width <= 0) return false;
  bool in_order = c->last_read >= 0 && n == c->last_read + 1;
  bool ok = DecodeCurrent(c, n, in_order);
  ok = ok && Convert(c, c->convert, c->current, d, stride);
  c->last_read = ok ? n : -1;
  if (ok) c->stats.reads++;
  return ok;
}

void LogQuietly(void*, int level, const char* format, va_list args) {
  if (zef_capture_verbose) av_log_default_callback(nullptr, level, format, args);
}

}  // namespace

ZefCapture* ZEF_CaptureOpen(const char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  ZefCapture* c = nullptr;
  for (int i = 0; i < ZEF_MAX_CAPTURES; i++)
    if (!zef_captures[i].in_use) { c = &zef_captures[i]; break; }
  if (c == nullptr) return nullptr;
  av_log_set_callback(LogQuietly);
  // An absolute name: FFmpeg then never takes a part before a colon for a protocol.
  std::string abs;
  if (path[0] == '/') {
    abs = path;
  } else {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
    abs = std::string(cwd) + "/" + path;
  }
  c->path = abs;
  c->stats = {};
  ZefMovieIndex& x = c->index;
  if (ZEF_ReadIndexCache(abs.c_str(), &x)) {
    c->stats.index_from_cache = 1;
  } else {
    if (!ZEF_BuildMovieIndex(abs.c_str(), &x)) return nullptr;
    // Four threads at most: each holds frames (about 8 MB of HD frames).
    ZEF_TrimMovieIndex(abs.c_str(), &x, std::min(Cores(), 4));
    ZEF_WriteIndexCache(abs.c_str(), x);
  }
  c->main = ZefDecoder{};
  // The first frame is decoded on one thread: a decoder's threads each hold
  // frames, and a composition does not need them (it decodes on decoders of
  // its own).  The next read opens the decoder again with its threads.
  if (!ZEF_DecoderOpen(&c->main, c->path.c_str(), &x, 1)) {
    x = ZefMovieIndex{};
    return nullptr;
  }
  c->in_use = 1;
  const AVStream* st = c->main.fmt->streams[x.stream];
  c->count = x.frames();
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  c->fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  c->fourcc = FourCc(st->codecpar);
  c->time_base_ms = av_q2d(st->time_base) * 1000.0;
  c->turn = ZEF_StreamTurn(c->path.c_str(), x.stream);
  c->next = 0;
  c->last_read = -1;
  c->quit = c->busy = false;
  c->want = -1;
  c->current = av_frame_alloc();
  bool frames = c->current != nullptr;
  for (auto& slot : c->ahead) {
    slot.frame = av_frame_alloc();
    slot.state = 0;
    frames = frames && slot.frame != nullptr;
  }
  c->current_n = -1;
  c->coded_w = c->coded_h = c->width = c->height = 0;
  c->decoded_bytes = 0;
  // The first frame gives the size every frame is delivered at.
  if (c->count > 0 && frames && ZEF_DecoderGet(&c->main, 0, c->current)) {
    c->current_n = 0;
    c->coded_w = c->current->width;
    c->coded_h = c->current->height;
    int bytes = av_image_get_buffer_size((AVPixelFormat)c->current->format, c->coded_w, c->coded_h, 1);
    c->decoded_bytes = bytes > 0 ? (double)bytes : 4.0 * c->coded_w * c->coded_h;
    c->width = c->turn.transpose ? c->coded_h : c->coded_w;
    c->height = c->turn.transpose ? c->coded_w : c->coded_h;
  }
  ZEF_DecoderSuspend(&c->main);
  // Two cores are left to the caller's conversion and show.
  c->main.threads = std::max(1, Cores() - 2);
  return c;
}

int ZEF_CaptureReadFrame(ZefCapture* c, uint32_t* destination, int stride) {
  if (c == nullptr || !c->in_use || destination == nullptr || stride < c->width) return 0;
  if (!ReadInto(c, c->next, destination, stride)) return 0;
  c->next++;
  return 1;
}

const uint8_t* ZEF_CaptureQueryFrame(ZefCapture* c) {
  if (c == nullptr || !c->in_use || c->width <= 0) return nullptr;
  size_t px = (size_t)c->width * c->height;
  c->frame32.resize(px);
  if (!ZEF_CaptureReadFrame(c, c->frame32.data(), c->width)) return nullptr;
  c->frame24.resize(px * 3);
  uint8_t* o = c->frame24.data();
  for (size_t i = 0; i < px; i++, o += 3) {
    uint32_t p = c->frame32[i];
    o[0] = (uint8_t)p;
    o[1] = (uint8_t)(p >> 8);
    o[2] = (uint8_t)(p >> 16);
  }
  return c->frame24.data();
}

double ZEF_CaptureGetProperty(ZefCapture* c, int id) {
  if (c == nullptr || !c->in_use) return 0.0;
  switch (id) {
    case ZEF_CAP_POS_MSEC: {
      const ZefMovieIndex& x = c->index;
      if (c->last_read < 0 || !x.timed || x.frame_pts.empty()) return 0.0;
      return (double)(x.frame_pts[(size_t)c->last_read] - x.frame_pts[0]) * c->time_base_ms;
    }
    case ZEF_CAP_POS_FRAMES: return (double)c->next;
    case ZEF_CAP_POS_AVI_RATIO: return c->count > 0 ? (double)c->next / (double)c->count : 0.0;
    case ZEF_CAP_FRAME_WIDTH: return c->width;
    case ZEF_CAP_FRAME_HEIGHT: return c->height;
    case ZEF_CAP_FPS: return c->fps;
    case ZEF_CAP_FOURCC: return c->fourcc;
    case ZEF_CAP_FRAME_COUNT: return (double)c->count;
    default: return 0.0;
  }
}

double ZEF_CaptureFrameTime(ZefCapture* c, long long n) {
  if (c == nullptr || !c->in_use || n < 0 || n >= c->count) return -1.0;
  const ZefMovieIndex& x = c->index;
  if (x.timed && (size_t)n < x.frame_pts.size()) return (double)(x.frame_pts[(size_t)n] - x.frame_pts[0]) * c->time_base_ms;
  return c->fps > 0.0 ? (double)n * 1000.0 / c->fps : -1.0;
}

int ZEF_CaptureSetProperty(ZefCapture* c, int id, double value) {
  if (c == nullptr || !c->in_use || id != ZEF_CAP_POS_FRAMES) return 0;
  // Truncation toward zero, as a frame number given as a double is meant;
  // negative and absurd values are kept inside the index range.
  if (!(value >= 0.0)) value = 0.0;
  if (value > 9.0e15) value = 9.0e15;
  c->next = (long long)value;
  return 1;
}

void ZEF_CaptureRelease(ZefCapture* c) {
  if (c == nullptr || !c->in_use) return;
  StopWorker(c);
  ZEF_DecoderClose(&c->main);
  av_frame_free(&c->current);
  for (auto& slot : c->ahead) av_frame_free(&slot.frame);
  c->index = ZefMovieIndex{};
  c->convert.Free();
  std::vector<uint32_t>().swap(c->frame32);
  std::vector<uint8_t>().swap(c->frame24);
  std::string().swap(c->path);
  c->in_use = 0;
}

int ZEF_CaptureIsKeyFrame(ZefCapture* c, long long n) {
  if (c == nullptr || !c->in_use || n < 0 || n >= c->count) return 0;
  const ZefMovieIndex& x = c->index;
  return x.packets[(size_t)x.frame_packet[(size_t)n]].key ? 1 : 0;
}

ZefCaptureStats ZEF_CaptureStats(ZefCapture* c) {
  if (c == nullptr) return {};
  std::lock_guard<std::mutex> lk(c->lock);
  ZefCaptureStats s = c->stats;
  if (!c->busy) {
    s.seeks += c->main.seeks;
    s.decoded += c->main.decoded;
  }
  return s;
}

// ---------------------------------------------------------------- many frames
namespace {

// The decoders of a composition and the threads of each, optionally within
// a memory budget beside the output image.  The budget is off: at 1920 x 1080
// a budget of 90 MB leaves one decoder of seven threads, which takes about
// twice the time of seven decoders of two (and 250 MB less).
struct LanePlan {
  int lanes, threads;
};
const double kDecoderBudget = 0;  // bytes; 0: no budget

LanePlan PlanLanes(int cores, int runs, double decoded_bytes, double frame_bytes) {
  // By measurement (H.264, FFmpeg 5.1) a decoder holds about 8 decoded frames
  // plus 2.6 for each of its threads; each lane holds one converted frame.
  auto cost = [&](int lanes, int threads) {
    return lanes * (decoded_bytes * (8.0 + 2.6 * threads) + frame_bytes);
  };
  // The most decoders (one per run, two threads each at least) that fit,
  // as long as they keep half the cores busy.
  int most = std::max(1, std::min(runs, std::max(1, cores / 2)));
  for (int l = most; l >= 1 && kDecoderBudget > 0; l--) {
    int t = std::max(1, cores / l);
    while (t > 1 && cost(l, t) > kDecoderBudget) t--;
    if (cost(l, t) <= kDecoderBudget && (t >= 2 || l == 1) && l * t >= std::max(1, cores / 2)) return {l, t};
  }
  // No budget, or frames too big for it: speed first, one decoder per run
  // sharing the cores, with no more than 64 MB of converted frames handed over.
  int l = std::min<int>(most, (int)std::max(1.0, (64 << 20) / std::max(1.0, frame_bytes)));
  return {l, std::max(1, cores / l)};
}

struct Job {
  long long frame;
  int i;  // position in the caller's list
};

// One decoder of a parallel read and the frame it hands over.
struct Lane {
  ZefDecoder decoder;
  AVFrame* frame = nullptr;
  Converter convert;
  std::vector<Job> jobs;
  std::vector<uint32_t> pixels;
  size_t next = 0;  // job whose pixels are ready
  int ready = 0;    // 1 when pixels hold job `next` (or it failed) for the caller
  bool ok = false;
  std::thread thread;
};

struct Shared {
  std::mutex lock;
  std::condition_variable wake;
};

void LaneLoop(ZefCapture* c, Lane* lane, Shared* sh) {
  for (size_t j = 0; j < lane->jobs.size(); j++) {
    bool ok = ZEF_DecoderGet(&lane->decoder, lane->jobs[j].frame, lane->frame);
    std::unique_lock<std::mutex> lk(sh->lock);
    sh->wake.wait(lk, [&] { return lane->ready == 0; });
    lk.unlock();
    ok = ok && Convert(c, lane->convert, lane->frame, lane->pixels.data(), c->width);
    lk.lock();
    lane->next = j;
    lane->ok = ok;
    lane->ready = 1;
    sh->wake.notify_all();
  }
}

// Groups of frames in order: a new group starts where a decoder would seek.
std::vector<std::vector<Job>> Runs(ZefCapture* c, std::vector<Job> jobs) {
  const ZefMovieIndex& x = c->index;
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.frame < b.frame; });
  std::vector<std::vector<Job>> runs;
  long long prev = -1;
  for (const Job& j : jobs) {
    bool seek = runs.empty();
    if (!seek && x.timed && j.frame != prev) {
      // Forward from the frame before when its packets reach the start key.
      long long start = x.frame_start[(size_t)j.frame];
      long long at = x.frame_packet[(size_t)prev];
      seek = start > at && (double)(start - at) * c->main.frame_cost > c->main.seek_cost;
    }
    if (seek) runs.emplace_back();
    runs.back().push_back(j);
    prev = j.frame;
  }
  return runs;
}

}  // namespace

void ZEF_CaptureReadFrames(ZefCapture* c, const long long* frames, int count, ZefFrameSink deliver, void* user) {
  if (deliver == nullptr || frames == nullptr || count <= 0) return;
  if (c == nullptr || !c->in_use || c->width <= 0) {
    for (int i = 0; i < count; i++) deliver(user, i, nullptr);
    return;
  }
  std::vector<Job> valid;
  for (int i = 0; i < count; i++) {
    if (frames[i] >= 0 && frames[i] < c->count) valid.push_back({frames[i], i});
    else deliver(user, i, nullptr);
  }
  if (valid.empty()) return;
  {  // The decode-ahead rests (its costs are read below).
    std::unique_lock<std::mutex> lk(c->lock);
    c->want = -1;
    c->wake.wait(lk, [c] { return !c->busy; });
  }
  std::vector<std::vector<Job>> runs = Runs(c, valid);
  size_t frame_bytes = (size_t)c->width * c->height * 4;
  LanePlan plan = PlanLanes(Cores(), (int)runs.size(), c->decoded_bytes, (double)frame_bytes);
  int lanes = plan.lanes;
  if (Cores() < 2 || !c->index.timed) lanes = 0;
  if (lanes <= 0) {
    // The capture's own decoder, frames in order.
    std::vector<uint32_t> pixels(frame_bytes / 4);
    for (const auto& run : runs)
      for (const Job& j : run) {
        bool ok = DecodeCurrent(c, j.frame, false) && Convert(c, c->convert, c->current, pixels.data(), c->width);
        deliver(user, j.i, ok ? pixels.data() : nullptr);
      }
    c->last_read = -1;
    c->stats.sources = std::max(c->stats.sources, 1);
    return;
  }
  // The capture's own decoder is not needed meanwhile: its memory goes.
  ZEF_DecoderSuspend(&c->main);
  av_frame_unref(c->current);
  c->current_n = -1;
  // Runs shared out so that each lane has about the same frames to decode:
  // the longest first, each to the lane with the least so far; a lane
  // decodes its runs in frame order.
  const ZefMovieIndex& x = c->index;
  std::vector<long long> cost(runs.size());
  std::vector<size_t> order(runs.size());
  for (size_t r = 0; r < runs.size(); r++) {
    cost[r] = std::max(1LL, x.frame_packet[(size_t)runs[r].back().frame] -
                                (long long)x.frame_start[(size_t)runs[r].front().frame] + 1);
    order[r] = r;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
  std::vector<Lane> lane(lanes);
  std::vector<long long> load(lanes, 0);
  for (size_t r : order) {
    int l = (int)(std::min_element(load.begin(), load.end()) - load.begin());
    load[l] += cost[r];
    for (const Job& j : runs[r]) lane[l].jobs.push_back(j);
  }
  for (Lane& ln : lane)
    std::sort(ln.jobs.begin(), ln.jobs.end(), [](const Job& a, const Job& b) { return a.frame < b.frame; });
  int threads = plan.threads;
  Shared sh;
  int started = 0;
  for (Lane& ln : lane) {
    if (ln.jobs.empty()) continue;
    ln.frame = av_frame_alloc();
    if (ln.frame == nullptr || !ZEF_DecoderOpen(&ln.decoder, c->path.c_str(), &c->index, threads)) {
      for (const Job& j : ln.jobs) deliver(user, j.i, nullptr);
      ln.jobs.clear();
      continue;
    }
    ln.pixels.resize(frame_bytes / 4);
    ln.thread = std::thread(LaneLoop, c, &ln, &sh);
    started++;
  }
  c->stats.sources = std::max(c->stats.sources, started);
  size_t remaining = 0;
  for (const Lane& ln : lane) remaining += ln.jobs.size();
  while (remaining > 0) {
    Lane* got = nullptr;
    {
      std::unique_lock<std::mutex> lk(sh.lock);
      sh.wake.wait(lk, [&] {
        for (Lane& ln : lane)
          if (ln.ready) return true;
        return false;
      });
      for (Lane& ln : lane)
        if (ln.ready) { got = &ln; break; }
    }
    deliver(user, got->jobs[got->next].i, got->ok ? got->pixels.data() : nullptr);
    remaining--;
    std::lock_guard<std::mutex> lk(sh.lock);
    got->ready = 0;
    sh.wake.notify_all();
  }
  for (Lane& ln : lane) {
    if (ln.thread.joinable()) ln.thread.join();
    c->stats.seeks += ln.decoder.seeks;
    c->stats.decoded += ln.decoder.decoded;
    ZEF_DecoderClose(&ln.decoder);
    av_frame_free(&ln.frame);
  }
}
