// The thread's message queue: messages posted to windows, the events of the desktop, and paints
// of windows with an area waiting, taken in that order.
#pragma once

#include <cstdint>

#include "platform/window_messages.h"

namespace vexa::platform {

// Where desktop events come from: the backend turns its input into window messages.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // The next event waiting, without blocking; false when none is.
  virtual bool NextEvent(Message* message) = 0;
};

void PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Makes the queue answer kWmQuit with exitCode in wParam once no other posted message waits.
void PostQuitMessage(int exitCode);

// Takes (remove) or looks at the next message; false when none waits.
bool PeekMessage(Message* message, bool remove);
// A key press that stands for a character posts that character as kWmChar.
void TranslateMessage(const Message& message);
// Hands the message to its window's procedure; returns what it returned (0 for no window).
intptr_t DispatchMessage(const Message& message);

// Forgets every posted message and a posted quit.
void ClearMessageQueue();

}  // namespace vexa::platform
