// Files: opening regular files for reading, and replacing a file whole (a
// temporary file in the same folder, flushed to disk and renamed over the
// target) or not at all.  File names are bytes and are used as they stand.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform.h"

const char* ZP_FileResultText(int result) {
  switch (result) {
    case ZP_FILE_OK: return "done";
    case ZP_FILE_NOT_FOUND: return "the file or its folder does not exist";
    case ZP_FILE_DENIED: return "permission denied";
    case ZP_FILE_FOLDER_DENIED: return "the folder cannot be written";
    case ZP_FILE_NOT_REGULAR: return "not a regular file";
    case ZP_FILE_BAD_NAME: return "not a file name";
    case ZP_FILE_NO_SPACE: return "no space left on the disk";
    case ZP_FILE_IO_ERROR: return "input/output error";
    case ZP_FILE_TOO_LARGE: return "too large";
    case ZP_FILE_NOT_PICTURE: return "not a picture that can be read";
    case ZP_FILE_NO_ENCODER: return "no encoder for that type";
    case ZP_FILE_NO_MEMORY: return "not enough memory";
    case ZP_FILE_BAD_ARGUMENT: return "bad arguments";
  }
  return "unknown error";
}

int ZP_FileResultOfErrno(int e) {
  switch (e) {
    case 0: return ZP_FILE_OK;
    case ENOENT: case ENOTDIR: return ZP_FILE_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case ETXTBSY: return ZP_FILE_DENIED;
    case ENOSPC: case EDQUOT: return ZP_FILE_NO_SPACE;
    case ENAMETOOLONG: case ELOOP: return ZP_FILE_BAD_NAME;
    case EISDIR: case ENXIO: case ENODEV: return ZP_FILE_NOT_REGULAR;
    case EFBIG: case EOVERFLOW: return ZP_FILE_TOO_LARGE;
    case ENOMEM: return ZP_FILE_NO_MEMORY;
  }
  return ZP_FILE_IO_ERROR;
}

static bool usable_name(const char* path) {
  if (path == nullptr || path[0] == 0) return false;
  size_t n = strnlen(path, PATH_MAX);
  return n < PATH_MAX && path[n - 1] != '/';
}

// ---------------------------------------------------------------- reading
int ZP_OpenRegularFile(const char* path, int* fd_out, uint64_t* size_out) {
  if (fd_out) *fd_out = -1;
  if (!usable_name(path) || fd_out == nullptr) return ZP_FILE_BAD_NAME;
  // Non-blocking, so a pipe or device that has the name cannot hold the open;
  // the descriptor itself then decides.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ZP_FileResultOfErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ZP_FILE_NOT_REGULAR;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *fd_out = fd;
  if (size_out) *size_out = (uint64_t)st.st_size;
  return ZP_FILE_OK;
}

// ---------------------------------------------------------------- replacing
struct ZpSaveFileRec {
  int dir = -1, fd = -1;
  char name[NAME_MAX + 1] = {};  // the target, in dir
  char temp[NAME_MAX + 1] = {};  // the temporary file, in dir (empty: none)
  int result = ZP_FILE_OK;       // first failure of a write
  size_t used = 0;
  uint8_t buffer[1 << 18];
};

static void split(const char* path, char* folder, char* base) {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    strcpy(folder, ".");
    strcpy(base, path);
  } else {
    size_t n = (size_t)(slash - path);
    if (n == 0) n = 1;  // "/name": the root
    memcpy(folder, path, n);
    folder[n] = 0;
    strcpy(base, slash + 1);
  }
}

// A temporary name next to the target: ".NAME.XXXXXXXX.tmp", cut to fit.
static void temp_name(const char* base, char* out) {
  uint32_t r = 0;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) r = (uint32_t)rand() ^ (uint32_t)getpid();
  char head[NAME_MAX - 16];  // room for the dot, the suffix and ".tmp"
  size_t n = strlen(base);
  if (n > sizeof head - 1) n = sizeof head - 1;
  memcpy(head, base, n);
  head[n] = 0;
  snprintf(out, NAME_MAX + 1, ".%s.%08x.tmp", head, r);
}

ZpSaveFile ZP_SaveFileBegin(const char* path, int* result) {
  int dummy;
  if (result == nullptr) result = &dummy;
  if (!usable_name(path)) {
    *result = ZP_FILE_BAD_NAME;
    return nullptr;
  }
  // A symbolic link is followed: the file it names is replaced, the link stays.
  char resolved[PATH_MAX];
  struct stat lst;
  if (lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (realpath(path, resolved) == nullptr) {
      *result = ZP_FileResultOfErrno(errno);
      return nullptr;
    }
    path = resolved;
  }
  char folder[PATH_MAX], base[PATH_MAX];
  split(path, folder, base);
  if (base[0] == 0 || strlen(base) > NAME_MAX || !strcmp(base, ".") || !strcmp(base, "..")) {
    *result = ZP_FILE_BAD_NAME;
    return nullptr;
  }
  ZpSaveFileRec* f = new (std::nothrow) ZpSaveFileRec;
  if (f == nullptr) {
    *result = ZP_FILE_NO_MEMORY;
    return nullptr;
  }
  strcpy(f->name, base);
  f->dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f->dir < 0) {
    *result = ZP_FileResultOfErrno(errno);
    delete f;
    return nullptr;
  }
  // What has the name now, looked at through a descriptor that opens nothing.
  struct stat old;
  bool exists = false;
  int probe = openat(f->dir, base, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (probe >= 0) {
    bool ok = fstat(probe, &old) == 0;
    close(probe);
    if (!ok || !S_ISREG(old.st_mode)) {
      *result = ZP_FILE_NOT_REGULAR;
      ZP_SaveFileCancel(f);
      return nullptr;
    }
    exists = true;
    if (faccessat(f->dir, base, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      *result = ZP_FILE_DENIED;  // a write-protected file stays as it is
      ZP_SaveFileCancel(f);
      return nullptr;
    }
  } else if (errno != ENOENT) {
    *result = ZP_FileResultOfErrno(errno);
    ZP_SaveFileCancel(f);
    return nullptr;
  }
  // Without a temporary file there is no save: the target is never written in place.
  for (int attempt = 0; attempt < 100 && f->fd < 0; attempt++) {
    temp_name(base, f->temp);
    f->fd = openat(f->dir, f->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (f->fd < 0 && errno != EEXIST) break;
  }
  if (f->fd < 0) {
    int e = errno;
    f->temp[0] = 0;
    int r = ZP_FileResultOfErrno(e);
    *result = r == ZP_FILE_DENIED ? ZP_FILE_FOLDER_DENIED : r;
    ZP_SaveFileCancel(f);
    return nullptr;
  }
  if (exists) {  // the new file keeps the old one's permissions (and owner, where allowed)
    if (fchown(f->fd, old.st_uid, old.st_gid) != 0) {}
    fchmod(f->fd, old.st_mode & 07777);
  }
  *result = ZP_FILE_OK;
  return f;
}

static int write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return ZP_FileResultOfErrno(errno);
    }
    if (w == 0) return ZP_FILE_IO_ERROR;
    p += w;
    n -= (size_t)w;
  }
  return ZP_FILE_OK;
}

static void flush(ZpSaveFile f) {
  if (f->used > 0 && f->result == ZP_FILE_OK) f->result = write_all(f->fd, f->buffer, f->used);
  f->used = 0;
}

int ZP_SaveFileWrite(ZpSaveFile f, const void* data, size_t n) {
  if (f == nullptr) return ZP_FILE_BAD_ARGUMENT;
  if (f->result != ZP_FILE_OK || n == 0) return f->result;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (n >= sizeof f->buffer) {
    flush(f);
    if (f->result == ZP_FILE_OK) f->result = write_all(f->fd, p, n);
    return f->result;
  }
  if (f->used + n > sizeof f->buffer) flush(f);
  memcpy(f->buffer + f->used, p, n);
  f->used += n;
  return f->result;
}

int ZP_SaveFileDescriptor(ZpSaveFile f) {
  if (f == nullptr) return -1;
  flush(f);
  return f->fd;
}

void ZP_SaveFileFail(ZpSaveFile f, int result) {
  if (f != nullptr && f->result == ZP_FILE_OK && result != ZP_FILE_OK) f->result = result;
}

int ZP_SaveFileCommit(ZpSaveFile f) {
  if (f == nullptr) return ZP_FILE_BAD_ARGUMENT;
  flush(f);
  int r = f->result;
  if (r == ZP_FILE_OK && fsync(f->fd) != 0) r = ZP_FileResultOfErrno(errno);
  if (r == ZP_FILE_OK) {
    int fd = f->fd;
    f->fd = -1;
    if (close(fd) != 0) r = ZP_FileResultOfErrno(errno);
  }
  if (r == ZP_FILE_OK) {
    if (renameat(f->dir, f->temp, f->dir, f->name) != 0) {
      r = ZP_FileResultOfErrno(errno);
    } else {
      f->temp[0] = 0;
      fsync(f->dir);  // the new name itself reaches the disk
    }
  }
  f->result = r;
  ZP_SaveFileCancel(f);
  return r;
}

void ZP_SaveFileCancel(ZpSaveFile f) {
  if (f == nullptr) return;
  if (f->fd >= 0) close(f->fd);
  if (f->temp[0] && f->dir >= 0) unlinkat(f->dir, f->temp, 0);
  if (f->dir >= 0) close(f->dir);
  delete f;
}

int ZP_WriteWholeFile(const char* path, const void* data, size_t n) {
  int r;
  ZpSaveFile f = ZP_SaveFileBegin(path, &r);
  if (f == nullptr) return r;
  ZP_SaveFileWrite(f, data, n);
  return ZP_SaveFileCommit(f);
}
