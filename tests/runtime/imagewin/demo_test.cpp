// The image demo as a test: a 640 x 480 32-bit and a 256 x 256 8-bit window
// are filled, shown at 50, 100 and 200 %, saved in all five formats and
// loaded back with the same pixels (JPEG within its loss).
#include "iw_util.h"

using iw::Px32;
using iw::Px8;
using iw::Slot;

namespace {

const char* const kExtensions[5] = {".bmp", ".jpg", ".gif", ".png", ".tif"};

// 40 x 40 tiles of a 6 x 6 x 6 cube: 192 colours, few enough for GIF.
uint32_t Tile(int x, int y) {
  int t = (y / 40) * 16 + x / 40;
  return (uint32_t)((t % 6) * 51) << 16 | (uint32_t)(((t / 6) % 6) * 51) << 8 |
         (uint32_t)(((t / 36) % 6) * 51);
}

uint32_t Shown(int index, int x, int y) {
  if (Slot(index).bits == 32) return Px32(index, x, y) & 0xFFFFFF;
  uint32_t table[256];
  int keep = ZEF_CurrentImage;
  ZEF_CurrentImage = index;
  ZEF_GetPalette(table);
  ZEF_CurrentImage = keep;
  return table[Px8(index, x, y)];
}

int ChannelDiff(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    int d = abs((int)((a >> sh) & 0xFF) - (int)((b >> sh) & 0xFF));
    if (d > worst) worst = d;
  }
  return worst;
}

class Demo : public ImageWin {
 protected:
  // Shows both windows at each zoom and checks what the screen shows.
  void ShowAtZooms() {
    for (int z : {50, 100, 200}) {
      SCOPED_TRACE(z);
      ASSERT_EQ(ZEF_SetZoom(1, z), 0);
      ASSERT_EQ(ZEF_SetZoom(2, z), 0);
      ASSERT_EQ(ZEF_ShowImage(1), 0);
      ASSERT_EQ(ZEF_ShowImage(2), 0);
      iw::Grab c = iw::GrabClient(Slot(1).window), g = iw::GrabClient(Slot(2).window);
      ASSERT_EQ(c.width, 640 * z / 100);
      ASSERT_EQ(g.width, 256 * z / 100);
      // The middle of a tile and of an 8-pixel run of the XOR pattern.
      EXPECT_EQ(c.at(100 * z / 100, 60 * z / 100), Tile(100, 60));
      EXPECT_EQ(g.at(20 * z / 100, 200 * z / 100), Shown(2, 20, 200));
      WaitHandled();
    }
  }

  // Saves slot `index` in every format and loads each file into a fresh slot.
  void RoundTrip(int index, const std::string& name) {
    const ImageSlot& s = Slot(index);
    for (int f = 0; f < 5; f++) {
      SCOPED_TRACE(name + kExtensions[f]);
      std::string base = iw::ScratchDir() + "/demo_" + name;
      ZEF_PushImage(index);
      ASSERT_EQ(ZEF_SaveImage(base.c_str(), f, s.width, s.height), 0);
      ZEF_PopImage();
      ZEF_DestroyImage(9);
      ASSERT_EQ(ZEF_CreateImageEx(100, 9, "back", -1, -1, s.width, s.height, s.bits), 0);
      ASSERT_EQ(ZEF_LoadImage((base + kExtensions[f]).c_str(), 0, 0), 0);
      int differing = 0, worst = 0, worst_inside = 0;
      for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) {
          int d = ChannelDiff(Shown(index, x, y), Shown(9, x, y));
          differing += d != 0;
          if (d > worst) worst = d;
          // Away from the tile edges JPEG's chroma subsampling does not reach.
          bool inside = index != 1 || (x % 40 >= 8 && x % 40 < 32 && y % 40 >= 8 && y % 40 < 32);
          if (inside && d > worst_inside) worst_inside = d;
        }
      if (f == 1) {
        EXPECT_LE(worst_inside, 8);
        EXPECT_LE(worst, 160);
      } else {
        EXPECT_EQ(differing, 0) << "largest difference " << worst;
      }
      ASSERT_EQ(ZEF_ShowImage(9), 0);
    }
  }
};

TEST_F(Demo, FillShowSaveAndLoadBack) {
  ASSERT_EQ(ZEF_CreateImage(1, "Colour", 0, 0, 640, 480, 100), 0);
  ASSERT_EQ(ZEF_CreateImage8(2, "Grey", 660, 0, 256, 256, 100), 0);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) Px32(1, x, y) = Tile(x, y);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) Px8(2, x, y) = (uint8_t)(x ^ y);
  ShowAtZooms();
  ASSERT_EQ(ZEF_SetZoom(1, 100), 0);
  ASSERT_EQ(ZEF_SetZoom(2, 100), 0);
  RoundTrip(1, "colour");
  RoundTrip(2, "grey");
}

}  // namespace
