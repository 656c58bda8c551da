// Movie reading for the composer: a small capture interface over OpenCV's
// FFmpeg backend.  Frames are delivered as packed 24-bit blue-green-red rows
// owned by the capture; seeking is by 0-based frame index and is exact (the
// frame read after a seek to k is the frame a sequential read gives as the
// (k+1)-th).
#pragma once
#include <cstdint>

struct ZefCapture;  // one slot of the capture table

// Property ids (the numbering of OpenCV's capture properties).
enum : int {
  ZEF_CAP_POS_MSEC = 0,
  ZEF_CAP_POS_FRAMES = 1,     // 0-based index of the next frame to be read
  ZEF_CAP_POS_AVI_RATIO = 2,
  ZEF_CAP_FRAME_WIDTH = 3,
  ZEF_CAP_FRAME_HEIGHT = 4,
  ZEF_CAP_FPS = 5,
  ZEF_CAP_FOURCC = 6,
  ZEF_CAP_FRAME_COUNT = 7,
};

// Frames the reader decodes forward instead of seeking when the target lies
// that close ahead of the read position.
enum : int { ZEF_CAPTURE_READ_AHEAD = 32 };
// Captures open at the same time.
enum : int { ZEF_MAX_CAPTURES = 8 };

// Opens a movie file; null when it cannot be opened or the table is full.
ZefCapture* ZEF_CaptureOpen(const char* path);
// The next frame (frame width x height x 3 bytes, no row gaps), or null at the
// end of the movie.  The memory stays valid until the next call on the capture.
const uint8_t* ZEF_CaptureQueryFrame(ZefCapture* capture);
// Property 0..7 as a double (0 for unknown ids or a null capture).
double ZEF_CaptureGetProperty(ZefCapture* capture, int id);
// Only id 1 (seek to a 0-based frame index) is supported; returns 1 when done.
int ZEF_CaptureSetProperty(ZefCapture* capture, int id, double value);
void ZEF_CaptureRelease(ZefCapture* capture);

// Counters of the backend work, for tests and benchmarks.
struct ZefCaptureStats { long long seeks, reads, skips; };
ZefCaptureStats ZEF_CaptureStats(ZefCapture* capture);
