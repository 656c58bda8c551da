// The frame index of a movie: built once by ffms2 (every frame, its time and
// whether it is a key frame), with progress, and cached per movie in the
// user's cache folder so that a second open is immediate.
#pragma once
#include <string>

struct FFMS_Index;

// Called on the opening thread while an index is built: bytes read so far and
// the file size.  A final call has done == total.  Null: no progress.
typedef void (*ZefIndexProgressFunc)(long long done, long long total);
extern ZefIndexProgressFunc zef_index_progress;

// The cache folder ($XDG_CACHE_HOME/zeflib, else ~/.cache/zeflib), created
// with mode 0700.  False when it cannot be made or is not a folder of ours.
bool ZEF_IndexCacheDir(std::string* out);
// The cache file of a movie (absolute path); empty when there is no cache folder.
std::string ZEF_IndexCacheFile(const char* path);

// The index of the movie at an absolute path: from the cache when a cache
// file matches the path, size and modification time and reads back whole,
// else built (and the cache file replaced).  Null when the file holds no
// movie; *from_cache tells where it came from.
FFMS_Index* ZEF_LoadMovieIndex(const char* path, int* from_cache);
