/*
 * Runs the message queue as one process-wide state that the functions here share. PeekMessage
 * first moves waiting desktop events behind the posted messages, then looks for a posted message,
 * a quit and a window to paint, stopping at the first it finds. TranslateMessage may post a
 * further message, and DispatchMessage calls the window's procedure directly, without the queue.
 */
#include "platform/message_loop.h"

#include <deque>

#include "platform/platform.h"
#include "platform/window_class.h"

namespace vexa::platform {

namespace {

struct Queue {
  std::deque<Message> posted;
  bool quit = false;
  int exitCode = 0;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// A live window with an area waiting to be painted, or null.
Window* WindowToPaint() {
  Window* windows[16];
  const int count = LiveWindows(windows, 16);
  for (int i = 0; i < count; ++i) {
    Rect area;
    if (windows[i]->TakeInvalidArea(&area)) {
      // The area was taken only to learn that there is one. Without putting it back, a paint that
      // was merely peeked at would be lost.
      windows[i]->Invalidate(&area);  // handed over by BeginPaint only
      return windows[i];
    }
  }
  return nullptr;
}

}  // namespace

void PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  TheQueue().posted.push_back({window, message, wParam, lParam});
}

void PostQuitMessage(int exitCode) {
  // A flag rather than a queue entry, so messages posted after this call still come out before the
  // quit. A second call replaces the exit code.
  TheQueue().quit = true;
  TheQueue().exitCode = exitCode;
}

bool PeekMessage(Message* message, bool remove) {
  Queue& queue = TheQueue();
  MessageSource* source = GetPlatform().messages;
  for (Message event; source != nullptr && source->NextEvent(&event);)
    queue.posted.push_back(event);
  while (!queue.posted.empty()) {
    // A copy, because pop_front destroys the element before the caller uses the message.
    const Message next = queue.posted.front();
    // A message to a window destroyed since it was posted goes nowhere.
    if (next.window != nullptr && !IsWindow(next.window)) {
      queue.posted.pop_front();
      continue;
    }
    *message = next;
    if (remove) queue.posted.pop_front();
    return true;
  }
  if (queue.quit) {
    *message = {nullptr, kWmQuit, static_cast<uintptr_t>(queue.exitCode), 0};
    // Taking the quit clears it, so it is answered once; a mere look leaves it waiting.
    if (remove) queue.quit = false;
    return true;
  }
  if (Window* window = WindowToPaint()) {
    *message = {window, kWmPaint, 0, 0};
    return true;
  }
  return false;
}

void TranslateMessage(const Message& message) {
  if (message.message != kWmKeyDown) return;
  switch (message.wParam) {
    case kVkBack:
    case kVkTab:
    case kVkReturn:
    case kVkEscape:
      PostMessage(message.window, kWmChar, message.wParam, message.lParam);
      break;
    default:
      break;
  }
}

intptr_t DispatchMessage(const Message& message) {
  if (message.window == nullptr) return 0;
  return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

void ClearMessageQueue() {
  TheQueue() = Queue{};
}

}  // namespace vexa::platform
