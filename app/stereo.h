// Stereo pairs from two views: side by side for parallel viewing, swapped for
// cross-eyed viewing, or a red-cyan anaglyph.
#pragma once
#include <cstdint>

enum : int { ZEF_STEREO_SBS = 0, ZEF_STEREO_CROSS = 1, ZEF_STEREO_ANAGLYPH = 2 };

// The size of the pair's picture for views of width x height.
void ZEF_StereoSize(int mode, int width, int height, int* out_width, int* out_height);
// left and right: packed width x height 0x00RRGGBB views (the left and the
// right eye's); out: ZEF_StereoSize's picture.
void ZEF_ComposeStereo(int mode, const uint32_t* left, const uint32_t* right, int width, int height, uint32_t* out);
