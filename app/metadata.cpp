#include "metadata.h"

#include <cmath>
#include <cstdio>

// Length of the well-formed UTF-8 sequence at s, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF included).
static int Utf8Length(const unsigned char* s) {
  unsigned c = s[0];
  int n;
  unsigned min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; c &= 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; c &= 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; c &= 0x07; }
  else return 0;
  for (int i = 1; i < n; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

void ZEF_AppendJsonString(std::string* out, const char* text) {
  out->push_back('"');
  const unsigned char* s = (const unsigned char*)(text ? text : "");
  char esc[8];
  while (*s) {
    unsigned c = *s;
    int n = Utf8Length(s);
    if (n == 0) {
      snprintf(esc, sizeof esc, "\\udc%02x", c);
      out->append(esc);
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
  if (!std::isfinite(v)) v = 0.0;
  snprintf(b, sizeof b, "%.17g", v);
  out->append(b);
}

static void Int(std::string* out, long long v) { out->append(std::to_string(v)); }

std::string ZEF_ComposeRecordJson(const ZefComposeRecord& r) {
  std::string o = "{\n  \"movie\": {\"path\": ";
  ZEF_AppendJsonString(&o, r.movie);
  o += ", \"width\": ";
  Int(&o, r.width);
  o += ", \"height\": ";
  Int(&o, r.height);
  o += ", \"fps\": ";
  Number(&o, r.fps);
  o += ", \"frames\": ";
  Int(&o, r.frames);
  o += "},\n  \"marks\": {\"left\": ";
  Int(&o, r.left);
  o += ", \"right\": ";
  Int(&o, r.right);
  o += "},\n  \"order\": ";
  o += r.reverse ? "\"make<\"" : "\"make>\"";
  o += ",\n  \"dt\": ";
  Number(&o, r.dt);
  o += ",\n  \"views\": [";
  for (int i = 0; i < r.views; i++) {
    o += i ? ",\n    " : "\n    ";
    o += "{\"view\": ";
    Int(&o, i + 1);
    o += ", \"frame\": ";
    Int(&o, r.frame[i]);
    o += ", \"time\": ";
    Number(&o, std::round(r.time_ms[i] * 1000.0) / 1e6);  // seconds, to the microsecond
    o += "}";
  }
  o += "\n  ],\n  \"layout\": {\"kind\": ";
  ZEF_AppendJsonString(&o, r.layout);
  o += ", \"columns\": ";
  Int(&o, r.columns);
  o += ", \"rows\": ";
  Int(&o, r.rows);
  o += ", \"order\": ";
  ZEF_AppendJsonString(&o, r.order);
  o += ", \"gap\": ";
  Int(&o, r.gap);
  char bg[16];
  snprintf(bg, sizeof bg, "%06X", (unsigned)(r.background & 0xFFFFFFu));
  o += ", \"background\": ";
  ZEF_AppendJsonString(&o, bg);
  o += ", \"view_width\": ";
  Int(&o, r.view_width);
  o += ", \"view_height\": ";
  Int(&o, r.view_height);
  o += "},\n  \"outputs\": [";
  for (int i = 0; i < r.outputs; i++) {
    o += i ? ", " : "";
    o += "{\"kind\": ";
    ZEF_AppendJsonString(&o, r.output_kind[i]);
    o += ", \"path\": ";
    ZEF_AppendJsonString(&o, r.output_path[i]);
    o += "}";
  }
  o += "]\n}\n";
  return o;
}
