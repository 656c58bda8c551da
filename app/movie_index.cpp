// Index cache files: "ZEFIDX1\n", the movie's path length and bytes, its size
// and modification time (seconds, nanoseconds), the payload length and its
// FNV-1a hash, then ffms2's own index.  A file that disagrees anywhere is
// rebuilt; a new one is written to a temporary file in the same folder,
// flushed to disk and renamed over the old one.
#include "movie_index.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ffms.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

ZefIndexProgressFunc zef_index_progress = nullptr;

namespace {

const char kMagic[8] = {'Z', 'E', 'F', 'I', 'D', 'X', '1', '\n'};
const uint64_t kMaxCacheBytes = 1ull << 30;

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
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (uint64_t)st.st_size <= kMaxCacheBytes;
  if (ok) {
    out->resize((size_t)st.st_size);
    size_t got = 0;
    while (got < out->size()) {
      ssize_t r = read(fd, out->data() + got, out->size() - got);
      if (r <= 0) break;
      got += (size_t)r;
    }
    ok = got == out->size();
  }
  close(fd);
  return ok;
}

// The index in a cache file, or null when the file is missing, damaged or of
// another version of the movie.
FFMS_Index* FromCache(const std::string& file, const Key& k) {
  std::vector<uint8_t> data;
  if (!ReadAll(file, &data)) return nullptr;
  size_t head = sizeof kMagic + 4 + k.path.size() + 40;
  if (data.size() < head) return nullptr;
  uint64_t len, hash;
  memcpy(&len, data.data() + head - 16, 8);
  memcpy(&hash, data.data() + head - 8, 8);
  std::vector<uint8_t> want = Header(k, len, hash);
  if (memcmp(data.data(), want.data(), want.size()) != 0) return nullptr;
  if (len != data.size() - head || Fnv(data.data() + head, (size_t)len) != hash) return nullptr;
  char msg[256];
  FFMS_ErrorInfo e = {0, 0, sizeof msg, msg};
  FFMS_Index* index = FFMS_ReadIndexFromBuffer(data.data() + head, (size_t)len, &e);
  if (index == nullptr) return nullptr;
  if (FFMS_IndexBelongsToFile(index, k.path.c_str(), &e) != 0) {
    FFMS_DestroyIndex(index);
    return nullptr;
  }
  return index;
}

bool WriteFully(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}

// Replaces the cache file whole: temporary file, flush, rename, folder flush.
void ToCache(const std::string& file, const Key& k, FFMS_Index* index) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  char msg[256];
  FFMS_ErrorInfo e = {0, 0, sizeof msg, msg};
  if (FFMS_WriteIndexToBuffer(&buffer, &size, index, &e) != 0 || buffer == nullptr) return;
  std::vector<uint8_t> head = Header(k, size, Fnv(buffer, size));
  std::string tmp = file + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    FFMS_FreeIndexBuffer(&buffer);
    return;
  }
  bool ok = WriteFully(fd, head.data(), head.size()) && WriteFully(fd, buffer, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  FFMS_FreeIndexBuffer(&buffer);
  if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
    unlink(tmp.c_str());
    return;
  }
  std::string dir = file.substr(0, file.rfind('/'));
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

int FFMS_CC Progress(int64_t done, int64_t total, void*) {
  if (zef_index_progress != nullptr) zef_index_progress((long long)done, (long long)total);
  return 0;
}

FFMS_Index* Build(const char* path) {
  char msg[1024];
  FFMS_ErrorInfo e = {0, 0, sizeof msg, msg};
  FFMS_Indexer* indexer = FFMS_CreateIndexer(path, &e);
  if (indexer == nullptr) return nullptr;
  // Only the pictures are wanted: audio tracks are not indexed.
  FFMS_TrackTypeIndexSettings(indexer, FFMS_TYPE_AUDIO, 0, 0);
  FFMS_SetProgressCallback(indexer, Progress, nullptr);
  // A damaged or truncated movie keeps the frames read before the damage.
  return FFMS_DoIndexing2(indexer, FFMS_IEH_STOP_TRACK, &e);  // frees the indexer
}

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
  snprintf(name, sizeof name, "/%016llx.ffindex",
           (unsigned long long)Fnv((const uint8_t*)path, strlen(path)));
  return dir + name;
}

FFMS_Index* ZEF_LoadMovieIndex(const char* path, int* from_cache) {
  *from_cache = 0;
  Key k;
  if (!KeyOf(path, &k)) return nullptr;
  std::string file = ZEF_IndexCacheFile(path);
  if (!file.empty()) {
    if (FFMS_Index* cached = FromCache(file, k)) {
      *from_cache = 1;
      return cached;
    }
  }
  FFMS_Index* index = Build(path);
  if (index == nullptr) return nullptr;
  if (zef_index_progress != nullptr) zef_index_progress((long long)k.size, (long long)k.size);
  // The movie may have changed while it was read: such an index is not kept.
  Key after;
  if (!file.empty() && KeyOf(path, &after) && after.size == k.size && after.sec == k.sec && after.nsec == k.nsec)
    ToCache(file, k, index);
  return index;
}
