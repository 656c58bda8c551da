// Fonts and glyph rasterising.  Glyphs are drawn once on the backend's service
// thread and kept per font; drawing composes the cached coverage masks.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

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
  std::unordered_map<char16_t, std::unique_ptr<Entry>> glyphs;
};
std::mutex g_cache_mutex;
std::unordered_map<ZpFont, std::unique_ptr<Cache>> g_caches;  // freed with the map at exit

const char16_t* const k_fallback_face = u"IPAGothic";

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

// A Qt font whose line height matches the description's character height.
QFont qfont_of(const ZpFontDesc& d) {
  QFont f(face_of(d));
  int h = d.height > 0 ? d.height : 16;
  int ps = h;
  f.setPixelSize(ps);
  while (ps > 1 && QFontMetrics(f).height() > h) f.setPixelSize(--ps);
  f.setWeight(d.weight >= 600 ? QFont::Bold : QFont::Normal);
  f.setItalic(d.italic);
  f.setUnderline(d.underline);
  f.setStrikeOut(d.strike_out);
  if (d.width > 0) {
    int natural = QFontMetrics(f).averageCharWidth();
    if (natural > 0) f.setStretch(std::clamp(100 * d.width / natural, 1, 4000));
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

std::unique_ptr<Entry> rasterise(ZpFont font, const QFont& qf, char16_t u) {
  auto e = std::make_unique<Entry>();
  QFontMetrics fm(qf);
  int w, h, left = 0;
  QString text;
  if (font->console) {
    int cells = u < 128 ? 1 : 2;
    w = cells * 8;
    h = 16;
    char16_t shown = u < 32 ? k_control_glyphs[u] : u;
    if (shown >= 0xD800 && shown < 0xE000) shown = u' ';  // a lone surrogate half
    text = QString(QChar(shown));
    e->g.advance = w;
    e->g.abc = {0, (unsigned)w, 0};
  } else {
    text = QString(QChar(u >= 0xD800 && u < 0xE000 ? u' ' : u));
    int adv = fm.horizontalAdvance(text);
    int lb = fm.leftBearing(text.at(0)), rb = fm.rightBearing(text.at(0));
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

bool zp_font_glyphs(ZpFont f, const char16_t* units, int n, const ZpGlyph** out) {
  if (!f || n < 0) return false;
  std::vector<char16_t> missing;
  {
    std::lock_guard<std::mutex> lk(g_cache_mutex);
    std::unique_ptr<Cache>& slot = g_caches[f];
    if (!slot) slot = std::make_unique<Cache>();
    Cache* c = slot.get();
    for (int i = 0; i < n; i++) {
      auto it = c->glyphs.find(units[i]);
      if (it != c->glyphs.end()) out[i] = &it->second->g;
      else {
        out[i] = nullptr;
        missing.push_back(units[i]);
      }
    }
  }
  if (missing.empty()) return true;
  std::vector<std::pair<char16_t, std::unique_ptr<Entry>>> made;
  zpq_run_service([&] {
    QFont qf = f->console ? console_qfont() : qfont_of(f->desc);
    for (char16_t u : missing) {
      bool dup = false;
      for (auto& m : made) dup |= m.first == u;
      if (!dup) made.emplace_back(u, rasterise(f, qf, u));
    }
  });
  std::lock_guard<std::mutex> lk(g_cache_mutex);
  Cache* c = g_caches[f].get();
  for (auto& m : made)
    if (!c->glyphs.count(m.first)) c->glyphs[m.first] = std::move(m.second);
  for (int i = 0; i < n; i++)
    if (!out[i]) out[i] = &c->glyphs[units[i]]->g;
  return true;
}
