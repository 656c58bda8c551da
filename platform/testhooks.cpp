// The core's part of the test seam: the hooks that answer menus, message
// boxes, file, colour and font dialogs, and the modifier keys held by a test.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "testseam.h"

std::atomic<uint32_t (*)(const ZpMenuView*)> zp_menu_hook{nullptr};
std::atomic<int (*)(const char16_t*, const char16_t*, uint32_t)> zp_msgbox_hook{nullptr};
std::atomic<bool (*)(ZpFileDialog*)> zp_filedialog_hook{nullptr};
std::atomic<bool (*)(ZpColorDialog*)> zp_colordialog_hook{nullptr};
std::atomic<bool (*)(ZpFontDesc*)> zp_fontdialog_hook{nullptr};

void ZP_TestSetMenuHook(ZpMenuHook hook) { zp_menu_hook = hook; }
void ZP_TestSetMessageBoxHook(ZpMessageBoxHook hook) { zp_msgbox_hook = hook; }
void ZP_TestSetFileDialogHook(ZpFileDialogHook hook) { zp_filedialog_hook = hook; }
void ZP_TestSetColorDialogHook(ZpColorDialogHook hook) { zp_colordialog_hook = hook; }
void ZP_TestSetFontDialogHook(ZpFontDialogHook hook) { zp_fontdialog_hook = hook; }

bool zp_autoanswer() {
  const char* e = getenv("ZEFLIB_AUTOANSWER");
  return e && *e && strcmp(e, "0") != 0;
}

// Sync markers carry a sequence number; the handler raises its slot to it.
// A marker that is never handled (its window destroyed first, or the wait
// given up) leaves nothing behind, and a late one cannot end a later wait:
// slots only grow, and a wait ends when its slot reaches its own number.
static constexpr int kSyncSlots = 64;
static std::atomic<uint64_t> g_sync_seq{0};
static std::atomic<uint64_t> g_sync_done[kSyncSlots];

void zp_sync_handled(intptr_t token) {
  uint64_t seq = (uint64_t)token;
  std::atomic<uint64_t>& slot = g_sync_done[seq % kSyncSlots];
  uint64_t cur = slot.load();
  while (cur < seq && !slot.compare_exchange_weak(cur, seq)) {
  }
}

bool ZP_TestSyncWindow(ZpWindow w) {
  if (zp_on_owner_thread(w)) return false;
  uint64_t seq = ++g_sync_seq;
  std::atomic<uint64_t>& slot = g_sync_done[seq % kSyncSlots];
  if (!ZP_PostMessage(w, ZP_MSG_I_SYNC, 0, (intptr_t)seq)) return false;
  auto done = [&] { return slot.load() >= seq; };
  ZpQueue* me = zp_queue();
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    zp_handle_sent(me);  // as ZP_SendMessage does, so the owner may send to us meanwhile
    std::unique_lock<std::mutex> lk(me->m);
    me->cv.wait_for(lk, std::chrono::milliseconds(2), [&] { return done() || !me->sent.empty(); });
  }
  return true;
}

void ZP_TestSetModifiers(uint32_t mods) {
  zp_modifiers = mods;
  zp_key_epoch++;  // what input messages carried no longer counts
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

bool zp_menu_hook_answer(ZpMenu m, int x, int y, ZpWindow owner, uint32_t* chosen) {
  auto hook = zp_menu_hook.load();
  if (!hook) return false;
  ZpMenuView* v = new ZpMenuView();
  v->owner = owner;
  v->at = {x, y};
  v->top_count = (int)m->items.size();
  flatten(m, v);
  *chosen = hook(v);
  delete v;
  return true;
}
