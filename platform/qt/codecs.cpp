// Picture files: decoding with QImageReader (BMP, JPEG, PNG, TIFF) and
// encoding with QImageWriter; GIF both ways through the layer's giflib code,
// which keeps colour tables.  All Qt image work runs on the backend's service
// thread.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QSaveFile>
#include <QString>

#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "../gif_writer.h"
#include "../pixels.h"
#include "qt_internal.h"

namespace {

// ---------------------------------------------------------------- encoders
enum : int { ENC_BMP, ENC_JPEG, ENC_GIF, ENC_PNG, ENC_TIFF, ENC_COUNT };
const char16_t* const kMimes[ENC_COUNT] = {u"image/bmp", u"image/jpeg", u"image/gif", u"image/png",
                                           u"image/tiff"};
const char* const kFormats[ENC_COUNT] = {"bmp", "jpeg", "gif", "png", "tiff"};

std::once_flag g_probe_once;
int g_encoders[ENC_COUNT];   // indexes into kMimes of the working encoders
int g_encoder_count = 0;
bool g_works[ENC_COUNT] = {};

// An encoder counts only when Qt offers it and a small picture really encodes.
void probe_encoders() {
  zpq_run_service([] {
    QList<QByteArray> mimes = QImageWriter::supportedMimeTypes();
    for (int i = 0; i < ENC_COUNT; i++) {
      bool ok = false;
      if (i == ENC_GIF) {
        uint32_t px[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        std::vector<uint8_t> bytes;
        ok = zp_gif_encode(2, 2, 32, px, 8, nullptr, ZP_GIF_DITHER, &bytes);
      } else if (mimes.contains(QString::fromUtf16(kMimes[i]).toLatin1())) {
        QImage img(2, 2, QImage::Format_RGB888);
        img.fill(Qt::red);
        QByteArray data;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, kFormats[i]);
        ok = w.write(img) && !data.isEmpty();
      }
      g_works[i] = ok;
      if (ok) g_encoders[g_encoder_count++] = i;
    }
  });
}

void ensure_probed() { std::call_once(g_probe_once, probe_encoders); }

int encoder_of(const char16_t* mime) {
  if (!mime) return -1;
  for (int i = 0; i < ENC_COUNT; i++) {
    const char16_t* a = kMimes[i];
    const char16_t* b = mime;
    while (*a && *a == *b) a++, b++;
    if (!*a && !*b) return i;
  }
  return -1;
}

// ---------------------------------------------------------------- decoding
// The format from the file's first bytes, whatever the file is called; only
// the five formats of the layer are decoded.
const char* sniff(const QByteArray& head) {
  const auto* b = reinterpret_cast<const uint8_t*>(head.constData());
  qsizetype n = head.size();
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return "bmp";
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "jpeg";
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return "gif";
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0 ||
                 std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))  // also BigTIFF
    return "tiff";
  return nullptr;
}

enum : int { MAX_SIDE = 65535 };

ZpPicture load(const char16_t* path, uint64_t max_pixels) {
  QFile file(QString::fromUtf16(path, ZP_WideLength(path)));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const char* fmt = sniff(file.peek(16));
  if (!fmt) return nullptr;
  if (!std::strcmp(fmt, "gif")) {  // decoded with giflib, which keeps the colour table
    QByteArray bytes = file.readAll();
    return zp_gif_decode(reinterpret_cast<const uint8_t*>(bytes.constData()), (size_t)bytes.size(),
                         max_pixels > (uint64_t)(INT_MAX / 4) ? (uint64_t)(INT_MAX / 4) : max_pixels);
  }
  QImageReader reader(&file, fmt);
  reader.setAutoTransform(false);
  // Pictures are refused on the size their header claims, before anything is
  // decoded; the allocation limit guards decoders whose size is known only later.
  uint64_t limit = max_pixels;
  if (limit > (uint64_t)(INT_MAX / 4)) limit = INT_MAX / 4;  // what a picture record can hold
  QSize size = reader.size();
  if (size.isValid()) {
    if (size.width() <= 0 || size.height() <= 0) return nullptr;
    if (size.width() > MAX_SIDE || size.height() > MAX_SIDE) return nullptr;
    if ((uint64_t)size.width() * (uint64_t)size.height() > limit) return nullptr;
  }
  // 8 bytes per pixel covers 16-bit-per-channel decodes.
  uint64_t mb = (limit * 8 + (1u << 20) - 1) >> 20;
  reader.setAllocationLimit((int)(mb < 1 ? 1 : mb + 1));
  QImage img;
  if (!reader.read(&img) || img.isNull()) return nullptr;
  int w = img.width(), h = img.height();
  if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE || (uint64_t)w * (uint64_t)h > limit) return nullptr;

  ZpPicture p = zp_picture_new(w, h);
  if (!p) return nullptr;
  QImage::Format f = img.format();
  if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
    QList<QRgb> table = img.colorTable();
    int n = (int)(table.size() < 256 ? table.size() : 256);
    for (int i = 0; i < n; i++) p->palette[i] = table[i] & 0xFFFFFFu;
    p->palette_count = n;
  }
  QImage argb = img.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) {
    ZP_FreePicture(p);
    return nullptr;
  }
  for (int y = 0; y < h; y++)
    std::memcpy(p->pixels + (size_t)y * (size_t)w, argb.constScanLine(y), (size_t)w * 4);
  return p;
}

// ---------------------------------------------------------------- encoding
// Writes through a temporary file renamed over the target on success, so a
// failed save never leaves a broken file where a good one was.
bool save_bytes(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  f.setDirectWriteFallback(true);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

bool save(const char16_t* path, int enc, int width, int height, int bits, const void* pixels, int stride,
          const ZpColor* palette, int quality) {
  QString name = QString::fromUtf16(path, ZP_WideLength(path));
  if (enc == ENC_GIF) {
    std::vector<uint8_t> bytes;
    if (!zp_gif_encode(width, height, bits, pixels, stride, palette, ZP_GIF_DITHER, &bytes)) return false;
    return save_bytes(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), (qsizetype)bytes.size()));
  }
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  QImage img;
  if (bits == 32) {
    // 24-bit RGB: the top byte of every pixel is dropped.
    img = QImage(width, height, QImage::Format_RGB888);
    if (img.isNull()) return false;
    for (int y = 0; y < height; y++) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(src + (size_t)y * (size_t)stride);
      uint8_t* d = img.scanLine(y);
      for (int x = 0; x < width; x++) {
        d[3 * x] = (uint8_t)(s[x] >> 16);
        d[3 * x + 1] = (uint8_t)(s[x] >> 8);
        d[3 * x + 2] = (uint8_t)s[x];
      }
    }
  } else {
    img = QImage(width, height, QImage::Format_Indexed8);
    if (img.isNull()) return false;
    QList<QRgb> table;
    for (int i = 0; i < 256; i++) table.push_back(0xFF000000u | (palette ? (palette[i] & 0xFFFFFFu) : (QRgb)(i * 0x010101)));
    img.setColorTable(table);
    for (int y = 0; y < height; y++) std::memcpy(img.scanLine(y), src + (size_t)y * (size_t)stride, (size_t)width);
    if (enc == ENC_JPEG) {  // JPEG has no indexed form
      img = img.convertToFormat(QImage::Format_RGB888);
      if (img.isNull()) return false;
    }
  }
  QByteArray data;
  QBuffer buf(&data);
  if (!buf.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buf, kFormats[enc]);
  if (enc == ENC_JPEG) writer.setQuality(quality < 0 ? 0 : (quality > 100 ? 100 : quality));
  if (!writer.write(img)) return false;
  buf.close();
  return save_bytes(name, data);
}

}  // namespace

ZpPicture ZP_LoadPicture(const char16_t* path, uint64_t max_pixels) {
  if (!path || !*path || max_pixels == 0) return nullptr;
  ZpPicture p = nullptr;
  zpq_run_service([&] { p = load(path, max_pixels); });
  return p;
}

int ZP_GetEncoderCount() {
  ensure_probed();
  return g_encoder_count;
}

const char16_t* ZP_GetEncoderMime(int i) {
  ensure_probed();
  if (i < 0 || i >= g_encoder_count) return nullptr;
  return kMimes[g_encoders[i]];
}

bool ZP_SavePicture(const char16_t* path, const char16_t* mime, int width, int height, int bits,
                    const void* pixels, int stride, const ZpColor* palette, int quality) {
  if (!path || !*path || !pixels || width <= 0 || height <= 0) return false;
  if ((int64_t)width * 4 > INT_MAX) return false;
  if (bits == 32 ? stride < width * 4 : (bits != 8 || stride < width)) return false;
  ensure_probed();
  int enc = encoder_of(mime);
  if (enc < 0 || !g_works[enc]) return false;
  bool ok = false;
  zpq_run_service([&] { ok = save(path, enc, width, height, bits, pixels, stride, palette, quality); });
  return ok;
}
