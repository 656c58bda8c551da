// One decoder over a movie and its packet index: gives frame n exactly.
//
// Frame n is reached by decoding forward when the decoder has its start key
// frame behind it (or when decoding forward to the next key frame costs less
// than a seek, by the costs measured so far), and by a seek to the key frame
// from which it decodes otherwise.  Decoded frames are told by their
// presentation time; a frame that does not come is tried again from an
// earlier key frame and finally from the start of the movie.  Movies without
// frame times are decoded from the start, frames counted as they come.
#pragma once
#include <cstdint>

#include "movie_index.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

struct ZefDecoder {
  const char* path = nullptr;
  const ZefMovieIndex* index = nullptr;
  int threads = 1;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  bool byte_seek = false;     // the container seeks by byte position
  long long next_packet = -1; // decoding index of the next packet read; -1 unknown
  long long began = -1;       // packet the decoder started from since its last flush
  int64_t last_out = 0;       // presentation time (timed) or count of the frame given last
  bool any_out = false;       // a frame was given since the last flush
  bool drained = false;       // the end was sent to the decoder (frames may still come)
  bool ended = false;         // the decoder has given its last frame
  long long counted = 0;      // frames out since the start (movies without times)
  // Measured costs in seconds: one frame decoded, one seek.
  double frame_cost = 0.002, seek_cost = 0.010;
  long long seeks = 0, decoded = 0;
};

bool ZEF_DecoderOpen(ZefDecoder* d, const char* path, const ZefMovieIndex* index, int threads);
void ZEF_DecoderClose(ZefDecoder* d);
// Frame n into out (a new reference, unref'ed first); false when it cannot be decoded.
bool ZEF_DecoderGet(ZefDecoder* d, long long n, AVFrame* out);
// Closes the file and the decoder (their memory freed) until the next get,
// which opens them again.
void ZEF_DecoderSuspend(ZefDecoder* d);
// Whether the decoder would seek for frame n (by the same rule as ZEF_DecoderGet).
bool ZEF_DecoderWouldSeek(const ZefDecoder* d, long long n);

// Drops from the index the frames at its end that no decoder gives (a cut
// file): the last two groups of pictures are decoded once.  Movies without
// frame times are decoded whole and their frames counted.
void ZEF_TrimMovieIndex(const char* path, ZefMovieIndex* index, int threads);

// The stream's turn as players show it: transpose, then mirror left-right
// and/or upside down (as FFmpeg's automatic rotation does).
struct ZefTurn {
  bool transpose, flip_x, flip_y;
};
ZefTurn ZEF_StreamTurn(const char* path, int stream);
