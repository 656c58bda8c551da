// Device-independent bitmap blocks, the picture format of the clipboard:
// a 40-byte (or larger) header, optional colour masks and colour table, rows
// bottom-up for positive heights.  Not for code outside platform/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform.h"

enum : int { ZP_DIB_MAX_SIDE = 65535 };

// A picture taken from or for a bitmap block.
struct ZpDibImage {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint32_t> rgb;         // 0x00RRGGBB, top-down (not indexed)
  std::vector<uint8_t> index;        // top-down (indexed)
  std::vector<ZpColor> colours;      // colour table (indexed), 1..256 entries
};

// Reads a bitmap block of 1, 4, 8, 16, 24 or 32 bits; every size is checked
// against the block, so a malformed one is refused rather than read past.
bool zp_dib_decode(const uint8_t* p, size_t size, ZpDibImage* out);
// Writes a bitmap block: 8-bit with its colour table for indexed pictures,
// 24-bit otherwise.  Empty when the memory cannot be had.
std::vector<uint8_t> zp_dib_encode(const ZpDibImage& im);
