// Movie reading for the composer: a small capture interface over FFmpeg's
// libraries and our own packet index.  The movie is indexed on open, so frame n is exactly the
// n-th frame a decoder gives, in any container, variable frame rates
// included, and the frame count is exact.  Frames come upright as players show
// them (the stream's display matrix applied) and always at the size of the
// first frame.  Seeking is by 0-based frame index.
#pragma once
#include <cstdint>

struct ZefCapture;  // one slot of the capture table

// Property ids (the numbering of OpenCV's capture properties).
enum : int {
  ZEF_CAP_POS_MSEC = 0,       // time of the frame read last, from its own time stamp
  ZEF_CAP_POS_FRAMES = 1,     // 0-based index of the next frame to be read
  ZEF_CAP_POS_AVI_RATIO = 2,  // POS_FRAMES / FRAME_COUNT
  ZEF_CAP_FRAME_WIDTH = 3,    // as displayed (after a quarter turn, the stored height)
  ZEF_CAP_FRAME_HEIGHT = 4,
  ZEF_CAP_FPS = 5,            // nominal rate
  ZEF_CAP_FOURCC = 6,         // the codec's four-character code
  ZEF_CAP_FRAME_COUNT = 7,    // exact
};

// Captures open at the same time.
enum : int { ZEF_MAX_CAPTURES = 8 };

// 1 lets FFmpeg print its own messages on standard error.
extern int zef_capture_verbose;

// Opens a movie file by its bytes; null when it cannot be opened or the table
// is full.  Builds or loads the frame index (see movie_index.h).
ZefCapture* ZEF_CaptureOpen(const char* path);
// The next frame as packed 24-bit blue-green-red rows (width x height x 3
// bytes, no row gaps), or null at the end of the movie or when it cannot be
// decoded.  The memory stays valid until the next call on the capture.
const uint8_t* ZEF_CaptureQueryFrame(ZefCapture* capture);
// The next frame converted straight into destination as 0x00RRGGBB words,
// width x height of them with `stride` words from row to row.  1 when a
// frame was written, 0 at the end or when it cannot be decoded (nothing
// written).  While frames are read in order, the one after is decoded ahead
// on a worker thread.
int ZEF_CaptureReadFrame(ZefCapture* capture, uint32_t* destination, int stride);
// Property 0..7 as a double (0 for unknown ids or a null capture).
double ZEF_CaptureGetProperty(ZefCapture* capture, int id);
// Presentation time of 0-based frame n in milliseconds from the first frame:
// its own time stamp, or n / FPS in a movie without frame times; -1 outside.
double ZEF_CaptureFrameTime(ZefCapture* capture, long long n);
// Only id 1 (seek to a 0-based frame index) is supported; returns 1 when done.
int ZEF_CaptureSetProperty(ZefCapture* capture, int id, double value);
void ZEF_CaptureRelease(ZefCapture* capture);

// Decodes the frames frames[0..count-1] (0-based, any order) and calls
// deliver(user, i, pixels) on the calling thread for each i, in any order,
// with a packed width x height block of 0x00RRGGBB words valid during the
// call, or null when frame i cannot be decoded.  Frames far apart are decoded
// on several sources in parallel.  The read position is left as it was.
typedef void (*ZefFrameSink)(void* user, int i, const uint32_t* pixels);
void ZEF_CaptureReadFrames(ZefCapture* capture, const long long* frames, int count, ZefFrameSink deliver,
                           void* user);

// 1 when frame n is a key frame (decoding can start there).
int ZEF_CaptureIsKeyFrame(ZefCapture* capture, long long n);

// Counters of the work done, for tests and benchmarks: seeks (decoder jumps),
// frames handed out, frames decoded, 1 when the index came from the cache,
// and the largest number of sources that decoded at once.
struct ZefCaptureStats {
  long long seeks, reads, decoded;
  int index_from_cache, sources;
};
ZefCaptureStats ZEF_CaptureStats(ZefCapture* capture);
