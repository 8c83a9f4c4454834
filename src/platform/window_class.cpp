/*
 * Keeps two process-wide lists, the registered classes and the windows made from them, and routes
 * each message to the procedure of its window's class. A window is created by the platform
 * backend, then owned by its record here until DestroyWindow removes it. Callers hold plain Window
 * pointers, which are looked up in the list on each call. Procedures run synchronously and may
 * call back into these functions, even to destroy their own window.
 */
#include "platform/window_class.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vexa::platform {

namespace {

struct ClassRecord {
  std::string name;
  WindowProcedure procedure;
  bool invisibleCursor;
  bool programIcon;
};

// Points at its class record without owning it, so the class must outlive the window;
// UnregisterWindowClass sees to that.
struct WindowRecord {
  std::unique_ptr<Window> window;
  const ClassRecord* windowClass;
  // Set while kWmDestroy is being handled: IsWindow and LiveWindows already treat the window as
  // gone, but SendMessage still reaches its procedure.
  bool destroying = false;
};

// Kept apart so that a record's place never moves while its procedure runs.
std::vector<std::unique_ptr<ClassRecord>>& Classes() {
  static std::vector<std::unique_ptr<ClassRecord>> classes;
  return classes;
}

std::vector<std::unique_ptr<WindowRecord>>& Windows() {
  static std::vector<std::unique_ptr<WindowRecord>> windows;
  return windows;
}

const ClassRecord* FindClass(const char* name) {
  for (const auto& record : Classes()) {
    if (record->name == name) return record.get();
  }
  return nullptr;
}

// Compares addresses without dereferencing window, so a pointer to a window already destroyed can
// be passed.
WindowRecord* FindWindow(const Window* window) {
  if (window == nullptr) return nullptr;
  for (const auto& record : Windows()) {
    if (record->window.get() == window) return record.get();
  }
  return nullptr;
}

}  // namespace

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.name == nullptr || windowClass.procedure == nullptr ||
      FindClass(windowClass.name) != nullptr) {
    return false;
  }
  Classes().push_back(std::make_unique<ClassRecord>(
      ClassRecord{windowClass.name, windowClass.procedure, windowClass.invisibleCursor,
                  windowClass.programIcon}));
  return true;
}

// A class that still has windows, including one being destroyed, stays registered.
void UnregisterWindowClass(const char* name) {
  std::erase_if(Classes(), [&](const auto& record) {
    return record->name == name && std::none_of(Windows().begin(), Windows().end(), [&](auto& w) {
             return w->windowClass == record.get();
           });
  });
}

Window* CreateWindowOfClass(const char* className, const WindowParams& params) {
  const ClassRecord* windowClass = FindClass(className);
  if (windowClass == nullptr) return nullptr;
  WindowParams ofClass = params;
  // The class decides the name and icon, whatever the caller put in params.
  ofClass.className = windowClass->name.c_str();
  ofClass.programIcon = windowClass->programIcon;
  std::unique_ptr<Window> window = GetPlatform().windows->CreateWindow(ofClass);
  if (window == nullptr) return nullptr;
  Window* made = window.get();
  Windows().push_back(std::make_unique<WindowRecord>(WindowRecord{std::move(window), windowClass}));
  return made;
}

void DestroyWindow(Window* window) {
  WindowRecord* record = FindWindow(window);
  if (record == nullptr || record->destroying) return;
  // Set before the call so that a procedure destroying its window again from kWmDestroy returns at
  // once instead of recursing.
  record->destroying = true;
  record->windowClass->procedure(window, kWmDestroy, 0, 0);
  // Searches afresh, as the procedure may have added or removed other windows; erasing the record
  // also frees the Window.
  std::erase_if(Windows(), [&](const auto& r) { return r.get() == record; });
}

bool IsWindow(const Window* window) {
  const WindowRecord* record = FindWindow(window);
  return record != nullptr && !record->destroying;
}

intptr_t SendMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowRecord* record = FindWindow(window);
  if (record == nullptr) return 0;
  return record->windowClass->procedure(window, message, wParam, lParam);
}

intptr_t DefaultWindowProcedure(Window* window, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kWmClose:
      DestroyWindow(window);
      return 0;
    case kWmSysCommand:
      // The low four bits are masked off, so 0xF063 counts as kScClose (0xF060) too.
      if ((wParam & 0xFFF0) == kScClose) SendMessage(window, kWmClose, 0, 0);
      return 0;
    case kWmPaint:
      BeginPaint(window);
      EndPaint(window);
      return 0;
    case kWmEraseBackground:
      return 1;
    default:
      return 0;
  }
}

void SetWindowPos(Window* window, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
  if (!IsWindow(window)) return;
  const Rect now = window->WindowRect();
  WindowPos pos{x, y, width, height, flags};
  if (flags & kSwpNoMove) {
    pos.x = now.left;
    pos.y = now.top;
  }
  if (flags & kSwpNoSize) {
    pos.width = now.Width();
    pos.height = now.Height();
  }
  SendMessage(window, kWmWindowPosChanging, 0, reinterpret_cast<intptr_t>(&pos));
  // The procedure may have destroyed the window while handling the message.
  if (!IsWindow(window)) return;
  // With kSwpNoMove, a position the procedure wrote into pos is discarded.
  if (flags & kSwpNoMove) {
    pos.x = now.left;
    pos.y = now.top;
  }
  window->Move(pos.x, pos.y, pos.width, pos.height);
  if (pos.width != now.Width() || pos.height != now.Height()) window->Invalidate(nullptr);
  SendMessage(window, kWmWindowPosChanged, 0, reinterpret_cast<intptr_t>(&pos));
}

void ShowWindow(Window* window, bool visible) {
  if (!IsWindow(window)) return;
  // Read before Show, so that showing a window already visible repaints nothing.
  const bool was = window->IsVisible();
  window->Show(visible);
  if (visible && !was) window->Invalidate(nullptr);
}

Rect BeginPaint(Window* window) {
  Rect area;
  if (!IsWindow(window) || !window->TakeInvalidArea(&area)) return Rect{};
  // The area is taken first, so whatever the procedure invalidates while erasing waits for the
  // next paint.
  SendMessage(window, kWmEraseBackground, 0, 0);
  return area;
}

int LiveWindows(Window** windows, int count) {
  int found = 0;
  for (const auto& record : Windows()) {
    if (record->destroying) continue;
    if (found < count) windows[found] = record->window.get();
    ++found;
  }
  // With three live windows and a count of 2, two are written and 2 is returned.
  return std::min(found, count);
}

bool HasInvisibleCursor(const Window* window) {
  const WindowRecord* record = FindWindow(window);
  return record != nullptr && record->windowClass->invisibleCursor;
}

}  // namespace vexa::platform
