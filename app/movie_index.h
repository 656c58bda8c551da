// The frame index of a movie: every packet of its video stream in decoding
// order (time stamps, byte position, key flag), built once by reading the
// container without decoding, with progress, and cached per movie in the
// user's cache folder so that a second open is immediate.  Frames are the
// packets in order of presentation time; the last groups of pictures are
// decoded once so that frames a decoder cannot give (a truncated file) are
// not counted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZefPacket {
  int64_t pts, dts, pos;
  int32_t key;   // 1 = decoding can start here
  int32_t frame; // presentation index of this packet's frame; -1 shows none, -2 marked for discarding
};

struct ZefMovieIndex {
  int stream;                     // the video stream's number in the container
  int timed;                      // 1 when every frame has its own presentation time
  std::vector<ZefPacket> packets; // decoding order
  std::vector<int64_t> frame_pts; // presentation order (timed movies)
  std::vector<int32_t> frame_packet;  // packet of frame n
  std::vector<int32_t> frame_start;   // key packet from which frame n is decoded
  long long frames() const { return (long long)frame_packet.size(); }
};

// Called on the opening thread while an index is built: bytes read so far and
// the file size.  A final call has done == total.  Null: no progress.
typedef void (*ZefIndexProgressFunc)(long long done, long long total);
extern ZefIndexProgressFunc zef_index_progress;

// The cache folder ($XDG_CACHE_HOME/zeflib, else ~/.cache/zeflib), created
// with mode 0700.  False when it cannot be made or is not a folder of ours.
bool ZEF_IndexCacheDir(std::string* out);
// The cache file of a movie (absolute path); empty when there is no cache folder.
std::string ZEF_IndexCacheFile(const char* path);

// The index in the movie's cache file when that file matches the path
// (absolute), size and modification time and reads back whole.
bool ZEF_ReadIndexCache(const char* path, ZefMovieIndex* index);
// Replaces the movie's cache file whole (ZP_SaveFileBegin .. ZP_SaveFileCommit).
void ZEF_WriteIndexCache(const char* path, const ZefMovieIndex& index);
// Reads the movie's packets (progress through zef_index_progress) and
// finishes the index.  False when the file holds no video stream.
bool ZEF_BuildMovieIndex(const char* path, ZefMovieIndex* index);
// The frame tables from the packets: packets with frame >= 0 show a frame
// (their numbers are assigned here), the others none.
void ZEF_FinishMovieIndex(ZefMovieIndex* index);
