// Writes the fuzz target's seeds into a folder: one small block of every kind
// the reader takes and of every known bug class, each also as a BMP file.
#include <cstdio>
#include <string>

#include "dib_blocks.h"

static bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: dib_seeds FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  int n = 0;
  bool ok = true;
  for (const dib::Named& k : dib::ValidKinds()) {
    std::vector<uint8_t> block = dib::Build(k.dib);
    ok = ok && Write(dir + "/kind" + std::to_string(n) + ".dib", block);
    ok = ok && Write(dir + "/kind" + std::to_string(n) + ".bmp", dib::File(block, dib::PixelOffset(k.dib)));
    ok = ok && Write(dir + "/kind" + std::to_string(n) + "-gap.bmp", dib::File(block, dib::PixelOffset(k.dib), 8));
    n++;
  }
  for (const dib::Raw& r : dib::Hostile()) {
    ok = ok && Write(dir + "/bug" + std::to_string(n) + ".dib", r.bytes);
    ok = ok && Write(dir + "/bug" + std::to_string(n) + ".bmp", dib::File(r.bytes, r.bytes.size() < 40 ? r.bytes.size() : 40));
    n++;
  }
  if (!ok) {
    perror("dib_seeds");
    return 1;
  }
  printf("%d seeds in %s\n", 3 * (int)dib::ValidKinds().size() + 2 * (int)dib::Hostile().size(), dir.c_str());
  return 0;
}
