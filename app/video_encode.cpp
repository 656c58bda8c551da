// Movie writing with FFmpeg's libraries: our own RGB to YUV 4:2:0
// conversion (with the padding to even sizes), the first encoder of the
// container's list that opens, and the muxer writing through the platform's
// whole-file replacement (its descriptor, with seeks for the MP4 index).
#include "video_encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <errno.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "video_capture.h"

namespace {

void set_error(char* error, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void set_error(char* error, int size, const char* format, ...) {
  if (!error || size <= 0) return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(error, (size_t)size, format, ap);
  va_end(ap);
  for (char* p = error; *p; p++)
    if (*p == '\n' || *p == '\r') *p = ' ';
}

// FFmpeg's own messages only when asked for (--verbose), as while reading.
void log_quietly(void*, int level, const char* format, va_list args) {
  if (zef_capture_verbose) av_log_default_callback(nullptr, level, format, args);
}

bool has_extension(const char* path, const char* ext) {
  size_t n = strlen(path), e = strlen(ext);
  return n > e && strcasecmp(path + n - e, ext) == 0;
}

// ---------------------------------------------------------------- output through the descriptor
struct Output {
  int fd = -1;
  int error = 0;      // the first errno of a failed write or seek
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_out(void* opaque, const uint8_t* buf, int size) {
#else
int write_out(void* opaque, uint8_t* buf, int size) {
#endif
  Output* o = static_cast<Output*>(opaque);
  int done = 0;
  while (done < size) {
    ssize_t w = write(o->fd, buf + done, (size_t)(size - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (!o->error) o->error = w < 0 ? errno : EIO;
      return AVERROR(o->error);
    }
    done += (int)w;
  }
  return size;
}

int64_t seek_out(void* opaque, int64_t offset, int whence) {
  Output* o = static_cast<Output*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return fstat(o->fd, &st) == 0 ? (int64_t)st.st_size : AVERROR(errno);
  }
  off_t r = lseek(o->fd, (off_t)offset, whence & ~AVSEEK_FORCE);
  if (r < 0) {
    if (!o->error) o->error = errno;
    return AVERROR(errno);
  }
  return (int64_t)r;
}

// ---------------------------------------------------------------- conversion
// BT.709 in 16-bit fixed point, limited range (Y 16..235, Cb/Cr 16..240).
constexpr int fix(double v) { return (int)(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr double KR = 0.2126, KB = 0.0722, KG = 1.0 - KR - KB;
constexpr int YR = fix(KR * 219 / 255), YG = fix(KG * 219 / 255), YB = fix(KB * 219 / 255);
constexpr int UR = fix(-KR / (2 * (1 - KB)) * 224 / 255), UG = fix(-KG / (2 * (1 - KB)) * 224 / 255),
              UB = fix(0.5 * 224 / 255);
constexpr int VR = fix(0.5 * 224 / 255), VG = fix(-KG / (2 * (1 - KR)) * 224 / 255),
              VB = fix(-KB / (2 * (1 - KR)) * 224 / 255);

inline uint8_t clamp8(int v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One picture into the frame (even_w x even_h), edge columns and rows repeated.
void convert(const uint32_t* px, int w, int h, AVFrame* f) {
  for (int y = 0; y < f->height; y++) {
    const uint32_t* row = px + (size_t)(y < h ? y : h - 1) * (size_t)w;
    uint8_t* out = f->data[0] + (size_t)y * (size_t)f->linesize[0];
    for (int x = 0; x < f->width; x++) {
      uint32_t c = row[x < w ? x : w - 1];
      int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      out[x] = clamp8(16 + ((YR * r + YG * g + YB * b + 32768) >> 16));
    }
  }
  for (int y = 0; y < f->height / 2; y++) {
    const uint32_t* r0 = px + (size_t)(2 * y < h ? 2 * y : h - 1) * (size_t)w;
    const uint32_t* r1 = px + (size_t)(2 * y + 1 < h ? 2 * y + 1 : h - 1) * (size_t)w;
    uint8_t* u = f->data[1] + (size_t)y * (size_t)f->linesize[1];
    uint8_t* v = f->data[2] + (size_t)y * (size_t)f->linesize[2];
    for (int x = 0; x < f->width / 2; x++) {
      int x0 = 2 * x < w ? 2 * x : w - 1, x1 = 2 * x + 1 < w ? 2 * x + 1 : w - 1;
      uint32_t q[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
      int r = 0, g = 0, b = 0;
      for (uint32_t c : q) {
        r += (c >> 16) & 0xFF;
        g += (c >> 8) & 0xFF;
        b += c & 0xFF;
      }
      // sums of four: the shift takes 2 more bits
      u[x] = clamp8(128 + ((UR * r + UG * g + UB * b + (1 << 17)) >> 18));
      v[x] = clamp8(128 + ((VR * r + VG * g + VB * b + (1 << 17)) >> 18));
    }
  }
}

// ---------------------------------------------------------------- the job
struct Job {
  ZpSaveFile file = nullptr;
  Output out;
  AVFormatContext* fmt = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  char reason[256] = "";
};

void av_reason(Job* j, const char* what, int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  if (j->out.error) snprintf(text, sizeof text, "%s", ZP_FileResultText(ZP_FileResultOfErrno(j->out.error)));
  else av_strerror(err, text, sizeof text);
  snprintf(j->reason, sizeof j->reason, "%s: %s", what, text);
}

void release(Job* j) {
  av_frame_free(&j->frame);
  av_packet_free(&j->pkt);
  avcodec_free_context(&j->enc);
  if (j->fmt) avformat_free_context(j->fmt);
  j->fmt = nullptr;
  if (j->io) {
    av_freep(&j->io->buffer);
    avio_context_free(&j->io);
  }
}

// Opens the first encoder of the list that works for the picture.
bool open_encoder(Job* j, const char* const* names, int width, int height, int delay_ms) {
  for (int i = 0; names[i]; i++) {
    const AVCodec* codec = avcodec_find_encoder_by_name(names[i]);
    if (!codec) continue;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) break;
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    av_reduce(&c->time_base.num, &c->time_base.den, delay_ms, 1000, 1 << 16);
    c->framerate = av_inv_q(c->time_base);
    c->gop_size = 12;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    AVDictionary* opts = nullptr;
    if (!strcmp(names[i], "libx264")) {
      av_dict_set(&opts, "crf", "18", 0);
    } else if (!strcmp(names[i], "libvpx-vp9")) {
      av_dict_set(&opts, "crf", "30", 0);   // constant quality: no bit rate
      av_dict_set(&opts, "b", "0", 0);
      av_dict_set(&opts, "deadline", "good", 0);
      av_dict_set(&opts, "cpu-used", "4", 0);
      av_dict_set(&opts, "row-mt", "1", 0);
    } else if (!strcmp(names[i], "libvpx")) {
      c->bit_rate = 4000000;
      av_dict_set(&opts, "crf", "8", 0);
      av_dict_set(&opts, "cpu-used", "4", 0);
    } else {  // MPEG-4 part 2: a fixed quantiser
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = FF_QP2LAMBDA * 3;
    }
    if (j->fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, &opts);
    av_dict_free(&opts);
    if (r >= 0) {
      j->enc = c;
      return true;
    }
    avcodec_free_context(&c);
  }
  return false;
}

// Sends one frame (null: the end) and writes every packet that comes out.
bool encode(Job* j, AVFrame* f) {
  int r = avcodec_send_frame(j->enc, f);
  if (r < 0) {
    av_reason(j, "encoding failed", r);
    return false;
  }
  for (;;) {
    r = avcodec_receive_packet(j->enc, j->pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      av_reason(j, "encoding failed", r);
      return false;
    }
    if (j->pkt->duration <= 0) j->pkt->duration = 1;
    av_packet_rescale_ts(j->pkt, j->enc->time_base, j->stream->time_base);
    j->pkt->stream_index = j->stream->index;
    r = av_interleaved_write_frame(j->fmt, j->pkt);
    if (r < 0) {
      av_reason(j, "cannot write", r);
      return false;
    }
  }
}

bool run(Job* j, const char* path, const uint32_t* frames, int width, int height, const int* sequence,
         int length, int delay_ms) {
  bool mp4 = has_extension(path, ".mp4");
  static const char* const kMp4[] = {"libx264", "mpeg4", nullptr};
  static const char* const kWebm[] = {"libvpx-vp9", "libvpx", nullptr};
  if (avformat_alloc_output_context2(&j->fmt, nullptr, mp4 ? "mp4" : "webm", nullptr) < 0 || !j->fmt) {
    snprintf(j->reason, sizeof j->reason, "FFmpeg has no %s writer", mp4 ? "MP4" : "WebM");
    return false;
  }
  int even_w = width + (width & 1), even_h = height + (height & 1);
  if (!open_encoder(j, mp4 ? kMp4 : kWebm, even_w, even_h, delay_ms)) {
    snprintf(j->reason, sizeof j->reason, "no %s encoder could take %dx%d pictures",
             mp4 ? "H.264 or MPEG-4" : "VP9 or VP8", even_w, even_h);
    return false;
  }
  j->stream = avformat_new_stream(j->fmt, nullptr);
  j->frame = av_frame_alloc();
  j->pkt = av_packet_alloc();
  if (!j->stream || !j->frame || !j->pkt || avcodec_parameters_from_context(j->stream->codecpar, j->enc) < 0) {
    snprintf(j->reason, sizeof j->reason, "out of memory");
    return false;
  }
  j->stream->time_base = j->enc->time_base;
  j->stream->avg_frame_rate = j->stream->r_frame_rate = j->enc->framerate;

  int r = 0;
  j->file = ZP_SaveFileBegin(path, &r);
  if (!j->file) {
    snprintf(j->reason, sizeof j->reason, "cannot write: %s", ZP_FileResultText(r));
    return false;
  }
  j->out.fd = ZP_SaveFileDescriptor(j->file);
  enum { BUFFER = 1 << 16 };
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(BUFFER));
  j->io = buffer ? avio_alloc_context(buffer, BUFFER, 1, &j->out, nullptr, write_out, seek_out) : nullptr;
  if (!j->io) {
    av_free(buffer);
    snprintf(j->reason, sizeof j->reason, "out of memory");
    return false;
  }
  j->fmt->pb = j->io;
  j->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  r = avformat_write_header(j->fmt, nullptr);
  if (r < 0) {
    av_reason(j, "cannot write", r);
    return false;
  }
  j->frame->format = AV_PIX_FMT_YUV420P;
  j->frame->width = even_w;
  j->frame->height = even_h;
  if (av_frame_get_buffer(j->frame, 0) < 0) {
    snprintf(j->reason, sizeof j->reason, "out of memory");
    return false;
  }
  j->frame->color_range = AVCOL_RANGE_MPEG;
  j->frame->colorspace = AVCOL_SPC_BT709;
  size_t frame_words = (size_t)width * (size_t)height;
  for (int i = 0; i < length; i++) {
    if (av_frame_make_writable(j->frame) < 0) {
      snprintf(j->reason, sizeof j->reason, "out of memory");
      return false;
    }
    convert(frames + (size_t)sequence[i] * frame_words, width, height, j->frame);
    j->frame->pts = i;
    if (!encode(j, j->frame)) return false;
  }
  if (!encode(j, nullptr)) return false;
  r = av_write_trailer(j->fmt);
  avio_flush(j->io);
  if (r < 0 || j->out.error || j->io->error < 0) {
    av_reason(j, "cannot write", r < 0 ? r : j->io->error);
    return false;
  }
  return true;
}

}  // namespace

int ZEF_WriteVideo(const char* path, const uint32_t* frames, int frame_count, int width, int height,
                   const int* sequence, int length, int delay_ms, char* error, int error_size) {
  if (error && error_size > 0) error[0] = 0;
  if (!path || !frames || !sequence || frame_count <= 0 || length <= 0 || width <= 0 || height <= 0) {
    set_error(error, error_size, "no pictures to write");
    return -1;
  }
  if (!has_extension(path, ".mp4") && !has_extension(path, ".webm")) {
    set_error(error, error_size, "%s: a movie is written as .mp4 or .webm", path);
    return -1;
  }
  if (delay_ms < 1 || delay_ms > 60000) {
    set_error(error, error_size, "the delay must be 1 to 60000 ms, not %d", delay_ms);
    return -1;
  }
  if (width > ZEF_VIDEO_MAX_SIDE || height > ZEF_VIDEO_MAX_SIDE) {
    set_error(error, error_size, "%s: %dx%d is too large for a movie (%d a side at most)", path, width, height,
              (int)ZEF_VIDEO_MAX_SIDE);
    return -1;
  }
  for (int i = 0; i < length; i++)
    if (sequence[i] < 0 || sequence[i] >= frame_count) {
      set_error(error, error_size, "step %d shows picture %d of %d", i, sequence[i], frame_count);
      return -1;
    }
  av_log_set_callback(log_quietly);
  Job* j = new (std::nothrow) Job;
  if (!j) {
    set_error(error, error_size, "out of memory");
    return -1;
  }
  bool ok = run(j, path, frames, width, height, sequence, length, delay_ms);
  release(j);   // the muxer and its output go before the file is committed
  int r = ZP_FILE_OK;
  if (ok) {
    r = ZP_SaveFileCommit(j->file);
    if (r != ZP_FILE_OK) snprintf(j->reason, sizeof j->reason, "cannot write: %s", ZP_FileResultText(r));
  } else if (j->file) {
    ZP_SaveFileCancel(j->file);
  }
  j->file = nullptr;
  if (!ok || r != ZP_FILE_OK) set_error(error, error_size, "%s: %s", path, j->reason);
  delete j;
  return ok && r == ZP_FILE_OK ? 0 : -1;
}
