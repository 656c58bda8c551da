// The clipboard: a process-wide open/close lock, data collected while it is
// open and handed to QClipboard on the GUI thread at close; reads go to the
// system clipboard on the GUI thread.  Text travels as text/plain, pictures as
// images, converted from and to device-independent bitmap blocks.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qt_internal.h"

namespace {

// ---------------------------------------------------------------- bitmap blocks
// A picture taken from or for a bitmap block.
struct ClipImage {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint32_t> rgb;         // 0x00RRGGBB, top-down (not indexed)
  std::vector<uint8_t> index;        // top-down (indexed)
  std::vector<ZpColor> colours;      // colour table (indexed), 1..256 entries
};

inline uint32_t rd32(const uint8_t* p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint16_t rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline void wr32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
inline void wr16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

enum : uint32_t { DIB_RGB = 0, DIB_BITFIELDS = 3 };
enum : int { DIB_HEADER = 40, DIB_MAX_SIDE = 65535 };

// One colour channel described by a bit mask: value scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  void set(uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    if (!m) return;
    while (!((m >> shift) & 1)) shift++;
    max = m >> shift;
  }
  uint32_t get(uint32_t px) const {
    if (!max) return 0;
    return (((px & mask) >> shift) * 255 + max / 2) / max;
  }
};

// Reads a bitmap block: 40-byte (or larger) header, optional masks and colour
// table, rows bottom-up for positive heights.  Every size is checked against
// the block, so a malformed block is refused rather than read past.
bool dib_decode(const uint8_t* p, size_t size, ClipImage* out) {
  if (!p || size < DIB_HEADER) return false;
  uint32_t hsize = rd32(p);
  if (hsize < DIB_HEADER || hsize > size) return false;
  int32_t w = (int32_t)rd32(p + 4), h = (int32_t)rd32(p + 8);
  int bits = rd16(p + 14);
  uint32_t comp = rd32(p + 16), used = rd32(p + 32);
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  bool bottom_up = h > 0;
  int64_t height = h > 0 ? h : -(int64_t)h;
  if (w > DIB_MAX_SIDE || height > DIB_MAX_SIDE) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (comp != DIB_RGB && !(comp == DIB_BITFIELDS && (bits == 16 || bits == 32))) return false;

  uint64_t offset = hsize;
  Channel ch[3];
  if (comp == DIB_BITFIELDS) {
    const uint8_t* m = p + DIB_HEADER;
    if (hsize < DIB_HEADER + 12) {        // the masks follow a plain header
      if (size < (size_t)hsize + 12) return false;
      m = p + hsize;
      offset += 12;
    }
    for (int k = 0; k < 3; k++) ch[k].set(rd32(m + 4 * k));
  } else if (bits == 16) {
    ch[0].set(0x7C00);
    ch[1].set(0x03E0);
    ch[2].set(0x001F);
  }
  uint64_t entries = used ? used : (bits <= 8 ? (1u << bits) : 0);
  if (entries > size / 4) return false;
  uint64_t table_at = offset;
  offset += entries * 4;
  uint64_t row = (((uint64_t)w * (uint64_t)bits + 31) / 32) * 4;
  if (offset > size || row * (uint64_t)height > size - offset) return false;

  out->width = w;
  out->height = (int)height;
  out->indexed = bits <= 8;
  size_t n = (size_t)w * (size_t)height;
  try {
    if (out->indexed) {
      int count = (int)(entries < 256 ? entries : 256);
      if (count == 0) return false;
      out->colours.resize((size_t)count);
      for (int i = 0; i < count; i++) out->colours[i] = rd32(p + table_at + 4 * (uint64_t)i) & 0xFFFFFFu;
      out->index.resize(n);
    } else {
      out->rgb.resize(n);
    }
  } catch (...) {
    return false;
  }
  int max_index = 0;
  for (int64_t y = 0; y < height; y++) {
    const uint8_t* src = p + offset + row * (uint64_t)(bottom_up ? height - 1 - y : y);
    size_t o = (size_t)y * (size_t)w;
    for (int x = 0; x < w; x++) {
      switch (bits) {
        case 1: out->index[o + x] = (src[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: out->index[o + x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
        case 8: out->index[o + x] = src[x]; break;
        case 16: {
          uint32_t v = rd16(src + 2 * x);
          out->rgb[o + x] = ch[0].get(v) << 16 | ch[1].get(v) << 8 | ch[2].get(v);
          break;
        }
        case 24:
          out->rgb[o + x] = (uint32_t)src[3 * x + 2] << 16 | src[3 * x + 1] << 8 | src[3 * x];
          break;
        default: {
          uint32_t v = rd32(src + 4 * x);
          out->rgb[o + x] = comp == DIB_BITFIELDS ? (ch[0].get(v) << 16 | ch[1].get(v) << 8 | ch[2].get(v))
                                                  : (v & 0xFFFFFFu);
        }
      }
      if (out->indexed && out->index[o + x] > max_index) max_index = out->index[o + x];
    }
  }
  // Indexes beyond the table show black, as they would on a device with a short palette.
  if (out->indexed && (size_t)max_index >= out->colours.size()) out->colours.resize((size_t)max_index + 1, 0);
  return true;
}

// Writes a bitmap block: 8-bit with its colour table for indexed pictures,
// 24-bit otherwise; rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> dib_encode(const ClipImage& im) {
  std::vector<uint8_t> out;
  int bits = im.indexed ? 8 : 24;
  uint64_t row = (((uint64_t)im.width * bits + 31) / 32) * 4;
  size_t count = im.indexed ? im.colours.size() : 0;
  uint64_t total = DIB_HEADER + count * 4 + row * (uint64_t)im.height;
  try {
    out.assign((size_t)total, 0);
  } catch (...) {
    out.clear();
    return out;
  }
  uint8_t* p = out.data();
  wr32(p, DIB_HEADER);
  wr32(p + 4, (uint32_t)im.width);
  wr32(p + 8, (uint32_t)im.height);
  wr16(p + 12, 1);
  wr16(p + 14, (uint16_t)bits);
  wr32(p + 16, DIB_RGB);
  wr32(p + 20, (uint32_t)(row * (uint64_t)im.height));
  wr32(p + 32, count < 256 ? (uint32_t)count : 0);
  uint8_t* t = p + DIB_HEADER;
  for (size_t i = 0; i < count; i++) wr32(t + 4 * i, im.colours[i] & 0xFFFFFFu);
  uint8_t* px = t + count * 4;
  for (int y = 0; y < im.height; y++) {
    uint8_t* d = px + row * (uint64_t)(im.height - 1 - y);
    size_t o = (size_t)y * (size_t)im.width;
    if (im.indexed) {
      std::memcpy(d, im.index.data() + o, (size_t)im.width);
    } else {
      for (int x = 0; x < im.width; x++) {
        uint32_t c = im.rgb[o + x];
        d[3 * x] = (uint8_t)c;
        d[3 * x + 1] = (uint8_t)(c >> 8);
        d[3 * x + 2] = (uint8_t)(c >> 16);
      }
    }
  }
  return out;
}

// GUI thread: the picture as a QImage (indexed pictures stay indexed).
QImage to_qimage(const ClipImage& im) {
  if (im.indexed) {
    QImage q(im.width, im.height, QImage::Format_Indexed8);
    if (q.isNull()) return q;
    QList<QRgb> table;
    for (ZpColor c : im.colours) table.push_back(0xFF000000u | c);
    q.setColorTable(table);
    for (int y = 0; y < im.height; y++)
      std::memcpy(q.scanLine(y), im.index.data() + (size_t)y * im.width, (size_t)im.width);
    return q;
  }
  QImage q(im.width, im.height, QImage::Format_RGB32);
  if (q.isNull()) return q;
  for (int y = 0; y < im.height; y++) {
    uint32_t* d = reinterpret_cast<uint32_t*>(q.scanLine(y));
    const uint32_t* s = im.rgb.data() + (size_t)y * im.width;
    for (int x = 0; x < im.width; x++) d[x] = 0xFF000000u | s[x];
  }
  return q;
}

// GUI thread: a QImage from the clipboard as a picture.
bool from_qimage(QImage q, ClipImage* im) {
  if (q.isNull() || q.width() <= 0 || q.height() <= 0) return false;
  if (q.width() > DIB_MAX_SIDE || q.height() > DIB_MAX_SIDE) return false;
  if (q.format() == QImage::Format_Mono || q.format() == QImage::Format_MonoLSB)
    q = q.convertToFormat(QImage::Format_Indexed8);
  im->width = q.width();
  im->height = q.height();
  size_t n = (size_t)im->width * (size_t)im->height;
  try {
    if (q.format() == QImage::Format_Indexed8 && q.colorCount() > 0) {
      im->indexed = true;
      for (QRgb c : q.colorTable()) im->colours.push_back(c & 0xFFFFFFu);
      im->index.resize(n);
      for (int y = 0; y < im->height; y++)
        std::memcpy(im->index.data() + (size_t)y * im->width, q.constScanLine(y), (size_t)im->width);
      return true;
    }
    q = q.convertToFormat(QImage::Format_RGB32);
    if (q.isNull()) return false;
    im->rgb.resize(n);
  } catch (...) {
    return false;
  }
  for (int y = 0; y < im->height; y++) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(q.constScanLine(y));
    uint32_t* d = im->rgb.data() + (size_t)y * im->width;
    for (int x = 0; x < im->width; x++) d[x] = s[x] & 0xFFFFFFu;
  }
  return true;
}

// ---------------------------------------------------------------- the open clipboard
// What was emptied and set while the clipboard is open; it replaces the system
// clipboard's content at close.
struct Pending {
  bool emptied = false;
  bool has_unicode = false, has_narrow = false, has_image = false;
  std::u16string text;               // Unicode text, or the narrow text converted
  std::vector<uint8_t> narrow;       // the narrow block as set, with its zero
  std::vector<uint8_t> dib;          // the bitmap block as set
  std::shared_ptr<ClipImage> image;
  bool touched() const { return emptied || has_unicode || has_narrow || has_image; }
};

std::mutex g_lock;
uint64_t g_owner = 0;                // thread holding the clipboard open, 0 = none
Pending g_pending;

bool held_by_me_locked() { return g_owner != 0 && g_owner == ZP_CurrentThreadId(); }

void* copy_out(const std::vector<uint8_t>& v, size_t* size) {
  void* p = malloc(v.empty() ? 1 : v.size());
  if (!p) return nullptr;
  if (!v.empty()) std::memcpy(p, v.data(), v.size());
  if (size) *size = v.size();
  return p;
}

// The units of a UTF-16 block up to its first zero (or its end).
std::u16string units_of(const void* data, size_t size) {
  const char16_t* s = static_cast<const char16_t*>(data);
  size_t n = 0, max = size / sizeof(char16_t);
  while (n < max && s[n]) n++;
  return std::u16string(s, n);
}

std::vector<uint8_t> unicode_block(std::u16string text) {
  size_t zero = text.find(u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  std::vector<uint8_t> out((text.size() + 1) * 2, 0);
  std::memcpy(out.data(), text.data(), text.size() * 2);
  return out;
}

std::vector<uint8_t> narrow_block(std::u16string text) {
  size_t zero = text.find(u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  std::string narrow(text.size() * 4 + 1, '\0');  // no code page needs more than 4 bytes a unit
  int n = ZP_WideToNarrow(text.c_str(), narrow.data(), (int)narrow.size());
  std::vector<uint8_t> out(narrow.data(), narrow.data() + n);
  out.push_back(0);
  return out;
}

}  // namespace

bool ZP_OpenClipboard() {
  uint64_t me = ZP_CurrentThreadId();
  // Another thread's operation is short: wait a little for it, never for long.
  for (int tries = 0; tries < 50; tries++) {
    {
      std::lock_guard<std::mutex> lk(g_lock);
      if (g_owner == me) return true;
      if (g_owner == 0) {
        g_owner = me;
        g_pending = Pending();
        return true;
      }
    }
    ZP_Sleep(2);
  }
  return false;
}

bool ZP_EmptyClipboard() {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!held_by_me_locked()) return false;
  g_pending = Pending();
  g_pending.emptied = true;
  return true;
}

bool ZP_SetClipboardData(int format, const void* data, size_t size) {
  if (!data) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (format == ZP_CF_UNICODETEXT) {
    std::u16string t = units_of(data, size);
    std::lock_guard<std::mutex> lk(g_lock);
    if (!held_by_me_locked()) return false;
    g_pending.text = t;
    g_pending.has_unicode = true;
    return true;
  }
  if (format == ZP_CF_TEXT) {
    size_t n = 0;
    while (n < size && bytes[n]) n++;
    std::string narrow(reinterpret_cast<const char*>(bytes), n);
    std::u16string wide(n + 1, u'\0');    // never more units than bytes
    int len = ZP_NarrowToWide(narrow.c_str(), wide.data(), (int)wide.size());
    wide.resize((size_t)len);
    std::lock_guard<std::mutex> lk(g_lock);
    if (!held_by_me_locked()) return false;
    if (!g_pending.has_unicode) g_pending.text = wide;  // Unicode text wins when both are set
    g_pending.has_narrow = true;
    g_pending.narrow.assign(bytes, bytes + n);
    g_pending.narrow.push_back(0);
    return true;
  }
  if (format == ZP_CF_DIB) {
    auto im = std::make_shared<ClipImage>();
    if (!dib_decode(bytes, size, im.get())) return false;
    std::lock_guard<std::mutex> lk(g_lock);
    if (!held_by_me_locked()) return false;
    g_pending.image = im;
    g_pending.has_image = true;
    g_pending.dib.assign(bytes, bytes + size);
    return true;
  }
  return false;
}

bool ZP_CloseClipboard() {
  Pending p;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!held_by_me_locked()) return false;
    p = std::move(g_pending);
    g_pending = Pending();
  }
  // The clipboard stays held until the hand-over is queued, so whoever opens
  // it next reads after it (the GUI thread runs requests in order).
  if (p.touched()) {
    bool has_text = p.has_unicode || p.has_narrow;
    std::u16string text = p.text;
    std::shared_ptr<ClipImage> image = p.has_image ? p.image : nullptr;
    zpq_post_gui([has_text, text, image] {
      QClipboard* cb = QGuiApplication::clipboard();
      if (!cb) return;
      if (!has_text && !image) {
        cb->clear();
        return;
      }
      QMimeData* md = new QMimeData;
      if (has_text) md->setText(QString::fromStdU16String(text));
      if (image) md->setImageData(to_qimage(*image));
      cb->setMimeData(md);
    });
  }
  std::lock_guard<std::mutex> lk(g_lock);
  g_owner = 0;
  return true;
}

bool ZP_IsClipboardFormatAvailable(int format) {
  if (format != ZP_CF_TEXT && format != ZP_CF_UNICODETEXT && format != ZP_CF_DIB) return false;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (held_by_me_locked() && g_pending.touched())
      return format == ZP_CF_DIB ? g_pending.has_image : (g_pending.has_unicode || g_pending.has_narrow);
  }
  bool yes = false;
  zpq_run_gui_sync([&] {
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    if (!md) return;
    yes = format == ZP_CF_DIB ? md->hasImage() : md->hasText();
  });
  return yes;
}

void* ZP_GetClipboardData(int format, size_t* size) {
  if (size) *size = 0;
  if (format != ZP_CF_TEXT && format != ZP_CF_UNICODETEXT && format != ZP_CF_DIB) return nullptr;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!held_by_me_locked()) return nullptr;
    if (g_pending.touched()) {
      // Emptied or set since it was opened: that is what the clipboard holds now.
      const Pending& p = g_pending;
      if (format == ZP_CF_DIB) return p.has_image ? copy_out(p.dib, size) : nullptr;
      if (format == ZP_CF_TEXT && p.has_narrow) return copy_out(p.narrow, size);
      if (!p.has_unicode && !p.has_narrow) return nullptr;
      return copy_out(format == ZP_CF_UNICODETEXT ? unicode_block(p.text) : narrow_block(p.text), size);
    }
  }
  bool found = false;
  if (format == ZP_CF_DIB) {
    ClipImage im;
    zpq_run_gui_sync([&] {
      QClipboard* cb = QGuiApplication::clipboard();
      const QMimeData* md = cb ? cb->mimeData() : nullptr;
      if (!md || !md->hasImage()) return;
      found = from_qimage(cb->image(), &im);
    });
    if (!found) return nullptr;
    std::vector<uint8_t> out = dib_encode(im);
    return out.empty() ? nullptr : copy_out(out, size);
  }
  std::u16string text;
  zpq_run_gui_sync([&] {
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    if (!md || !md->hasText()) return;
    text = md->text().toStdU16String();
    found = true;
  });
  if (!found) return nullptr;
  return copy_out(format == ZP_CF_UNICODETEXT ? unicode_block(text) : narrow_block(text), size);
}
