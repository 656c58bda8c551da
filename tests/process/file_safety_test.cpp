// Image files through a real program (prog_file_probe): special files never
// hold the program, files far larger than any picture and pictures that
// claim huge sizes cost no memory to refuse, a picture loads with little more
// than its own size, a save that cannot complete (folder not writable,
// disk full) leaves the old file exactly as it was, and a copy to the
// clipboard that finds no memory says so.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <dirent.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Probe() { return std::string(ZEF_TESTS_BIN_DIR) + "/prog_file_probe"; }

// A fresh folder that other users may enter, removed with everything in it
// (a tmpfs mounted inside unmounted first) at the end.
struct Scratch {
  zt::TempDir dir{"zef-files-"};
  std::string path = dir.path;
  std::string mounted;  // a tmpfs mounted inside
  Scratch() {
    if (!path.empty()) chmod(path.c_str(), 0755);
  }
  ~Scratch() {
    if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct Outcome {
  bool ended = false;  // within the time
  int code = -1;
  std::string out, err;
};

// Runs argv with the test environment; kills it when it has not ended after ms.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& runtime_dir, int ms = 30000) {
  Outcome r;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ZEFLIB_AUTOANSWER", "1", 1);
    setenv("ZEFLIB_RUNTIME_DIR", runtime_dir.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  int st = 0;
  for (;;) {
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    poll(p, 2, 20);
    char buf[4096];
    for (int i = 0; i < 2; i++) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) (i == 0 ? r.out : r.err).append(buf, (size_t)n);
    }
    if (waitpid(pid, &st, WNOHANG) == pid) {
      r.ended = true;
      break;
    }
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, (size_t)n);
  while ((n = read(err[0], buf, sizeof buf)) > 0) r.err.append(buf, (size_t)n);
  close(out[0]);
  close(err[0]);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

long Field(const std::string& text, const std::string& key) {
  size_t at = text.find(key + "=");
  return at == std::string::npos ? -999 : strtol(text.c_str() + at + key.size() + 1, nullptr, 16);
}
long Number(const std::string& text, const std::string& key) {
  size_t at = text.find(key + "=");
  return at == std::string::npos ? -999 : strtol(text.c_str() + at + key.size() + 1, nullptr, 10);
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  return zt::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> s;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) s.insert(e->d_name);
    closedir(d);
  }
  return s;
}

// A sparse file of `size` bytes that starts with `head`.
bool Sparse(const std::string& path, const std::string& head, off_t size) {
  if (!WriteBytes(path, head)) return false;
  return truncate(path.c_str(), size) == 0;
}

// A PNG of w x h 16-bit RGBA pixels (a gradient), deflated here.
bool Png16(const std::string& path, int w, int h) {
  std::string f("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&f](const char* type, const std::string& data) {
    uint32_t n = (uint32_t)data.size();
    for (int s = 24; s >= 0; s -= 8) f.push_back((char)(n >> s));
    std::string body = std::string(type, 4) + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), (uInt)body.size());
    f += body;
    for (int s = 24; s >= 0; s -= 8) f.push_back((char)(crc >> s));
  };
  std::string ihdr;
  for (uint32_t v : {(uint32_t)w, (uint32_t)h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back((char)(v >> s));
  ihdr += std::string("\x10\x06\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 1);
  std::string idat, row((size_t)w * 8 + 1, '\0');
  std::vector<unsigned char> out(1 << 16);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint16_t v[4] = {(uint16_t)(x * 65535 / w), (uint16_t)(y * 65535 / h), 0x8000, 0xFFFF};
      for (int k = 0; k < 4; k++) {
        row[1 + (size_t)x * 8 + 2 * k] = (char)(v[k] >> 8);
        row[2 + (size_t)x * 8 + 2 * k] = (char)v[k];
      }
    }
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = (uInt)row.size();
    int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = (uInt)out.size();
      deflate(&z, flush);
      idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", "");
  return WriteBytes(path, f);
}

// A GIF whose screen is sw x sh with one iw x ih image; `pixels` false leaves
// the image data out (a truncated file).
std::string Gif(int sw, int sh, int iw, int ih, bool pixels) {
  std::string f = "GIF89a";
  for (int v : {sw, sh}) f += {(char)(v & 0xFF), (char)(v >> 8)};
  f += std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
  f += std::string("\x2c\x00\x00\x00\x00", 5);
  for (int v : {iw, ih}) f += {(char)(v & 0xFF), (char)(v >> 8)};
  f += '\0';
  f += pixels ? std::string("\x02\x02\x44\x01\x00", 5) : std::string("\x02\x02\x4c\x01\x00", 5);
  f += ';';
  return f;
}

// ------------------------------------------------------------ special files
TEST(SpecialFiles, PipesAndDevicesAreRefusedWithoutWaiting) {
  Scratch dir;
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "gif.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "null.png").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.bmp").c_str()), 0);
  struct Case { const char* what; std::vector<std::string> args; const char* says; };
  const Case cases[] = {
      {"load a pipe nobody writes", {"load", dir / "pipe.png", "8", "8"}, "load=1"},
      {"load a device", {"load", dir / "zero.bmp", "8", "8"}, "load=1"},
      {"save over a pipe nobody reads", {"save", dir / "gif.png", "3", "8", "8"}, "save=1"},
      {"save over a device", {"save", dir / "null.png", "3", "8", "8"}, "save=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {Probe()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Outcome r = RunProgram(argv, dir / "runtime", 20000);
    EXPECT_TRUE(r.ended) << "the program hung; " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out << r.err;
  }
  struct stat st;
  ASSERT_EQ(lstat((dir / "gif.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat((dir / "null.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ------------------------------------------------------------ memory
TEST(LoadMemory, RefusalsCostNothingAndAPictureAboutItsSize) {
  Scratch dir;
  const int big = 3000;  // a 16-bit RGBA picture: 72 MB as decoded, 36 MB as the slot holds it
  ASSERT_TRUE(Png16(dir / "deep.png", big, big));
  ASSERT_TRUE(Sparse(dir / "huge.gif", "GIF89a", 40ll << 30));
  ASSERT_TRUE(Sparse(dir / "large.gif", "GIF89a", 2ll << 30));
  ASSERT_TRUE(Sparse(dir / "large.png", "\x89PNG\r\n\x1a\n", 2ll << 30));
  ASSERT_TRUE(WriteBytes(dir / "screen.gif", Gif(10000, 10000, 1, 1, true)));
  ASSERT_TRUE(WriteBytes(dir / "cut.gif", Gif(10000, 10000, 10000, 10000, false)));
  const long picture_kib = (long)big * big * 4 / 1024;
  struct Case { const char* file; int w, h; int load; long growth_kib; };
  const Case cases[] = {
      {"huge.gif", 64, 64, 1, 32 << 10},    // 40 GiB, refused unread
      {"large.gif", 64, 64, 1, 32 << 10},   // 2 GiB
      {"large.png", 64, 64, 1, 32 << 10},
      {"screen.gif", 64, 64, 0, 32 << 10},  // a 10000 x 10000 screen in 40 bytes
      {"cut.gif", 64, 64, 1, 32 << 10},     // and an image that size without its data
      {"deep.png", big, big, 0, picture_kib + picture_kib / 4 + (16 << 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome r = RunProgram({Probe(), "load", dir / c.file, std::to_string(c.w), std::to_string(c.h)}, dir / "runtime");
    EXPECT_TRUE(r.ended && r.code == 0) << r.out << r.err;
    EXPECT_EQ(Number(r.out, "load"), c.load) << r.out;
    long growth = Number(r.out, "peak-after") - Number(r.out, "peak-before");
    EXPECT_LE(growth, c.growth_kib) << r.out;
    if (!strcmp(c.file, "deep.png")) {  // and the pixels are right: 16-bit samples scaled to 8
      auto to8 = [](long v) { return (v * 255 + 32767) / 65535; };
      long edge = to8((long)(big - 1) * 65535 / big);
      EXPECT_EQ(Field(r.out, "first"), to8(0x8000)) << r.out;
      EXPECT_EQ(Field(r.out, "last"), edge << 16 | edge << 8 | to8(0x8000)) << r.out;
    }
  }
}

// ------------------------------------------------------------ a copy without memory
// A picture copied while the memory for its block cannot be had: the message
// "No enough memory for copy" (caption "Pause"), and the clipboard stays
// emptied; with room enough the same copy goes through.
TEST(CopyMemory, ACopyWithoutMemorySaysSo) {
  Scratch dir;
  // The sanitizer's allocator must answer a failed allocation with null too.
  std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  if (!asan.empty()) setenv("ASAN_OPTIONS", (asan + ":allocator_may_return_null=1").c_str(), 1);
  struct Case { const char* mib; const char* out; bool message; };
  const Case cases[] = {
      {"16", "copy text=0 picture=0", true},      // a block of 36 MB in 16 MB
      {"4096", "copy text=0 picture=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mib);
    Outcome r = RunProgram({Probe(), "copy", "4000", "3000", c.mib}, dir / "runtime");
    EXPECT_TRUE(r.ended && r.code == 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Pause: No enough memory for copy\n") != std::string::npos, c.message) << r.err;
  }
  if (!asan.empty()) setenv("ASAN_OPTIONS", asan.c_str(), 1);
}

// ------------------------------------------------------------ failed saves
// The probe runs as a user who cannot write the folder: as root through
// setpriv with the nobody account, otherwise as ourselves with the folder
// made read-only.  A full disk is a small tmpfs, filled.
TEST(FailedSave, LeavesTheOldFileAsItWas) {
  const std::string old_bytes = "the picture saved yesterday";
  struct Case { const char* what; bool folder_writable; bool disk_full; };
  const Case cases[] = {
      {"folder not writable", false, false},
      {"disk full", true, true},
      {"folder not writable, disk full", false, true},
  };
  bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing: no other user to be";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    std::string disk = dir / "disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (c.disk_full) {
      if (!root) {
        std::cout << "[  SKIPPED ] " << c.what << ": a full disk needs a small tmpfs, which only root may mount\n";
        continue;
      }
      if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
        std::cout << "[  SKIPPED ] " << c.what << ": no tmpfs can be mounted here (" << strerror(errno) << ")\n";
        continue;
      }
      dir.mounted = disk;
    }
    // The program and its lock folder live where the other user may use them.
    std::string program = dir / "prog_file_probe";
    ASSERT_EQ(system(("cp '" + Probe() + "' '" + program + "'").c_str()), 0);
    std::string runtime = dir / "runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    std::string folder = disk + "/pictures";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string target = folder + "/views.png";
    ASSERT_TRUE(WriteBytes(target, old_bytes));
    std::vector<std::string> argv = {program, "save", target, "3", "1024", "768"};
    if (root) {
      for (const std::string& p : {runtime, target}) ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
      if (c.folder_writable) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
      }
      argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    } else if (!c.folder_writable) {
      ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    if (c.disk_full) {  // fill what is left of the disk
      int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
      std::vector<char> block(1 << 16, 'x');
      while (write(fd, block.data(), block.size()) > 0) {}
      while (write(fd, block.data(), 1) > 0) {}
      close(fd);
    }
    Outcome r = RunProgram(argv, runtime);
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(r.ended);
    EXPECT_NE(r.out.find("save=1"), std::string::npos) << r.out << r.err;
    std::string now = zt::ReadText(target);
    EXPECT_TRUE(now == old_bytes) << "the file now holds " << now.size() << " bytes";
    EXPECT_EQ(Names(folder), std::set<std::string>{"views.png"});  // no temporary file left behind
  }
}

}  // namespace
