/*
 * Builds the JSON text front to back in one string, with no tree in between. ZEF_ComposeRecordJson
 * writes the brackets and top-level keys as literals and fills the inner objects through Int, Real
 * and Text. These share Name, which decides on the comma from the last character written, so the
 * order of appends matters. Strings given as values go through ZEF_AppendJsonString for escaping,
 * while key names are copied as they are.
 */
#include "metadata.h"

#include <cmath>
#include <cstdio>

// Length of the well-formed UTF-8 sequence at s, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF included).
static int Utf8Length(const unsigned char* s) {
  unsigned c = s[0];
  int n;
  // The smallest code point that needs this length; a lower result is an overlong form. C0 80
  // decodes to 0, below 0x80, and is refused.
  unsigned min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; c &= 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; c &= 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; c &= 0x07; }
  else return 0;
  for (int i = 1; i < n; i++) {
    // The terminating zero is no continuation byte, so a sequence cut off by the end of the string
    // stops here without reading past it.
    if ((s[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

void ZEF_AppendJsonString(std::string* out, const char* text) {
  out->push_back('"');
  // Null is written as an empty string.
  const unsigned char* s = (const unsigned char*)(text ? text : "");
  char esc[8];
  while (*s) {
    unsigned c = *s;
    int n = Utf8Length(s);
    if (n == 0) {
      snprintf(esc, sizeof esc, "\\udc%02x", c);
      out->append(esc);
      // Only the one bad byte is consumed, so decoding picks up again at the next byte.
      s++;
      continue;
    }
    if (n > 1) {
      out->append((const char*)s, (size_t)n);
      s += n;
      continue;
    }
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back((char)c);
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\t') {
      out->append("\\t");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c < 0x20 || c == 0x7F) {
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out->append(esc);
    } else {
      out->push_back((char)c);
    }
    s++;
  }
  out->push_back('"');
}

static void Number(std::string* out, double v) {
  char b[64];
  // JSON has no NaN or infinity, so these become 0. Seventeen significant digits are enough to
  // read the same double back.
  if (!std::isfinite(v)) v = 0.0;
  snprintf(b, sizeof b, "%.17g", v);
  out->append(b);
}

// Members of an object: `"name": value`, after a comma unless first.
static void Name(std::string* o, const char* name) {
  // The brace must be the very last character before the first member; a space or line break after
  // it would bring in a stray comma.
  if (o->back() != '{') o->append(", ");
  o->push_back('"');
  o->append(name);
  o->append("\": ");
}
static void Int(std::string* o, const char* name, long long v) {
  Name(o, name);
  o->append(std::to_string(v));
}
static void Real(std::string* o, const char* name, double v) {
  Name(o, name);
  Number(o, v);
}
static void Text(std::string* o, const char* name, const char* v) {
  Name(o, name);
  ZEF_AppendJsonString(o, v);
}

std::string ZEF_ComposeRecordJson(const ZefComposeRecord& r) {
  std::string o = "{\n  \"movie\": {";
  Text(&o, "path", r.movie);
  Int(&o, "width", r.width);
  Int(&o, "height", r.height);
  Real(&o, "fps", r.fps);
  Int(&o, "frames", r.frames);
  o += "},\n  \"marks\": {";
  Int(&o, "left", r.left);
  Int(&o, "right", r.right);
  o += "},\n  \"order\": ";
  o += r.reverse ? "\"make<\"" : "\"make>\"";
  o += ",\n  \"dt\": ";
  Number(&o, r.dt);
  o += ",\n  \"views\": [";
  // The count must not exceed ZEF_MAX_VIEWS, the size of the frame and time arrays.
  for (int i = 0; i < r.views; i++) {
    o += i ? ",\n    {" : "\n    {";
    Int(&o, "view", i + 1);
    Int(&o, "frame", r.frame[i]);
    // 1234.5678 ms becomes 1234568 microseconds, then 1.234568.
    Real(&o, "time", std::round(r.time_ms[i] * 1000.0) / 1e6);  // seconds, to the microsecond
    o += "}";
  }
  o += "\n  ],\n  \"layout\": {";
  Text(&o, "kind", r.layout);
  Int(&o, "columns", r.columns);
  Int(&o, "rows", r.rows);
  Text(&o, "order", r.order);
  Int(&o, "gap", r.gap);
  char bg[16];
  // Six digits with leading zeros: 0x1A2B gives "001A2B". The mask drops the top byte, which would
  // lengthen the text.
  snprintf(bg, sizeof bg, "%06X", (unsigned)(r.background & 0xFFFFFFu));
  Text(&o, "background", bg);
  Int(&o, "view_width", r.view_width);
  Int(&o, "view_height", r.view_height);
  o += "},\n  \"outputs\": [";
  for (int i = 0; i < r.outputs; i++) {
    o += i ? ", {" : "{";
    Text(&o, "kind", r.output_kind[i]);
    Text(&o, "path", r.output_path[i]);
    o += "}";
  }
  o += "]\n}\n";
  return o;
}
