// The clipboard: a process-wide open/close lock, data collected while it is
// open and handed to QClipboard on the GUI thread at close; reads go to the
// system clipboard on the GUI thread.  Text travels as text/plain, pictures as
// images, converted from and to device-independent bitmap blocks (dib.h).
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

#include "../dib.h"
#include "qt_internal.h"

namespace {

// GUI thread: the picture as a QImage (indexed pictures stay indexed).
QImage to_qimage(const ZpDibImage& im) {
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
bool from_qimage(QImage q, ZpDibImage* im) {
  if (q.isNull() || q.width() <= 0 || q.height() <= 0) return false;
  if (q.width() > ZP_DIB_MAX_SIDE || q.height() > ZP_DIB_MAX_SIDE) return false;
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
  std::shared_ptr<ZpDibImage> image;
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
    auto im = std::make_shared<ZpDibImage>();
    if (!zp_dib_decode(bytes, size, im.get())) return false;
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
    std::shared_ptr<ZpDibImage> image = p.has_image ? p.image : nullptr;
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
    ZpDibImage im;
    zpq_run_gui_sync([&] {
      QClipboard* cb = QGuiApplication::clipboard();
      const QMimeData* md = cb ? cb->mimeData() : nullptr;
      if (!md || !md->hasImage()) return;
      found = from_qimage(cb->image(), &im);
    });
    if (!found) return nullptr;
    std::vector<uint8_t> out = zp_dib_encode(im);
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
