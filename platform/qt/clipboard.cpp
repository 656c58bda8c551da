// The clipboard: a process-wide open/close lock, data collected while it is
// open and handed to QClipboard on the GUI thread at close; reads go to the
// system clipboard on the GUI thread.  Text travels as text/plain.  A bitmap
// block is offered as image/bmp (a BMP file: the block with the 14-byte file
// header in front) and as image/png, made when a peer asks for it.  Reading
// takes an offered image/bmp (or one of its aliases) through the layer's own
// bounded reader (dib.h); any other picture type is decoded by Qt on the
// service thread, within the same size bounds.
#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QString>
#include <QStringList>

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

// The names peers give BMP files on the clipboard, in the order looked for.
const char* const kBmpTypes[] = {"image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/x-MS-bmp",
                                 "image/x-win-bitmap"};

bool is_bmp_type(const QString& t) {
  for (const char* b : kBmpTypes)
    if (t == QLatin1String(b)) return true;
  return false;
}

typedef std::shared_ptr<const std::vector<uint8_t>> Bytes;

// GUI thread: a PNG file of a BMP file's picture (empty when it cannot be made).
QByteArray png_of(const std::vector<uint8_t>& bmp) {
  ZpDib d;
  if (zp_bmp_parse(bmp.data(), bmp.size(), bmp.size(), ZP_DIB_MAX_PIXELS, &d) != ZP_DIB_OK) return {};
  QImage q(d.width, d.height, QImage::Format_RGB32);
  if (q.isNull()) return {};
  q.fill(0xFF000000u);
  zp_dib_decode(d, bmp.data(), reinterpret_cast<uint32_t*>(q.bits()), (size_t)q.bytesPerLine() / 4, false);
  QByteArray out;
  QBuffer buf(&out);
  if (!buf.open(QIODevice::WriteOnly) || !q.save(&buf, "PNG")) return {};
  return out;
}

// The clipboard content of a copied picture: image/bmp as it was set and
// image/png made on the first request (then kept), besides any text.
class PictureMime : public QMimeData {
 public:
  explicit PictureMime(Bytes bmp) : bmp_(std::move(bmp)) {}
  QStringList formats() const override {
    QStringList f;
    f << QStringLiteral("image/bmp") << QStringLiteral("image/png");
    f << QMimeData::formats();
    return f;
  }
  bool hasFormat(const QString& type) const override {
    return type == QLatin1String("image/bmp") || type == QLatin1String("image/png") || QMimeData::hasFormat(type);
  }

 protected:
  QVariant retrieveData(const QString& type, QMetaType meta) const override {
    if (type == QLatin1String("image/bmp"))
      return QByteArray(reinterpret_cast<const char*>(bmp_->data()), (qsizetype)bmp_->size());
    if (type == QLatin1String("image/png")) {
      if (png_.isEmpty()) png_ = png_of(*bmp_);
      return png_;
    }
    return QMimeData::retrieveData(type, meta);
  }

 private:
  Bytes bmp_;
  mutable QByteArray png_;
};

// Service thread: a picture file of another type decoded as a 32-bit block,
// refused beyond the reader's bounds before anything is decoded.
std::vector<uint8_t> decode_other(const QByteArray& bytes, const QByteArray& format) {
  QBuffer buf;
  buf.setData(bytes);
  if (!buf.open(QIODevice::ReadOnly)) return {};
  QImage img;
  if (zpq_read_bounded(&buf, format, ZP_DIB_MAX_PIXELS, &img) != ZP_FILE_OK) return {};
  // The colours as they are; the alpha channel is dropped, as a copy onto a
  // bitmap drops it.
  if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
    img.convertTo(QImage::Format_ARGB32);
  if (img.isNull()) return {};
  return zp_dib_of_pixels(img.width(), img.height(), reinterpret_cast<const uint32_t*>(img.constBits()),
                          (size_t)img.bytesPerLine() / 4);
}

// The Qt format names of a MIME type the readers decode ("" for none).
QByteArray reader_format(const QString& type) {
  QList<QByteArray> names = QImageReader::imageFormatsForMimeType(type.toLatin1());
  return names.isEmpty() ? QByteArray() : names.first();
}

// GUI thread: the picture type ZP_CF_BITMAP reads from md: image/png when
// offered, else the first other decodable picture type that is not a BMP.
QString other_picture_type(const QMimeData* md) {
  QStringList types = md->formats();
  if (types.contains(QStringLiteral("image/png"))) return QStringLiteral("image/png");
  for (const QString& t : types)
    if (t.startsWith(QLatin1String("image/")) && !is_bmp_type(t) && !reader_format(t).isEmpty()) return t;
  return {};
}

QString bmp_type(const QMimeData* md) {
  QStringList types = md->formats();
  for (const char* b : kBmpTypes)
    if (types.contains(QLatin1String(b))) return QLatin1String(b);
  return {};
}

// ---------------------------------------------------------------- the open clipboard
// What was emptied and set while the clipboard is open; it replaces the system
// clipboard's content at close.
struct Pending {
  bool emptied = false;
  bool has_unicode = false, has_narrow = false;
  std::u16string text;               // Unicode text, or the narrow text converted
  std::vector<uint8_t> narrow;       // the narrow block as set, with its zero
  Bytes bmp;                         // the bitmap block as set, as a BMP file
  bool touched() const { return emptied || has_unicode || has_narrow || bmp; }
};

std::mutex g_lock;
uint64_t g_owner = 0;                // thread holding the clipboard open, 0 = none
Pending g_pending;

bool held_by_me_locked() { return g_owner != 0 && g_owner == ZP_CurrentThreadId(); }

void* copy_out(const uint8_t* data, size_t n, size_t* size) {
  void* p = malloc(n ? n : 1);
  if (!p) return nullptr;
  if (n) std::memcpy(p, data, n);
  if (size) *size = n;
  return p;
}
// Null for an empty vector (a block that could not be made).
void* copy_out(const std::vector<uint8_t>& v, size_t* size) {
  return v.empty() ? nullptr : copy_out(v.data(), v.size(), size);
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

// A block from what a peer offered as image/bmp: a BMP file, or (from some
// peers) the bare block.
std::vector<uint8_t> block_of_bmp(const QByteArray& bytes) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.constData());
  size_t n = (size_t)bytes.size();
  if (n >= 2 && p[0] == 'B' && p[1] == 'M') return zp_bmp_block(p, n);
  ZpDib d;
  if (zp_dib_parse(p, n, n, ZP_DIB_MAX_PIXELS, &d) != ZP_DIB_OK) return {};
  try {
    return std::vector<uint8_t>(p, p + n);
  } catch (...) {
    return {};
  }
}

// The 32-bit block of a BMP file's picture.
std::vector<uint8_t> pixels_block_of_bmp(const std::vector<uint8_t>& bmp) {
  ZpDib d;
  if (zp_bmp_parse(bmp.data(), bmp.size(), bmp.size(), ZP_DIB_MAX_PIXELS, &d) != ZP_DIB_OK) return {};
  std::vector<uint32_t> px;
  try {
    px.assign((size_t)d.width * (size_t)d.height, 0);
  } catch (...) {
    return {};
  }
  zp_dib_decode(d, bmp.data(), px.data(), (size_t)d.width, false);
  return zp_dib_of_pixels(d.width, d.height, px.data(), (size_t)d.width);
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
    // Only a block the reader takes is offered; peers get it as a BMP file.
    auto file = std::make_shared<std::vector<uint8_t>>(zp_bmp_file(bytes, size));
    if (file->empty()) return false;
    std::lock_guard<std::mutex> lk(g_lock);
    if (!held_by_me_locked()) return false;
    g_pending.bmp = file;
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
    Bytes bmp = p.bmp;
    zpq_post_gui([has_text, text, bmp] {
      QClipboard* cb = QGuiApplication::clipboard();
      if (!cb) return;
      if (!has_text && !bmp) {
        cb->clear();
        return;
      }
      QMimeData* md = bmp ? new PictureMime(bmp) : new QMimeData;
      if (has_text) md->setText(QString::fromStdU16String(text));
      cb->setMimeData(md);
    });
  }
  std::lock_guard<std::mutex> lk(g_lock);
  g_owner = 0;
  return true;
}

static bool known_format(int format) {
  return format == ZP_CF_TEXT || format == ZP_CF_UNICODETEXT || format == ZP_CF_DIB || format == ZP_CF_BITMAP;
}

bool ZP_IsClipboardFormatAvailable(int format) {
  if (!known_format(format)) return false;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (held_by_me_locked() && g_pending.touched()) {
      if (format == ZP_CF_DIB || format == ZP_CF_BITMAP) return g_pending.bmp != nullptr;
      return g_pending.has_unicode || g_pending.has_narrow;
    }
  }
  bool yes = false;
  zpq_run_gui_sync([&] {
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    if (!md) return;
    if (format == ZP_CF_DIB) yes = !bmp_type(md).isEmpty();
    else if (format == ZP_CF_BITMAP) yes = !other_picture_type(md).isEmpty();
    else yes = md->hasText();
  });
  return yes;
}

void* ZP_GetClipboardData(int format, size_t* size) {
  if (size) *size = 0;
  if (!known_format(format)) return nullptr;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (!held_by_me_locked()) return nullptr;
    if (g_pending.touched()) {
      // Emptied or set since it was opened: that is what the clipboard holds now.
      const Pending& p = g_pending;
      if (format == ZP_CF_DIB || format == ZP_CF_BITMAP) {
        if (!p.bmp) return nullptr;
        if (format == ZP_CF_BITMAP) return copy_out(pixels_block_of_bmp(*p.bmp), size);
        return copy_out(p.bmp->data() + ZP_BMP_FILE_HEADER, p.bmp->size() - ZP_BMP_FILE_HEADER, size);
      }
      if (format == ZP_CF_TEXT && p.has_narrow) return copy_out(p.narrow, size);
      if (!p.has_unicode && !p.has_narrow) return nullptr;
      return copy_out(format == ZP_CF_UNICODETEXT ? unicode_block(p.text) : narrow_block(p.text), size);
    }
  }
  bool found = false;
  if (format == ZP_CF_DIB || format == ZP_CF_BITMAP) {
    QByteArray bytes, reader;
    zpq_run_gui_sync([&] {
      QClipboard* cb = QGuiApplication::clipboard();
      const QMimeData* md = cb ? cb->mimeData() : nullptr;
      if (!md) return;
      QString type = format == ZP_CF_DIB ? bmp_type(md) : other_picture_type(md);
      if (type.isEmpty()) return;
      if (format == ZP_CF_BITMAP) reader = reader_format(type);
      bytes = md->data(type);
      found = !bytes.isEmpty();
    });
    if (!found) return nullptr;
    std::vector<uint8_t> block;
    if (format == ZP_CF_DIB) block = block_of_bmp(bytes);
    else zpq_run_service([&] { block = decode_other(bytes, reader); });
    return copy_out(block, size);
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
