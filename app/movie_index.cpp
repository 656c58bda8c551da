// Building the packet index by reading the container, and its cache files:
// "ZEFIDX2\n", the movie's path length and bytes, its size and modification
// time (seconds, nanoseconds), the payload length and its FNV-1a hash, then
// the payload (stream, timed flag, packet count, packets).  A file that
// disagrees anywhere is rebuilt; a new one replaces the old one whole
// through the platform layer's file replacement.
#include "movie_index.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/platform.h"

ZefIndexProgressFunc zef_index_progress = nullptr;

namespace {

const char kMagic[8] = {'Z', 'E', 'F', 'I', 'D', 'X', '2', '\n'};
const uint64_t kMaxCacheBytes = 1ull << 30;
const int64_t kNoTime = INT64_MIN;

uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Makes dir (and missing parents) with mode 0700.
bool MakeDirs(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

struct Key {
  std::string path;
  uint64_t size;
  int64_t sec, nsec;
};

bool KeyOf(const char* path, Key* k) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  k->path = path;
  k->size = (uint64_t)st.st_size;
  k->sec = (int64_t)st.st_mtim.tv_sec;
  k->nsec = (int64_t)st.st_mtim.tv_nsec;
  return true;
}

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = (const uint8_t*)p;
  out.insert(out.end(), b, b + n);
}

std::vector<uint8_t> Header(const Key& k, uint64_t payload_len, uint64_t payload_hash) {
  std::vector<uint8_t> h;
  Put(h, kMagic, sizeof kMagic);
  uint32_t n = (uint32_t)k.path.size();
  Put(h, &n, 4);
  Put(h, k.path.data(), k.path.size());
  Put(h, &k.size, 8);
  Put(h, &k.sec, 8);
  Put(h, &k.nsec, 8);
  Put(h, &payload_len, 8);
  Put(h, &payload_hash, 8);
  return h;
}

bool ReadAll(const std::string& file, std::vector<uint8_t>* out) {
  int fd;
  uint64_t size;
  if (ZP_OpenRegularFile(file.c_str(), &fd, &size) != ZP_FILE_OK) return false;
  bool ok = size <= kMaxCacheBytes;
  if (ok) {
    out->resize((size_t)size);
    size_t got = 0;
    while (got < out->size()) {
      ssize_t r = read(fd, out->data() + got, out->size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += (size_t)r;
    }
    ok = got == out->size();
  }
  close(fd);
  return ok;
}

int64_t TimeOf(const AVPacket* p) { return p->pts != AV_NOPTS_VALUE ? p->pts : kNoTime; }

}  // namespace

bool ZEF_IndexCacheDir(std::string* out) {
  std::string base;
  const char* xdg = getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    base = std::string(home) + "/.cache";
  }
  std::string dir = base + "/zeflib";
  if (!MakeDirs(dir)) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
  *out = dir;
  return true;
}

std::string ZEF_IndexCacheFile(const char* path) {
  std::string dir;
  if (path == nullptr || !ZEF_IndexCacheDir(&dir)) return std::string();
  char name[64];
  snprintf(name, sizeof name, "/%016llx.index", (unsigned long long)Fnv((const uint8_t*)path, strlen(path)));
  return dir + name;
}

void ZEF_FinishMovieIndex(ZefMovieIndex* x) {
  std::vector<ZefPacket>& p = x->packets;
  x->frame_pts.clear();
  x->frame_packet.clear();
  x->frame_start.clear();
  std::vector<int32_t> shown;
  for (size_t i = 0; i < p.size(); i++)
    if (p[i].frame >= 0) shown.push_back((int32_t)i);
  // Timed: every shown frame has a time of its own.
  bool timed = true;
  for (int32_t i : shown)
    if (p[i].pts == kNoTime) timed = false;
  if (timed) {
    std::stable_sort(shown.begin(), shown.end(), [&](int32_t a, int32_t b) { return p[a].pts < p[b].pts; });
    for (size_t n = 1; n < shown.size(); n++)
      if (p[shown[n]].pts == p[shown[n - 1]].pts) timed = false;
  }
  x->timed = timed ? 1 : 0;
  if (!timed) {  // frames in decoding order, each decoded from the start
    shown.clear();
    for (size_t i = 0; i < p.size(); i++)
      if (p[i].frame >= 0) shown.push_back((int32_t)i);
  }
  // The key packet at or before each packet, and the key before each key.
  std::vector<int32_t> last_key(p.size(), -1), prev_key(p.size(), -1);
  int32_t k = -1;
  for (size_t i = 0; i < p.size(); i++) {
    if (p[i].key) {
      prev_key[i] = k;
      k = (int32_t)i;
    }
    last_key[i] = k;
  }
  for (size_t n = 0; n < shown.size(); n++) {
    int32_t i = shown[n];
    p[i].frame = (int32_t)n;
    x->frame_packet.push_back(i);
    x->frame_pts.push_back(p[i].pts);
    // Decoding starts at the last key before the packet that is not shown
    // after the frame (a frame shown before its key needs the key before).
    int32_t s = timed ? last_key[i] : 0;
    while (timed && s >= 0 && p[s].pts != kNoTime && p[s].pts > p[i].pts) s = prev_key[s];
    x->frame_start.push_back(s < 0 ? 0 : s);
  }
}

bool ZEF_BuildMovieIndex(const char* path, ZefMovieIndex* x) {
  *x = ZefMovieIndex{};
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return false;
  }
  int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0 || (fmt->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    avformat_close_input(&fmt);
    return false;
  }
  for (unsigned i = 0; i < fmt->nb_streams; i++)
    if ((int)i != stream) fmt->streams[i]->discard = AVDISCARD_ALL;
  x->stream = stream;
  int64_t size = fmt->pb != nullptr ? avio_size(fmt->pb) : 0;
  AVPacket* pkt = av_packet_alloc();
  int64_t last_report = 0;
  while (pkt != nullptr && av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream) {
      ZefPacket z;
      z.pts = TimeOf(pkt);
      z.dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : kNoTime;
      z.pos = pkt->pos;
      z.key = (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
      // Packets the container marks for discarding (edit lists) are decided
      // on when the end is decoded (a decoder may still give their frames).
      z.frame = (pkt->flags & AV_PKT_FLAG_DISCARD) ? -2 : 0;
      x->packets.push_back(z);
    }
    av_packet_unref(pkt);
    int64_t at = fmt->pb != nullptr ? avio_tell(fmt->pb) : 0;
    if (zef_index_progress != nullptr && size > 0 && at - last_report > (4 << 20)) {
      last_report = at;
      zef_index_progress(std::min<int64_t>(at, size - 1), size);
    }
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  if (!x->packets.empty() && !x->packets[0].key) x->packets[0].key = 1;  // decoding starts at the first packet anyway
  ZEF_FinishMovieIndex(x);
  if (zef_index_progress != nullptr) zef_index_progress(size > 0 ? size : 1, size > 0 ? size : 1);
  return true;
}

bool ZEF_ReadIndexCache(const char* path, ZefMovieIndex* x) {
  Key k;
  std::string file = ZEF_IndexCacheFile(path);
  std::vector<uint8_t> data;
  if (file.empty() || !KeyOf(path, &k) || !ReadAll(file, &data)) return false;
  size_t head = sizeof kMagic + 4 + k.path.size() + 40;
  if (data.size() < head) return false;
  uint64_t len, hash;
  memcpy(&len, data.data() + head - 16, 8);
  memcpy(&hash, data.data() + head - 8, 8);
  std::vector<uint8_t> want = Header(k, len, hash);
  if (memcmp(data.data(), want.data(), want.size()) != 0) return false;
  if (len != data.size() - head || Fnv(data.data() + head, (size_t)len) != hash) return false;
  const uint8_t* p = data.data() + head;
  if (len < 16) return false;
  int32_t stream, timed;
  uint64_t count;
  memcpy(&stream, p, 4);
  memcpy(&timed, p + 4, 4);
  memcpy(&count, p + 8, 8);
  if (stream < 0 || count > (len - 16) / sizeof(ZefPacket) || count * sizeof(ZefPacket) != len - 16) return false;
  *x = ZefMovieIndex{};
  x->stream = stream;
  x->packets.resize((size_t)count);
  if (count > 0) memcpy(x->packets.data(), p + 16, (size_t)count * sizeof(ZefPacket));
  for (ZefPacket& z : x->packets) {
    z.key = z.key ? 1 : 0;
    if (z.frame >= 0) z.frame = 0;
  }
  ZEF_FinishMovieIndex(x);
  return true;
}

void ZEF_WriteIndexCache(const char* path, const ZefMovieIndex& x) {
  Key k;
  std::string file = ZEF_IndexCacheFile(path);
  if (file.empty() || !KeyOf(path, &k)) return;
  std::vector<uint8_t> payload;
  int32_t stream = x.stream, timed = x.timed;
  uint64_t count = x.packets.size();
  Put(payload, &stream, 4);
  Put(payload, &timed, 4);
  Put(payload, &count, 8);
  if (count > 0) Put(payload, x.packets.data(), (size_t)count * sizeof(ZefPacket));
  std::vector<uint8_t> head = Header(k, payload.size(), Fnv(payload.data(), payload.size()));
  int result;
  ZpSaveFile f = ZP_SaveFileBegin(file.c_str(), &result);
  if (f == nullptr) return;
  ZP_SaveFileWrite(f, head.data(), head.size());
  ZP_SaveFileWrite(f, payload.data(), payload.size());
  ZP_SaveFileCommit(f);  // a cache that cannot be written is built again next time
}
