// The shell: opening a document, here a web address, in the program the user chose for it; and
// files dropped on a window from another program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::platform {

class Window;

inline constexpr int kShowNormal = 1;  // SW_SHOWNORMAL, also SW_SHOW's effect here

class Shell {
 public:
  virtual ~Shell() = default;
  // Carries out operation ("open") on file; false when it cannot.
  virtual bool ShellExecute(const char* operation, const char* file, int show) = 0;

  // Files dropped on a window reach it as kWmDropFiles once it accepts them; a backend without
  // drops never sends one.
  virtual void DragAcceptFiles(Window*, bool) {}
  // The paths of a drop (kWmDropFiles' wParam), in the order they were dropped.
  virtual std::vector<std::string> DragQueryFiles(uintptr_t) { return {}; }
  // Releases a drop once its window has read it.
  virtual void DragFinish(uintptr_t) {}
};

}  // namespace vexa::platform
