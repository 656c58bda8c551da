// The clipboard through the real system clipboard: text in both widths,
// bitmap blocks in and out, the open/close lock across threads.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "svc_util.h"

namespace {

// ---------------------------------------------------------------- bitmap blocks
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(v >> (8 * k));
}
uint32_t get32(const uint8_t* p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

struct Dib {
  int w = 0, h = 0, bits = 24;
  bool top_down = false;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;       // bit fields (r, g, b) after the header
  std::vector<ZpColor> table;        // colour table
  std::vector<uint32_t> values;      // w*h pixel values (indexes or packed), top-down
};

// Lays out a block: header, masks, table, rows padded to 4 bytes.
std::vector<uint8_t> build(const Dib& d) {
  size_t row = (((size_t)d.w * d.bits + 31) / 32) * 4;
  size_t head = 40 + d.masks.size() * 4 + d.table.size() * 4;
  std::vector<uint8_t> b(head + row * d.h, 0);
  put32(b, 0, 40);
  put32(b, 4, (uint32_t)d.w);
  put32(b, 8, (uint32_t)(d.top_down ? -d.h : d.h));
  put16(b, 12, 1);
  put16(b, 14, (uint32_t)d.bits);
  put32(b, 16, d.compression);
  put32(b, 32, d.bits < 32 && d.table.size() == (1u << d.bits) ? 0 : (uint32_t)d.table.size());
  size_t at = 40;
  for (uint32_t m : d.masks) put32(b, at, m), at += 4;
  for (ZpColor c : d.table) put32(b, at, c & 0xFFFFFF), at += 4;
  for (int y = 0; y < d.h; y++) {
    uint8_t* r = &b[head + row * (d.top_down ? y : d.h - 1 - y)];
    for (int x = 0; x < d.w; x++) {
      uint32_t v = d.values[(size_t)y * d.w + x];
      switch (d.bits) {
        case 1: r[x / 8] |= (uint8_t)((v & 1) << (7 - x % 8)); break;
        case 4: r[x / 2] |= (uint8_t)((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: r[x] = (uint8_t)v; break;
        case 16: r[2 * x] = (uint8_t)v, r[2 * x + 1] = (uint8_t)(v >> 8); break;
        case 24: r[3 * x] = (uint8_t)v, r[3 * x + 1] = (uint8_t)(v >> 8), r[3 * x + 2] = (uint8_t)(v >> 16); break;
        case 32: for (int k = 0; k < 4; k++) r[4 * x + k] = (uint8_t)(v >> (8 * k)); break;
      }
    }
  }
  return b;
}

// What a block read back from the clipboard shows, read the plain way: the
// 40-byte header, the table, bottom-up rows.
struct Shown {
  bool ok = false;
  int w = 0, h = 0, bits = 0;
  std::vector<ZpColor> table;
  std::vector<uint32_t> colours;     // w*h 0x00RRGGBB, top-down
  std::vector<uint8_t> indexes;      // 8-bit blocks
};
Shown show(const uint8_t* p, size_t size) {
  Shown s;
  if (!p || size < 40 || get32(p) != 40) return s;
  s.w = (int)get32(p + 4);
  s.h = (int)get32(p + 8);
  s.bits = p[14] | p[15] << 8;
  if (get32(p + 16) != 0 || s.h <= 0 || s.w <= 0 || (s.bits != 8 && s.bits != 24)) return s;
  size_t used = get32(p + 32);
  size_t n = s.bits == 8 ? (used ? used : 256) : used;
  size_t row = (((size_t)s.w * s.bits + 31) / 32) * 4;
  if (size != 40 + n * 4 + row * s.h) return s;
  for (size_t i = 0; i < n; i++) s.table.push_back(get32(p + 40 + 4 * i) & 0xFFFFFF);
  const uint8_t* px = p + 40 + n * 4;
  for (int y = 0; y < s.h; y++) {
    const uint8_t* r = px + row * (s.h - 1 - y);
    for (int x = 0; x < s.w; x++) {
      if (s.bits == 8) {
        s.indexes.push_back(r[x]);
        s.colours.push_back(r[x] < n ? s.table[r[x]] : 0xFFFFFFFF);
      } else {
        s.colours.push_back((uint32_t)r[3 * x + 2] << 16 | r[3 * x + 1] << 8 | r[3 * x]);
      }
    }
  }
  s.ok = true;
  return s;
}

bool put(int format, const void* data, size_t size, bool empty_first = true) {
  if (!ZP_OpenClipboard()) return false;
  if (empty_first) ZP_EmptyClipboard();
  bool ok = ZP_SetClipboardData(format, data, size);
  ZP_CloseClipboard();
  return ok;
}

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

std::u16string take_unicode() {
  std::vector<uint8_t> b = take(ZP_CF_UNICODETEXT);
  if (b.size() < 2 || b.size() % 2 || b[b.size() - 1] || b[b.size() - 2]) return u"<bad block>";
  return std::u16string((const char16_t*)b.data(), b.size() / 2 - 1);
}

std::string take_narrow() {
  std::vector<uint8_t> b = take(ZP_CF_TEXT);
  if (b.empty() || b.back() != 0) return "<bad block>";
  return std::string((const char*)b.data(), b.size() - 1);
}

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
    EXPECT_TRUE(ZP_IsClipboardFormatAvailable(ZP_CF_UNICODETEXT) || c.wide.empty());
    EXPECT_FALSE(ZP_IsClipboardFormatAvailable(ZP_CF_DIB));
    EXPECT_EQ(take_unicode(), c.wide);
    EXPECT_EQ(take_narrow(), c.narrow);
  }
  // Both widths set at once: the Unicode text is what the clipboard holds.
  ASSERT_TRUE(ZP_OpenClipboard());
  ZP_EmptyClipboard();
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
  std::vector<uint8_t> b = build(d);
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
  ASSERT_TRUE(put(ZP_CF_UNICODETEXT, u"old", 8));
  ASSERT_TRUE(ZP_OpenClipboard());
  size_t size = 0;
  void* p = ZP_GetClipboardData(ZP_CF_UNICODETEXT, &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string((char16_t*)p), u"old");
  free(p);
  ZP_EmptyClipboard();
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
  auto try_open = [](void*) -> int {
    if (!ZP_OpenClipboard()) return 0;
    ZP_CloseClipboard();
    return 1;
  };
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
  EXPECT_TRUE(ZP_CloseClipboard());
  EXPECT_FALSE(ZP_CloseClipboard());
  EXPECT_EQ(run_other(), 1);

  // Nothing happens without an open.
  ASSERT_TRUE(put(ZP_CF_UNICODETEXT, u"kept", 10));
  EXPECT_FALSE(ZP_EmptyClipboard());
  EXPECT_FALSE(ZP_SetClipboardData(ZP_CF_UNICODETEXT, u"lost", 10));
  size_t size = 123;
  EXPECT_EQ(ZP_GetClipboardData(ZP_CF_UNICODETEXT, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(take_unicode(), u"kept");
}

// Bitmap blocks of every depth the layer reads come back as 24-bit blocks
// (8-bit with their table for indexed ones) showing the same picture.
TEST(Clipboard, BitmapBlocksRoundTrip) {
  auto pattern = [](int w, int h, uint32_t mul) {
    std::vector<uint32_t> v((size_t)w * h);
    for (int i = 0; i < w * h; i++) v[i] = (uint32_t)(i * mul + 0x102030u) & 0xFFFFFFu;
    return v;
  };
  struct Case { const char* what; Dib dib; std::vector<uint32_t> want; int bits_back; size_t size_back; };
  std::vector<Case> cases;
  {
    Dib d;  // 3 x 2 24-bit: 9 bytes a row padded to 12
    d.w = 3, d.h = 2, d.values = pattern(3, 2, 0x0A1B2C);
    cases.push_back({"24-bit", d, d.values, 24, 40 + 2 * 12});
  }
  {
    Dib d;
    d.w = 5, d.h = 3, d.top_down = true, d.values = pattern(5, 3, 0x050709);
    cases.push_back({"24-bit top-down", d, d.values, 24, 40 + 3 * 16});
  }
  {
    Dib d;
    d.w = 3, d.h = 2, d.bits = 32, d.values = pattern(3, 2, 0x111111);
    std::vector<uint32_t> want = d.values;
    for (uint32_t& v : d.values) v |= 0xAB000000u;  // the fourth byte is not a colour
    cases.push_back({"32-bit", d, want, 24, 40 + 2 * 12});
  }
  {
    Dib d;  // bit fields in the usual places
    d.w = 3, d.h = 2, d.bits = 32, d.compression = 3, d.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    d.values = pattern(3, 2, 0x0F0E0D);
    cases.push_back({"32-bit fields", d, d.values, 24, 40 + 2 * 12});
  }
  {
    Dib d;  // bit fields with red and blue swapped and alpha on top
    d.w = 2, d.h = 2, d.bits = 32, d.compression = 3, d.masks = {0x0000FF, 0x00FF00, 0xFF0000};
    d.values = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF332211u};
    cases.push_back({"32-bit swapped fields", d, {0xFF0000, 0x00FF00, 0x0000FF, 0x112233}, 24, 40 + 2 * 8});
  }
  {
    Dib d;  // 5-6-5
    d.w = 2, d.h = 1, d.bits = 16, d.compression = 3, d.masks = {0xF800, 0x07E0, 0x001F};
    d.values = {0xF800, 0x07FF};
    cases.push_back({"16-bit fields", d, {0xFF0000, 0x00FFFF}, 24, 40 + 8});
  }
  {
    Dib d;  // 5 x 2 8-bit with a full table: 40 + 1024 + 2 * 8 bytes
    d.w = 5, d.h = 2, d.bits = 8;
    for (int i = 0; i < 256; i++) d.table.push_back((ZpColor)(i << 16 | (255 - i) << 8 | (i * 3 & 0xFF)));
    d.values = {0, 1, 2, 254, 255, 17, 99, 100, 128, 7};
    std::vector<uint32_t> want;
    for (uint32_t v : d.values) want.push_back(d.table[v]);
    cases.push_back({"8-bit", d, want, 8, 40 + 1024 + 2 * 8});
  }
  {
    Dib d;  // 4-bit with 16 colours
    d.w = 3, d.h = 2, d.bits = 4;
    for (int i = 0; i < 16; i++) d.table.push_back((ZpColor)(i * 0x110000 + 0x000040 + i));
    d.values = {0, 5, 15, 9, 3, 1};
    std::vector<uint32_t> want;
    for (uint32_t v : d.values) want.push_back(d.table[v]);
    cases.push_back({"4-bit", d, want, 8, 40 + 16 * 4 + 2 * 4});
  }
  {
    Dib d;  // 1-bit with a two-colour table
    d.w = 9, d.h = 1, d.bits = 1, d.table = {0x203040, 0xE0D0C0};
    d.values = {1, 0, 1, 1, 0, 0, 0, 1, 1};
    std::vector<uint32_t> want;
    for (uint32_t v : d.values) want.push_back(d.table[v]);
    cases.push_back({"1-bit", d, want, 8, 40 + 2 * 4 + 12});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = build(c.dib);
    ASSERT_TRUE(put(ZP_CF_DIB, block.data(), block.size()));
    std::vector<uint8_t> back = take(ZP_CF_DIB);
    EXPECT_EQ(back.size(), c.size_back);
    Shown s = show(back.data(), back.size());
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.w, c.dib.w);
    EXPECT_EQ(s.h, c.dib.h);
    EXPECT_EQ(s.bits, c.bits_back);
    ASSERT_EQ(s.colours.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(s.colours[i], c.want[i]) << "pixel " << i;
    if (c.bits_back == 8) {
      // Indexed pictures keep their table and their indexes.
      ASSERT_EQ(s.table.size(), c.dib.table.size());
      for (size_t i = 0; i < s.table.size(); i++) EXPECT_EQ(s.table[i], c.dib.table[i]) << "entry " << i;
      for (size_t i = 0; i < s.indexes.size(); i++) EXPECT_EQ(s.indexes[i], c.dib.values[i]) << "index " << i;
    }
  }
}

// Malformed blocks are refused and leave the clipboard as it was.
TEST(Clipboard, RefusesMalformedBitmapBlocks) {
  ASSERT_TRUE(put(ZP_CF_UNICODETEXT, u"before", 14));
  Dib good;
  good.w = 4, good.h = 3, good.values = std::vector<uint32_t>(12, 0x445566);
  std::vector<uint8_t> base = build(good);
  struct Case { const char* what; std::vector<uint8_t> block; };
  std::vector<Case> cases;
  cases.push_back({"shorter than a header", std::vector<uint8_t>(base.begin(), base.begin() + 39)});
  cases.push_back({"rows cut off", std::vector<uint8_t>(base.begin(), base.end() - 1)});
  auto with = [&](size_t at, uint32_t v, bool wide) {
    std::vector<uint8_t> b = base;
    if (wide) put32(b, at, v); else put16(b, at, v);
    return b;
  };
  cases.push_back({"zero width", with(4, 0, true)});
  cases.push_back({"negative width", with(4, (uint32_t)-4, true)});
  cases.push_back({"zero height", with(8, 0, true)});
  cases.push_back({"huge height", with(8, 0x7FFFFFFF, true)});
  cases.push_back({"seven bits", with(14, 7, false)});
  cases.push_back({"run-length", with(16, 1, true)});
  cases.push_back({"header size 12", with(0, 12, true)});
  cases.push_back({"header beyond block", with(0, 4000, true)});
  cases.push_back({"huge colour count", with(32, 0x40000000, true)});
  {
    Dib d;  // bit fields whose masks are missing
    d.w = 1, d.h = 1, d.bits = 32, d.compression = 3, d.values = {0};
    std::vector<uint8_t> b = build(d);
    cases.push_back({"masks missing", std::vector<uint8_t>(b.begin(), b.begin() + 44)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ZP_OpenClipboard());
    EXPECT_FALSE(ZP_SetClipboardData(ZP_CF_DIB, c.block.data(), c.block.size()));
    ZP_CloseClipboard();
  }
  EXPECT_FALSE(ZP_IsClipboardFormatAvailable(ZP_CF_DIB));
  EXPECT_EQ(take_unicode(), u"before");
}
