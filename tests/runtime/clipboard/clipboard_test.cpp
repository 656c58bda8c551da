// Pictures through the real clipboard from image windows: the block Copy
// places, Ctrl+C / Ctrl+X / Ctrl+V worked with keys, pastes between depths
// and sizes, a busy clipboard, nothing to paste, and the placed paste worked
// with the mouse from a helper thread while its frame follows the pointer.
#include <atomic>
#include <thread>

#include "../tools/tools_util.h"
#include "dib_blocks.h"

using iw::Px32;
using iw::Px8;
using iw::Slot;

namespace {

std::vector<uint8_t> TakeBlock(int format = ZP_CF_DIB) {
  std::vector<uint8_t> out;
  if (!ZP_OpenClipboard()) return out;
  size_t size = 0;
  void* p = ZP_GetClipboardData(format, &size);
  ZP_CloseClipboard();
  if (p) out.assign((uint8_t*)p, (uint8_t*)p + size);
  free(p);
  return out;
}

bool PutBlock(const std::vector<uint8_t>& block) {
  if (!ZP_OpenClipboard()) return false;
  ZP_EmptyClipboard();
  bool ok = ZP_SetClipboardData(ZP_CF_DIB, block.data(), block.size());
  ZP_CloseClipboard();
  return ok;
}

bool PutText(const char* text) {
  if (!ZP_OpenClipboard()) return false;
  ZP_EmptyClipboard();
  bool ok = ZP_SetClipboardData(ZP_CF_TEXT, text, strlen(text) + 1);
  ZP_CloseClipboard();
  return ok;
}

// A slot's colour table.
std::vector<uint32_t> Palette(int i) {
  std::vector<uint32_t> t(256, 0);
  int keep = ZEF_CurrentImage;
  ZEF_CurrentImage = i;
  ZEF_GetPalette(t.data());
  ZEF_CurrentImage = keep;
  return t;
}
void SetPalette(int i, const std::vector<uint32_t>& t) {
  int keep = ZEF_CurrentImage;
  ZEF_CurrentImage = i;
  ZEF_SetPalette(t.data(), (int)t.size());
  ZEF_CurrentImage = keep;
}

// Every pixel of a slot as a colour (through the table of 8-bit slots).
std::vector<uint32_t> Colours(int i) {
  std::vector<uint32_t> t = Slot(i).bits == 8 ? Palette(i) : std::vector<uint32_t>();
  std::vector<uint32_t> out;
  for (int y = 0; y < Slot(i).height; y++)
    for (int x = 0; x < Slot(i).width; x++)
      out.push_back(Slot(i).bits == 32 ? Px32(i, x, y) & 0xFFFFFF : t[Px8(i, x, y)]);
  return out;
}

// The block Copy must place, laid out independently: the 40-byte header with
// every other field 0, the 256 entries of an 8-bit slot, bottom-up rows of
// blue, green, red bytes (or indexes) padded to 4 bytes.
std::vector<uint8_t> ExpectedBlock(int i) {
  const ImageSlot& s = Slot(i);
  size_t row = s.bits == 32 ? ((size_t)s.width * 3 + 3) & ~(size_t)3 : ((size_t)s.width + 3) & ~(size_t)3;
  size_t table = s.bits == 8 ? 1024 : 0;
  std::vector<uint8_t> b(40 + table + row * s.height, 0);
  dib::Put32(b, 0, 40);
  dib::Put32(b, 4, (uint32_t)s.width);
  dib::Put32(b, 8, (uint32_t)s.height);
  dib::Put16(b, 12, 1);
  dib::Put16(b, 14, s.bits == 32 ? 24 : 8);
  if (s.bits == 8) {
    std::vector<uint32_t> t = Palette(i);
    for (int k = 0; k < 256; k++) dib::Put32(b, 40 + 4 * (size_t)k, t[(size_t)k]);
  }
  for (int y = 0; y < s.height; y++) {
    size_t at = 40 + table + row * (size_t)(s.height - 1 - y);
    for (int x = 0; x < s.width; x++) {
      if (s.bits == 8) {
        b[at + (size_t)x] = Px8(i, x, y);
        continue;
      }
      uint32_t c = Px32(i, x, y);
      b[at + 3 * (size_t)x] = (uint8_t)c;
      b[at + 3 * (size_t)x + 1] = (uint8_t)(c >> 8);
      b[at + 3 * (size_t)x + 2] = (uint8_t)(c >> 16);
    }
  }
  return b;
}

void Fill(int i, uint32_t seed) {
  for (int y = 0; y < Slot(i).height; y++)
    for (int x = 0; x < Slot(i).width; x++) {
      uint32_t v = (uint32_t)(x * 0x0B0503 + y * 0x030917) ^ seed;
      if (Slot(i).bits == 32) Px32(i, x, y) = v & 0xFFFFFF;
      else Px8(i, x, y) = (uint8_t)v;
    }
}

// Distinct colours, so an index and its colour tell each other.
std::vector<uint32_t> DistinctTable(uint32_t seed) {
  std::vector<uint32_t> t(256);
  for (int k = 0; k < 256; k++) t[(size_t)k] = ((uint32_t)k << 16 | (uint32_t)(255 - k) << 8) ^ seed;
  return t;
}

// A key with Ctrl in a window, handled.
void CtrlKey(int slot, int key) {
  ZP_TestSetModifiers(ZP_MOD_CONTROL);
  char16_t text[2] = {(char16_t)(key - 'A' + 1), 0};
  ZP_TestKey(Slot(slot).window, key, text, ZP_MOD_CONTROL);
  WaitHandled();
  ZEF_DoEvents();
  ZP_TestSetModifiers(0);
}

class Clip : public Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    ClearClipboard();
    iw::menus_seen = 0;
    iw::menu_choice = 0;
    ZP_TestSetMenuHook(iw::RecordMenu);
  }
  void TearDown() override {
    ClearClipboard();
    Tools::TearDown();
  }
};

}  // namespace

// The block Copy places, read back from the clipboard: exactly the header,
// table and rows of the slot, of the sizes 40 + rows (24-bit) and
// 40 + 1024 + rows (8-bit).  The same picture is there for readers of other
// picture types (image/png).
TEST_F(Clip, CopyPlacesTheBlock) {
  struct Case { const char* what; int bits, w, h; size_t size; };
  const Case cases[] = {
      {"32-bit 3 x 2: 9 bytes a row padded to 12", 32, 3, 2, 64},
      {"8-bit 5 x 2: 5 bytes a row padded to 8", 8, 5, 2, 1080},
      {"32-bit 4 x 1: no padding", 32, 4, 1, 52},
      {"8-bit 1 x 3", 8, 1, 3, 1076},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int i = 4;
    ASSERT_EQ(ZEF_CreateImageEx(100, i, "copy", 0, 0, c.w, c.h, c.bits), 0);
    Fill(i, 0x5A5A5A);
    if (c.bits == 8) SetPalette(i, DistinctTable(0x123456));
    ZEF_CopyToClipboard(i);
    std::vector<uint8_t> block = TakeBlock();
    EXPECT_EQ(block.size(), c.size);
    EXPECT_EQ(block, ExpectedBlock(i));
    std::vector<uint8_t> other = TakeBlock(ZP_CF_BITMAP);
    ZpBitmap b = ZP_CreateBitmapFromDib(other.data(), other.size(), nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    ZpBitmapInfo info = {};
    ZP_GetBitmapInfo(b, &info);
    ASSERT_EQ(info.width, c.w);
    ASSERT_EQ(info.height, c.h);
    std::vector<uint32_t> want = Colours(i), got;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) got.push_back(((uint32_t*)info.pixels)[(size_t)y * info.stride / 4 + x]);
    EXPECT_EQ(got, want);
    ZP_DeleteBitmap(b);
    ZEF_DestroyImage(i);
  }
}

// Ctrl+C in one 8-bit window and Ctrl+V in another: the target takes the
// source's 256 colours and shows the same picture.  A 24-bit picture pasted
// into an 8-bit window keeps its colours and maps each pixel to the nearest.
TEST_F(Clip, PastesBetweenDepths) {
  ASSERT_EQ(ZEF_CreateImage8(1, "src", 0, 0, 120, 60, 100), 0);
  ASSERT_EQ(ZEF_CreateImage8(2, "dst", 200, 0, 120, 60, 100), 0);
  SetPalette(1, DistinctTable(0x0F1E2D));
  Fill(1, 0x33);
  CtrlKey(1, 'C');
  CtrlKey(2, 'V');
  EXPECT_EQ(Palette(2), Palette(1));
  EXPECT_EQ(Colours(2), Colours(1));
  EXPECT_TRUE(PumpUntil([] {
    iw::Grab a = iw::GrabClient(Slot(1).window), b = iw::GrabClient(Slot(2).window);
    return a.px == b.px && !a.px.empty();
  }));

  ASSERT_EQ(ZEF_CreateImage(3, "rgb", 0, 200, 120, 60, 100), 0);
  Fill(3, 0x808080);
  std::vector<uint32_t> before = Palette(2);
  CtrlKey(3, 'C');
  CtrlKey(2, 'V');
  EXPECT_EQ(Palette(2), before);
  std::vector<uint32_t> want = Colours(3);
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 120; x++) {
      uint32_t c = want[(size_t)y * 120 + x];
      int best = 0, best_d = 1 << 30;
      for (int k = 0; k < 256; k++) {
        int dr = (int)(before[k] >> 16 & 255) - (int)(c >> 16 & 255), dg = (int)(before[k] >> 8 & 255) - (int)(c >> 8 & 255),
            db = (int)(before[k] & 255) - (int)(c & 255);
        if (dr * dr + dg * dg + db * db < best_d) best_d = dr * dr + dg * dg + db * db, best = k;
      }
      ASSERT_EQ(Px8(2, x, y), best) << x << "," << y;
    }
}

// Ctrl+V puts the picture at the top-left corner: a larger one fills the
// slot with its top-left part, a smaller one leaves the rest as it was.  A
// 32-bit picture with bit fields lands with every pixel in place.
TEST_F(Clip, CtrlVPastesAtTheCorner) {
  ASSERT_EQ(ZEF_CreateImage(1, "big", 0, 0, 150, 90, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(2, "small", 200, 0, 120, 70, 100), 0);
  Fill(1, 0x010101);
  tl::Pattern(2);
  CtrlKey(1, 'C');
  CtrlKey(2, 'V');
  for (int y = 0; y < 70; y++)
    for (int x = 0; x < 120; x++) ASSERT_EQ(Px32(2, x, y), Px32(1, x, y)) << x << "," << y;

  tl::Pattern(1);
  std::vector<uint32_t> keep = Colours(1);
  CtrlKey(2, 'C');
  std::vector<uint32_t> copied = Colours(2);
  Fill(2, 0x777777);
  CtrlKey(1, 'V');
  for (int y = 0; y < 90; y++)
    for (int x = 0; x < 150; x++)
      ASSERT_EQ(Px32(1, x, y), x < 120 && y < 70 ? copied[(size_t)y * 120 + x] : keep[(size_t)y * 150 + x])
          << x << "," << y;

  dib::Dib d;
  d.w = 7, d.h = 5, d.bits = 32, d.compression = 3, d.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
  d.values = dib::Ramp(35, 0x0A0705, 0xFFFFFF);
  ASSERT_TRUE(PutBlock(dib::Build(d)));
  CtrlKey(2, 'V');
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 7; x++) {
      uint32_t v = d.values[(size_t)y * 7 + x];
      ASSERT_EQ(Px32(2, x, y), (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF)) << x << "," << y;
    }
}

// Nothing to paste: an empty clipboard and a text-only one change nothing,
// through the key and through the menu's placed paste (which asks for no click).
TEST_F(Clip, NothingToPasteDoesNothing) {
  ASSERT_EQ(ZEF_CreateImage(1, "keep", 0, 0, 120, 60, 100), 0);
  tl::Pattern(1);
  std::vector<uint32_t> before = Colours(1);
  for (int text = 0; text < 2; text++) {
    SCOPED_TRACE(text ? "text only" : "empty");
    if (text) ASSERT_TRUE(PutText("just words"));
    else ClearClipboard();
    CtrlKey(1, 'V');
    iw::menu_choice = IDM_PASTE_AT_CLICK;
    ZP_TestClick(Slot(1).window, 2, 10, 10, 0);
    WaitHandled();
    ZEF_DoEvents();
    EXPECT_EQ(zef_pick.active, 0);
    EXPECT_EQ(Colours(1), before);
    uint32_t colours[256];
    int count = -1;
    EXPECT_EQ(ZEF_ReadClipboardBitmap(colours, &count), nullptr);
    EXPECT_EQ(count, 0);
  }
}

// Cut clears the picture once its copy is on the clipboard.  While another
// thread holds the clipboard the copy cannot be made: the picture stays, and
// so does what the clipboard held.
TEST_F(Clip, CutClearsOnlyWhatReachedTheClipboard) {
  ASSERT_EQ(ZEF_CreateImage(1, "cut", 0, 0, 120, 60, 100), 0);
  tl::Pattern(1);
  std::vector<uint32_t> picture = Colours(1);
  ASSERT_TRUE(PutText("held"));

  std::atomic<int> state{0};  // 1 = the helper holds the clipboard, 2 = let go
  std::thread holder([&] {
    if (ZP_OpenClipboard()) {
      state = 1;
      while (state.load() != 2) usleep(1000);
      ZP_CloseClipboard();
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return state.load() == 1; }));
  CtrlKey(1, 'X');
  state = 2;
  holder.join();
  EXPECT_EQ(Colours(1), picture);
  EXPECT_EQ(ClipboardText(), "held");

  CtrlKey(1, 'X');
  EXPECT_EQ(Colours(1), std::vector<uint32_t>(picture.size(), 0));
  ASSERT_EQ(ZEF_CreateImage(2, "back", 200, 0, 120, 60, 100), 0);
  CtrlKey(2, 'V');
  EXPECT_EQ(Colours(2), picture);
}

// The colour entries ReadClipboardBitmap hands out: a 4-bit picture's 16, an
// 8-bit slot's 256, none for 24 bits; a handed-over bitmap is drawn into the
// current image at (0, 0), and freed even when no image is current.
TEST_F(Clip, ReadAndPasteBitmap) {
  dib::Dib d;
  d.w = 3, d.h = 2, d.bits = 4, d.table = dib::Table(16), d.values = {0, 5, 15, 9, 3, 1};
  ASSERT_TRUE(PutBlock(dib::Build(d)));
  uint32_t colours[256] = {};
  int count = 0;
  ZpBitmap b = ZEF_ReadClipboardBitmap(colours, &count);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(count, 16);
  for (int k = 0; k < 16; k++) EXPECT_EQ(colours[k], d.table[(size_t)k]);

  ASSERT_EQ(ZEF_CreateImage(1, "at", 0, 0, 120, 60, 100), 0);
  tl::Pattern(1);
  std::vector<uint32_t> before = Colours(1);
  ZEF_PushImage(1);
  ZEF_PasteBitmap(b);
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 120; x++)
      ASSERT_EQ(Px32(1, x, y), x < 3 && y < 2 ? d.table[d.values[(size_t)y * 3 + x]] : before[(size_t)y * 120 + x]);

  ASSERT_EQ(ZEF_CreateImage8(2, "eight", 0, 100, 120, 60, 100), 0);
  CtrlKey(2, 'C');
  ASSERT_NE(b = ZEF_ReadClipboardBitmap(colours, &count), nullptr);
  EXPECT_EQ(count, 256);
  ZEF_DestroyImage(1);
  ZEF_CurrentImage = 1;
  ZEF_PasteBitmap(b);  // nothing live: freed without drawing (the sanitized build sees a leak)

  ZEF_DestroyImage(2);
  ASSERT_EQ(ZEF_CreateImage(3, "rgb", 0, 0, 120, 60, 100), 0);
  CtrlKey(3, 'C');
  ASSERT_NE(b = ZEF_ReadClipboardBitmap(colours, &count), nullptr);
  EXPECT_EQ(count, 0);
  ZP_DeleteBitmap(b);
}

// The menu's Paste: a frame of the picture's size follows the pointer, a
// click puts the picture's centre there, a right click cancels.
TEST_F(Clip, PlacedPasteFollowsThePointer) {
  ASSERT_EQ(ZEF_CreateImage(3, "picture", 300, 0, 11, 9, 100), 0);
  Fill(3, 0x204060);
  CtrlKey(3, 'C');
  std::vector<uint32_t> picture = Colours(3);
  ZEF_DestroyImage(3);

  using tl::Click;
  using tl::Move;
  using tl::Right;
  using tl::See;
  struct Case { const char* what; std::vector<tl::Step> steps; bool pasted; int cx, cy; };
  const Case cases[] = {
      // An 11 x 9 frame centred on (30, 30): corners (25, 26) and (35, 34), diagonals inside.
      {"click", {Move(30, 30), See(25, 26, true), See(35, 34, true), See(30, 27, false), Move(60, 50),
                 See(55, 46, true), See(25, 26, false), Click(61, 52)}, true, 61, 52},
      {"right click cancels", {Move(40, 40), See(35, 36, true), Right()}, false, 0, 0},
      {"a frame partly outside", {Move(2, 1), See(7, 5, true), Click(2, 1)}, true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ZEF_CreateImage(2, "target", 0, 0, 160, 120, 100), 0);
    tl::Pattern(2);
    std::vector<uint32_t> before = Colours(2);
    zef_pick.move_x = zef_pick.move_y = 0;
    tl::Driver driver;
    driver.Start(2, c.steps);
    iw::menu_choice = IDM_PASTE_AT_CLICK;
    ZP_TestClick(Slot(2).window, 2, 100, 100, 0);
    EXPECT_TRUE(PumpUntil([&] { return driver.done.load() == (int)c.steps.size() || !driver.failure.empty(); },
                          20000));
    driver.Join();
    iw::menu_choice = 0;
    EXPECT_EQ(driver.failure, "");
    ZEF_DoEvents();
    EXPECT_EQ(zef_pick.active, 0);
    int left = c.cx - 11 / 2, top = c.cy - 9 / 2;
    for (int y = 0; y < 120; y++)
      for (int x = 0; x < 160; x++) {
        bool inside = c.pasted && x >= left && x < left + 11 && y >= top && y < top + 9;
        ASSERT_EQ(Px32(2, x, y), inside ? picture[(size_t)(y - top) * 11 + (x - left)] : before[(size_t)y * 160 + x])
            << x << "," << y;
      }
    ZEF_DestroyImage(2);
  }
}
