// Menu records (bars and popups) and popup tracking.
#include <cstring>

#include "backend.h"

// Menus form a tree of records: a submenu item points to its child menu, and destroying a menu
// also deletes the submenus below it. Tracking a popup takes the chosen id from the hook or the
// backend, then posts a nonzero one to the owner as a command.
ZpMenu ZP_CreateMenu() {
  ZpMenu m = new ZpMenuRec;
  m->bar = true;
  return m;
}

ZpMenu ZP_CreatePopupMenu() { return new ZpMenuRec; }

static bool insert(ZpMenu m, int pos, ZpMenuItem it) {
  if (!m) return false;
  // With 3 items, both -1 and 9 become 3, so the item is appended.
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

uint32_t ZP_TrackPopupMenu(ZpMenu m, int x, int y, ZpWindow owner) {
  if (!m) return 0;
  uint32_t chosen = 0;
  if (!zp_menu_hook_answer(m, x, y, owner, &chosen)) {
    std::atomic<bool> done{false};
    std::atomic<uint32_t> id{0};
    zpb_track_popup(m, x, y, &done, &id);
    // The popup reports through pointers to these two locals, so this function must not return
    // before done is set.
    zp_wait_pumping(done);
    chosen = id.load();
  }
  if (chosen) ZP_PostMessage(owner, ZP_MSG_COMMAND, chosen, 0);
  return chosen;
}
