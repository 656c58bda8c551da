// Fonts and glyph rasterising.  Glyphs are drawn once on the backend's service
// thread and kept per font; drawing composes the cached coverage masks.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "qt_internal.h"

namespace {
struct Entry {
  ZpGlyph g;
  std::vector<uint8_t> alpha;
};
struct Cache {
  std::unordered_map<char32_t, std::unique_ptr<Entry>> glyphs;
};
std::mutex g_cache_mutex;
std::unordered_map<ZpFont, std::unique_ptr<Cache>> g_caches;  // freed with the map at exit

const char16_t* const k_fallback_face = u"IPAGothic";
// Largest character height and mean width a font is made with, in pixels: a
// glyph is rasterised whole, so this bounds the memory one glyph takes.
const int k_max_size = 2048;

// Code-page glyphs the console font shows for control codes 1..31.
const char16_t k_control_glyphs[32] = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

QString face_of(const ZpFontDesc& d) {
  QString f = QString::fromUtf16(d.face, ZP_WideLength(d.face));
  if (!f.isEmpty() && QFontDatabase::families().contains(f, Qt::CaseInsensitive)) return f;
  // a missing face resolves to an installed fixed-pitch Japanese one
  QString fb = QString::fromUtf16(k_fallback_face);
  if (QFontDatabase::families().contains(fb)) return fb;
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QFont console_qfont() {
  ZpFontDesc d{};
  QFont f(face_of(d));
  f.setPixelSize(16);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

// A Qt font for a description: a positive height is the line height (the
// largest pixel size whose line fits it), a negative one the character height
// without the line's leading (the pixel size itself).  A width scales the
// glyphs so that the mean advance of the printable ASCII characters becomes
// that width, whatever the face's own proportions; full-width characters,
// twice as wide in a Japanese face, scale with them.
QFont qfont_of(const ZpFontDesc& d) {
  QFont f(face_of(d));
  if (d.height < 0) {
    f.setPixelSize(std::min(-std::max(d.height, -k_max_size), k_max_size));
  } else {
    int h = d.height > 0 ? std::min(d.height, k_max_size) : 16;
    f.setPixelSize(h);
    // From the size whose line would just fit, down to the first that fits.
    int line = QFontMetrics(f).height();
    int ps = line > h ? std::max(1, (int)((int64_t)h * h / line) + 1) : h;
    f.setPixelSize(ps);
    while (ps > 1 && QFontMetrics(f).height() > h) f.setPixelSize(--ps);
  }
  f.setWeight(d.weight > 0 ? QFont::Weight(std::clamp(d.weight, 1, 1000)) : QFont::Normal);
  f.setItalic(d.italic);
  f.setUnderline(d.underline);
  f.setStrikeOut(d.strike_out);
  if (d.width > 0) {
    QFontMetricsF fm(f);
    qreal sum = 0;
    for (char16_t c = 0x20; c < 0x7F; c++) sum += fm.horizontalAdvance(QChar(c));
    qreal natural = sum / 95;
    int width = std::min(d.width, k_max_size);
    if (natural > 0) f.setStretch((int)std::clamp<qreal>(std::round(100 * width / natural), 1, 4000));
  }
  return f;
}

ZpTextMetrics metrics_of(const QFont& f) {
  QFontMetrics fm(f);
  ZpTextMetrics tm;
  tm.height = fm.height();
  tm.ascent = fm.ascent();
  tm.descent = fm.descent();
  tm.ave_char_width = fm.averageCharWidth();
  tm.max_char_width = fm.maxWidth();
  return tm;
}

bool is_surrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }

std::unique_ptr<Entry> rasterise(ZpFont font, const QFont& qf, char32_t c) {
  auto e = std::make_unique<Entry>();
  QFontMetrics fm(qf);
  int w, h, left = 0;
  QString text;
  if (font->console) {
    int cells = c < 128 ? 1 : 2;
    w = cells * 8;
    h = 16;
    char32_t shown = c < 32 ? k_control_glyphs[c] : c;
    if (is_surrogate(shown)) shown = u' ';  // a lone surrogate half
    text = QString::fromUcs4(&shown, 1);
    e->g.advance = w;
    e->g.abc = {0, (unsigned)w, 0};
  } else {
    char32_t shown = is_surrogate(c) || c > 0x10FFFF ? U' ' : c;
    text = QString::fromUcs4(&shown, 1);
    int adv = fm.horizontalAdvance(text);
    int lb, rb;
    if (shown < 0x10000) {
      lb = fm.leftBearing(text.at(0));
      rb = fm.rightBearing(text.at(0));
    } else {
      // Characters outside the Basic Multilingual Plane: bearings from the ink's box.
      QRect ink = fm.boundingRect(text);
      lb = ink.isEmpty() ? 0 : ink.left();
      rb = ink.isEmpty() ? 0 : adv - ink.left() - ink.width();
    }
    int pad = std::max(2, qf.pixelSize() / 4);
    left = -pad;
    w = adv + 2 * pad;
    h = fm.height();
    e->g.advance = adv;
    e->g.abc = {lb, (unsigned)std::max(0, adv - lb - rb), rb};
  }
  QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setFont(qf);
    p.setPen(Qt::white);
    if (font->console) {
      // centre glyphs narrower than their cells, keep the baseline
      int gw = fm.horizontalAdvance(text);
      int x = gw < w ? (w - gw) / 2 : 0;
      p.setClipRect(0, 0, w, h);
      p.drawText(x, fm.ascent() + (16 - fm.height()) / 2, text);
    } else {
      p.drawText(-left, fm.ascent(), text);
    }
  }
  e->g.left = left;
  e->g.top = 0;
  e->g.w = img.width();
  e->g.h = img.height();
  e->alpha.resize((size_t)e->g.w * e->g.h);
  for (int y = 0; y < e->g.h; y++) {
    const QRgb* row = (const QRgb*)img.constScanLine(y);
    for (int x = 0; x < e->g.w; x++) e->alpha[(size_t)y * e->g.w + x] = (uint8_t)qAlpha(row[x]);
  }
  e->g.alpha = e->alpha.data();
  return e;
}
}  // namespace

QFont zpq_qfont(const ZpFontDesc& d) { return qfont_of(d); }

ZpFont ZP_GetStockFont(int which) {
  if (which != ZP_OEM_FIXED_FONT) return nullptr;
  static ZpFont f = [] {
    ZpFont r = new ZpFontRec;
    r->stock = true;
    r->console = true;
    r->tm = {16, 14, 2, 8, 16};
    return r;
  }();
  return f;
}

ZpFont ZP_CreateFont(const ZpFontDesc* desc) {
  if (!desc) return nullptr;
  ZpFont f = new ZpFontRec;
  f->desc = *desc;
  zpq_run_service([f] { f->tm = metrics_of(qfont_of(f->desc)); });
  return f;
}

void ZP_DeleteFont(ZpFont f) {
  if (!f || f->stock) return;
  {
    std::lock_guard<std::mutex> lk(g_cache_mutex);
    auto it = g_caches.find(f);
    if (it != g_caches.end()) g_caches.erase(it);
  }
  delete f;
}

bool ZP_GetFontDesc(ZpFont f, ZpFontDesc* desc) {
  if (!f || !desc) return false;
  *desc = f->desc;
  return true;
}

bool zp_font_glyphs(ZpFont f, const char32_t* codes, int n, const ZpGlyph** out) {
  if (!f || n < 0) return false;
  std::vector<char32_t> missing;
  {
    std::lock_guard<std::mutex> lk(g_cache_mutex);
    std::unique_ptr<Cache>& slot = g_caches[f];
    if (!slot) slot = std::make_unique<Cache>();
    Cache* c = slot.get();
    for (int i = 0; i < n; i++) {
      auto it = c->glyphs.find(codes[i]);
      if (it != c->glyphs.end()) out[i] = &it->second->g;
      else {
        out[i] = nullptr;
        missing.push_back(codes[i]);
      }
    }
  }
  if (missing.empty()) return true;
  std::vector<std::pair<char32_t, std::unique_ptr<Entry>>> made;
  zpq_run_service([&] {
    QFont qf = f->console ? console_qfont() : qfont_of(f->desc);
    for (char32_t c : missing) {
      bool dup = false;
      for (auto& m : made) dup |= m.first == c;
      if (!dup) made.emplace_back(c, rasterise(f, qf, c));
    }
  });
  std::lock_guard<std::mutex> lk(g_cache_mutex);
  Cache* c = g_caches[f].get();
  for (auto& m : made)
    if (!c->glyphs.count(m.first)) c->glyphs[m.first] = std::move(m.second);
  for (int i = 0; i < n; i++)
    if (!out[i]) out[i] = &c->glyphs[codes[i]]->g;
  return true;
}
