// The writers' size limits, per format, as both the image windows and the
// headless command judge them before writing.
#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(PictureLimits, EachFormatHasItsOwn) {
  struct Case { const char16_t* mime; int64_t w, h; int bits; int expect; };
  const Case cases[] = {
      {u"image/jpeg", 65500, 65500, 32, ZP_FILE_OK},
      {u"image/jpeg", 65501, 10, 32, ZP_FILE_TOO_LARGE},
      {u"image/jpeg", 10, 65501, 8, ZP_FILE_TOO_LARGE},
      {u"image/gif", 65535, 65535, 8, ZP_FILE_OK},
      {u"image/gif", 65536, 1, 32, ZP_FILE_TOO_LARGE},
      {u"image/png", 76800, 1080, 32, ZP_FILE_OK},
      {u"image/png", 0x7FFFFFFF, 1, 8, ZP_FILE_OK},
      {u"image/png", 0x80000000ll, 1, 8, ZP_FILE_TOO_LARGE},
      {u"image/bmp", 76800, 1080, 32, ZP_FILE_OK},
      {u"image/bmp", 40000, 35000, 32, ZP_FILE_OK},          // 4.2e9 bytes: just below 4 GiB
      {u"image/bmp", 40000, 36000, 32, ZP_FILE_TOO_LARGE},   // a file size that 32 bits cannot hold
      {u"image/bmp", 70000, 60000, 8, ZP_FILE_OK},
      {u"image/tiff", 76800, 1080, 32, ZP_FILE_OK},
      {u"image/tiff", 40000, 36000, 32, ZP_FILE_TOO_LARGE},
      {u"image/x-foo", 10, 10, 32, ZP_FILE_NO_ENCODER},
      {nullptr, 10, 10, 32, ZP_FILE_NO_ENCODER},
      {u"image/png", 0, 10, 32, ZP_FILE_BAD_ARGUMENT},
      {u"image/png", 10, 10, 16, ZP_FILE_BAD_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " bits " << c.bits);
    EXPECT_EQ(ZP_CheckPictureSize(c.mime, c.w, c.h, c.bits), c.expect);
  }
}
