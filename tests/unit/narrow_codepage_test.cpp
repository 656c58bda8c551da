// Narrow text in a single-byte code page (not UTF-8): characters the code page
// lacks are dropped one whole character at a time, and the text after them
// converts unchanged.  The locale is built for the test with localedef; the
// conversion runs in a fresh copy of the test binary, since the layer reads the
// locale's code page once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "support.h"

namespace {

// Builds the locale in dir; false when localedef cannot.
bool BuildLatin1Locale(const std::string& dir) {
  return !dir.empty() && zt::RunQuiet("localedef -c -i en_US -f ISO-8859-1 " + dir + "/zef_latin1") == 0;
}

struct Case { const char16_t* wide; const char* narrow; };

int ConvertAllInLatin1(const std::string& locpath) {
  setenv("LOCPATH", locpath.c_str(), 1);
  setenv("LC_ALL", "zef_latin1", 1);
  const Case cases[] = {
      {u"x\u65E5\u0100y", "xy"},           // two missing characters in a row
      {u"\u65E5A\u00E9", "A\xE9"},         // a missing one first, then Latin-1 text
      {u"ab\xD83D\xDE00" u"cd", "abcd"},   // a character outside the BMP
      {u"caf\u00E9", "caf\xE9"},
  };
  int bad = 0;
  for (const Case& c : cases) {
    char out[64];
    ZP_WideToNarrow(c.wide, out, sizeof out);
    if (strcmp(out, c.narrow) != 0) {
      fprintf(stderr, "wide -> narrow gave \"%s\", expected \"%s\"\n", out, c.narrow);
      bad++;
    }
  }
  char16_t back[16];
  ZP_NarrowToWide("A\xE9z", back, 16);
  if (std::u16string(back) != u"A\u00E9z") bad++;
  return bad;
}

TEST(NarrowCodePage, MissingCharactersAreDroppedWholeAndTheRestConverts) {
  zt::TempDir dir("zef_loc_");
  if (!BuildLatin1Locale(dir.path)) GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(ConvertAllInLatin1(dir.path)), testing::ExitedWithCode(0), "");
}

}  // namespace
