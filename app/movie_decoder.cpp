#include "movie_decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

const int64_t kNoTime = INT64_MIN;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Reset(ZefDecoder* d) {
  d->began = -1;
  d->any_out = false;
  d->drained = false;
  d->ended = false;
  d->counted = 0;
  d->next_packet = 0;
}

void CloseFile(ZefDecoder* d);

bool OpenFileParts(ZefDecoder* d) {
  if (avformat_open_input(&d->fmt, d->path, nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(d->fmt, nullptr) < 0) return false;
  int s = d->index->stream;
  if (s < 0 || s >= (int)d->fmt->nb_streams || d->fmt->streams[s]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return false;
  for (unsigned i = 0; i < d->fmt->nb_streams; i++)
    if ((int)i != s) d->fmt->streams[i]->discard = AVDISCARD_ALL;
  const AVCodecParameters* par = d->fmt->streams[s]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) return false;
  d->dec = avcodec_alloc_context3(codec);
  if (d->dec == nullptr || avcodec_parameters_to_context(d->dec, par) < 0) return false;
  d->dec->thread_count = d->threads;
  d->dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  d->dec->pkt_timebase = d->fmt->streams[s]->time_base;
  if (avcodec_open2(d->dec, codec, nullptr) < 0) return false;
  d->byte_seek = (d->fmt->iformat->flags & AVFMT_TS_DISCONT) != 0;
  Reset(d);
  d->began = 0;
  return true;
}

void CloseFile(ZefDecoder* d) {
  avcodec_free_context(&d->dec);
  avformat_close_input(&d->fmt);
}

// Opens file and decoder, or leaves neither open.
bool OpenFile(ZefDecoder* d) {
  if (OpenFileParts(d)) return true;
  CloseFile(d);
  return false;
}

// The decoding index of the packet just read; -1 when it cannot be told.
long long Identify(const ZefDecoder* d, const AVPacket* p) {
  const std::vector<ZefPacket>& v = d->index->packets;
  long long e = d->next_packet;
  auto same = [&](long long i) {
    if (i < 0 || i >= (long long)v.size()) return false;
    const ZefPacket& z = v[(size_t)i];
    if (p->pos >= 0 && z.pos >= 0) return p->pos == z.pos;
    int64_t pts = p->pts != AV_NOPTS_VALUE ? p->pts : kNoTime;
    int64_t dts = p->dts != AV_NOPTS_VALUE ? p->dts : kNoTime;
    return pts == z.pts && dts == z.dts;
  };
  if (e >= 0 && same(e)) return e;
  if (p->pos < 0) return -1;
  // Byte positions grow along the decoding order.
  auto it = std::lower_bound(v.begin(), v.end(), p->pos, [](const ZefPacket& z, int64_t pos) { return z.pos < pos; });
  if (it != v.end() && it->pos == p->pos) return (long long)(it - v.begin());
  return -1;
}

// Seeks so that the next packet read is packet k (or an earlier key); false
// when the container cannot seek there.
bool SeekTo(ZefDecoder* d, long long k) {
  double t0 = Now();
  d->seeks++;
  const ZefPacket& z = d->index->packets[(size_t)k];
  int r;
  if (k == 0) {
    r = av_seek_frame(d->fmt, d->index->stream, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    if (r < 0) r = av_seek_frame(d->fmt, -1, 0, AVSEEK_FLAG_BYTE);
  } else if (d->byte_seek && z.pos >= 0) {
    r = av_seek_frame(d->fmt, -1, z.pos, AVSEEK_FLAG_BYTE);
  } else {
    // Containers seek by presentation time (a key's own, so the landing is on it).
    int64_t ts = z.pts != kNoTime ? z.pts : z.dts;
    r = ts == kNoTime ? -1 : av_seek_frame(d->fmt, d->index->stream, ts, AVSEEK_FLAG_BACKWARD);
  }
  avcodec_flush_buffers(d->dec);
  Reset(d);
  d->next_packet = -1;
  d->began = -1;
  if (r < 0) return false;
  // Packets before k (a landing a little early) are read and dropped unless
  // they are keys themselves.
  d->seek_cost = 0.8 * d->seek_cost + 0.2 * (Now() - t0 + d->threads * d->frame_cost);
  (void)z;
  return true;
}

// Restarts from the first packet by opening the file again.
bool Restart(ZefDecoder* d) {
  CloseFile(d);
  d->seeks++;
  return OpenFile(d);
}

int64_t FrameTime(const AVFrame* f) {
  if (f->pts != AV_NOPTS_VALUE) return f->pts;
  if (f->best_effort_timestamp != AV_NOPTS_VALUE) return f->best_effort_timestamp;
  return kNoTime;
}

// Decodes until the frame told by `want` (time, or count for untimed movies)
// comes out; false when it does not.  Packets are read from where the demuxer
// is; a packet is only sent once the decoder has a known start.
bool DecodeUntil(ZefDecoder* d, int64_t want, long long target_packet, AVFrame* out) {
  const ZefMovieIndex* x = d->index;
  bool timed = x->timed != 0;
  double t0 = Now();
  long long sent = 0;
  for (;;) {
    // Take what the decoder has.  A broken frame is reported here (decoder
    // threads report late) and skipped, as players do.
    int errors = 0;
    for (;;) {
      int r = avcodec_receive_frame(d->dec, d->frame);
      if (r == AVERROR(EAGAIN)) break;
      if (r == AVERROR_EOF) {
        d->ended = true;
        return false;
      }
      if (r < 0) {
        if (++errors > 64) return false;
        continue;
      }
      int64_t id = timed ? FrameTime(d->frame) : d->counted;
      d->counted++;
      if (timed && id == kNoTime) {
        av_frame_unref(d->frame);
        continue;
      }
      if (id == want) {
        av_frame_unref(out);
        av_frame_move_ref(out, d->frame);
        d->last_out = id;
        d->any_out = true;
        if (sent > 0) d->frame_cost = 0.9 * d->frame_cost + 0.1 * ((Now() - t0) / (double)sent);
        return true;
      }
      av_frame_unref(d->frame);
      if (id > want) return false;  // it was passed: not in the stream as indexed
    }
    if (d->drained) return false;
    int r = av_read_frame(d->fmt, d->pkt);
    if (r < 0) {
      avcodec_send_packet(d->dec, nullptr);
      d->drained = true;
      continue;
    }
    if (d->pkt->stream_index != x->stream) {
      av_packet_unref(d->pkt);
      continue;
    }
    long long i = Identify(d, d->pkt);
    if (d->began < 0) {
      // After a seek: start at a key packet of the index, no later than the target.
      if (i < 0 || !x->packets[(size_t)i].key || (target_packet >= 0 && i > target_packet)) {
        av_packet_unref(d->pkt);
        if (i > target_packet && target_packet >= 0) return false;
        continue;
      }
      d->began = i;
    }
    d->next_packet = i >= 0 ? i + 1 : -1;
    // On the way to the frame, pictures that nothing refers to and that show
    // before it are not decoded at all.
    bool passing = timed && i >= 0 && i < target_packet && x->packets[(size_t)i].pts < want;
    d->dec->skip_frame = passing ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    r = avcodec_send_packet(d->dec, d->pkt);
    av_packet_unref(d->pkt);
    d->decoded++;
    sent++;
    if (r < 0 && r != AVERROR(EAGAIN)) continue;  // a broken packet: the decoder goes on with the next
  }
}

}  // namespace

bool ZEF_DecoderOpen(ZefDecoder* d, const char* path, const ZefMovieIndex* index, int threads) {
  d->path = path;
  d->index = index;
  d->threads = threads < 1 ? 1 : threads;
  d->pkt = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (d->pkt == nullptr || d->frame == nullptr || !OpenFile(d)) {
    ZEF_DecoderClose(d);
    return false;
  }
  return true;
}

void ZEF_DecoderClose(ZefDecoder* d) {
  CloseFile(d);
  av_packet_free(&d->pkt);
  av_frame_free(&d->frame);
}

void ZEF_DecoderSuspend(ZefDecoder* d) {
  CloseFile(d);
  Reset(d);
  d->began = -1;
  d->next_packet = -1;
}

bool ZEF_DecoderWouldSeek(const ZefDecoder* d, long long n) {
  const ZefMovieIndex* x = d->index;
  if (d->fmt == nullptr) return true;
  if (!x->timed) return d->ended || (long long)d->counted > n;
  if (d->ended || d->began < 0) return true;
  if (d->next_packet < 0 && !d->drained) return true;
  if (d->any_out && x->frame_pts[(size_t)n] <= d->last_out) return true;
  long long start = x->frame_start[(size_t)n];
  if (d->began > start) return true;
  if (d->drained || start < d->next_packet) return false;  // the start key is behind: decode forward
  // A key frame lies ahead: decoding forward to it against a seek.
  return (double)(start - d->next_packet) * d->frame_cost > d->seek_cost;
}

bool ZEF_DecoderGet(ZefDecoder* d, long long n, AVFrame* out) {
  const ZefMovieIndex* x = d->index;
  if (n < 0 || n >= x->frames() || d->pkt == nullptr) return false;
  if (d->fmt == nullptr && !OpenFile(d)) return false;  // suspended, or a failed restart
  if (!x->timed) {
    if (ZEF_DecoderWouldSeek(d, n) && !Restart(d)) return false;
    return DecodeUntil(d, n, -1, out);
  }
  int64_t want = x->frame_pts[(size_t)n];
  long long target = x->frame_packet[(size_t)n];
  if (!ZEF_DecoderWouldSeek(d, n) && DecodeUntil(d, want, target, out)) return true;
  // From the frame's start key, then from earlier keys, then from the start.
  long long start = x->frame_start[(size_t)n];
  for (int attempt = 0; attempt < 3 && start > 0; attempt++) {
    if (SeekTo(d, start) && DecodeUntil(d, want, target, out)) return true;
    long long k = start - 1;
    while (k > 0 && !x->packets[(size_t)k].key) k--;
    start = k;
  }
  if (!Restart(d)) return false;
  return DecodeUntil(d, want, target, out);
}

void ZEF_TrimMovieIndex(const char* path, ZefMovieIndex* x, int threads) {
  if (x->packets.empty()) return;
  ZefDecoder d;
  if (!ZEF_DecoderOpen(&d, path, x, threads)) return;
  AVFrame* f = av_frame_alloc();
  if (!x->timed) {
    // Every frame counted from the start.
    long long n = 0;
    while (n < x->frames() && DecodeUntil(&d, n, -1, f)) n++;
    for (long long m = n; m < x->frames(); m++) x->packets[(size_t)x->frame_packet[(size_t)m]].frame = -1;
  } else {
    // The second last key packet, and the earliest start of frames from there.
    long long k2 = (long long)x->packets.size() - 1;
    int keys = 0;
    for (; k2 > 0; k2--)
      if (x->packets[(size_t)k2].key && ++keys == 2) break;
    // Frames marked for discarding near the end count when a decoder gives them.
    for (size_t i = (size_t)k2; i < x->packets.size(); i++)
      if (x->packets[i].frame == -2) x->packets[i].frame = 0;
    ZEF_FinishMovieIndex(x);
    long long from = k2;
    for (long long n = 0; n < x->frames(); n++)
      if (x->frame_packet[(size_t)n] >= k2) from = std::min<long long>(from, x->frame_start[(size_t)n]);
    std::set<int64_t> seen;
    if (from == 0 ? true : SeekTo(&d, from)) {
      d.began = from == 0 ? 0 : -1;
      // Decode to the end, collecting the times that come out.
      int errors = 0;
      for (;;) {
        int r = avcodec_receive_frame(d.dec, d.frame);
        if (r == 0) {
          if (FrameTime(d.frame) != kNoTime) seen.insert(FrameTime(d.frame));
          av_frame_unref(d.frame);
          continue;
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF && ++errors <= 64) continue;  // a broken frame
        if (r != AVERROR(EAGAIN) || d.drained) break;
        if (av_read_frame(d.fmt, d.pkt) < 0) {
          avcodec_send_packet(d.dec, nullptr);
          d.drained = true;
          continue;
        }
        if (d.pkt->stream_index == x->stream) {
          long long i = Identify(&d, d.pkt);
          if (d.began < 0 && i >= 0 && x->packets[(size_t)i].key && i <= from) d.began = i;
          if (d.began >= 0) avcodec_send_packet(d.dec, d.pkt);
          if (i >= 0) d.next_packet = i + 1;
        }
        av_packet_unref(d.pkt);
      }
      if (d.began >= 0)
        for (long long n = 0; n < x->frames(); n++)
          if (x->frame_packet[(size_t)n] >= k2 && !seen.count(x->frame_pts[(size_t)n]))
            x->packets[(size_t)x->frame_packet[(size_t)n]].frame = -1;
    }
  }
  av_frame_free(&f);
  ZEF_DecoderClose(&d);
  // Renumber what is left.
  for (ZefPacket& z : x->packets)
    z.frame = z.frame >= 0 ? 0 : -1;
  ZEF_FinishMovieIndex(x);
}

ZefTurn ZEF_StreamTurn(const char* path, int stream) {
  ZefTurn t = {false, false, false};
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) return t;
  if (stream >= 0 && stream < (int)fmt->nb_streams) {
    size_t size = 0;
    const int32_t* m =
        (const int32_t*)av_stream_get_side_data(fmt->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (m != nullptr && size >= 9 * sizeof(int32_t)) {
      double theta = -std::round(av_display_rotation_get(m));
      theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
      if (std::fabs(theta - 90) < 1.0) {
        t = m[3] > 0 ? ZefTurn{true, false, false} : ZefTurn{true, false, true};      // transpose / clockwise
      } else if (std::fabs(theta - 180) < 1.0) {
        t = ZefTurn{false, m[0] < 0, m[4] < 0};
      } else if (std::fabs(theta - 270) < 1.0) {
        t = m[3] < 0 ? ZefTurn{true, true, true} : ZefTurn{true, true, false};       // clockwise mirrored / anticlockwise
      } else if (std::fabs(theta) < 1.0) {
        t = ZefTurn{false, false, m[4] < 0};
      }
    }
  }
  avformat_close_input(&fmt);
  return t;
}
