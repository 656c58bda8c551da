// GIF encoder: exact palettes, indexed sources, the quantiser on pictures with
// many colours, and files read back by giflib's decoder and by ImageMagick.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gif_writer.h"

namespace {

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> index;      // width*height
  std::vector<ZpColor> colours;    // the colour map in use
  std::vector<uint32_t> rgb;       // width*height 0x00RRGGBB
};

struct Reader {
  const std::vector<uint8_t>* data;
  size_t pos;
};

int read_mem(GifFileType* gif, GifByteType* buf, int len) {
  Reader* r = static_cast<Reader*>(gif->UserData);
  size_t n = std::min((size_t)len, r->data->size() - r->pos);
  std::memcpy(buf, r->data->data() + r->pos, n);
  r->pos += n;
  return (int)n;
}

// Decodes the first image with giflib's own decoder.
Decoded decode(const std::vector<uint8_t>& bytes) {
  Decoded d;
  Reader r{&bytes, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&r, read_mem, &err);
  if (!gif) return d;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
    SavedImage& im = gif->SavedImages[0];
    ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    d.width = im.ImageDesc.Width;
    d.height = im.ImageDesc.Height;
    if (map) {
      for (int i = 0; i < map->ColorCount; i++)
        d.colours.push_back((ZpColor)map->Colors[i].Red << 16 | map->Colors[i].Green << 8 |
                            map->Colors[i].Blue);
      size_t n = (size_t)d.width * d.height;
      d.index.assign(im.RasterBits, im.RasterBits + n);
      for (size_t i = 0; i < n; i++)
        d.rgb.push_back(d.index[i] < d.colours.size() ? d.colours[d.index[i]] : 0xFFFFFFFFu);
      d.ok = true;
    }
  }
  DGifCloseFile(gif, &err);
  return d;
}

// Reads a file with ImageMagick as 8-bit RGB triples.
std::vector<uint32_t> magick_rgb(const std::string& path, int expect_pixels) {
  std::vector<uint32_t> out;
  std::string cmd = "convert '" + path + "' -depth 8 rgb:- 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  unsigned char px[3];
  while ((int)out.size() < expect_pixels + 1 && fread(px, 1, 3, p) == 3)
    out.push_back((uint32_t)px[0] << 16 | px[1] << 8 | px[2]);
  pclose(p);
  return out;
}

std::string temp_path(const char* name) {
  return std::string("/tmp/zef_gif_") + std::to_string(getpid()) + "_" + name;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

int channel_diff(uint32_t a, uint32_t b, int shift) {
  return std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF));
}

// A smooth picture with far more than 256 colours.
std::vector<uint32_t> gradient(int w, int h) {
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t r = (uint32_t)(x * 255 / (w - 1)), g = (uint32_t)(y * 255 / (h - 1));
      uint32_t b = (uint32_t)((x + y) * 255 / (w + h - 2));
      px[(size_t)y * w + x] = 0xAB000000u | r << 16 | g << 8 | b;  // top byte must be ignored
    }
  return px;
}

}  // namespace

// Pictures with at most 256 colours come back exactly, at odd widths, with
// strides larger than the row and a stray top byte in every pixel.
TEST(GifWriter, FewColoursRoundTripExactly) {
  struct Case { int w, h, colours, stride_extra; };
  const Case cases[] = {{3, 2, 2, 0}, {5, 3, 7, 1}, {3, 7, 21, 3}, {17, 16, 256, 0}, {1, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " colours " << c.colours);
    int stride_words = c.w + c.stride_extra;
    std::vector<uint32_t> px((size_t)stride_words * c.h, 0xDEADBEEFu);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        int k = (y * c.w + x) % c.colours;
        px[(size_t)y * stride_words + x] = 0x7F000000u | (uint32_t)(k * 37 % 256) << 16 |
                                           (uint32_t)(k * 91 % 256) << 8 | (uint32_t)(255 - k);
      }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zp_gif_encode(c.w, c.h, 32, px.data(), stride_words * 4, nullptr, ZP_GIF_DITHER, &bytes));
    Decoded d = decode(bytes);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, c.w);
    ASSERT_EQ(d.height, c.h);
    std::string path = temp_path("few.gif");
    write_file(path, bytes);
    std::vector<uint32_t> im = magick_rgb(path, c.w * c.h);
    unlink(path.c_str());
    ASSERT_EQ((int)im.size(), c.w * c.h);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        uint32_t want = px[(size_t)y * stride_words + x] & 0xFFFFFFu;
        ASSERT_EQ(d.rgb[(size_t)y * c.w + x], want) << "giflib at " << x << "," << y;
        ASSERT_EQ(im[(size_t)y * c.w + x], want) << "ImageMagick at " << x << "," << y;
      }
  }
}

// An 8-bit source is written with its own 256-entry table and its indexes.
TEST(GifWriter, IndexedSourceKeepsTableAndIndexes) {
  ZpColor pal[256];
  for (int i = 0; i < 256; i++) pal[i] = (ZpColor)((255 - i) << 16 | (i * 7 % 256) << 8 | (i * 13 % 256));
  pal[200] = 0xFF000000u | 0x123456;      // a stray top byte is dropped
  const int w = 5, h = 3, stride = 8;
  uint8_t px[stride * h];
  std::memset(px, 0xEE, sizeof px);
  const uint8_t values[w * h] = {0, 1, 2, 255, 200, 3, 3, 250, 7, 8, 100, 101, 0, 99, 254};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[y * stride + x] = values[y * w + x];
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zp_gif_encode(w, h, 8, px, stride, pal, 0, &bytes));
  Decoded d = decode(bytes);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.colours.size(), 256u);
  for (int i = 0; i < 256; i++) EXPECT_EQ(d.colours[i], pal[i] & 0xFFFFFFu) << "entry " << i;
  for (int i = 0; i < w * h; i++) EXPECT_EQ(d.index[i], values[i]) << "pixel " << i;

  // Without a table the indexes are written against a grey ramp.
  ASSERT_TRUE(zp_gif_encode(w, h, 8, px, stride, nullptr, 0, &bytes));
  d = decode(bytes);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.colours[77], 0x4D4D4Du);
  EXPECT_EQ(d.rgb[3], 0xFFFFFFu);
}

// A picture with thousands of colours: the palette has 256 entries, the mapped
// picture stays close to the original, dithering keeps local averages, and
// ImageMagick reads the file.
TEST(GifWriter, QuantiserKeepsGradientClose) {
  const int w = 256, h = 96;
  std::vector<uint32_t> px = gradient(w, h);
  ZpColor pal[256];
  bool exact = true;
  int n = zp_gif_quantize(px.data(), w, h, w, pal, &exact);
  EXPECT_FALSE(exact);
  EXPECT_EQ(n, 256);

  struct Case { uint32_t options; double mean_limit; int max_limit; };
  const Case cases[] = {{0, 5.0, 20}, {ZP_GIF_DITHER, 6.0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.options);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zp_gif_encode(w, h, 32, px.data(), w * 4, nullptr, c.options, &bytes));
    Decoded d = decode(bytes);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, w);
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < px.size(); i++)
      for (int s = 0; s <= 16; s += 8) {
        int e = channel_diff(px[i], d.rgb[i], s);
        sum += e;
        worst = std::max(worst, e);
      }
    double mean = sum / (px.size() * 3.0);
    EXPECT_LT(mean, c.mean_limit);
    EXPECT_LE(worst, c.max_limit);
    if (c.options & ZP_GIF_DITHER) {
      // Averages over 4 x 4 blocks follow the original closely.
      double block_sum = 0;
      int blocks = 0;
      for (int by = 0; by + 4 <= h; by += 4)
        for (int bx = 0; bx + 4 <= w; bx += 4)
          for (int s = 0; s <= 16; s += 8) {
            double a = 0, b = 0;
            for (int y = by; y < by + 4; y++)
              for (int x = bx; x < bx + 4; x++) {
                a += (px[(size_t)y * w + x] >> s) & 0xFF;
                b += (d.rgb[(size_t)y * w + x] >> s) & 0xFF;
              }
            block_sum += std::fabs(a - b) / 16.0;
            blocks++;
          }
      EXPECT_LT(block_sum / blocks, 1.5);
    }
    std::string path = temp_path("gradient.gif");
    write_file(path, bytes);
    std::vector<uint32_t> im = magick_rgb(path, w * h);
    unlink(path.c_str());
    ASSERT_EQ((int)im.size(), w * h);
    for (size_t i = 0; i < im.size(); i++) ASSERT_EQ(im[i], d.rgb[i]) << "pixel " << i;
  }
}

// Two distant colour clusters with many shades each: both keep entries.
TEST(GifWriter, QuantiserServesSeparateClusters) {
  const int w = 200, h = 100;
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v = (uint32_t)((x * 7 + y * 3) % 40);
      // 95% dark reds, 5% light blues
      px[(size_t)y * w + x] = x < 190 ? (0x400000u + (v << 16) + (v << 8)) : (0x8080C0u + v + (v << 8));
    }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zp_gif_encode(w, h, 32, px.data(), w * 4, nullptr, 0, &bytes));
  Decoded d = decode(bytes);
  ASSERT_TRUE(d.ok);
  int worst = 0;
  for (size_t i = 0; i < px.size(); i++)
    for (int s = 0; s <= 16; s += 8) worst = std::max(worst, channel_diff(px[i], d.rgb[i], s));
  EXPECT_LE(worst, 8);
}

// Without diffusion every pixel gets the nearest entry (the lowest index among
// equally near ones), checked against a plain search over the whole table.
TEST(GifWriter, MappingPicksTheNearestEntry) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int count : {1, 2, 17, 256}) {
    SCOPED_TRACE(count);
    std::vector<ZpColor> pal(count);
    for (ZpColor& c : pal) c = next() >> 8 & 0xF0F0F0u;  // coarse values, so ties happen
    if (count > 2) pal[count - 1] = pal[1];               // a duplicate entry: the first one wins
    const int w = 97, h = 31;
    std::vector<uint32_t> px((size_t)w * h);
    for (uint32_t& p : px) p = next() >> 8;
    std::vector<uint8_t> out(px.size());
    zp_gif_map(px.data(), w, h, w, pal.data(), count, 0, out.data());
    for (size_t i = 0; i < px.size(); i++) {
      int best = 0, bd = 1 << 30;
      for (int k = 0; k < count; k++) {
        int d = 0;
        for (int s = 0; s <= 16; s += 8) {
          int e = (int)((px[i] >> s) & 0xFF) - (int)((pal[k] >> s) & 0xFF);
          d += e * e;
        }
        if (d < bd) bd = d, best = k;
      }
      ASSERT_EQ(out[i], best) << "pixel " << i;
    }
  }
}

TEST(GifWriter, RefusesBadArguments) {
  uint32_t px[16] = {};
  std::vector<uint8_t> bytes{1, 2, 3};
  struct Case { int w, h, bits, stride; const void* pixels; };
  const Case cases[] = {
      {0, 1, 32, 4, px},     {1, 0, 32, 4, px},     {65536, 1, 32, 65536 * 4, px},
      {1, 65536, 8, 4, px},  {4, 1, 32, 12, px},    {4, 1, 8, 3, px},
      {1, 1, 24, 4, px},     {1, 1, 32, 4, nullptr}, {2, 1, 32, 10, px},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bits " << c.bits << " stride " << c.stride);
    EXPECT_FALSE(zp_gif_encode(c.w, c.h, c.bits, c.pixels, c.stride, nullptr, 0, &bytes));
    EXPECT_TRUE(bytes.empty());
  }
}
