// The request mailbox: the main thread posts a request, the user thread (which
// owns every library window) serves it from its idle loop.
#include "forms/forms.h"
#include "imagewin/imagewin.h"
#include "shell/shell.h"
#include "textwin/textwin.h"

// ------------------------------------------------------------ serving (user thread)
static void ServeCreateImage(RequestMailbox& mb) {
  mb.result = ZEF_CreateImageEx(mb.zoom, mb.index, mb.title, mb.x, mb.y, mb.width, mb.height,
                                mb.bits);
}

static void ServeShowImage(RequestMailbox& mb) { ZEF_ShowImage(mb.index); }

static void ServeLoadImage(RequestMailbox& mb) {
  // Only a slot that could be made current is loaded into; otherwise the file
  // would land in whatever image happens to be current.
  int pushed = ZEF_PushImage(mb.index);
  if (pushed != 0) {
    mb.result = pushed;
    return;
  }
  mb.result = ZEF_LoadImage(mb.path, mb.x, mb.y);
  ZEF_PopImage();
}

static void ServePasteBitmap(RequestMailbox& mb) {
  ZpBitmap bitmap = mb.bitmap;  // taken over: the paste frees it
  mb.bitmap = nullptr;
  ZEF_PasteBitmap(bitmap);
}

static void ServeOpenTextWindow(RequestMailbox& mb) {
  if (mb.index >= 0 && mb.index < 256) ZEF_OpenTextWindow(mb.index, mb.x, mb.y, mb.width, mb.height);
}

static void ServeOpenInputBox(RequestMailbox& mb) {
  if (zef_forms.input_box_window != 0) ZEF_DestroyInputBox();
  ZEF_OpenInputBox(mb.x, mb.y, mb.index);
}

static void ServeOpenButtonBox(RequestMailbox& mb) {
  if (zef_forms.button_box_window != 0) ZEF_DestroyButtonBox();
  ZEF_OpenButtonBox(mb.x, mb.y, mb.width, mb.height);
}

RequestHandlerEntry zef_request_handlers[ZEF_REQUEST_KINDS] = {
    {REQ_CREATE_IMAGE, ServeCreateImage},         {REQ_SHOW_IMAGE, ServeShowImage},
    {REQ_LOAD_IMAGE, ServeLoadImage},             {REQ_PASTE_BITMAP, ServePasteBitmap},
    {REQ_OPEN_TEXT_WINDOW, ServeOpenTextWindow},  {REQ_OPEN_INPUT_BOX, ServeOpenInputBox},
    {REQ_OPEN_BUTTON_BOX, ServeOpenButtonBox},
};

void ServeRequest() {
  RequestMailbox& mb = zef_shell.mailbox;
  int code = mb.code.load(std::memory_order_acquire);
  if (code == 0) return;
  for (const RequestHandlerEntry& e : zef_request_handlers)
    if (e.code == code && e.serve) {
      e.serve(mb);
      break;
    }
  if (mb.reply) *mb.reply = mb.result;
  mb.reply = nullptr;
  mb.done.store(1, std::memory_order_release);
  mb.code.store(0, std::memory_order_release);
}

void ZEF_IdlePass() {
  ZP_Sleep(1);
  ZEF_DoEvents();
  if (zef_shell.mailbox.code.load(std::memory_order_acquire) != 0) ServeRequest();
}

// ------------------------------------------------------------ posting (main thread)
// Requests are served only by the idle loop: once the user program runs or the
// user thread has left, nothing will serve them.
static bool ServingEnded() { return zef_running.load() != 0 || zef_exit.load() == 2; }

// Waits until the mailbox is free; false when requests are no longer served.
static bool WaitTurn() {
  for (;;) {
    if (ServingEnded() || zef_runtime.quit_seen.load()) return false;
    if (zef_shell.mailbox.code.load(std::memory_order_acquire) == 0) return true;
    PumpMessages();
    ZP_Sleep(0);
  }
}

static void Publish(int code, bool wait_done, int* reply = nullptr) {
  zef_shell.mailbox.reply = reply;
  if (reply) *reply = REQ_NOT_SERVED;
  if (wait_done) zef_shell.mailbox.done.store(0, std::memory_order_relaxed);
  zef_shell.mailbox.code.store(code, std::memory_order_release);
}

// Pumps until our request has been served; withdraws it when it never will be.
// Returns true when it was served.
static bool WaitServed(int code) {
  PumpMessages();
  for (;;) {
    bool ended = ServingEnded() || zef_runtime.quit_seen.load();
    if (zef_shell.mailbox.done.load(std::memory_order_acquire) != 0) return true;
    if (ended) {
      // The user thread passed its last serve before `ended` became visible.
      int expected = code;
      zef_shell.mailbox.code.compare_exchange_strong(expected, 0);
      zef_shell.mailbox.result = REQ_NOT_SERVED;
      zef_shell.mailbox.reply = nullptr;
      zef_shell.mailbox.done.store(1, std::memory_order_release);
      return false;
    }
    PumpMessages();
    ZP_Sleep(0);
  }
}

int RequestCreateImage(int index, const char* title, int width, int height, int bits) {
  if (!WaitTurn()) return REQ_NOT_SERVED;
  RequestMailbox& mb = zef_shell.mailbox;
  mb.index = index;
  mb.title = title;
  mb.x = -1;
  mb.y = -1;
  mb.width = width;
  mb.height = height;
  mb.zoom = 100;
  mb.bits = bits;
  int reply;
  Publish(REQ_CREATE_IMAGE, true, &reply);
  if (!WaitServed(REQ_CREATE_IMAGE)) return REQ_NOT_SERVED;
  return reply;
}

void RequestShowImage(int index) {
  if (!WaitTurn()) return;
  zef_shell.mailbox.index = index;
  Publish(REQ_SHOW_IMAGE, false);
  PumpMessages();
}

int RequestLoadImage(int index, const char* path) {
  if (!WaitTurn()) return REQ_NOT_SERVED;
  RequestMailbox& mb = zef_shell.mailbox;
  mb.index = index;
  mb.path = path;
  mb.x = 0;
  mb.y = 0;
  int reply;
  Publish(REQ_LOAD_IMAGE, true, &reply);
  if (!WaitServed(REQ_LOAD_IMAGE)) return REQ_NOT_SERVED;
  return reply;
}

void RequestPasteBitmap(ZpBitmap bitmap) {
  if (!WaitTurn()) {
    if (bitmap) ZP_DeleteBitmap(bitmap);  // ownership was handed over
    return;
  }
  zef_shell.mailbox.bitmap = bitmap;
  Publish(REQ_PASTE_BITMAP, true);
  if (!WaitServed(REQ_PASTE_BITMAP) && zef_shell.mailbox.bitmap == bitmap) {
    zef_shell.mailbox.bitmap = nullptr;
    if (bitmap) ZP_DeleteBitmap(bitmap);
  }
}

void RequestOpenTextWindow(int index) {
  if (index >= 0 && index < 256) {
    ZpWindow open = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(TextLock());
      if (ZEF_TextTable[index].in_use) open = ZEF_TextTable[index].window;
    }
    if (open != 0) {
      ZP_SetForegroundWindow(open);
      return;
    }
  }
  if (!WaitTurn()) return;
  RequestMailbox& mb = zef_shell.mailbox;
  mb.index = index;
  mb.x = mb.y = mb.width = mb.height = -1;
  Publish(REQ_OPEN_TEXT_WINDOW, true);
  WaitServed(REQ_OPEN_TEXT_WINDOW);
}

void RequestOpenInputBox(int items) {
  if (!WaitTurn()) return;
  RequestMailbox& mb = zef_shell.mailbox;
  mb.index = items;
  mb.x = 0;
  mb.y = 0;
  Publish(REQ_OPEN_INPUT_BOX, true);
  WaitServed(REQ_OPEN_INPUT_BOX);
}

void RequestOpenButtonBox(int columns, int rows) {
  if (!WaitTurn()) return;
  RequestMailbox& mb = zef_shell.mailbox;
  mb.width = columns;
  mb.height = rows;
  mb.x = 0;
  mb.y = 0;
  Publish(REQ_OPEN_BUTTON_BOX, true);
  WaitServed(REQ_OPEN_BUTTON_BOX);
}
