// Popup menus shown with QMenu, non-blocking: the tracking thread keeps pumping
// its own queue until the menu closes.
#include <QAction>
#include <QMenu>
#include <QTimer>

#include "qt_internal.h"

static QString qs(const std::u16string& s) { return QString::fromUtf16(s.data(), (qsizetype)s.size()); }

static void fill(QMenu* q, ZpMenu m, std::atomic<uint32_t>* chosen) {
  for (const ZpMenuItem& it : m->items) {
    if (it.separator) {
      q->addSeparator();
      continue;
    }
    if (it.sub) {
      QMenu* sub = q->addMenu(qs(it.text));
      fill(sub, it.sub, chosen);
      continue;
    }
    QAction* a = q->addAction(qs(it.text));  // a tab in the text shows the shortcut column
    a->setEnabled(!(it.flags & 0x01) && !(it.flags & 0x02));
    if (it.flags & ZP_MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    uint32_t id = it.id;
    QObject::connect(a, &QAction::triggered, [chosen, id] { *chosen = id; });
  }
}

void zpb_track_popup(ZpMenu m, int x, int y, std::atomic<bool>* done, std::atomic<uint32_t>* chosen) {
  zpq_post_gui([m, x, y, done, chosen] {
    QMenu* q = new QMenu;
    fill(q, m, chosen);
    QObject::connect(q, &QMenu::aboutToHide, [q, done] {
      // let a triggered action arrive first, then report the close
      QTimer::singleShot(0, [q, done] {
        *done = true;
        q->deleteLater();
      });
    });
    q->popup(QPoint(x, y));
  });
}
