// The clipboard through the real system clipboard: text in both widths,
// bitmap blocks in and out, the open/close lock across threads.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dib_blocks.h"
#include "svc_util.h"

namespace {

using dib::Build;
using dib::Dib;
using dib::Put16;
using dib::Put32;

// Emptying before the set drops every format of the previous step, so later availability checks
// see this block alone. The result is that of the set; a failed open returns before the close, as
// there is nothing to release then.
bool put(int format, const void* data, size_t size, bool empty_first = true) {
  if (!ZP_OpenClipboard()) return false;
  if (empty_first) ZP_EmptyClipboard();
  bool ok = ZP_SetClipboardData(format, data, size);
  ZP_CloseClipboard();
  return ok;
}

// An empty vector stands both for a failed open and for a format that is not there. The block
// belongs to the caller, so it may be copied and freed after the clipboard is closed.
std::vector<uint8_t> take(int format) {
  std::vector<uint8_t> out;
  if (!ZP_OpenClipboard()) return out;
  size_t size = 0;
  void* p = ZP_GetClipboardData(format, &size);
  ZP_CloseClipboard();
  if (p) {
    out.assign((uint8_t*)p, (uint8_t*)p + size);
    free(p);
  }
  return out;
}

// Checks the block's form as well as its text: an even byte count ending in a two-byte zero, which
// is then cut off. The 10 bytes of u"wide" give 10 / 2 - 1 = 4 characters. The string is built by
// length, so a zero inside the text would stay and fail the comparison. The length test must come
// first, since the later ones index from the end.
std::u16string take_unicode() {
  std::vector<uint8_t> b = take(ZP_CF_UNICODETEXT);
  if (b.size() < 2 || b.size() % 2 || b[b.size() - 1] || b[b.size() - 2]) return u"<bad block>";
  return std::u16string((const char16_t*)b.data(), b.size() / 2 - 1);
}

// Works like take_unicode with a one-byte terminator: the 7 bytes of "narrow" give 6 characters.
std::string take_narrow() {
  std::vector<uint8_t> b = take(ZP_CF_TEXT);
  if (b.empty() || b.back() != 0) return "<bad block>";
  return std::string((const char*)b.data(), b.size() - 1);
}

// ASSERT_TRUE needs a void function and leaves only this helper when it fails; the calling test
// goes on.
void clear_clipboard() {
  ASSERT_TRUE(ZP_OpenClipboard());
  ZP_EmptyClipboard();
  ZP_CloseClipboard();
}

}  // namespace

// Text set in one width is read in both; line breaks stay (cutting the first
// line is the caller's business).
TEST(Clipboard, TextRoundTrips) {
  const std::u16string multi = u"zwei\r\nZeilen \u00fc \u65e5\u672c";
  const std::string multi8 = "zwei\r\nZeilen \xc3\xbc \xe6\x97\xa5\xe6\x9c\xac";  // the test runs in UTF-8
  struct Case { const char* what; int format; std::vector<uint8_t> data; std::u16string wide; std::string narrow; };
  // Copies the characters as raw bytes, with the terminator only on request: u"abc" is 6 bytes
  // without it and 8 with it.
  auto w16 = [](const std::u16string& s, bool zero) {
    std::vector<uint8_t> b((const uint8_t*)s.data(), (const uint8_t*)(s.data() + s.size()));
    if (zero) b.insert(b.end(), {0, 0});
    return b;
  };
  auto n8 = [](const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
  };
  // A missing terminator is accepted on the way in, but the take helpers insist on one coming out,
  // so the layer has to add it. The text with a zero inside is built with an explicit length of 5,
  // otherwise the constructor itself would stop at u"ab" and the case would test nothing.
  const Case cases[] = {
      {"unicode", ZP_CF_UNICODETEXT, w16(u"Hello", true), u"Hello", "Hello"},
      {"unicode lines", ZP_CF_UNICODETEXT, w16(multi, true), multi, multi8},
      {"unicode without zero", ZP_CF_UNICODETEXT, w16(u"abc", false), u"abc", "abc"},
      {"unicode stops at zero", ZP_CF_UNICODETEXT, w16(std::u16string(u"ab\0cd", 5), true), u"ab", "ab"},
      {"narrow", ZP_CF_TEXT, n8(multi8), multi, multi8},
      {"narrow without zero", ZP_CF_TEXT, std::vector<uint8_t>{'x', 'y'}, u"xy", "xy"},
      {"empty text", ZP_CF_UNICODETEXT, w16(u"", true), u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(put(c.format, c.data.data(), c.data.size()));
    // Whether empty text counts as available is left open. Reading it must still give a block
    // holding just the terminator, because no block at all would come back as "<bad block>".
    EXPECT_TRUE(ZP_IsClipboardFormatAvailable(ZP_CF_UNICODETEXT) || c.wide.empty());
    EXPECT_FALSE(ZP_IsClipboardFormatAvailable(ZP_CF_DIB));
    EXPECT_EQ(take_unicode(), c.wide);
    EXPECT_EQ(take_narrow(), c.narrow);
  }
  // Both widths set at once: the Unicode text is what the clipboard holds.
  ASSERT_TRUE(ZP_OpenClipboard());
  ZP_EmptyClipboard();
  // Sizes are in bytes and include the terminator: 6 + 1 here, (4 + 1) * 2 for the wide text. Only
  // this order, with the Unicode text set last, is covered.
  EXPECT_TRUE(ZP_SetClipboardData(ZP_CF_TEXT, "narrow", 7));
  EXPECT_TRUE(ZP_SetClipboardData(ZP_CF_UNICODETEXT, u"wide", 10));
  ZP_CloseClipboard();
  EXPECT_EQ(take_unicode(), u"wide");
}

TEST(Clipboard, AvailabilityFollowsContent) {
  const char16_t text[] = u"t";
  ASSERT_TRUE(put(ZP_CF_UNICODETEXT, text, sizeof text));
  EXPECT_TRUE(ZP_IsClipboardFormatAvailable(ZP_CF_UNICODETEXT));
  EXPECT_TRUE(ZP_IsClipboardFormatAvailable(ZP_CF_TEXT));
  EXPECT_FALSE(ZP_IsClipboardFormatAvailable(ZP_CF_DIB));
  EXPECT_FALSE(ZP_IsClipboardFormatAvailable(2));

  Dib d;
  d.w = 1, d.h = 1, d.values = {0x123456};
  std::vector<uint8_t> b = Build(d);
  // put empties first, so the text set above must be gone as soon as the bitmap is in.
  ASSERT_TRUE(put(ZP_CF_DIB, b.data(), b.size()));
  EXPECT_TRUE(ZP_IsClipboardFormatAvailable(ZP_CF_DIB));
  EXPECT_FALSE(ZP_IsClipboardFormatAvailable(ZP_CF_UNICODETEXT));
  EXPECT_TRUE(take(ZP_CF_UNICODETEXT).empty());

  clear_clipboard();
  for (int f : {ZP_CF_TEXT, ZP_CF_UNICODETEXT, ZP_CF_DIB}) {
    EXPECT_FALSE(ZP_IsClipboardFormatAvailable(f)) << f;
    EXPECT_TRUE(take(f).empty()) << f;
  }
}

// Between open and close the clipboard already answers with what was set.
TEST(Clipboard, ReadsInsideOneOpenSeeTheNewData) {
  // Three characters and the terminator, two bytes each, make 8 bytes.
  ASSERT_TRUE(put(ZP_CF_UNICODETEXT, u"old", 8));
  ASSERT_TRUE(ZP_OpenClipboard());
  size_t size = 0;
  void* p = ZP_GetClipboardData(ZP_CF_UNICODETEXT, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string((char16_t*)p), u"old");
  free(p);
  ZP_EmptyClipboard();
  // Between the emptying and the next set the old text must not show through, even though the
  // clipboard has not been closed yet.
  EXPECT_EQ(ZP_GetClipboardData(ZP_CF_UNICODETEXT, &size), nullptr);
  EXPECT_TRUE(ZP_SetClipboardData(ZP_CF_UNICODETEXT, u"new", 8));
  p = ZP_GetClipboardData(ZP_CF_UNICODETEXT, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::u16string((char16_t*)p), u"new");
  free(p);
  ZP_CloseClipboard();
  EXPECT_EQ(take_unicode(), u"new");
}

// One opener at a time: another thread's open fails while it is held and
// works once it is closed; calls without an open do nothing.
TEST(Clipboard, OpenIsOneThreadAtATime) {
  // Captures nothing, so it converts to the plain function pointer a thread takes. The exit code
  // carries the answer: 0 for refused, 1 for opened. It closes what it opened, so the lock is free
  // again for the next step.
  auto try_open = [](void*) -> int {
    if (!ZP_OpenClipboard()) return 0;
    ZP_CloseClipboard();
    return 1;
  };
  // Waits by pumping instead of blocking, and reads the exit code before the thread handle is
  // closed.
  auto run_other = [&]() {
    ZpThread t = ZP_CreateThread(try_open, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !ZP_ThreadIsRunning(t); }, 10000));
    int rc = ZP_ThreadExitCode(t);
    ZP_CloseThread(t);
    return rc;
  };
  ASSERT_TRUE(ZP_OpenClipboard());
  EXPECT_TRUE(ZP_OpenClipboard());  // the holder may open again
  EXPECT_EQ(run_other(), 0);
  // Opens are not counted: one close ends both opens above, the second close has nothing left to
  // release and fails, and the other thread can then get in.
  EXPECT_TRUE(ZP_CloseClipboard());
  EXPECT_FALSE(ZP_CloseClipboard());
  EXPECT_EQ(run_other(), 1);

  // Nothing happens without an open.
  ASSERT_TRUE(put(ZP_CF_UNICODETEXT, u"kept", 10));
  EXPECT_FALSE(ZP_EmptyClipboard());
  EXPECT_FALSE(ZP_SetClipboardData(ZP_CF_UNICODETEXT, u"lost", 10));
  // Starts at a value no result would have, so the check for 0 proves that a refused read writes
  // the size.
  size_t size = 123;
  EXPECT_EQ(ZP_GetClipboardData(ZP_CF_UNICODETEXT, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(take_unicode(), u"kept");
}

// Bitmap blocks of every depth the layer reads come back byte for byte, and
// the bitmap made of them shows the picture (with the colour table of
// indexed ones).
TEST(Clipboard, BitmapBlocksRoundTrip) {
  // Gives each pixel its own colour, so swapped rows or columns show up. With mul 0x0A1B2C the
  // first two are 0x102030 and 0x1A3B5C. The mask keeps the top byte zero, as the comparison below
  // covers all 32 bits.
  auto pattern = [](int w, int h, uint32_t mul) {
    std::vector<uint32_t> v((size_t)w * h);
    for (int i = 0; i < w * h; i++) v[i] = (uint32_t)(i * mul + 0x102030u) & 0xFFFFFFu;
    return v;
  };
  struct Case { const char* what; Dib dib; std::vector<uint32_t> want; };
  std::vector<Case> cases;
  {
    Dib d;  // 3 x 2 24-bit: 9 bytes a row padded to 12
    d.w = 3, d.h = 2, d.values = pattern(3, 2, 0x0A1B2C);
    cases.push_back({"24-bit", d, d.values});
  }
  {
    Dib d;
    // The expected pixels are in the same order as for the other blocks: the direction in which
    // rows are stored must not turn the picture over.
    d.w = 5, d.h = 3, d.top_down = true, d.values = pattern(5, 3, 0x050709);
    cases.push_back({"24-bit top-down", d, d.values});
  }
  {
    Dib d;
    d.w = 3, d.h = 2, d.bits = 32, d.values = pattern(3, 2, 0x111111);
    // Copied before the loop sets the top bytes, so the expected pixels have zero there while the
    // block has 0xAB.
    std::vector<uint32_t> want = d.values;
    for (uint32_t& v : d.values) v |= 0xAB000000u;  // the fourth byte is not a colour
    cases.push_back({"32-bit", d, want});
  }
  {
    Dib d;  // bit fields in the usual places
    d.w = 3, d.h = 2, d.bits = 32, d.compression = 3, d.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    d.values = pattern(3, 2, 0x0F0E0D);
    cases.push_back({"32-bit fields", d, d.values});
  }
  {
    Dib d;  // bit fields with red and blue swapped and alpha on top
    d.w = 2, d.h = 2, d.bits = 32, d.compression = 3, d.masks = {0x0000FF, 0x00FF00, 0xFF0000};
    // The masks are listed red, green, blue. In 0xFF332211 red is the low byte 0x11, green 0x22
    // and blue 0x33, which gives 0x112233; the top byte is in no mask and is dropped.
    d.values = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF332211u};
    cases.push_back({"32-bit swapped fields", d, {0xFF0000, 0x00FF00, 0x0000FF, 0x112233}});
  }
  {
    Dib d;  // 5-6-5
    d.w = 2, d.h = 1, d.bits = 16, d.compression = 3, d.masks = {0xF800, 0x07E0, 0x001F};
    // A full field must widen to a full byte: the five red bits of 0xF800 become 0xFF, not 0xF8.
    // 0x07FF fills green and blue, giving 0x00FFFF.
    d.values = {0xF800, 0x07FF};
    cases.push_back({"16-bit fields", d, {0xFF0000, 0x00FFFF}});
  }
  {
    Dib d;  // 5 x 2 8-bit with a full table: 40 + 1024 + 2 * 8 bytes
    d.w = 5, d.h = 2, d.bits = 8;
    // Red equals the index, so no two entries are alike and a wrong index is seen. Entry 100 is
    // 0x649B2C, its blue being 300 cut to 8 bits, 44.
    for (int i = 0; i < 256; i++) d.table.push_back((ZpColor)(i << 16 | (255 - i) << 8 | (i * 3 & 0xFF)));
    d.values = {0, 1, 2, 254, 255, 17, 99, 100, 128, 7};
    std::vector<uint32_t> want;
    for (uint32_t v : d.values) want.push_back(d.table[v]);
    cases.push_back({"8-bit", d, want});
  }
  {
    Dib d;  // 4-bit with 16 colours
    d.w = 3, d.h = 2, d.bits = 4;
    for (int i = 0; i < 16; i++) d.table.push_back((ZpColor)(i * 0x110000 + 0x000040 + i));
    // An odd width leaves half a byte unused in each row, so a reader that runs on without going
    // to the next row boundary fails. Index 5 stands for 0x550045.
    d.values = {0, 5, 15, 9, 3, 1};
    std::vector<uint32_t> want;
    for (uint32_t v : d.values) want.push_back(d.table[v]);
    cases.push_back({"4-bit", d, want});
  }
  {
    Dib d;  // 1-bit with a two-colour table
    d.w = 9, d.h = 1, d.bits = 1, d.table = {0x203040, 0xE0D0C0};
    // The ninth pixel falls into the second byte of the row.
    d.values = {1, 0, 1, 1, 0, 0, 0, 1, 1};
    std::vector<uint32_t> want;
    for (uint32_t v : d.values) want.push_back(d.table[v]);
    cases.push_back({"1-bit", d, want});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = Build(c.dib);
    ASSERT_TRUE(put(ZP_CF_DIB, block.data(), block.size()));
    EXPECT_TRUE(ZP_IsClipboardFormatAvailable(ZP_CF_DIB));
    std::vector<uint8_t> back = take(ZP_CF_DIB);
    // The whole block is compared, so row padding and unused top bytes must survive as well.
    EXPECT_EQ(back, block);
    ZpColor table[256] = {};
    // Starts at -1 so that pictures without a table prove that the count is set to 0.
    int count = -1;
    ZpBitmap b = ZP_CreateBitmapFromDib(back.data(), back.size(), table, &count);
    ASSERT_NE(b, nullptr);
    ZpBitmapInfo info = {};
    ASSERT_TRUE(ZP_GetBitmapInfo(b, &info));
    EXPECT_EQ(info.width, c.dib.w);
    EXPECT_EQ(info.height, c.dib.h);
    EXPECT_EQ(info.bits, 32);
    // The bitmap is 32-bit whatever the depth of the block. Its stride is in bytes, hence the
    // division by 4, while the expected pixels are packed without gaps.
    for (int y = 0; y < info.height; y++)
      for (int x = 0; x < info.width; x++)
        EXPECT_EQ(((uint32_t*)info.pixels)[(size_t)y * info.stride / 4 + x], c.want[(size_t)y * c.dib.w + x])
            << "pixel " << x << "," << y;
    // Indexed pictures bring their table along.
    ASSERT_EQ(count, (int)c.dib.table.size());
    for (int i = 0; i < count; i++) EXPECT_EQ(table[i], c.dib.table[i]) << "entry " << i;
    ZP_DeleteBitmap(b);
  }
}

// Malformed blocks are refused and leave the clipboard as it was.
TEST(Clipboard, RefusesMalformedBitmapBlocks) {
  ASSERT_TRUE(put(ZP_CF_UNICODETEXT, u"before", 14));
  Dib good;
  // Rows of 4 pixels take 12 bytes and need no padding, so the block is 40 + 36 = 76 bytes and
  // cutting off its last byte damages a pixel.
  good.w = 4, good.h = 3, good.values = std::vector<uint32_t>(12, 0x445566);
  std::vector<uint8_t> base = Build(good);
  struct Case { const char* what; std::vector<uint8_t> block; };
  std::vector<Case> cases;
  cases.push_back({"shorter than a header", std::vector<uint8_t>(base.begin(), base.begin() + 39)});
  cases.push_back({"rows cut off", std::vector<uint8_t>(base.begin(), base.end() - 1)});
  // Spoils one header field of a good block, so each refusal has a single cause. The bit count is
  // only two bytes wide; a 32-bit write at 14 would also overwrite the compression field at 16.
  auto with = [&](size_t at, uint32_t v, bool wide) {
    std::vector<uint8_t> b = base;
    if (wide) Put32(b, at, v); else Put16(b, at, v);
    return b;
  };
  cases.push_back({"zero width", with(4, 0, true)});
  cases.push_back({"negative width", with(4, (uint32_t)-4, true)});
  cases.push_back({"zero height", with(8, 0, true)});
  // At 12 bytes a row this size does not fit 32 bits: it wraps to -12 as a signed number, which
  // would pass a careless length check.
  cases.push_back({"huge height", with(8, 0x7FFFFFFF, true)});
  cases.push_back({"seven bits", with(14, 7, false)});
  cases.push_back({"run-length", with(16, 1, true)});
  cases.push_back({"header size 12", with(0, 12, true)});
  cases.push_back({"header beyond block", with(0, 4000, true)});
  // Four bytes an entry make exactly 2^32, which wraps to 0 in 32 bits and would look like an
  // empty table.
  cases.push_back({"huge colour count", with(32, 0x40000000, true)});
  {
    Dib d;  // bit fields whose masks are missing
    d.w = 1, d.h = 1, d.bits = 32, d.compression = 3, d.values = {0};
    std::vector<uint8_t> b = Build(d);
    // 44 bytes are just a header and one 32-bit pixel, so a length check that forgets the 12 bytes
    // of masks would accept the block.
    cases.push_back({"masks missing", std::vector<uint8_t>(b.begin(), b.begin() + 44)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opened by hand rather than through put, which would empty the clipboard first; the text from
    // the start has to outlive every refused set.
    ASSERT_TRUE(ZP_OpenClipboard());
    EXPECT_FALSE(ZP_SetClipboardData(ZP_CF_DIB, c.block.data(), c.block.size()));
    ZP_CloseClipboard();
  }
  EXPECT_FALSE(ZP_IsClipboardFormatAvailable(ZP_CF_DIB));
  EXPECT_EQ(take_unicode(), u"before");
}
