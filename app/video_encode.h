// Animated previews as movies: MP4 (H.264 through libx264 when FFmpeg has
// it, else MPEG-4 part 2) or WebM (VP9, else VP8), told by the path's
// extension (".mp4", ".webm", any case).
#pragma once
#include <cstdint>

// The largest width or height of a movie the writer takes.
enum : int { ZEF_VIDEO_MAX_SIDE = 16384 };

// frames: frame_count pictures of width x height 0x00RRGGBB one after
// another; step i shows frame sequence[i] for delay_ms (1..60000), at a
// constant rate of 1000 / delay_ms frames a second.  The movie is yuv420p
// (BT.709, limited range), which needs even sizes: an odd width or height is
// padded by one, repeating the last column or row.  The file is replaced
// whole or not at all (a temporary file in the same folder, flushed to disk
// and renamed; removed on failure).  Returns 0, or -1 with a one-line reason
// in error (error_size bytes, may be 0).
int ZEF_WriteVideo(const char* path, const uint32_t* frames, int frame_count, int width, int height,
                   const int* sequence, int length, int delay_ms, char* error, int error_size);
