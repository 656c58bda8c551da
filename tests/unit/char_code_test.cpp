// Characters of narrow text as codes and back to UTF-16: whole UTF-8
// sequences as code points (bytes that begin none standing for themselves,
// a cut-off sequence at the end reported), and in a double-byte code page
// (Shift-JIS, built for the test with localedef and used in a fresh copy of
// the test binary, since the layer reads the locale's code page once) a lead
// and a trail byte as one code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support.h"

namespace {

struct Walk {
  const char* text;
  std::vector<uint32_t> codes;  // the characters in order
  bool cut;                     // the walk ends inside a character
};

// Walks text with ZP_NarrowCharCode; "" when it gives what the case says,
// else what it gave.
std::string Check(const Walk& w) {
  std::vector<uint32_t> got;
  const char* p = w.text;
  int n;
  while ((n = ZP_NarrowCharCode(p, nullptr)) > 0) {
    uint32_t code = 0;
    EXPECT_EQ(ZP_NarrowCharCode(p, &code), n);
    got.push_back(code);
    p += n;
  }
  if (got == w.codes && (n == -1) == w.cut && (n == 0 || n == -1)) return "";
  std::string s;
  char t[16];
  for (uint32_t c : got) {
    snprintf(t, sizeof t, "%X ", c);
    s += t;
  }
  return s + (n == -1 ? "(cut)" : "(end)");
}

TEST(CharCode, Utf8SequencesAreCodePoints) {
  const Walk cases[] = {
      {"", {}, false},
      {"Ab", {'A', 'b'}, false},
      {"\x01\n", {1, 10}, false},
      {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}, false},
      {"\xE6\x97\xA5\xE6\x9C\xAC", {0x65E5, 0x672C}, false},
      {"\xF0\x9D\x90\x80!", {0x1D400, '!'}, false},
      {"ab\xE3\x81", {'a', 'b'}, true},          // a sequence cut off by the end
      {"ab\xF0\x9D\x90", {'a', 'b'}, true},
      {"\xE9t", {0xE9, 't'}, false},             // a lead byte without its trail bytes
      {"\x80\xBF", {0x80, 0xBF}, false},         // stray continuation bytes
      {"\xC0\xAF", {0xC0, 0xAF}, false},         // an overlong form
      {"\xED\xA0\x80", {0xED, 0xA0, 0x80}, false},  // a surrogate
      {"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}, false},  // past U+10FFFF
      {"\xFF", {0xFF}, false},
  };
  for (const Walk& w : cases) EXPECT_EQ(Check(w), "") << "text \"" << w.text << "\"";
}

TEST(CharCode, CodesBackToUtf16) {
  struct Case {
    uint32_t code;
    std::u16string units;
  };
  const Case cases[] = {
      {'A', u"A"},         {0xE9, u"\u00E9"},      {0x65E5, u"\u65E5"},
      {0x1D400, u"\U0001D400"}, {0x10FFFF, u"\U0010FFFF"}, {0, u""},
      {0xD800, u""},       {0x110000, u""},
  };
  for (const Case& c : cases) {
    char16_t out[3] = {1, 1, 1};
    EXPECT_EQ(ZP_CodeToWide(c.code, out), (int)c.units.size()) << c.code;
    EXPECT_EQ(std::u16string(out), c.units) << c.code;
  }
}

int WalkShiftJis(const std::string& locpath) {
  setenv("LOCPATH", locpath.c_str(), 1);
  setenv("LC_ALL", "zef_sjis", 1);
  const Walk cases[] = {
      {"A\x93\xFA\x96\x7B", {'A', 0x93FA, 0x967B}, false},  // "A" and two kanji
      {"\x82\xA0z", {0x82A0, 'z'}, false},
      {"ab\x93", {'a', 'b'}, true},                        // a lone lead byte at the end
  };
  int bad = 0;
  for (const Walk& w : cases) {
    std::string s = Check(w);
    if (!s.empty()) {
      fprintf(stderr, "walk gave %s\n", s.c_str());
      bad++;
    }
  }
  char16_t out[3];
  if (ZP_CodeToWide(0x93FA, out) != 1 || out[0] != 0x65E5) bad++;  // the kanji for "day"
  if (ZP_CodeToWide('A', out) != 1 || out[0] != 'A') bad++;
  return bad;
}

TEST(CharCode, DoubleByteCodePageGivesLeadAndTrail) {
  zt::TempDir dir("zef_loc_");
  zt::RunQuiet("localedef -c -i ja_JP -f SHIFT_JIS " + dir.path + "/zef_sjis");
  if (!zt::FileExists(dir.path + "/zef_sjis/LC_CTYPE")) GTEST_SKIP() << "localedef cannot build a Shift-JIS locale here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(WalkShiftJis(dir.path)), testing::ExitedWithCode(0), "");
}

}  // namespace
