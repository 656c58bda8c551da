// Menu records (bars and popups) and popup tracking.
#include <cstring>

#include "core.h"
#include "qt/qt_internal.h"
#include "testseam.h"

ZpMenu ZP_CreateMenu() {
  ZpMenu m = new ZpMenuRec;
  m->bar = true;
  return m;
}

ZpMenu ZP_CreatePopupMenu() { return new ZpMenuRec; }

static bool insert(ZpMenu m, int pos, ZpMenuItem it) {
  if (!m) return false;
  if (pos < 0 || pos > (int)m->items.size()) pos = (int)m->items.size();
  m->items.insert(m->items.begin() + pos, std::move(it));
  return true;
}

bool ZP_InsertMenuItem(ZpMenu m, int pos, uint32_t flags, uint32_t id, const char16_t* text) {
  ZpMenuItem it;
  it.flags = flags;
  it.id = id;
  it.separator = flags & ZP_MF_SEPARATOR;
  if (text) it.text = text;
  return insert(m, pos, std::move(it));
}

bool ZP_InsertSubmenu(ZpMenu m, int pos, ZpMenu sub, const char16_t* text) {
  ZpMenuItem it;
  it.sub = sub;
  if (text) it.text = text;
  return insert(m, pos, std::move(it));
}

void ZP_DestroyMenu(ZpMenu m) {
  if (!m) return;
  for (ZpMenuItem& it : m->items)
    if (it.sub) ZP_DestroyMenu(it.sub);
  delete m;
}

static void flatten(ZpMenu m, ZpMenuView* v) {
  int first = v->count;
  for (const ZpMenuItem& it : m->items) {
    if (v->count >= 256) return;
    ZpMenuItemView& iv = v->items[v->count++];
    iv.id = it.id;
    iv.flags = it.flags;
    iv.separator = it.separator;
    iv.submenu = it.sub != nullptr;
    size_t n = std::min<size_t>(it.text.size(), 255);
    memcpy(iv.text, it.text.data(), n * 2);
    iv.text[n] = 0;
    iv.sub_first = iv.sub_count = 0;
  }
  // submenus follow their parent level
  int idx = first;
  for (const ZpMenuItem& it : m->items) {
    if (it.sub && idx < 256) {
      int at = idx;
      int start = v->count;
      flatten(it.sub, v);
      v->items[at].sub_first = start;
      v->items[at].sub_count = (int)it.sub->items.size();
    }
    idx++;
  }
}

uint32_t ZP_TrackPopupMenu(ZpMenu m, int x, int y, ZpWindow owner) {
  if (!m) return 0;
  uint32_t chosen = 0;
  if (auto hook = zp_menu_hook.load()) {
    ZpMenuView* v = new ZpMenuView();
    v->owner = owner;
    v->at = {x, y};
    v->top_count = (int)m->items.size();
    flatten(m, v);
    chosen = hook(v);
    delete v;
  } else {
    std::atomic<bool> done{false};
    std::atomic<uint32_t> id{0};
    zpb_track_popup(m, x, y, &done, &id);
    zp_wait_pumping(done);
    chosen = id.load();
  }
  if (chosen) ZP_PostMessage(owner, ZP_MSG_COMMAND, chosen, 0);
  return chosen;
}
