// The capture table over cv::VideoCapture (FFmpeg backend).
//
// The backend's own frame seek converts a frame number to a time at the
// movie's nominal rate, so it can land on a neighbour of the frame asked for.
// Every seek is therefore checked against the frame's presentation time.
//
// Regular movies (constant frame rate): the index of a decoded frame is
// 2 + round((time - time of frame 2) / frame duration), the reference times
// taken from a sequential read of the first frames (up to 50) on open (the backend
// reports no usable time for the first two frames of some containers, so they
// never serve as reference).  A seek that lands after its target is repeated
// further back and the gap read forward; targets near the start are reached by
// a rewind and a forward read.
//
// Irregular movies (the frame spacing disagrees with the nominal rate, or a
// sequential read breaks the rule above): the time of every frame read in
// order from the start is kept in a table, and a seek asks the backend for
// the time of the wanted frame and accepts the landing only when the decoded
// frame's time is found in the table; frames beyond the table are reached by
// reading forward from its end.  Exact, and after one pass as fast as a seek.
#include "video_capture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// OpenCV's headers mix enumerations in ways C++20 warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#pragma GCC diagnostic pop

struct ZefCapture {
  int in_use;
  cv::VideoCapture cap;
  cv::Mat frame;                 // the frame handed out last (owned here)
  long long next;                // 0-based index of the frame the next query returns
  long long backend_next;        // index of the frame the backend decodes next; -1 unknown
  double time2, duration;        // ms of frame 2, ms per frame
  int timed;                     // 1 when time2 and duration are known
  int irregular;                 // 1 when the time rule does not hold for this movie
  double fps;                    // the backend's nominal rate (its seeks convert with it)
  std::vector<double> times;     // ms of frames 0.. read in order from the start
  std::string path;              // the file, for opening it afresh
  int chain;                     // 1 while backend_next was reached by reads in order from a known frame
  ZefCaptureStats stats;
};

static ZefCapture zef_captures[ZEF_MAX_CAPTURES];

static double BackendMsec(ZefCapture* c) { return c->cap.get(cv::CAP_PROP_POS_MSEC); }

// Index of the frame grabbed last, from its time; -1 when it cannot be told.
static long long IndexOfGrabbed(ZefCapture* c) {
  if (!c->timed || c->irregular) return -1;
  double t = BackendMsec(c);
  double k = 2.0 + (t - c->time2) / c->duration;
  if (!std::isfinite(k) || k < 1.5) return -1;
  return (long long)std::llround(k);
}

static bool Grab(ZefCapture* c) {
  if (!c->cap.grab()) {
    c->backend_next = -1;
    return false;
  }
  c->stats.skips++;
  return true;
}

// Reads forward so that the frame grabbed last is k (backend_next known and <= k).
// Checks the time rule on the way when the movie is timed.
static bool ReadForwardTo(ZefCapture* c, long long k) {
  while (c->backend_next <= k) {
    long long idx = c->backend_next;
    if (!Grab(c)) return false;
    c->backend_next = idx + 1;
    if (c->chain && idx == (long long)c->times.size()) c->times.push_back(BackendMsec(c));
    if (c->timed && !c->irregular && idx >= 2 && c->chain) {
      long long seen = IndexOfGrabbed(c);
      if (seen != idx) c->irregular = 1;
    }
  }
  return true;
}

// Goes back to the start of the movie.  The backend's seek to frame 0 lands
// on a later key frame in some containers (MPEG program and transport
// streams), so the frame it gives is checked against frame 0's time from the
// open, and the file is opened afresh when it is another one (or when frame
// 0's time does not tell it from frame 1, as in streams without times).
// false when the movie cannot be read from the start again.
static bool Rewind(ZefCapture* c) {
  c->stats.seeks++;
  c->chain = 1;
  if (c->times.empty()) {  // nothing known to check against
    c->cap.set(cv::CAP_PROP_POS_FRAMES, 0.0);
    c->backend_next = 0;
    return true;
  }
  if (c->times.size() >= 2 && c->times[1] - c->times[0] > 0.01) {
    c->cap.set(cv::CAP_PROP_POS_FRAMES, 0.0);
    if (c->cap.grab()) {
      c->stats.skips++;
      if (std::fabs(BackendMsec(c) - c->times[0]) <= 0.01) {
        c->backend_next = 1;  // frame 0 is the frame grabbed last
        return true;
      }
    }
  }
  c->cap.release();
  if (!c->cap.open(c->path, cv::CAP_FFMPEG) || !c->cap.isOpened()) {
    c->backend_next = -1;
    return false;
  }
  c->backend_next = 0;
  return true;
}

// Index of the table entry with time t, or -1.
static long long TableIndex(ZefCapture* c, double t) {
  auto it = std::lower_bound(c->times.begin(), c->times.end(), t - 0.01);
  if (it == c->times.end() || std::fabs(*it - t) > 0.01) return -1;
  // Frames 0 and 1 may share a time: the first of equal times is the earlier frame.
  return (long long)(it - c->times.begin());
}

// Irregular movies: frame k through the table of times.
static bool GrabByTable(ZefCapture* c, long long k) {
  long long known = (long long)c->times.size();
  long long target = k < known ? k : known - 1;  // beyond the table: its end, then forward
  long long back = 0;
  for (;;) {
    long long s = target - back;
    if (s <= ZEF_CAPTURE_READ_AHEAD || c->fps <= 0.0) return Rewind(c) && ReadForwardTo(c, k);
    c->stats.seeks++;
    c->cap.set(cv::CAP_PROP_POS_FRAMES, c->times[s] * c->fps / 1000.0);
    if (Grab(c)) {
      long long j = TableIndex(c, BackendMsec(c));
      if (j >= 2 && j <= k) {
        c->backend_next = j + 1;
        c->chain = 1;
        return ReadForwardTo(c, k);
      }
    }
    back = back == 0 ? 16 : back * 4;
  }
}

// Makes frame k the frame grabbed last.  false when the movie has no frame k.
static bool GrabIndex(ZefCapture* c, long long k) {
  if (c->backend_next >= 0 && k >= c->backend_next && k - c->backend_next <= ZEF_CAPTURE_READ_AHEAD)
    return ReadForwardTo(c, k);
  if (k == 0 || !c->timed || k <= ZEF_CAPTURE_READ_AHEAD) return Rewind(c) && ReadForwardTo(c, k);
  if (c->irregular) return GrabByTable(c, k);
  // Seek a little before the target when the landing is not right, further back each time.
  long long back = 0;
  for (;;) {
    long long s = k - back;
    if (s <= ZEF_CAPTURE_READ_AHEAD) return Rewind(c) && ReadForwardTo(c, k);
    c->stats.seeks++;
    c->cap.set(cv::CAP_PROP_POS_FRAMES, (double)s);
    if (Grab(c)) {
      long long j = IndexOfGrabbed(c);
      if (j >= 2 && j <= k) {
        c->backend_next = j + 1;
        c->chain = 0;  // placed by the time rule, not by the table
        return ReadForwardTo(c, k);
      }
    }
    back = back == 0 ? 16 : back * 4;
  }
}

ZefCapture* ZEF_CaptureOpen(const char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  ZefCapture* c = nullptr;
  for (int i = 0; i < ZEF_MAX_CAPTURES; i++)
    if (!zef_captures[i].in_use) { c = &zef_captures[i]; break; }
  if (c == nullptr) return nullptr;
  if (!c->cap.open(path, cv::CAP_FFMPEG) || !c->cap.isOpened()) {
    c->cap.release();
    return nullptr;
  }
  c->in_use = 1;
  c->path = path;
  c->next = 0;
  c->backend_next = 0;
  c->timed = 0;
  c->irregular = 0;
  c->chain = 1;
  c->times.clear();
  c->stats = {};
  // Reference times from the first frames read in order: frames 2, 3 and 4
  // must be evenly spaced, and the duration is taken over all frames read
  // here (up to 48 intervals), so that times quantised to the container's
  // clock (23.976 frames per second on a 90 kHz clock alternate between two
  // tick counts) give it closely enough for a seek hours into the movie.
  enum : int { OPEN_FRAMES = 50 };
  std::vector<double>& t = c->times;
  int got = 0;
  for (; got < OPEN_FRAMES; got++) {
    if (!c->cap.grab()) break;
    t.push_back(BackendMsec(c));
  }
  if (got == 0) {  // opens but holds no frame: still a capture, every query ends at once
    c->backend_next = -1;
    return c;
  }
  c->fps = c->cap.get(cv::CAP_PROP_FPS);
  double d = got >= 5 ? (t[4] - t[2]) / 2.0 : 0.0;
  // Times in whole milliseconds (Matroska, WebM) are rounded, so their
  // spacing only comes near the frame duration (42 or 41 ms for the 41.708 of
  // 24000/1001 frames per second) and a duration taken from it drifts by a
  // frame within a few hundred; the nominal rate gives it exactly.
  bool whole_ms = got >= 5 && t[2] == std::floor(t[2]) && t[3] == std::floor(t[3]) && t[4] == std::floor(t[4]);
  double even = whole_ms ? std::max(d * 0.01, 0.51) : d * 0.01;
  if (got >= 5 && d > 0.0 && std::fabs((t[3] - t[2]) - d) < even) {
    d = (t[got - 1] - t[2]) / (double)(got - 3);
    // Two roundings of half a millisecond put the true duration within
    // 1 / (got - 3) ms of d: a nominal duration inside that band is taken.
    if (whole_ms && c->fps > 0.0) {
      double nominal = 1000.0 / c->fps;
      if (std::fabs(nominal - d) <= 1.0 / (double)(got - 3) + 0.01) d = nominal;
    }
    c->time2 = t[2];
    c->duration = d;
    c->timed = 1;
    // Frames spaced otherwise than the nominal (average) rate says: the
    // rate varies somewhere in the movie; so it does when a frame read here
    // is off the even spacing.
    if (!(c->fps > 0.0) || std::fabs(1000.0 / d - c->fps) > c->fps * 0.01) c->irregular = 1;
    for (int k = 2; k < got; k++)
      if (std::fabs(t[k] - (t[2] + (k - 2) * d)) > d * 0.25) c->irregular = 1;
  }
  c->backend_next = got;
  return c;
}

const uint8_t* ZEF_CaptureQueryFrame(ZefCapture* c) {
  if (c == nullptr || !c->in_use) return nullptr;
  if (!GrabIndex(c, c->next)) {
    c->backend_next = -1;
    return nullptr;
  }
  if (!c->cap.retrieve(c->frame) || c->frame.empty() || c->frame.type() != CV_8UC3) return nullptr;
  if (!c->frame.isContinuous()) c->frame = c->frame.clone();
  c->stats.reads++;
  c->next++;
  return c->frame.data;
}

double ZEF_CaptureGetProperty(ZefCapture* c, int id) {
  if (c == nullptr || !c->in_use) return 0.0;
  switch (id) {
    case ZEF_CAP_POS_MSEC: return c->cap.get(cv::CAP_PROP_POS_MSEC);
    case ZEF_CAP_POS_FRAMES: return (double)c->next;
    case ZEF_CAP_POS_AVI_RATIO: return c->cap.get(cv::CAP_PROP_POS_AVI_RATIO);
    case ZEF_CAP_FRAME_WIDTH: return c->cap.get(cv::CAP_PROP_FRAME_WIDTH);
    case ZEF_CAP_FRAME_HEIGHT: return c->cap.get(cv::CAP_PROP_FRAME_HEIGHT);
    case ZEF_CAP_FPS: return c->cap.get(cv::CAP_PROP_FPS);
    case ZEF_CAP_FOURCC: return c->cap.get(cv::CAP_PROP_FOURCC);
    case ZEF_CAP_FRAME_COUNT: return c->cap.get(cv::CAP_PROP_FRAME_COUNT);
    default: return 0.0;
  }
}

int ZEF_CaptureSetProperty(ZefCapture* c, int id, double value) {
  if (c == nullptr || !c->in_use || id != ZEF_CAP_POS_FRAMES) return 0;
  // Truncation toward zero, as a frame number given as a double is meant;
  // negative and absurd values are kept inside the index range.
  if (!(value >= 0.0)) value = 0.0;
  if (value > 9.0e15) value = 9.0e15;
  c->next = (long long)value;
  return 1;
}

void ZEF_CaptureRelease(ZefCapture* c) {
  if (c == nullptr || !c->in_use) return;
  c->cap.release();
  c->frame.release();
  std::vector<double>().swap(c->times);
  std::string().swap(c->path);
  c->in_use = 0;
}

ZefCaptureStats ZEF_CaptureStats(ZefCapture* c) {
  if (c == nullptr) return {};
  return c->stats;
}
