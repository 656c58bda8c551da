// GIF files with giflib.  Encoding: 8-bit indexed pictures keep their own
// colour table; 24-bit pictures get a palette of at most 256 colours chosen
// for the picture (its exact colours when it has no more than 256, otherwise a
// variance-based median cut), optionally mapped with Floyd-Steinberg error
// diffusion.  Decoding: the first image with its colour table.  Used by the
// codecs of the platform layer; no Qt in here.
#pragma once
#include <cstdint>
#include <vector>

#include "platform.h"

// ZP_GIF_DITHER diffuses the error of quantised pictures; ZP_GIF_ORDERED maps
// them with a fixed pattern instead (a pixel's index depends only on its value
// and place: the same in every frame of an animation).
enum : uint32_t { ZP_GIF_DITHER = 1, ZP_GIF_ORDERED = 2 };

// Chooses the palette of a 24-bit picture: width x height 0x??RRGGBB words
// (top byte ignored), rows stride_words apart.  Writes at most 256 entries
// (0x00RRGGBB) and returns their count (0 for an empty picture).  *exact is set
// when the palette holds every colour of the picture.
int zp_gif_quantize(const uint32_t* pixels, int width, int height, int stride_words,
                    ZpColor palette[256], bool* exact);

// The same over frames pictures held frame_words words apart (one palette
// for all of them).
int zp_gif_quantize_frames(const uint32_t* pixels, int width, int height, int stride_words, int frames,
                           size_t frame_words, ZpColor palette[256], bool* exact);

// Maps a 24-bit picture to indexes into palette (count entries, 1..256): the
// nearest entry, with ZP_GIF_DITHER Floyd-Steinberg error diffusion, with
// ZP_GIF_ORDERED an ordered dither.
// out receives width x height bytes, top-down, width bytes per row.
void zp_gif_map(const uint32_t* pixels, int width, int height, int stride_words,
                const ZpColor* palette, int count, uint32_t options, uint8_t* out);

// Receives encoded bytes as they come; false stops the encoder (write failed).
typedef bool (*ZpByteSink)(void* ctx, const uint8_t* data, size_t n);
// Supplies up to n bytes of a file; returns the count, 0 at the end or on failure.
typedef size_t (*ZpByteSource)(void* ctx, uint8_t* buf, size_t n);

// Encodes a picture as the bytes of a GIF file.  bits 32: 0x??RRGGBB words,
// stride in bytes; bits 8: indexes into palette (256 entries, null = grey
// ramp).  Width and height must be 1..65535.  false on bad arguments or when
// memory runs out; *out is then empty.
bool zp_gif_encode(int width, int height, int bits, const void* pixels, int stride,
                   const ZpColor* palette, uint32_t options, std::vector<uint8_t>* out);
// The same, handing the bytes to sink as the encoder produces them.
bool zp_gif_encode_to(int width, int height, int bits, const void* pixels, int stride,
                      const ZpColor* palette, uint32_t options, ZpByteSink sink, void* ctx);
// An animation of frame_count pictures held one after another (width x height
// 0x??RRGGBB words each): step i shows frame sequence[i] for delay_cs
// hundredths of a second, looping for ever; one shared colour table, exact
// colours when all frames have at most 256, else mapped with ZP_GIF_ORDERED.
bool zp_gif_encode_animation_to(int width, int height, const uint32_t* frames, int frame_count,
                                const int* sequence, int length, int delay_cs, ZpByteSink sink, void* ctx);

// Decodes the first image of a GIF file held in memory into a picture of the
// logical screen's size (pixels the image does not cover, and transparent
// ones, are 0x00000000), with the image's colour table as its palette.  Null
// when the data is no GIF or is broken, or when the picture would have more
// than max_pixels pixels (checked before any pixel memory is taken).
ZpPicture zp_gif_decode(const uint8_t* data, size_t size, uint64_t max_pixels);
// The same, reading the file from source as the decoder asks for it.
ZpPicture zp_gif_decode_from(ZpByteSource source, void* ctx, uint64_t max_pixels);
