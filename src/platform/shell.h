// The shell: opening a document, here a web address, in the program the user chose for it.
#pragma once

#include <string>

namespace vexa::platform {

inline constexpr int kShowNormal = 1;  // SW_SHOWNORMAL, also SW_SHOW's effect here

class Shell {
 public:
  virtual ~Shell() = default;
  // Carries out operation ("open") on file; false when it cannot.
  virtual bool ShellExecute(const char* operation, const char* file, int show) = 0;
};

}  // namespace vexa::platform
