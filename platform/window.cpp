// The window table: classes, creation and destruction, geometry, texts, focus,
// invalidation and painting, window device contexts and screen surfaces.
#include <algorithm>
#include <cstring>
#include <memory>

#include "backend.h"

// Keeps windows in a fixed table of slots and names them by handles that carry the slot index and
// a generation, so an old handle stops resolving once its slot is freed. Creation fills a slot,
// gives a top-level window its pixel surface and then sends the first messages. Later geometry
// changes meet in set_rect, which resizes the surface, marks exposed area invalid and sends size
// and move messages; painting then fetches that area. The table mutex guards the records and is
// released before messages are sent, since handlers call back in here. Where a surface mutex is
// needed too, it is taken first.
enum { MAX_WINDOWS = 4096 };
static ZpWindowRec g_windows[MAX_WINDOWS];
static std::mutex g_table_mutex;
static std::vector<std::unique_ptr<ZpClass>> g_classes;  // freed with the table at exit
static int g_creation_counter = 0;
static int g_default_pos = 0;

std::mutex& zp_table_lock() { return g_table_mutex; }

// The low 12 bits pick the slot, but the whole handle must match, so a handle from an earlier
// generation of the slot gives null. Slot 0 is never handed out.
ZpWindowRec* zp_rec(ZpWindow w) {
  uint32_t i = w & (MAX_WINDOWS - 1);
  if (!w || i == 0) return nullptr;
  ZpWindowRec* r = &g_windows[i];
  return (r->used && r->handle == w) ? r : nullptr;
}

// For callers that already hold g_table_mutex; the mutex is not recursive, so locking it again
// here would deadlock.
static ZpWindowRec* rec_locked(ZpWindow w) { return zp_rec(w); }

// Returns handles copied under the lock, so the caller can send messages or destroy windows while
// walking them. Sorting is needed because freed slots are reused and slot order then differs from
// creation order.
std::vector<ZpWindow> zp_children(ZpWindow w) {
  std::vector<std::pair<int, ZpWindow>> v;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    for (int i = 1; i < MAX_WINDOWS; i++)
      if (g_windows[i].used && g_windows[i].parent == w && !g_windows[i].destroying)
        v.push_back({g_windows[i].creation_order, g_windows[i].handle});
  }
  std::sort(v.begin(), v.end());
  std::vector<ZpWindow> out;
  for (auto& p : v) out.push_back(p.second);
  return out;
}

ZpWindow zp_top_level_of(ZpWindow w) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  // The bound ends the walk even if parents formed a loop: after 16 windows without reaching a
  // parentless one the result is 0, as for a dead handle.
  for (int depth = 0; depth < 16; depth++) {
    ZpWindowRec* r = rec_locked(w);
    if (!r) return 0;
    if (!r->parent) return w;
    w = r->parent;
  }
  return 0;
}

// Freed slots count as well, because destruction leaves their queue pointer set; it changes only
// when the slot is used again.
bool zp_queue_named(ZpQueue* q) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  for (int i = 1; i < MAX_WINDOWS; i++)
    if (g_windows[i].queue == q) return true;
  return false;
}

bool zp_on_owner_thread(ZpWindow w) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  return r && r->queue == zp_queue();
}

// ---------------------------------------------------------------- frame geometry
int zp_border_of(uint32_t style) {
  if (style & ZP_WS_CHILD) return 0;
  // Tested before the caption, so a window with both styles gets the sizing border.
  if (style & ZP_WS_THICKFRAME) return ZP_FRAME_W;
  if (style & ZP_WS_CAPTION) return ZP_BORDER_W;
  return 0;
}

ZpPoint zp_client_offset(uint32_t style, bool has_menu) {
  int b = zp_border_of(style);
  int top = b;
  // The caption height needs all bits of ZP_WS_CAPTION, while zp_border_of gives a border for any
  // one of them.
  if (!(style & ZP_WS_CHILD) && (style & ZP_WS_CAPTION) == ZP_WS_CAPTION) top += ZP_CAPTION_H;
  if (has_menu) top += ZP_MENU_H;
  return {b, top};
}

// Grows a wanted client rectangle to the outer one. With border b and top offset t, (0, 0, w, h)
// becomes (-b, -t, w + b, h + b), from which ZP_CreateWindow subtracts the same amounts to get w
// and h back.
void ZP_AdjustWindowRect(ZpRect* r, uint32_t style, bool has_menu) {
  if (!r) return;
  int b = zp_border_of(style);
  ZpPoint off = zp_client_offset(style, has_menu);
  r->left -= off.x;
  r->top -= off.y;
  r->right += b;
  r->bottom += b;
}

// Takes a point relative to the outer top-left corner and tests from the outside in: border,
// caption, menu bar, then client. Each later test relies on the earlier ones having returned.
int zp_frame_hit(uint32_t style, bool has_menu, int w, int h, int x, int y) {
  if (x < 0 || y < 0 || x >= w || y >= h) return ZP_HT_NOWHERE;
  int b = zp_border_of(style);
  if (style & ZP_WS_THICKFRAME) {
    const int grip = 12;  // corners reach along the edges
    bool l = x < b, r = x >= w - b, t = y < b, bo = y >= h - b;
    if (l || r || t || bo) {
      // On the top border of a window 200 wide, x = 190 counts as the top right corner, since 190
      // >= 200 - 12, even if it lies left of the right border.
      bool nl = x < grip, nr = x >= w - grip, nt = y < grip, nb = y >= h - grip;
      if ((t && nl) || (l && nt)) return ZP_HT_TOPLEFT;
      if ((t && nr) || (r && nt)) return ZP_HT_TOPRIGHT;
      if ((bo && nl) || (l && nb)) return ZP_HT_BOTTOMLEFT;
      if ((bo && nr) || (r && nb)) return ZP_HT_BOTTOMRIGHT;
      if (l) return ZP_HT_LEFT;
      if (r) return ZP_HT_RIGHT;
      if (t) return ZP_HT_TOP;
      return ZP_HT_BOTTOM;
    }
  } else if (b > 0 && (x < b || y < b || x >= w - b || y >= h - b)) {
    return ZP_HT_BORDER;
  }
  if ((style & ZP_WS_CAPTION) == ZP_WS_CAPTION && y < b + ZP_CAPTION_H) {
    // The close box is the last ZP_CAPTION_H pixels inside the right border. It is tested before
    // the caption, because a caption hit moves the window.
    if ((style & ZP_WS_SYSMENU) && x >= w - b - ZP_CAPTION_H) return ZP_HT_CLOSE;
    return ZP_HT_CAPTION;
  }
  ZpPoint off = zp_client_offset(style, has_menu);
  if (has_menu && y < off.y) return ZP_HT_MENU;
  return ZP_HT_CLIENT;
}

int zp_edge_of_hit(int hit) {
  switch (hit) {
    case ZP_HT_LEFT: return ZP_EDGE_LEFT;
    case ZP_HT_RIGHT: return ZP_EDGE_RIGHT;
    case ZP_HT_TOP: return ZP_EDGE_TOP;
    case ZP_HT_TOPLEFT: return ZP_EDGE_TOPLEFT;
    case ZP_HT_TOPRIGHT: return ZP_EDGE_TOPRIGHT;
    case ZP_HT_BOTTOM: return ZP_EDGE_BOTTOM;
    case ZP_HT_BOTTOMLEFT: return ZP_EDGE_BOTTOMLEFT;
    case ZP_HT_BOTTOMRIGHT: return ZP_EDGE_BOTTOMRIGHT;
  }
  return 0;
}

// dx and dy are the whole movement since the drag began and s is the rectangle at that time.
// Working from the start each time means a clamped step leaves no lasting offset when the pointer
// comes back.
ZpRect zp_frame_drag_rect(int hit, const ZpRect& s, int dx, int dy) {
  ZpRect r = s;
  if (hit == ZP_HT_CAPTION) {
    r.left += dx; r.right += dx; r.top += dy; r.bottom += dy;
    return r;
  }
  int e = zp_edge_of_hit(hit);
  bool left = e == ZP_EDGE_LEFT || e == ZP_EDGE_TOPLEFT || e == ZP_EDGE_BOTTOMLEFT;
  bool right = e == ZP_EDGE_RIGHT || e == ZP_EDGE_TOPRIGHT || e == ZP_EDGE_BOTTOMRIGHT;
  bool top = e == ZP_EDGE_TOP || e == ZP_EDGE_TOPLEFT || e == ZP_EDGE_TOPRIGHT;
  bool bottom = e == ZP_EDGE_BOTTOM || e == ZP_EDGE_BOTTOMLEFT || e == ZP_EDGE_BOTTOMRIGHT;
  // Only the dragged edge moves, and it stops at the minimum size. With s from 100 to 300 and dx =
  // 250, left becomes 300 - ZP_MIN_W instead of 350, and right stays 300.
  if (left) r.left = std::min(s.left + dx, s.right - ZP_MIN_W);
  if (right) r.right = std::max(s.right + dx, s.left + ZP_MIN_W);
  if (top) r.top = std::min(s.top + dy, s.bottom - ZP_MIN_H);
  if (bottom) r.bottom = std::max(s.bottom + dy, s.top + ZP_MIN_H);
  return r;
}

// ---------------------------------------------------------------- classes
const char16_t ZP_CLASS_STATIC[] = u"static";
const char16_t ZP_CLASS_EDIT[] = u"edit";
const char16_t ZP_CLASS_BUTTON[] = u"button";

static intptr_t control_proc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp);

// Callers hold the table lock. The pointer stays valid while the vector grows, because each class
// is a separate heap object and none is removed; window records keep it in cls.
static ZpClass* find_class(const char16_t* name) {
  std::u16string n(name ? name : u"");
  for (const auto& c : g_classes)
    if (c->name == n) return c.get();
  return nullptr;
}

static void ensure_builtin_classes() {
  if (find_class(ZP_CLASS_STATIC)) return;
  const char16_t* names[3] = {ZP_CLASS_STATIC, ZP_CLASS_EDIT, ZP_CLASS_BUTTON};
  for (int k = 0; k < 3; k++) {
    auto c = std::make_unique<ZpClass>();
    c->name = names[k];
    c->proc = control_proc;
    c->background = ZP_ButtonFaceColor();
    // The order of names fixes the kinds: static is 1, edit 2, button 3. control_proc compares
    // them with constants such as ZP_KIND_EDIT, so reordering the array changes how controls
    // behave.
    c->kind = k + 1;
    g_classes.push_back(std::move(c));
  }
}

ZpColor ZP_ButtonFaceColor() { return 0xD4D0C8; }

bool ZP_RegisterClass(const char16_t* name, ZpWindowProc proc, uint32_t class_style, ZpColor bg) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  // Runs before the duplicate check, so that an application class cannot take the name of a
  // built-in one.
  ensure_builtin_classes();
  if (!name || !*name || !proc || find_class(name)) return false;
  auto c = std::make_unique<ZpClass>();
  c->name = name;
  c->proc = proc;
  c->style = class_style;
  c->background = bg;
  g_classes.push_back(std::move(c));
  return true;
}

// ---------------------------------------------------------------- surfaces
static void fill_surface(ZpBitmapRec& s, int x0, int y0, ZpColor c) {
  uint32_t v = 0xFF000000u | (c & 0xFFFFFF);
  for (int y = 0; y < s.height; y++) {
    uint32_t* row = (uint32_t*)(s.pixels + (size_t)y * s.stride);
    for (int x = (y < y0 ? x0 : 0); x < s.width; x++) row[x] = v;
  }
}

// Resizes the client surface, keeping the old pixels at the top-left and
// filling the new area with the class background.
static void resize_surface(ZpWindowRec* r, int w, int h) {
  // Held for the whole exchange, since a drawer holding this lock may be using the old pixels that
  // are freed below.
  std::lock_guard<std::mutex> lk(r->surface_mutex);
  ZpBitmapRec& s = r->surface;
  int nw = std::max(w, 0), nh = std::max(h, 0);
  if (s.pixels && s.width == nw && s.height == nh) return;
  // At least one pixel is allocated even for an empty client area, so a null result means failure
  // and a live surface has pixels. Width 0 gives a stride of 4 bytes.
  size_t stride = (size_t)std::max(nw, 1) * 4;
  uint8_t* px = (uint8_t*)calloc((size_t)std::max(nh, 1), stride);
  if (!px) return;  // keeps the old surface
  int ow = s.pixels ? s.width : 0, oh = s.pixels ? s.height : 0;
  for (int y = 0; y < std::min(oh, nh); y++)
    memcpy(px + y * stride, s.pixels + (size_t)y * s.stride, (size_t)std::min(ow, nw) * 4);
  // Freed only after the rows are copied. The copy goes row by row because the strides differ: 400
  // bytes for a width of 100, 600 for 150.
  free(s.pixels);
  s.pixels = px;
  s.width = nw;
  s.height = nh;
  s.stride = (int)stride;
  s.bits = 32;
  s.screen = true;
  s.window = r->handle;
  // new area: right of the old width on the old rows, everything below them
  ZpColor bg = r->cls ? r->cls->background : 0;
  uint32_t v = 0xFF000000u | (bg & 0xFFFFFF);
  for (int y = 0; y < nh; y++) {
    uint32_t* row = (uint32_t*)(px + y * stride);
    // Growing from 100x50 to 120x60 fills columns 100 to 119 on rows 0 to 49 and the full width on
    // rows 50 to 59.
    for (int x = (y < oh ? std::min(ow, nw) : 0); x < nw; x++) row[x] = v;
  }
  (void)fill_surface;
}

// A window DC lives inside its window's slot, so the slot's surface lock is
// found from the DC's address alone: lock and unlock always pair up, even when
// the window is destroyed (or its slot reused) while a drawer waits for the lock.
static std::mutex* dc_surface_lock(ZpDC dc) {
  uintptr_t p = (uintptr_t)dc, lo = (uintptr_t)&g_windows[0], hi = (uintptr_t)&g_windows[MAX_WINDOWS];
  if (!dc || p < lo || p >= hi) return nullptr;  // a memory DC
  // The division drops the DC's offset inside the record, so an address anywhere within the fourth
  // record gives index 3.
  return &g_windows[(p - lo) / sizeof(ZpWindowRec)].surface_mutex;
}

// The slot's surface lock comes first, then the table lock only to check that
// the slot still holds w: the order drawing and destruction take them in.
const ZpBitmapRec* zp_lock_surface(ZpWindow w) {
  uint32_t i = w & (MAX_WINDOWS - 1);
  if (!w || i == 0) return nullptr;
  // The slot index alone finds the mutex, and the mutex outlives the window in the slot, so it can
  // be locked before w is known to be alive.
  std::mutex& m = g_windows[i].surface_mutex;
  m.lock();
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    // Returns with the surface mutex still held; the caller must pair this with zp_unlock_surface
    // for the same handle. A null result means that nothing is held.
    if (r && r->surface.pixels) return &r->surface;
  }
  m.unlock();
  return nullptr;
}

// Call only after zp_lock_surface returned a surface for w. The handle is not looked up, so the
// unlock does not depend on the state of the window.
void zp_unlock_surface(ZpWindow w) {
  uint32_t i = w & (MAX_WINDOWS - 1);
  if (w && i) g_windows[i].surface_mutex.unlock();
}

void zp_dc_lock(ZpDC dc) {
  if (std::mutex* m = dc_surface_lock(dc)) m->lock();
}

void zp_dc_unlock(ZpDC dc) {
  if (std::mutex* m = dc_surface_lock(dc)) m->unlock();
}

// Bounding box of two rectangles that must not be empty: an empty (0, 0, 0, 0) would stretch the
// result to the origin, so callers use the new rectangle alone when none is pending.
static ZpRect unite(const ZpRect& a, const ZpRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}
static bool empty(const ZpRect& r) { return r.right <= r.left || r.bottom <= r.top; }

void zp_dc_touched(ZpDC dc, const ZpRect& rc) {
  if (!dc || !dc->window || empty(rc)) return;
  bool post = false;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(dc->window);
    if (!r) return;
    r->dirty = r->present_pending ? unite(r->dirty, rc) : rc;
    // Only the first touch since the last presentation asks for a new one; later touches just
    // enlarge dirty while present_pending stays set.
    if (!r->present_pending) post = r->present_pending = true;
  }
  if (post) zpb_window_present(dc->window);
}

// Hands out the DC inside the slot, so repeated calls give the same pointer with the same state,
// and ZP_ReleaseDC has nothing to free. Child windows have no surface and get null.
ZpDC ZP_GetDC(ZpWindow w) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  if (!r || r->parent) return nullptr;
  return &r->dc;
}

void ZP_ReleaseDC(ZpWindow, ZpDC) {}

// A window DC reports the screen's depth although its surface is stored with 32 bits; a memory DC
// reports its bitmap's.
int ZP_GetDeviceBits(ZpDC dc) { return dc && dc->window ? ZP_GetScreenDepth() : (dc && dc->bitmap ? dc->bitmap->bits : 32); }

// ---------------------------------------------------------------- creation
static intptr_t send_to(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return ZP_SendMessage(w, msg, wp, lp);
}

ZpWindow ZP_CreateWindow(uint32_t ex_style, const char16_t* class_name, const char16_t* title,
                         uint32_t style, int x, int y, int w, int h, ZpWindow parent_or_owner,
                         int id, ZpMenu menu_bar) {
  ZpWindow handle;
  bool child = style & ZP_WS_CHILD;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ensure_builtin_classes();
    ZpClass* cls = find_class(class_name);
    if (!cls) return 0;
    if (child && !rec_locked(parent_or_owner)) return 0;
    int i = 1;
    while (i < MAX_WINDOWS && g_windows[i].used) i++;
    if (i == MAX_WINDOWS) return 0;
    ZpWindowRec* r = &g_windows[i];
    // The generation has 20 bits above the 12 index bits: generation 3 in slot 5 gives 0x3005.
    // After 0xFFFFF it wraps to 1, skipping 0.
    r->gen = (r->gen + 1) & 0xFFFFF;
    if (!r->gen) r->gen = 1;
    handle = (r->gen << 12) | (uint32_t)i;
    r->handle = handle;
    r->cls = cls;
    r->proc = cls->proc;
    r->style = style;
    r->ex_style = ex_style;
    r->id = id;
    r->parent = child ? parent_or_owner : 0;
    r->owner = child ? 0 : parent_or_owner;
    // The creating thread's queue makes that thread the owner, which ZP_DestroyWindow and
    // ZP_UpdateWindow check.
    r->queue = zp_queue();
    r->text = title ? title : u"";
    // Starts hidden even if the style asks for visible, because ZP_ShowWindow at the end does
    // nothing when the state is unchanged.
    r->visible = false;
    r->menu = child ? nullptr : menu_bar;
    r->accept_drops = false;
    r->destroying = false;
    r->creation_order = ++g_creation_counter;
    r->has_invalid = false;
    r->present_pending = false;
    r->drag_hit = 0;
    if (!child) {
      ZpScreen s = zp_screen();
      if (x == ZP_USEDEFAULT || y == ZP_USEDEFAULT) {
        // Default positions cascade: the first window is 40 pixels into the work area, the second
        // 66, the twelfth 326, and the thirteenth is back at 40.
        int step = 26 * (g_default_pos++ % 12);
        if (x == ZP_USEDEFAULT) x = s.work.left + 40 + step;
        if (y == ZP_USEDEFAULT) y = s.work.top + 40 + step;
      }
    }
    r->rect = {x, y, x + std::max(w, 0), y + std::max(h, 0)};
    ZpPoint off = zp_client_offset(style, r->menu != nullptr);
    int b = zp_border_of(style);
    r->client_w = child ? std::max(w, 0) : std::max(0, w - off.x - b);
    r->client_h = child ? std::max(h, 0) : std::max(0, h - off.y - b);
    // The slot may be reused, so the DC is reset to keep the previous window's colours and modes
    // from carrying over.
    r->dc = ZpDCRec();
    r->used = true;
    if (!child) {
      r->dc.window = handle;
      r->dc.bitmap = &r->surface;
      r->dc.default_bitmap = nullptr;
    }
  }
  ZpWindowRec* r = zp_rec(handle);
  // Done after the table lock is released: resizing takes the surface mutex, which must not be
  // requested while holding the table mutex.
  if (!child) resize_surface(r, r->client_w, r->client_h);
  zpb_window_created(handle);
  send_to(handle, ZP_MSG_CREATE, 0, 0);
  // The create handler may have destroyed the window; the handle then no longer resolves and
  // creation reports failure.
  if (!zp_rec(handle)) return 0;
  send_to(handle, ZP_MSG_SIZE, 0, ZP_MakeLong(r->client_w, r->client_h));
  ZpPoint org = {0, 0};
  ZP_ClientToScreen(handle, &org);
  // A child reports its position within the parent, a top-level window the screen position of its
  // client area. set_rect uses the same rule.
  send_to(handle, ZP_MSG_MOVE, 0, child ? ZP_MakeLong(r->rect.left, r->rect.top) : ZP_MakeLong(org.x, org.y));
  if (style & ZP_WS_VISIBLE) ZP_ShowWindow(handle, true);
  return handle;
}

bool ZP_DestroyWindow(ZpWindow w) {
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r || r->destroying) return false;
    if (r->queue != zp_queue()) return false;  // only the owner thread destroys
    // Set before any message goes out, so a second call, for instance from the destroy handler,
    // returns false, and zp_children no longer lists the window.
    r->destroying = true;
  }
  // Children go first, while the parent's handle still resolves; the parent's own destroy message
  // follows once they have been handled.
  for (ZpWindow c : zp_children(w)) ZP_DestroyWindow(c);
  send_to(w, ZP_MSG_DESTROY, 0, 0);
  zpb_window_destroyed(w);
  ZpWindowRec* dead = zp_rec(w);
  if (!dead) return true;
  // surface before table: the order drawing through a window DC takes them in
  std::lock_guard<std::mutex> sl(dead->surface_mutex);
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    // Looked up again because the table lock was not held while waiting for the surface mutex.
    ZpWindowRec* r = rec_locked(w);
    if (!r) return true;
    free(r->surface.pixels);
    // Leaves pixels null, so zp_lock_surface refuses the slot and the next window in it starts
    // without old contents.
    r->surface = ZpBitmapRec();
    // From here the handle no longer resolves and the slot can be given out again.
    r->used = false;
    r->text.clear();
    // Cleared so that the focus and foreground queries do not return a dead handle.
    if (zp_focus.load() == w) zp_focus = 0;
    if (zp_foreground.load() == w) zp_foreground = 0;
  }
  return true;
}

bool ZP_IsWindow(ZpWindow w) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  return r && !r->destroying;
}

// Forms the whole body of a getter: expr may use r and is evaluated before the lock is released,
// with dflt as the answer for a dead handle.
#define FIELD(w, expr, dflt)                       \
  do {                                             \
    std::lock_guard<std::mutex> lk(g_table_mutex); \
    ZpWindowRec* r = rec_locked(w);                \
    return r ? (expr) : (dflt);                    \
  } while (0)

ZpWindow ZP_GetParent(ZpWindow w) { FIELD(w, r->parent, 0); }
ZpWindow ZP_GetOwner(ZpWindow w) { FIELD(w, r->owner, 0); }
int ZP_GetControlId(ZpWindow w) { FIELD(w, r->id, 0); }
uint64_t ZP_GetWindowThread(ZpWindow w) { FIELD(w, r->queue->thread, 0); }
uint32_t ZP_GetStyle(ZpWindow w) { FIELD(w, r->style | (r->visible ? (uint32_t)ZP_WS_VISIBLE : 0u), 0); }

bool ZP_GetWindowRect(ZpWindow w, ZpRect* out) {
  if (!out) return false;
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  if (!r) return false;
  ZpRect rc = r->rect;
  // children: their rectangle is in the parent's client coordinates
  for (int depth = 0; r->parent && depth < 16; depth++) {
    ZpWindowRec* p = rec_locked(r->parent);
    if (!p) break;
    // Each step adds the parent's client origin. A child at (10, 20) in a top-level window at
    // (100, 50) with client offset (4, 30) ends up at (114, 100). A parent that is itself a child
    // has no frame, so its rectangle's corner is enough.
    ZpPoint off = p->parent ? ZpPoint{p->rect.left, p->rect.top}
                            : ZpPoint{p->rect.left + zp_client_offset(p->style, p->menu != nullptr).x,
                                      p->rect.top + zp_client_offset(p->style, p->menu != nullptr).y};
    rc.left += off.x; rc.right += off.x; rc.top += off.y; rc.bottom += off.y;
    r = p;
  }
  *out = rc;
  return true;
}

bool ZP_GetClientRect(ZpWindow w, ZpRect* out) {
  if (!out) return false;
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  if (!r) return false;
  *out = {0, 0, r->client_w, r->client_h};
  return true;
}

bool ZP_ClientToScreen(ZpWindow w, ZpPoint* p) {
  if (!p) return false;
  ZpRect wr;
  // Called before the lock below is taken, because it locks the same mutex itself.
  if (!ZP_GetWindowRect(w, &wr)) return false;
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  if (!r) return false;
  ZpPoint off = r->parent ? ZpPoint{0, 0} : zp_client_offset(r->style, r->menu != nullptr);
  p->x += wr.left + off.x;
  p->y += wr.top + off.y;
  return true;
}

bool ZP_ScreenToClient(ZpWindow w, ZpPoint* p) {
  if (!p) return false;
  // Maps the client origin to the screen and subtracts it: with the origin at (104, 80), the
  // screen point (110, 100) becomes (6, 20).
  ZpPoint o = {0, 0};
  if (!ZP_ClientToScreen(w, &o)) return false;
  p->x -= o.x;
  p->y -= o.y;
  return true;
}

// Applies a new rectangle and sends the size and move notifications.
static bool set_rect(ZpWindow w, ZpRect nr, bool notify_move_always) {
  bool size_changed, moved;
  int cw, ch;
  bool child;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r) return false;
    child = r->parent != 0;
    ZpRect old = r->rect;
    // Inverted rectangles collapse to zero width or height at the left or top edge.
    if (nr.right < nr.left) nr.right = nr.left;
    if (nr.bottom < nr.top) nr.bottom = nr.top;
    r->rect = nr;
    ZpPoint off = zp_client_offset(r->style, r->menu != nullptr);
    int b = zp_border_of(r->style);
    cw = child ? nr.right - nr.left : std::max(0, nr.right - nr.left - off.x - b);
    ch = child ? nr.bottom - nr.top : std::max(0, nr.bottom - nr.top - off.y - b);
    // Compares client sizes, not outer ones, so ZP_SetMenu can pass the old rectangle and still
    // trigger the resize and the size message.
    size_changed = cw != r->client_w || ch != r->client_h;
    int ocw = r->client_w, och = r->client_h;
    r->client_w = cw;
    r->client_h = ch;
    moved = old.left != nr.left || old.top != nr.top;
    if (size_changed && !child) {
      // newly exposed client area needs painting
      ZpRect add = {std::min(ocw, cw), 0, cw, ch};
      ZpRect add2 = {0, std::min(och, ch), cw, ch};
      // Growing from 100x50 to 100x60 leaves add empty and invalidates (0, 50, 100, 60). Growing
      // both ways to 120x60 unites a right and a bottom strip, whose bounding box is the whole
      // client area. Shrinking adds nothing.
      ZpRect inv = empty(add) ? add2 : (empty(add2) ? add : unite(add, add2));
      if (!empty(inv)) {
        r->invalid = r->has_invalid ? unite(r->invalid, inv) : inv;
        r->has_invalid = true;
      }
    }
  }
  ZpWindowRec* r = zp_rec(w);
  if (!r) return false;  // destroyed meanwhile by its owner thread
  if (size_changed && !child) {
    resize_surface(r, cw, ch);
    ZpQueue* q = r->queue;
    {
      std::lock_guard<std::mutex> lk(q->m);
      // A window is listed at most once, however many changes come before it is painted. The queue
      // lock is taken after the table lock has been released.
      if (std::find(q->paint.begin(), q->paint.end(), w) == q->paint.end()) q->paint.push_back(w);
    }
    zp_queue_wake(q);
  }
  zpb_window_geometry(w);
  if (size_changed) send_to(w, ZP_MSG_SIZE, 0, ZP_MakeLong(cw, ch));
  if (moved || notify_move_always) {
    ZpPoint org = {0, 0};
    // Same coordinates as in ZP_CreateWindow: parent-relative for a child, client origin on screen
    // otherwise.
    if (child) {
      std::lock_guard<std::mutex> lk(g_table_mutex);
      if (ZpWindowRec* rr = rec_locked(w)) org = {rr->rect.left, rr->rect.top};
    } else {
      ZP_ClientToScreen(w, &org);
    }
    send_to(w, ZP_MSG_MOVE, 0, ZP_MakeLong(org.x, org.y));
  }
  return true;
}

void zp_apply_rect(ZpWindow w, const ZpRect& outer) { set_rect(w, outer, false); }

bool ZP_SetWindowPos(ZpWindow w, int x, int y, int width, int height, uint32_t flags) {
  ZpRect cur;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r) return false;
    cur = r->rect;
  }
  ZpRect nr = cur;
  if (!(flags & ZP_SWP_NOMOVE)) {
    nr = {x, y, x + (cur.right - cur.left), y + (cur.bottom - cur.top)};
  }
  // Applied after the move, from the new corner: (10, 10, 110, 60) moved to (30, 40) is (30, 40,
  // 130, 90), and a size of 50x20 then makes it (30, 40, 80, 60). With NOSIZE the old size stays.
  if (!(flags & ZP_SWP_NOSIZE)) {
    nr.right = nr.left + std::max(width, 0);
    nr.bottom = nr.top + std::max(height, 0);
  }
  bool ok = set_rect(w, nr, false);
  if (flags & ZP_SWP_SHOWWINDOW) ZP_ShowWindow(w, true);
  if (flags & ZP_SWP_HIDEWINDOW) ZP_ShowWindow(w, false);
  if (!(flags & ZP_SWP_NOZORDER)) zpb_window_raise(w, false);
  return ok;
}

bool ZP_MoveWindow(ZpWindow w, int x, int y, int width, int height) {
  return ZP_SetWindowPos(w, x, y, width, height, ZP_SWP_NOZORDER);
}

bool ZP_ShowWindow(ZpWindow w, bool show) {
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r) return false;
    // An unchanged state counts as success and skips the native call.
    if (r->visible == show) return true;
    r->visible = show;
  }
  zpb_window_visible(w);
  return true;
}

bool ZP_IsWindowVisible(ZpWindow w) { FIELD(w, r->visible, false); }

bool ZP_SetWindowText(ZpWindow w, const char16_t* text) {
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r) return false;
    r->text = text ? text : u"";
  }
  zpb_window_text(w);
  return true;
}

int ZP_GetWindowText(ZpWindow w, char16_t* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  if (!r) { buffer[0] = 0; return 0; }
  // One unit is kept for the terminator: a buffer of 4 receives three characters of a longer text,
  // and 3 is returned.
  int n = (int)std::min<size_t>(r->text.size(), (size_t)(max - 1));
  memcpy(buffer, r->text.data(), (size_t)n * 2);
  buffer[n] = 0;
  return n;
}

// ---------------------------------------------------------------- focus and activation
static void deliver(ZpWindow w, uint32_t msg) {
  if (!w) return;
  if (zp_on_owner_thread(w))
    ZP_SendMessage(w, msg, 0, 0);
  else
    ZP_PostMessage(w, msg, 0, 0);
}

static ZpWindow change_focus(ZpWindow w) {
  // The atomic exchange gives each caller the window it really replaced, so that one gets the kill
  // message. zp_focus already holds the new window when the handlers run, and setting the same
  // window again sends nothing.
  ZpWindow old = zp_focus.exchange(w);
  if (old == w) return old;
  deliver(old, ZP_MSG_KILLFOCUS);
  deliver(w, ZP_MSG_SETFOCUS);
  return old;
}

ZpWindow ZP_SetFocus(ZpWindow w) {
  if (w && !ZP_IsWindow(w)) return 0;
  ZpWindow old = change_focus(w);
  if (w) zpb_window_focus(w);
  return old;
}

// Leaves out the zpb_window_focus call of ZP_SetFocus, so a focus change reported by the native
// side is not sent back to it.
void zp_set_focus_from_native(ZpWindow w) { change_focus(w); }

ZpWindow ZP_GetFocus() { return zp_focus.load(); }

bool ZP_SetForegroundWindow(ZpWindow w) {
  ZpWindow top = zp_top_level_of(w);
  if (!top) return false;
  zpb_window_raise(top, true);
  return true;
}

ZpWindow ZP_GetForegroundWindow() { return zp_foreground.load(); }

bool ZP_BringWindowToTop(ZpWindow w) {
  if (!ZP_IsWindow(w)) return false;
  zpb_window_raise(w, false);
  return true;
}

// ---------------------------------------------------------------- drops and menus
void ZP_DragAcceptFiles(ZpWindow w, bool accept) {
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r) return;
    r->accept_drops = accept;
  }
  zpb_window_drops(w);
}

bool ZP_SetMenu(ZpWindow w, ZpMenu bar) {
  ZpRect rc;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    // Child windows cannot carry a menu bar; ZP_CreateWindow also drops it for them.
    if (!r || r->parent) return false;
    r->menu = bar;
    rc = r->rect;
  }
  zpb_window_menu(w);
  set_rect(w, rc, false);  // the client area shrinks or grows by the bar
  return true;
}

// ---------------------------------------------------------------- painting
bool ZP_InvalidateRect(ZpWindow w, const ZpRect* rc) {
  ZpQueue* q;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r || r->parent) return false;
    ZpRect a = rc ? *rc : ZpRect{0, 0, r->client_w, r->client_h};
    // Clipped to the client area: in a client of 200x100, (-5, 10, 50, 400) becomes (0, 10, 50,
    // 100). If nothing is left, the call succeeds without queuing a paint.
    a.left = std::max(a.left, 0);
    a.top = std::max(a.top, 0);
    a.right = std::min(a.right, r->client_w);
    a.bottom = std::min(a.bottom, r->client_h);
    if (empty(a)) return true;
    // Only one bounding rectangle is kept, so two distant areas also invalidate what lies between
    // them.
    r->invalid = r->has_invalid ? unite(r->invalid, a) : a;
    r->has_invalid = true;
    q = r->queue;
  }
  {
    std::lock_guard<std::mutex> lk(q->m);
    if (std::find(q->paint.begin(), q->paint.end(), w) == q->paint.end()) q->paint.push_back(w);
  }
  zp_queue_wake(q);
  return true;
}

bool ZP_ValidateRect(ZpWindow w, const ZpRect*) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  if (!r) return false;
  // Drops the whole invalid area, whichever rectangle is passed.
  r->has_invalid = false;
  return true;
}

bool ZP_UpdateWindow(ZpWindow w) {
  bool paint;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r || r->queue != zp_queue()) return false;
    // Copied so that the paint message goes out without the table lock, which ZP_BeginPaint takes.
    paint = r->has_invalid;
  }
  if (paint) ZP_SendMessage(w, ZP_MSG_PAINT, 0, 0);
  return true;
}

ZpDC ZP_BeginPaint(ZpWindow w, ZpPaint* ps) {
  std::lock_guard<std::mutex> lk(g_table_mutex);
  ZpWindowRec* r = rec_locked(w);
  if (!r || !ps) return nullptr;
  ps->rc = r->has_invalid ? r->invalid : ZpRect{0, 0, 0, 0};
  // Cleared at the start of painting, so an area invalidated while the handler draws is kept for
  // the next paint.
  r->has_invalid = false;
  ps->dc = r->parent ? nullptr : &r->dc;
  return ps->dc;
}

void ZP_EndPaint(ZpWindow, const ZpPaint*) {}

// ---------------------------------------------------------------- default handling
intptr_t ZP_DefWindowProc(ZpWindow w, uint32_t msg, uintptr_t, intptr_t) {
  switch (msg) {
    case ZP_MSG_CLOSE: ZP_DestroyWindow(w); return 0;
    // A window that leaves painting to the default must still be validated, or ZP_UpdateWindow
    // would send it the paint message on each call.
    case ZP_MSG_PAINT: ZP_ValidateRect(w, nullptr); return 0;
  }
  return 0;
}

// Built-in controls: their native widgets draw and edit themselves; the
// procedure turns focus changes into notifications for the parent.
static intptr_t control_proc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  int kind = 0;
  ZpWindow parent = 0;
  int id = 0;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r) return 0;
    kind = r->cls->kind;
    parent = r->parent;
    id = r->id;
  }
  if (kind == ZP_KIND_EDIT) {
    if (msg == ZP_MSG_SETFOCUS || msg == ZP_MSG_KILLFOCUS) {
      uint32_t code = msg == ZP_MSG_SETFOCUS ? ZP_EN_SETFOCUS : ZP_EN_KILLFOCUS;
      // The notification code sits above the low 16 bits, which hold the control id: code 0x100
      // with id 7 gives 0x1000007. lparam carries the control's handle.
      ZP_SendMessage(parent, ZP_MSG_COMMAND, ((uintptr_t)code << 16) | (uint16_t)id, (intptr_t)w);
      return 0;
    }
    if (msg == ZP_MSG_EM_SETSEL) {
      zpb_edit_select(w, (int)wp, (int)lp);
      return 0;
    }
  }
  return ZP_DefWindowProc(w, msg, wp, lp);
}

// ---------------------------------------------------------------- internal messages
void zp_handle_internal(const ZpMsg* m) {
  ZpWindow w = m->window;
  if (m->message == ZP_MSG_I_FOCUS) {
    zp_set_focus_from_native((ZpWindow)m->wparam);
    return;
  }
  if (m->message == ZP_MSG_I_MENUBAR) return;
  if (m->message == ZP_MSG_I_SYNC) {
    zp_sync_handled(m->lparam);
    return;
  }
  if (m->message != ZP_MSG_I_FRAME) return;
  // The hit code is the low byte and the phase lies above it: 0x102 is phase 1 with hit 2.
  int phase = (int)(m->wparam >> 8), hit = (int)(m->wparam & 0xFF);
  ZpPoint pt = {ZP_LoSigned((uintptr_t)m->lparam), ZP_HiSigned((uintptr_t)m->lparam)};
  if (phase == ZP_FRAME_BEGIN) {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    if (!r) return;
    // The pointer and rectangle saved here stay fixed during the drag; later phases compute from
    // them.
    r->drag_hit = hit;
    r->drag_start = pt;
    r->drag_rect = r->rect;
    return;
  }
  int dh;
  ZpPoint st;
  ZpRect sr;
  {
    std::lock_guard<std::mutex> lk(g_table_mutex);
    ZpWindowRec* r = rec_locked(w);
    // A drag_hit of 0 means no drag is running, so stray move or end messages are ignored.
    if (!r || !r->drag_hit) return;
    dh = r->drag_hit;
    st = r->drag_start;
    sr = r->drag_rect;
    // The end phase closes the drag but still applies its own pointer position below.
    if (phase == ZP_FRAME_END) r->drag_hit = 0;
  }
  ZpRect prop = zp_frame_drag_rect(dh, sr, pt.x - st.x, pt.y - st.y);
  if (dh == ZP_HT_CAPTION) {
    // Must be sent, not posted, because lparam points to the local prop. Changes a handler makes
    // to it are what set_rect applies.
    ZP_SendMessage(w, ZP_MSG_MOVING, 0, (intptr_t)&prop);
  } else {
    if (!(ZP_GetStyle(w) & ZP_WS_THICKFRAME)) return;
    ZP_SendMessage(w, ZP_MSG_SIZING, (uintptr_t)zp_edge_of_hit(dh), (intptr_t)&prop);
  }
  set_rect(w, prop, false);
}
