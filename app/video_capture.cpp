// The capture table over ffms2.
//
// ffms2 returns frame n of the index exactly; it decodes forward when no key
// frame lies between the decoder's position and n (within a margin of ten
// frames) and seeks to the key frame before n otherwise.  Frames come out in
// the decoder's own pixel format; one swscale pass converts them straight
// into the caller's buffer as blue-green-red-0 bytes (0x00RRGGBB words), in
// bands of rows whose top bytes are cleared while they are still in cache.
// Frames of another size than the first are scaled to it in the same pass.
// Rotated movies are converted into a scratch frame and turned into place.
//
// While frames are read in order, a worker thread of the capture decodes
// the next one as soon as the current one is converted (the decoder keeps one
// frame at a time, so that is the queue: one frame, dropped by any seek).
// The worker only calls the decoder; it never sees the caller's buffers.
#include "video_capture.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ffms.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "movie_index.h"

int zef_capture_verbose = 0;

namespace {

// One conversion from a decoded frame to 0x00RRGGBB words at the movie's size.
struct Converter {
  SwsContext* sws = nullptr;
  int sw = 0, sh = 0, sfmt = -1, space = -1, range = -1;
  std::vector<uint32_t> turned;  // upright frame before it is turned into place
  ~Converter() { sws_freeContext(sws); }
};

// One decoder over the movie's index.
struct Source {
  FFMS_VideoSource* video = nullptr;
  FFMS_Track* track = nullptr;
  long long at = -1;  // index of the frame the decoder gave last
  std::atomic<long long> seeks{0}, decoded{0};
  void Close() {
    if (video != nullptr) FFMS_DestroyVideoSource(video);
    video = nullptr;
    track = nullptr;
    at = -1;
  }
};

}  // namespace

struct ZefCapture {
  int in_use;
  std::string path;               // absolute
  FFMS_Index* index;
  int track_number;
  Source main;
  long long count;                // frames
  int coded_w, coded_h;           // the first frame's stored size
  int width, height;              // as displayed
  int rotation;                   // clockwise quarter turns 0..3
  int flip;                       // 0, 1 mirror left-right, -1 upside down
  double fps;
  double fourcc;
  long long next;                 // 0-based index of the frame the next read returns
  long long last_read;            // index of the frame handed out last, -1 none
  double time_base_ms;            // PTS * time_base_ms = milliseconds
  int64_t first_pts;
  Converter convert;              // the caller's conversions
  std::vector<uint32_t> frame32;  // frame for ZEF_CaptureQueryFrame
  std::vector<uint8_t> frame24;
  ZefCaptureStats stats;
  // Decode-ahead, guarded by lock: `held` is the frame in the decoder's
  // buffer (valid while the worker is not busy), `want` the frame the worker
  // is asked to decode next.
  std::mutex lock;
  std::condition_variable wake;
  std::thread worker;
  bool quit, busy;
  long long want, held;
  const FFMS_Frame* held_frame;
};

static ZefCapture zef_captures[ZEF_MAX_CAPTURES];

namespace {

int Cores() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : (n > 64 ? 64 : (int)n);
}

void SetLogging() {
  static std::once_flag once;
  std::call_once(once, [] { FFMS_Init(0, 0); });
  FFMS_SetLogLevel(zef_capture_verbose ? AV_LOG_INFO : AV_LOG_QUIET);
}

bool OpenSource(ZefCapture* c, Source* s, int threads) {
  char msg[1024];
  FFMS_ErrorInfo e = {0, 0, sizeof msg, msg};
  s->video = FFMS_CreateVideoSource(c->path.c_str(), c->track_number, c->index, threads, FFMS_SEEK_NORMAL, &e);
  if (s->video == nullptr) return false;
  s->track = FFMS_GetTrackFromVideo(s->video);
  s->at = -1;
  return true;
}

// The key frame at or before n (0 when there is none).
long long KeyFrameBefore(FFMS_Track* t, long long n) {
  for (long long k = n; k > 0; k--) {
    const FFMS_FrameInfo* fi = FFMS_GetFrameInfo(t, (int)k);
    if (fi != nullptr && fi->KeyFrame) return k;
  }
  return 0;
}

// ffms2's choice for frame n: 1 when it seeks (n behind the decoder, or a key
// frame more than ten frames ahead of it).
bool SeeksFor(const Source& s, long long n) {
  if (s.at < 0 || n < s.at) return true;
  return KeyFrameBefore(s.track, n) > s.at + 10;
}

// Frame n from the decoder of s; counts the work.  Null when it cannot be decoded.
const FFMS_Frame* Decode(ZefCapture* c, Source* s, long long n) {
  if (n < 0 || n >= c->count || n > INT_MAX) return nullptr;
  if (n != s->at) {
    if (SeeksFor(*s, n)) {
      s->seeks++;
      s->decoded += n - KeyFrameBefore(s->track, n) + 1;
    } else {
      s->decoded += n - s->at;
    }
  }
  char msg[1024];
  FFMS_ErrorInfo e = {0, 0, sizeof msg, msg};
  const FFMS_Frame* f = FFMS_GetFrame(s->video, (int)n, &e);
  s->at = f != nullptr ? n : -1;
  if (f == nullptr || f->EncodedWidth <= 0 || f->EncodedHeight <= 0 || f->Data[0] == nullptr) return nullptr;
  return f;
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

bool Prepare(Converter& v, const FFMS_Frame* f, int w, int h) {
  int fmt = f->EncodedPixelFormat, space = f->ColorSpace, range = f->ColorRange;
  if (v.sws != nullptr && v.sw == f->EncodedWidth && v.sh == f->EncodedHeight && v.sfmt == fmt &&
      v.space == space && v.range == range)
    return true;
  sws_freeContext(v.sws);
  v.sws = nullptr;
  if (fmt < 0 || av_pix_fmt_desc_get((AVPixelFormat)fmt) == nullptr) return false;
  v.sws = sws_getContext(f->EncodedWidth, f->EncodedHeight, (AVPixelFormat)fmt, w, h, AV_PIX_FMT_BGR0, SWS_BICUBIC,
                         nullptr, nullptr, nullptr);
  if (v.sws == nullptr) return false;
  // Tagged colours (HD and UHD movies) use their own matrix and range.
  int* in_table;
  int* out_table;
  int in_full, out_full, brightness, contrast, saturation;
  if (sws_getColorspaceDetails(v.sws, &in_table, &in_full, &out_table, &out_full, &brightness, &contrast,
                               &saturation) >= 0) {
    bool full = in_full != 0 || range == FFMS_CR_JPEG;
    if (SwsSpace(space) != SWS_CS_DEFAULT || full != (in_full != 0))
      sws_setColorspaceDetails(v.sws, sws_getCoefficients(SwsSpace(space)), full ? 1 : 0, out_table, out_full,
                               brightness, contrast, saturation);
  }
  v.sw = f->EncodedWidth;
  v.sh = f->EncodedHeight;
  v.sfmt = fmt;
  v.space = space;
  v.range = range;
  return true;
}

void ClearTop(uint32_t* d, int w, int rows, int stride) {
  for (int r = 0; r < rows; r++, d += stride)
    for (int x = 0; x < w; x++) d[x] &= 0x00FFFFFFu;
}

// Converts f to w x h words into d (stride words per row), without turning.
bool ConvertPlain(Converter& v, const FFMS_Frame* f, int w, int h, uint32_t* d, int stride) {
  if (!Prepare(v, f, w, h)) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get((AVPixelFormat)f->EncodedPixelFormat);
  uint8_t* dst[4] = {(uint8_t*)d, nullptr, nullptr, nullptr};
  int dst_stride[4] = {stride * 4, 0, 0, 0};
  int planes = av_pix_fmt_count_planes((AVPixelFormat)f->EncodedPixelFormat);
  int band = 32 << desc->log2_chroma_h;  // whole chroma rows in every band
  int done = 0;
  for (int y = 0; y < f->EncodedHeight; y += band) {
    int n = std::min(band, f->EncodedHeight - y);
    const uint8_t* src[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int p = 0; p < planes && p < 4; p++) {
      int shift = (p == 1 || p == 2) ? desc->log2_chroma_h : 0;
      src[p] = f->Data[p] + (ptrdiff_t)(y >> shift) * f->Linesize[p];
    }
    int out = sws_scale(v.sws, src, f->Linesize, y, n, dst, dst_stride);
    if (out < 0) return false;
    if (out > h - done) out = h - done;
    ClearTop(d + (size_t)done * stride, w, out, stride);
    done += out;
  }
  return done == h;
}

// Converts f into d as displayed: width x height words, stride words apart.
bool Convert(ZefCapture* c, Converter& v, const FFMS_Frame* f, uint32_t* d, int stride) {
  int w = c->coded_w, h = c->coded_h;
  if (c->rotation == 0 && c->flip == 0) return ConvertPlain(v, f, w, h, d, stride);
  v.turned.resize((size_t)w * h);
  if (!ConvertPlain(v, f, w, h, v.turned.data(), w)) return false;
  const uint32_t* s = v.turned.data();
  int W = c->width, H = c->height;  // displayed size
  for (int y = 0; y < H; y++) {
    uint32_t* row = d + (size_t)y * stride;
    for (int x = 0; x < W; x++) {
      int sx, sy;
      switch (c->rotation) {
        case 1: sx = y; sy = h - 1 - x; break;          // a quarter turn clockwise
        case 2: sx = w - 1 - x; sy = h - 1 - y; break;
        case 3: sx = w - 1 - y; sy = x; break;          // a quarter turn anticlockwise
        default: sx = x; sy = y; break;
      }
      if (c->flip == 1) {  // mirrored after the turn
        if (c->rotation & 1) sy = h - 1 - sy; else sx = w - 1 - sx;
      } else if (c->flip == -1) {
        if (c->rotation & 1) sx = w - 1 - sx; else sy = h - 1 - sy;
      }
      row[x] = s[(size_t)sy * w + sx];
    }
  }
  return true;
}

// The codec's four-character code from the container (or FFmpeg's table).
double FourCc(const char* path) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) return 0.0;
  double code = 0.0;
  for (unsigned i = 0; i < fmt->nb_streams; i++) {
    const AVCodecParameters* p = fmt->streams[i]->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    unsigned tag = p->codec_tag;
    if (tag == 0) {
      const AVCodecTag* tables[] = {avformat_get_riff_video_tags(), avformat_get_mov_video_tags(), nullptr};
      tag = av_codec_get_tag(tables, p->codec_id);
    }
    code = (double)tag;
    break;
  }
  avformat_close_input(&fmt);
  return code;
}

// ---------------------------------------------------------------- decode-ahead
void WorkerLoop(ZefCapture* c) {
  std::unique_lock<std::mutex> lk(c->lock);
  for (;;) {
    c->wake.wait(lk, [c] { return c->quit || c->want >= 0; });
    if (c->quit) return;
    long long n = c->want;
    c->want = -1;
    c->busy = true;
    c->held = -1;
    lk.unlock();
    const FFMS_Frame* f = Decode(c, &c->main, n);
    lk.lock();
    c->held = f != nullptr ? n : -1;
    c->held_frame = f;
    c->busy = false;
    c->wake.notify_all();
  }
}

// Waits until the worker rests and keeps it resting; true when it holds frame n.
bool Settle(ZefCapture* c, long long n) {
  std::unique_lock<std::mutex> lk(c->lock);
  c->want = -1;
  c->wake.wait(lk, [c] { return !c->busy; });
  return c->held == n && n >= 0;
}

void AskAhead(ZefCapture* c, long long n) {
  if (n < 0 || n >= c->count) return;
  std::lock_guard<std::mutex> lk(c->lock);
  if (!c->worker.joinable()) c->worker = std::thread(WorkerLoop, c);
  c->want = n;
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
  c->held = -1;
  c->held_frame = nullptr;
}

// Frame n converted into d; the decoder then goes on to n + 1 when reading in order.
bool ReadInto(ZefCapture* c, long long n, uint32_t* d, int stride) {
  if (n < 0 || n >= c->count || c->width <= 0) return false;
  const FFMS_Frame* f = Settle(c, n) ? c->held_frame : Decode(c, &c->main, n);
  {
    std::lock_guard<std::mutex> lk(c->lock);
    c->held = f != nullptr ? n : -1;
    c->held_frame = f;
  }
  bool ok = f != nullptr && Convert(c, c->convert, f, d, stride);
  bool in_order = c->last_read >= 0 && n == c->last_read + 1;
  c->last_read = ok ? n : -1;
  if (ok) c->stats.reads++;
  if (ok && in_order) AskAhead(c, n + 1);
  return ok;
}

}  // namespace

ZefCapture* ZEF_CaptureOpen(const char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  ZefCapture* c = nullptr;
  for (int i = 0; i < ZEF_MAX_CAPTURES; i++)
    if (!zef_captures[i].in_use) { c = &zef_captures[i]; break; }
  if (c == nullptr) return nullptr;
  SetLogging();
  // An absolute name: FFmpeg then never takes a part before a colon for a protocol.
  std::string abs;
  if (path[0] == '/') {
    abs = path;
  } else {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
    abs = std::string(cwd) + "/" + path;
  }
  int from_cache = 0;
  FFMS_Index* index = ZEF_LoadMovieIndex(abs.c_str(), &from_cache);
  if (index == nullptr) return nullptr;
  char msg[1024];
  FFMS_ErrorInfo e = {0, 0, sizeof msg, msg};
  int track = FFMS_GetFirstIndexedTrackOfType(index, FFMS_TYPE_VIDEO, &e);
  if (track < 0) {
    FFMS_DestroyIndex(index);
    return nullptr;
  }
  c->path = abs;
  c->index = index;
  c->track_number = track;
  c->stats = {};
  c->stats.index_from_cache = from_cache;
  c->main.seeks = 0;
  c->main.decoded = 0;
  if (!OpenSource(c, &c->main, Cores())) {
    FFMS_DestroyIndex(index);
    c->index = nullptr;
    return nullptr;
  }
  c->in_use = 1;
  const FFMS_VideoProperties* vp = FFMS_GetVideoProperties(c->main.video);
  c->count = vp->NumFrames > 0 ? vp->NumFrames : 0;
  c->fps = vp->FPSDenominator > 0 ? (double)vp->FPSNumerator / vp->FPSDenominator : 0.0;
  int rot = ((vp->Rotation % 360) + 360) % 360;
  c->rotation = (rot + 45) / 90 % 4;
  c->flip = vp->Flip;
  const FFMS_TrackTimeBase* tb = FFMS_GetTimeBase(c->main.track);
  c->time_base_ms = tb != nullptr && tb->Den != 0 ? (double)tb->Num / (double)tb->Den : 0.0;
  const FFMS_FrameInfo* fi0 = c->count > 0 ? FFMS_GetFrameInfo(c->main.track, 0) : nullptr;
  c->first_pts = fi0 != nullptr ? fi0->PTS : 0;
  c->fourcc = FourCc(abs.c_str());
  c->next = 0;
  c->last_read = -1;
  c->quit = c->busy = false;
  c->want = c->held = -1;
  c->held_frame = nullptr;
  c->coded_w = c->coded_h = c->width = c->height = 0;
  // The first frame gives the size every frame is delivered at.
  const FFMS_Frame* f = c->count > 0 ? Decode(c, &c->main, 0) : nullptr;
  if (f != nullptr) {
    c->coded_w = f->EncodedWidth;
    c->coded_h = f->EncodedHeight;
    c->held = 0;
    c->held_frame = f;
    bool quarter = c->rotation & 1;
    c->width = quarter ? c->coded_h : c->coded_w;
    c->height = quarter ? c->coded_w : c->coded_h;
  }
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
      if (c->last_read < 0) return 0.0;
      const FFMS_FrameInfo* fi = FFMS_GetFrameInfo(c->main.track, (int)c->last_read);
      return fi != nullptr ? (double)(fi->PTS - c->first_pts) * c->time_base_ms : 0.0;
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
  c->main.Close();
  if (c->index != nullptr) FFMS_DestroyIndex(c->index);
  c->index = nullptr;
  sws_freeContext(c->convert.sws);
  c->convert.sws = nullptr;
  c->convert.sfmt = -1;
  std::vector<uint32_t>().swap(c->convert.turned);
  std::vector<uint32_t>().swap(c->frame32);
  std::vector<uint8_t>().swap(c->frame24);
  std::string().swap(c->path);
  c->in_use = 0;
}

int ZEF_CaptureIsKeyFrame(ZefCapture* c, long long n) {
  if (c == nullptr || !c->in_use || n < 0 || n >= c->count) return 0;
  const FFMS_FrameInfo* fi = FFMS_GetFrameInfo(c->main.track, (int)n);
  return fi != nullptr && fi->KeyFrame ? 1 : 0;
}

ZefCaptureStats ZEF_CaptureStats(ZefCapture* c) {
  if (c == nullptr) return {};
  ZefCaptureStats s = c->stats;
  s.seeks += c->main.seeks;
  s.decoded += c->main.decoded;
  return s;
}

// ---------------------------------------------------------------- many frames
namespace {

struct Job {
  long long frame;
  int i;  // position in the caller's list
};

// One decoder of a parallel read and the frame it hands over.
struct Lane {
  Source source;
  Converter convert;
  std::vector<Job> jobs;
  std::vector<uint32_t> pixels;
  size_t next = 0;      // job being worked on
  int ready = 0;        // 1 when pixels hold job `next` (or it failed) for the caller
  bool ok = false;
  std::thread thread;
};

struct Shared {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
};

void LaneLoop(ZefCapture* c, Lane* lane, Shared* sh) {
  for (size_t j = 0; j < lane->jobs.size(); j++) {
    const FFMS_Frame* f = Decode(c, &lane->source, lane->jobs[j].frame);
    std::unique_lock<std::mutex> lk(sh->lock);
    sh->wake.wait(lk, [&] { return sh->stop || lane->ready == 0; });
    if (sh->stop) return;
    lk.unlock();
    bool ok = f != nullptr && Convert(c, lane->convert, f, lane->pixels.data(), c->width);
    lk.lock();
    lane->next = j;
    lane->ok = ok;
    lane->ready = 1;
    sh->wake.notify_all();
  }
}

// Groups of frames in order: a new group starts where the decoder would seek.
std::vector<std::vector<Job>> Runs(ZefCapture* c, std::vector<Job> jobs) {
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.frame < b.frame; });
  std::vector<std::vector<Job>> runs;
  long long prev = -1;
  for (const Job& j : jobs) {
    bool seek = runs.empty() || (j.frame >= prev && KeyFrameBefore(c->main.track, j.frame) > prev + 10);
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
  std::vector<std::vector<Job>> runs = Runs(c, valid);
  // Decoders to use: one per run at most, four at most, each with a share of
  // the cores; fewer for big frames, whose decoders hold much memory.
  size_t frame_bytes = (size_t)c->width * c->height * 4;
  int lanes = (int)std::min<size_t>(runs.size(), 4);
  if (frame_bytes > (16u << 20)) lanes = std::min(lanes, 2);
  if (Cores() < 2) lanes = 1;
  if (lanes <= 1) {
    // One decoder: the capture's own, frames in order.
    std::vector<uint32_t> pixels(frame_bytes / 4);
    Settle(c, -1);
    for (const auto& run : runs)
      for (const Job& j : run) {
        const FFMS_Frame* f = Decode(c, &c->main, j.frame);
        bool ok = f != nullptr && Convert(c, c->convert, f, pixels.data(), c->width);
        deliver(user, j.i, ok ? pixels.data() : nullptr);
      }
    std::lock_guard<std::mutex> lk(c->lock);
    c->held = -1;
    c->held_frame = nullptr;
    c->last_read = -1;
    c->stats.sources = std::max(c->stats.sources, 1);
    return;
  }
  // Runs shared out in order so that each lane has about the same frames to decode.
  long long total = 0;
  std::vector<long long> cost(runs.size());
  for (size_t r = 0; r < runs.size(); r++) {
    cost[r] = runs[r].back().frame - KeyFrameBefore(c->main.track, runs[r].front().frame) + 1;
    total += cost[r];
  }
  std::vector<Lane> lane(lanes);
  long long acc = 0;
  for (size_t r = 0; r < runs.size(); r++) {
    int l = (int)std::min<long long>(lanes - 1, acc * lanes / std::max<long long>(total, 1));
    acc += cost[r];
    for (const Job& j : runs[r]) lane[l].jobs.push_back(j);
  }
  int threads = std::max(1, Cores() / lanes);
  Shared sh;
  int started = 0;
  for (Lane& ln : lane) {
    if (ln.jobs.empty()) continue;
    if (!OpenSource(c, &ln.source, threads)) {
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
    c->stats.seeks += ln.source.seeks;
    c->stats.decoded += ln.source.decoded;
    ln.source.Close();
  }
}
