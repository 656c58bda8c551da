// Helpers shared by every test suite: temporary folders, reading files,
// running commands and capturing standard error.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zt {

// A fresh folder /tmp/<prefix>XXXXXX, removed with its files when the object goes.
struct TempDir {
  std::string path;
  explicit TempDir(const std::string& prefix = "zef_test_") {
    std::string tmpl = "/tmp/" + prefix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    char* p = mkdtemp(name.data());
    path = p ? p : "";
  }
  ~TempDir() {
    if (path.rfind("/tmp/", 0) == 0 && path.size() > 5) {
      std::string cmd = "rm -rf '" + path + "'";
      if (system(cmd.c_str()) != 0) {}
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// A folder per prefix that lives until the test program ends (made on first use).
inline const std::string& ProgramTempDir(const std::string& prefix) {
  static std::map<std::string, TempDir*>* dirs = [] {
    auto* m = new std::map<std::string, TempDir*>;
    atexit([] {
      for (auto& d : *dirs) delete d.second;
    });
    return m;
  }();
  TempDir*& dir = (*dirs)[prefix];
  if (dir == nullptr) dir = new TempDir(prefix);
  return dir->path;
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The whole file as bytes (empty when it cannot be read).
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

inline std::string ReadText(const std::string& path) {
  std::vector<uint8_t> b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();  // no fwrite from null
  return fclose(f) == 0 && ok;
}

inline bool WriteText(const std::string& path, const std::string& text) {
  return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Runs a shell command; its exit status as system() gives it.
inline int Shell(const std::string& cmd) { return system(cmd.c_str()); }
// Runs a shell command with its output thrown away; 0 when it succeeded.
inline int RunQuiet(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()); }

// Runs a shell command and returns what it printed on standard output;
// *status receives its exit status (as pclose gives it) when not null.
inline std::string RunOutput(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

// Runs fn with this process's standard error sent to a file; returns what was written.
template <typename F>
std::string CaptureStderr(F fn) {
  TempDir dir("zef_stderr_");
  std::string path = dir.file("stderr.txt");
  fflush(stderr);
  int saved = dup(2);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 2);
    close(fd);
  }
  fn();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return ReadText(path);
}

}  // namespace zt
