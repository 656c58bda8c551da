// Conversions between narrow strings in the locale's code page and UTF-16.
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "backend.h"

// ---------------------------------------------------------------- conversions
// Narrow strings are in the locale's code page; UTF-8 when the locale names none.
static bool narrow_is_utf8(const char** codeset) {
  // Runs once, on the first call. It also puts the process into the environment's character
  // locale, which mbrlen in ZP_NarrowCharCode depends on, so that function must come through here
  // first.
  static const char* cs = [] {
    setlocale(LC_CTYPE, "");
    const char* c = nl_langinfo(CODESET);
    if (!c || !*c || !strcmp(c, "ANSI_X3.4-1968") || !strcmp(c, "ASCII") ||
        !strcasecmp(c, "UTF-8") || !strcasecmp(c, "utf8"))
      return (const char*)nullptr;
    // Copied because a later locale call may overwrite the string nl_langinfo returned; the copy
    // is kept for the life of the process.
    return (const char*)strdup(c);
  }();
  *codeset = cs;
  return cs == nullptr;
}

// Counts UTF-16 units, so a surrogate pair counts as two; null gives 0.
int ZP_WideLength(const char16_t* s) {
  int n = 0;
  if (s)
    while (s[n]) n++;
  return n;
}

// Needs out_max of at least 1, which ZP_NarrowToWide checks. The put helper holds back the last
// unit for the terminator, and text that does not fit is cut.
static int utf8_to_utf16(const char* in, char16_t* out, int out_max) {
  const unsigned char* p = (const unsigned char*)in;
  int n = 0;
  auto put = [&](char16_t u) {
    if (n < out_max - 1) { out[n++] = u; return true; }
    return false;
  };
  while (*p) {
    uint32_t c = *p, need = 0;
    if (c < 0x80) { need = 0; }
    else if ((c & 0xE0) == 0xC0) { need = 1; c &= 0x1F; }
    else if ((c & 0xF0) == 0xE0) { need = 2; c &= 0x0F; }
    else if ((c & 0xF8) == 0xF0) { need = 3; c &= 0x07; }
    else { p++; if (!put(0xFFFD)) break; continue; }
    const unsigned char* q = p + 1;
    uint32_t i = 0;
    for (; i < need; i++) {
      if ((q[i] & 0xC0) != 0x80) break;
      c = (c << 6) | (q[i] & 0x3F);
    }
    // Resumes at the byte that broke the sequence, since it may begin a character itself: E2 82 41
    // gives U+FFFD, then A. The terminator fails the continuation test too, so a sequence cut
    // short by the end of the string is not read past it.
    if (i < need) { p = q + i; if (!put(0xFFFD)) break; continue; }
    p = q + need;
    if (c >= 0x10000) {
      // A pair needs two units besides the terminator; stopping here keeps half a pair out of the
      // result.
      if (n >= out_max - 2) break;
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      put((char16_t)(0xD800 + (c >> 10)));
      put((char16_t)(0xDC00 + (c & 0x3FF)));
    } else if (!put((char16_t)c)) {
      break;
    }
  }
  out[n] = 0;
  return n;
}

static int utf16_to_utf8(const char16_t* in, char* out, int out_max) {
  int n = 0;
  for (int i = 0; in[i]; i++) {
    uint32_t c = in[i];
    // Looking one unit ahead stays inside the string: at worst it is the terminator, which is no
    // low surrogate.
    if (c >= 0xD800 && c < 0xDC00 && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    char b[4];
    int k;
    if (c < 0x80) { b[0] = (char)c; k = 1; }
    else if (c < 0x800) { b[0] = (char)(0xC0 | (c >> 6)); b[1] = (char)(0x80 | (c & 0x3F)); k = 2; }
    else if (c < 0x10000) {
      b[0] = (char)(0xE0 | (c >> 12)); b[1] = (char)(0x80 | ((c >> 6) & 0x3F));
      b[2] = (char)(0x80 | (c & 0x3F)); k = 3;
    } else {
      b[0] = (char)(0xF0 | (c >> 18)); b[1] = (char)(0x80 | ((c >> 12) & 0x3F));
      b[2] = (char)(0x80 | ((c >> 6) & 0x3F)); b[3] = (char)(0x80 | (c & 0x3F)); k = 4;
    }
    if (n + k > out_max - 1) break;  // cut at a character boundary
    memcpy(out + n, b, k);
    n += k;
  }
  out[n] = 0;
  return n;
}

// Returns the bytes written, or -1 when iconv has no such conversion. It adds no terminator; both
// callers pass a size that leaves room for one.
static int iconv_convert(const char* from, const char* to, const char* in, size_t in_len, char* out,
                         size_t out_bytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return -1;
  bool wide_in = strcmp(from, "UTF-16LE") == 0;
  char* ip = (char*)in;
  char* op = out;
  size_t il = in_len, ol = out_bytes;
  while (il > 0) {
    // On failure iconv has still moved the pointers and counts past what it converted, so the loop
    // carries on from the exact place that stopped it.
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1) {
      if (errno == EILSEQ || errno == EINVAL) {
        // skip the character the target lacks: one byte of narrow text, or a
        // whole UTF-16 unit (a surrogate pair together), never half a unit
        size_t skip = 1;
        if (wide_in) {
          uint16_t u = (uint16_t)((uint8_t)ip[0] | ((il > 1 ? (uint8_t)ip[1] : 0) << 8));
          uint16_t next = il >= 4 ? (uint16_t)((uint8_t)ip[2] | ((uint8_t)ip[3] << 8)) : 0;
          skip = (u >= 0xD800 && u < 0xDC00 && next >= 0xDC00 && next < 0xE000) ? 4 : 2;
          // Keeps the unsigned count from wrapping when less than a whole unit is left.
          if (skip > il) skip = il;
        }
        ip += skip;
        il -= skip;
        continue;
      }
      break;  // output full
    }
  }
  iconv_close(cd);
  return (int)(op - out);
}

// The result counts units without the terminator. Null input gives an empty string.
int ZP_NarrowToWide(const char* in, char16_t* out, int out_max) {
  if (!out || out_max <= 0) return 0;
  if (!in) { out[0] = 0; return 0; }
  const char* cs;
  if (narrow_is_utf8(&cs)) return utf8_to_utf16(in, out, out_max);
  // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
  int bytes = iconv_convert(cs, "UTF-16LE", in, strlen(in), (char*)out, (size_t)(out_max - 1) * 2);
  int n = bytes < 0 ? 0 : bytes / 2;
  out[n] = 0;
  return n;
}

int ZP_WideToNarrow(const char16_t* in, char* out, int out_max) {
  if (!out || out_max <= 0) return 0;
  if (!in) { out[0] = 0; return 0; }
  const char* cs;
  if (narrow_is_utf8(&cs)) return utf16_to_utf8(in, out, out_max);
  int bytes = iconv_convert("UTF-16LE", cs, (const char*)in, (size_t)ZP_WideLength(in) * 2, out,
                            (size_t)out_max - 1);
  int n = bytes < 0 ? 0 : bytes;
  out[n] = 0;
  return n;
}


// ---------------------------------------------------------------- characters as codes
// One UTF-8 character: its code point and length; a byte that begins no
// valid sequence (overlong forms, surrogates and values past U+10FFFF
// included) stands for itself.
static int utf8_char(const unsigned char* p, uint32_t* code) {
  // Gives 0 at the end of the string and -1 when the string stops inside a sequence, so a caller
  // can wait for more bytes.
  uint32_t c = p[0];
  if (c == 0) return 0;
  int need;
  uint32_t least;
  if (c < 0x80) { *code = c; return 1; }
  // C0 and C1 are left out because they could only begin overlong forms.
  if (c >= 0xC2 && c <= 0xDF) { need = 1; c &= 0x1F; least = 0x80; }
  else if ((c & 0xF0) == 0xE0) { need = 2; c &= 0x0F; least = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { need = 3; c &= 0x07; least = 0x10000; }
  else { *code = p[0]; return 1; }
  for (int i = 1; i <= need; i++) {
    if (p[i] == 0) return -1;
    if ((p[i] & 0xC0) != 0x80) { *code = p[0]; return 1; }
    c = (c << 6) | (p[i] & 0x3F);
  }
  // E0 80 80 decodes to 0, below the 0x800 a three-byte form must reach, so E0 is returned alone
  // with length 1.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) { *code = p[0]; return 1; }
  *code = c;
  return need + 1;
}

int ZP_NarrowCharCode(const char* s, uint32_t* code) {
  uint32_t dummy;
  if (!code) code = &dummy;
  *code = 0;
  if (!s || !*s) return 0;
  const char* cs;
  if (narrow_is_utf8(&cs)) return utf8_char((const unsigned char*)s, code);
  // Another code page: the locale's own idea of a character (set up above).
  size_t avail = strnlen(s, MB_LEN_MAX);
  // A fresh state for each call, so an unfinished character does not affect the next one.
  mbstate_t state = {};
  size_t n = mbrlen(s, avail, &state);
  if (n == (size_t)-2) return avail < MB_LEN_MAX ? -1 : 1;
  if (n == (size_t)-1 || n == 0 || n > 4) n = 1;
  // The code is the character's own bytes, first byte highest: 82 A0 becomes 0x82A0. ZP_CodeToWide
  // unpacks it the same way.
  for (size_t i = 0; i < n; i++) *code = (*code << 8) | (unsigned char)s[i];
  return (int)n;
}

// Takes codes as ZP_NarrowCharCode makes them. The buffer must hold three units: a surrogate pair
// and the terminator.
int ZP_CodeToWide(uint32_t code, char16_t* out) {
  if (!out) return 0;
  out[0] = 0;
  if (code == 0) return 0;
  const char* cs;
  if (narrow_is_utf8(&cs)) {
    if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
    if (code < 0x10000) {
      out[0] = (char16_t)code;
      out[1] = 0;
      return 1;
    }
    code -= 0x10000;
    out[0] = (char16_t)(0xD800 + (code >> 10));
    out[1] = (char16_t)(0xDC00 + (code & 0x3FF));
    out[2] = 0;
    return 2;
  }
  char bytes[5];
  int n = 0;
  // Testing the whole shifted value drops only leading zero bytes: 0x82A0 yields 82 and A0.
  for (int shift = 24; shift >= 0; shift -= 8)
    if ((code >> shift) != 0 && n < 4) bytes[n++] = (char)((code >> shift) & 0xFF);
  bytes[n] = 0;
  return ZP_NarrowToWide(bytes, out, 3);
}
