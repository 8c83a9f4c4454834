// The desktop's metrics and message boxes, the shell, and the clock.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/text_message_box.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_window.h"

namespace vexa::platform::win32 {

namespace {

class Win32Desktop final : public Desktop {
 public:
  int32_t ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
  int32_t ScreenHeight() override { return GetSystemMetrics(SM_CYSCREEN); }
  // Our styles and answers are the system's own.
  int MessageBox(const char* caption, const char* text, uint32_t style, Window* owner) override {
    // The cast is unchecked, so an owner has to be a Win32Window; with no owner the box belongs to
    // no window.
    HWND handle = owner != nullptr ? static_cast<Win32Window*>(owner)->handle() : nullptr;
    const int answer = MessageBoxA(handle, text, caption, style);
    // MessageBoxA answers 0 only when it could not show the box; the text version then supplies
    // the answer.
    return answer != 0 ? answer : PrintMessageBox(caption, text, style);
  }
};

// A drop is the system's drop handle.
class Win32Shell final : public Shell {
 public:
  // Values above 32 mean success.
  bool ShellExecute(const char* operation, const char* file, int show) override {
    // The HINSTANCE that comes back is really a number, so it is compared as an integer: 33 is
    // success, 32 is still an error code.
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, operation, file, nullptr, nullptr,
                                                    show)) > 32;
  }
  void DragAcceptFiles(Window* window, bool accept) override {
    if (window != nullptr) ::DragAcceptFiles(static_cast<Win32Window*>(window)->handle(), accept);
  }
  std::vector<std::string> DragQueryFiles(uintptr_t drop) override {
    const auto handle = reinterpret_cast<HDROP>(drop);
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    const UINT count = DragQueryFileA(handle, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // A null buffer asks only for the length, which leaves out the terminator.
      std::string path(DragQueryFileA(handle, i, nullptr, 0), '\0');
      // The size given includes the terminator, which lands on the string's own closing null: a
      // path of 10 characters is read with a size of 11.
      DragQueryFileA(handle, i, path.data(), static_cast<UINT>(path.size() + 1));
      // The player's paths are separated by "/", which the system takes as well.
      std::replace(path.begin(), path.end(), '\\', '/');
      paths.push_back(std::move(path));
    }
    return paths;
  }
  // This frees the drop's memory, so DragQueryFiles has to be called before it, not after.
  void DragFinish(uintptr_t drop) override { ::DragFinish(reinterpret_cast<HDROP>(drop)); }
};

class Win32Clock final : public Clock {
 public:
  bool QueryPerformanceFrequency(uint64_t* frequency) override {
    LARGE_INTEGER value{};
    // A frequency of zero counts as absent, so a true result comes with a usable divisor.
    const bool present = ::QueryPerformanceFrequency(&value) && value.QuadPart != 0;
    *frequency = present ? static_cast<uint64_t>(value.QuadPart) : 0;
    return present;
  }
  bool QueryPerformanceCounter(uint64_t* counter) override {
    LARGE_INTEGER value{};
    // On failure the caller's counter is left as it was, whereas a failed frequency query writes
    // 0.
    if (!::QueryPerformanceCounter(&value)) return false;
    *counter = static_cast<uint64_t>(value.QuadPart);
    return true;
  }
  // The millisecond count wraps to 0 after 2^32 ms, about 49.7 days, so intervals need unsigned
  // subtraction.
  uint32_t TimeGetTime() override { return timeGetTime(); }
  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }
  void GetLocalTime(LocalTime* time) override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    *time = {now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
             now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
  }
};

}  // namespace

Desktop& DesktopInstance() {
  static Win32Desktop desktop;
  return desktop;
}

Shell& ShellInstance() {
  static Win32Shell shell;
  return shell;
}

Clock& ClockInstance() {
  static Win32Clock clock;
  return clock;
}

}  // namespace vexa::platform::win32
