// Picture files: the calls of the layer.  Files are opened by their bytes as
// regular files and handed to the decoders as descriptors.  PNG, GIF and BMP
// are read by the layer's own code (BMP kinds it does not read, such as OS/2
// headers, go to Qt); JPEG and TIFF with QImageReader, whose
// picture is kept as the result when it is already 32-bit.  BMP, JPEG, GIF
// and PNG are written by the layer's own code, TIFF with QImageWriter over
// the caller's rows; all of them into a temporary file that replaces the
// target only when complete.  Qt image work runs on the backend's service
// thread.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "../codecs.h"
#include "../pixels.h"
#include "qt_internal.h"

namespace {

// ---------------------------------------------------------------- encoders
std::once_flag g_probe_once;
int g_encoders[ZP_FMT_COUNT];   // formats of the working encoders, in table order
int g_encoder_count = 0;
bool g_works[ZP_FMT_COUNT] = {};

// The layer's own encoders always work; the toolkit's counts only when Qt
// offers it and a small picture really encodes.
void probe_encoders() {
  zpq_run_service([] {
    QList<QByteArray> mimes = QImageWriter::supportedMimeTypes();
    for (int i = 0; i < ZP_FMT_COUNT; i++) {
      bool ok = true;
      if (i == ZP_FMT_TIFF) {
        ok = false;
        if (mimes.contains(QByteArray("image/tiff"))) {
          QImage img(2, 2, QImage::Format_RGB32);
          img.fill(Qt::red);
          QByteArray data;
          QBuffer buf(&data);
          buf.open(QIODevice::WriteOnly);
          QImageWriter w(&buf, "tiff");
          ok = w.write(img) && !data.isEmpty();
        }
      }
      g_works[i] = ok;
      if (ok) g_encoders[g_encoder_count++] = i;
    }
  });
}

void ensure_probed() { std::call_once(g_probe_once, probe_encoders); }

}  // namespace

// ---------------------------------------------------------------- decoding

int zpq_read_bounded(QIODevice* dev, const QByteArray& format, uint64_t limit, QImage* img) {
  QImageReader reader(dev, format);
  reader.setAutoTransform(false);
  QSize size = reader.size();
  if (size.isValid()) {
    if (size.width() <= 0 || size.height() <= 0) return ZP_FILE_NOT_PICTURE;
    if (size.width() > ZP_MAX_LOAD_SIDE || size.height() > ZP_MAX_LOAD_SIDE ||
        (uint64_t)size.width() * (uint64_t)size.height() > limit)
      return ZP_FILE_TOO_LARGE;
  }
  // The allocation limit guards decoders whose size is known only later;
  // 8 bytes per pixel covers 16-bit-per-channel decodes.
  uint64_t mb = (limit * 8 + (1u << 20) - 1) >> 20;
  reader.setAllocationLimit((int)(mb < 1 ? 1 : mb + 1));
  if (!reader.read(img) || img->isNull()) return ZP_FILE_NOT_PICTURE;
  int w = img->width(), h = img->height();
  if (w <= 0 || h <= 0) return ZP_FILE_NOT_PICTURE;
  if (w > ZP_MAX_LOAD_SIDE || h > ZP_MAX_LOAD_SIDE || (uint64_t)w * (uint64_t)h > limit) return ZP_FILE_TOO_LARGE;
  return ZP_FILE_OK;
}

namespace {

void release_qimage(void* owner) { delete static_cast<QImage*>(owner); }

ZpPicture load_with_qt(int fd, int format, uint64_t limit, int* result) {
  *result = ZP_FILE_NOT_PICTURE;
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    *result = ZP_FILE_IO_ERROR;
    return nullptr;
  }
  static const char* const kNames[ZP_FMT_COUNT] = {"bmp", "jpeg", "gif", "png", "tiff"};
  QImage img;
  *result = zpq_read_bounded(&file, kNames[format], limit, &img);
  if (*result != ZP_FILE_OK) return nullptr;
  int w = img.width(), h = img.height();
  ZpPictureRec* p = new (std::nothrow) ZpPictureRec;
  if (!p) {
    *result = ZP_FILE_NO_MEMORY;
    return nullptr;
  }
  QImage::Format f = img.format();
  if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
    QList<QRgb> table = img.colorTable();
    int n = (int)(table.size() < 256 ? table.size() : 256);
    for (int i = 0; i < n; i++) p->palette[i] = table[i] & 0xFFFFFFu;
    p->palette_count = n;
  }
  // The decoded picture becomes the result when it has our layout (opaque
  // 32-bit pictures carry 0xFF in the top byte); otherwise it is converted,
  // in place where Qt can, and the decode is gone before this returns.
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32) img.convertTo(QImage::Format_ARGB32);
  QImage* keep = img.isNull() ? nullptr : new (std::nothrow) QImage(std::move(img));
  if (!keep || keep->isNull() || keep->bytesPerLine() != (qsizetype)w * 4) {
    delete keep;
    delete p;
    *result = ZP_FILE_NO_MEMORY;
    return nullptr;
  }
  p->width = w;
  p->height = h;
  p->pixels = reinterpret_cast<uint32_t*>(keep->bits());
  p->owner = keep;
  p->release = release_qimage;
  *result = ZP_FILE_OK;
  return p;
}

ZpPicture load_gif(int fd, const uint8_t* head, size_t n, uint64_t limit, int* result) {
  // The logical screen is the picture's least size: judged before decoding.
  if (n >= 10) {
    int w = head[6] | head[7] << 8, h = head[8] | head[9] << 8;
    if ((uint64_t)w * (uint64_t)h > limit) {
      *result = ZP_FILE_TOO_LARGE;
      return nullptr;
    }
  }
  ZpFdReader* reader = new (std::nothrow) ZpFdReader;
  if (!reader) {
    *result = ZP_FILE_NO_MEMORY;
    return nullptr;
  }
  reader->fd = fd;
  ZpPicture p = zp_gif_decode_from(zp_fd_source, reader, limit);
  *result = p ? ZP_FILE_OK : (reader->failed ? ZP_FILE_IO_ERROR : ZP_FILE_NOT_PICTURE);
  delete reader;
  return p;
}

// ---------------------------------------------------------------- encoding
int save_tiff(ZpSaveFile f, int width, int height, int bits, const void* pixels, int stride,
              const ZpColor* palette, int dpi) {
  int result = ZP_FILE_IO_ERROR;
  zpq_run_service([&] {
    // The caller's rows as they are: no copy of the picture is made here.
    const uchar* src = static_cast<const uchar*>(pixels);
    QImage img(src, width, height, stride, bits == 32 ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (img.isNull()) {
      result = ZP_FILE_NO_MEMORY;
      return;
    }
    if (bits == 8) {
      QList<QRgb> table;
      for (int i = 0; i < 256; i++)
        table.push_back(0xFF000000u | zp_palette_entry(palette, i));
      img.setColorTable(table);
    }
    if (dpi > 0) {
      // Qt's writer stores dots a metre that are whole hundreds as dots a
      // centimetre, and any other value as its nearest whole dots an inch:
      // one dot a metre more keeps the unit the inch and the value dpi.
      int ppm = (int)zp_dots_per_metre(dpi);
      if (ppm % 100 == 0) ppm++;
      img.setDotsPerMeterX(ppm);
      img.setDotsPerMeterY(ppm);
    }
    QFile file;
    if (!file.open(ZP_SaveFileDescriptor(f), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return;
    QImageWriter writer(&file, "tiff");
    bool ok = writer.write(img);
    ok = file.flush() && ok && file.error() == QFileDevice::NoError;
    if (ok) result = ZP_FILE_OK;
    else if (file.error() == QFileDevice::ResourceError) result = ZP_FILE_NO_SPACE;
  });
  return result;
}

}  // namespace

ZpPicture ZP_LoadPicture(const char* path, uint64_t max_pixels, int* result) {
  int dummy;
  if (!result) result = &dummy;
  if (max_pixels == 0) {
    *result = ZP_FILE_BAD_ARGUMENT;
    return nullptr;
  }
  uint64_t limit = max_pixels > (uint64_t)(INT_MAX / 4) ? (uint64_t)(INT_MAX / 4) : max_pixels;  // what a picture record can hold
  int fd = -1;
  uint64_t size = 0;
  *result = ZP_OpenRegularFile(path, &fd, &size);
  if (*result != ZP_FILE_OK) return nullptr;
  uint8_t head[16];
  ssize_t n = pread(fd, head, sizeof head, 0);
  int format = n > 0 ? zp_sniff_format(head, (size_t)n) : -1;
  ZpPicture p = nullptr;
  if (n < 0) {
    *result = ZP_FileResultOfErrno(errno);
  } else if (format < 0) {
    *result = ZP_FILE_NOT_PICTURE;  // only the five formats of the layer, whatever the name says
  } else if (size > zp_max_file_size(format, limit)) {
    *result = ZP_FILE_TOO_LARGE;    // more than any picture within the limit can take
  } else if (format == ZP_FMT_PNG) {
    p = zp_png_decode(fd, limit, result);
  } else if (format == ZP_FMT_GIF) {
    p = load_gif(fd, head, (size_t)n, limit, result);
  } else if (format == ZP_FMT_BMP) {
    p = zp_bmp_decode(fd, size, limit, result);
    // Kinds the layer's reader does not take (OS/2 headers and the like) go to Qt.
    if (!p && *result == ZP_FILE_NO_ENCODER) zpq_run_service([&] { p = load_with_qt(fd, format, limit, result); });
  } else {
    zpq_run_service([&] { p = load_with_qt(fd, format, limit, result); });
  }
  close(fd);
  return p;
}

int ZP_GetEncoderCount() {
  ensure_probed();
  return g_encoder_count;
}

const char16_t* ZP_GetEncoderMime(int i) {
  ensure_probed();
  if (i < 0 || i >= g_encoder_count) return nullptr;
  return zp_format_mimes[g_encoders[i]];
}

namespace {

// The encoder for the arguments, or -1 with *result telling why none.
int check_picture(const char16_t* mime, int width, int height, int bits, const void* pixels, int stride,
                  int* result) {
  *result = ZP_FILE_BAD_ARGUMENT;
  if (!pixels || width <= 0 || height <= 0) return -1;
  if ((int64_t)width * 4 > INT_MAX) {
    *result = ZP_FILE_TOO_LARGE;
    return -1;
  }
  if (bits == 32 ? stride < width * 4 : (bits != 8 || stride < width)) return -1;
  ensure_probed();
  int enc = zp_format_of_mime(mime);
  if (enc < 0 || !g_works[enc]) {
    *result = ZP_FILE_NO_ENCODER;
    return -1;
  }
  *result = ZP_CheckPictureSize(mime, width, height, bits);
  return *result == ZP_FILE_OK ? enc : -1;
}

}  // namespace

int ZP_WritePicture(ZpSaveFile f, const char16_t* mime, int width, int height, int bits, const void* pixels,
                    int stride, const ZpColor* palette, int quality, int dpi) {
  if (!f) return ZP_FILE_BAD_ARGUMENT;
  int r = ZP_FILE_OK;
  int enc = check_picture(mime, width, height, bits, pixels, stride, &r);
  if (enc < 0) return r;
  if (dpi < 0 || dpi > 65535) return ZP_FILE_BAD_ARGUMENT;  // JPEG's field holds no more
  switch (enc) {
    case ZP_FMT_BMP: r = zp_bmp_encode(f, width, height, bits, pixels, stride, palette, dpi); break;
    case ZP_FMT_PNG: r = zp_png_encode(f, width, height, bits, pixels, stride, palette, dpi); break;
    case ZP_FMT_JPEG: r = zp_jpeg_encode(f, width, height, bits, pixels, stride, palette, quality, dpi); break;
    case ZP_FMT_GIF:
      if (!zp_gif_encode_to(width, height, bits, pixels, stride, palette, ZP_GIF_DITHER, zp_save_sink, f)) {
        r = ZP_SaveFileWrite(f, nullptr, 0);  // the file's failure, if it was the file
        if (r == ZP_FILE_OK) r = ZP_FILE_NO_MEMORY;
      }
      break;
    case ZP_FMT_TIFF: r = save_tiff(f, width, height, bits, pixels, stride, palette, dpi); break;
  }
  return r;
}

int ZP_SavePicture(const char* path, const char16_t* mime, int width, int height, int bits,
                   const void* pixels, int stride, const ZpColor* palette, int quality) {
  int r = ZP_FILE_OK;
  if (check_picture(mime, width, height, bits, pixels, stride, &r) < 0) return r;  // before any file is made
  ZpSaveFile f = ZP_SaveFileBegin(path, &r);
  if (!f) return r;
  r = ZP_WritePicture(f, mime, width, height, bits, pixels, stride, palette, quality, 0);
  if (r != ZP_FILE_OK) {
    ZP_SaveFileCancel(f);
    return r;
  }
  return ZP_SaveFileCommit(f);
}
