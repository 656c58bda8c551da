// Test harness for runtime suites: the real runtime starts headless, and the
// suite's tests run on the user thread inside ZEF_Main.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testseam.h"
#include "runtime/runtime.h"

// Pumps the user thread's messages until cond() holds or ms pass; returns cond().
bool PumpUntil(const std::function<bool()>& cond, int ms = 3000);
// Waits until every input injected so far has been handled: the GUI thread
// has queued it, the user thread's windows have handled theirs, and the main
// window has handled what they forwarded to it.
void WaitHandled();

// The clipboard's text as narrow bytes ("" when it holds none), and emptying it.
std::string ClipboardText();
void ClearClipboard();

// Records the message boxes shown while it exists, answering each with OK.
struct BoxRecorder {
  std::vector<std::string> texts, captions;
  BoxRecorder();
  ~BoxRecorder();
  // "caption: text" of every box, one a line.
  std::string All() const;
};
