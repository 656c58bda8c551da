// Platform services in a process that never started the screen: message boxes
// and file dialogs answer at once instead of waiting for a window that can
// never appear, and the codecs work all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support.h"

namespace {

// Gathers what a callable prints to stderr, and pairs that with a guard that keeps
// ZEFLIB_AUTOANSWER unset while the box and dialog tests run. The codec test needs neither: it
// sends six pixels through one temporary file per encoder and back.
template <typename F>
std::string capture_stderr(F fn) { return zt::CaptureStderr(fn); }

// The destructor restores the variable, even when a failed assertion leaves the test early.
struct NoAutoAnswer {
  std::string saved;
  // Tells an unset variable from an empty one, which must be set again.
  bool had;
  NoAutoAnswer() {
    const char* a = getenv("ZEFLIB_AUTOANSWER");
    had = a != nullptr;
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    if (a) saved = a;
    unsetenv("ZEFLIB_AUTOANSWER");
  }
  ~NoAutoAnswer() {
    if (had) setenv("ZEFLIB_AUTOANSWER", saved.c_str(), 1);
  }
};

}  // namespace

TEST(ServicesHeadless, MessageBoxPrintsAndReturnsOk) {
  NoAutoAnswer guard;
  int r = 0;
  std::string err = capture_stderr([&] { r = ZP_MessageBox(0, u"GlobalAlloc() failed. (ID_INFO)", u"Pause", ZP_MB_OK); });
  EXPECT_EQ(r, (int)ZP_IDOK);
  EXPECT_EQ(err, "Pause: GlobalAlloc() failed. (ID_INFO)\n");
}

TEST(ServicesHeadless, FileDialogCancels) {
  NoAutoAnswer guard;
  ZpFileDialog d = {};
  // Marker values, to show that cancelling leaves the caller's fields untouched.
  d.file[0] = u'x';
  d.filter_index = 3;
  EXPECT_FALSE(ZP_RunFileDialog(&d));
  EXPECT_EQ(d.file[0], u'x');
  EXPECT_EQ(d.filter_index, 3);
}

TEST(ServicesHeadless, CodecsWork) {
  ASSERT_EQ(ZP_GetEncoderCount(), 5);
  std::string path = "/tmp/zef_headless_" + std::to_string(getpid());
  const uint32_t px[6] = {0x010203, 0xFFFFFF, 0x808080, 0x00FF00, 0xFF0000, 0x0000FF};
  for (int i = 0; i < ZP_GetEncoderCount(); i++) {
    const char16_t* mime = ZP_GetEncoderMime(i);
    SCOPED_TRACE(i);
    std::string p = path + "." + std::to_string(i);
    // The stride is 12 bytes: 3 pixels of 4 bytes.
    ASSERT_EQ(ZP_SavePicture(p.c_str(), mime, 3, 2, 32, px, 12, nullptr, 100), ZP_FILE_OK);
    ZpPicture pic = ZP_LoadPicture(p.c_str(), 100, nullptr);
    ASSERT_NE(pic, nullptr);
    ZpPictureInfo info;
    ASSERT_TRUE(ZP_GetPictureInfo(pic, &info));
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    // JPEG is lossy, so only its dimensions are compared.
    if (std::u16string(mime) != u"image/jpeg") {
      // Loaded pixels come back opaque: 0x010203 reads as 0xFF010203.
      for (int k = 0; k < 6; k++) EXPECT_EQ(info.pixels[k], 0xFF000000u | px[k]) << k;
    }
    ZP_FreePicture(pic);
    unlink(p.c_str());
  }
}
