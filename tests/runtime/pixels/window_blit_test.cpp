// Block and stretched copies between real window DCs and memory DCs: the
// surfaces of both windows are locked together, screen surfaces keep 0xFF in
// the top byte and a program's bitmaps get 0.
#include <vector>

#include "harness.h"

namespace {

intptr_t PlainProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return ZP_DefWindowProc(w, msg, wp, lp);
}

class WindowBlit : public testing::Test {
 protected:
  static void SetUpTestSuite() { ZP_RegisterClass(u"px_blit", PlainProc, 0, 0x000000); }
  void TearDown() override {
    for (ZpWindow w : made) ZP_DestroyWindow(w);
    ZEF_DoEvents();
  }
  ZpWindow Make(int x, int cw, int ch) {
    const uint32_t style = ZP_WS_VISIBLE | ZP_WS_CAPTION;
    ZpRect r = {0, 0, cw, ch};
    ZP_AdjustWindowRect(&r, style, false);
    ZpWindow w = ZP_CreateWindow(0, u"px_blit", u"blit", style, x, 30, r.right - r.left, r.bottom - r.top,
                                 zef_runtime.main_window, 0, nullptr);
    made.push_back(w);
    ZEF_DoEvents();
    return w;
  }
  static uint32_t Surface(ZpDC dc, int x, int y) {
    ZpBitmapInfo info;
    if (!ZP_GetBitmapInfo(ZP_GetCurrentBitmap(dc), &info)) return 0xDEADBEEF;
    return static_cast<const uint32_t*>(info.pixels)[(size_t)y * (info.stride / 4) + x];
  }
  std::vector<ZpWindow> made;
};

TEST_F(WindowBlit, CopiesBetweenWindowsAndIntoProgramBitmaps) {
  ZpWindow a = Make(10, 40, 30), b = Make(80, 40, 30);
  ASSERT_TRUE(a && b);
  ZpDC da = ZP_GetDC(a), db = ZP_GetDC(b);
  ASSERT_TRUE(da && db);
  ZpRect left = {0, 0, 20, 30}, right = {20, 0, 40, 30};
  ASSERT_TRUE(ZP_FillRect(da, &left, 0x102030));
  ASSERT_TRUE(ZP_FillRect(da, &right, 0xA0B0C0));

  // Window to window, both ways round (each call locks both surfaces).
  ASSERT_TRUE(ZP_BitBlt(db, 0, 0, 40, 30, da, 0, 0));
  ASSERT_TRUE(ZP_BitBlt(da, 0, 0, 1, 1, db, 39, 29));
  EXPECT_EQ(Surface(db, 5, 5), 0xFF102030u);
  EXPECT_EQ(Surface(db, 30, 5), 0xFFA0B0C0u);
  EXPECT_EQ(Surface(da, 0, 0), 0xFFA0B0C0u);
  std::vector<uint32_t> shown(40 * 30);
  ASSERT_TRUE(ZP_TestGrabClient(b, shown.data(), 40, 30));
  EXPECT_EQ(shown[5 * 40 + 5], 0x102030u);
  EXPECT_EQ(shown[5 * 40 + 30], 0xA0B0C0u);

  // Window into a program's bitmap: plain and mirrored halftone copies.
  void* bits = nullptr;
  ZpBitmap bmp = ZP_CreateDIBSection(20, 15, 32, nullptr, &bits);
  ZpDC mem = ZP_CreateCompatibleDC(da);
  ZpBitmap old = ZP_SelectBitmap(mem, bmp);
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  ASSERT_TRUE(ZP_BitBlt(mem, 0, 0, 20, 15, db, 10, 0));
  EXPECT_EQ(px[0], 0x102030u);
  EXPECT_EQ(px[19], 0xA0B0C0u);
  ZP_SetStretchMode(mem, ZP_STRETCH_HALFTONE);
  ASSERT_TRUE(ZP_StretchBlt(mem, 19, 0, -20, 15, db, 0, 0, 40, 30));
  EXPECT_EQ(px[0], 0xA0B0C0u);   // mirrored: the right half lands on the left
  EXPECT_EQ(px[19], 0x102030u);
  for (int i = 0; i < 20 * 15; i++) ASSERT_EQ(px[i] >> 24, 0u) << i;

  // And back into a window, stretched.
  ASSERT_TRUE(ZP_StretchBlt(da, 0, 0, 40, 30, mem, 0, 0, 20, 15));
  EXPECT_EQ(Surface(da, 0, 0), 0xFFA0B0C0u);
  EXPECT_EQ(Surface(da, 39, 29), 0xFF102030u);
  ZP_SelectBitmap(mem, old);
  ZP_DeleteDC(mem);
  ZP_DeleteBitmap(bmp);
  ZP_ReleaseDC(a, da);
  ZP_ReleaseDC(b, db);
}

}  // namespace
