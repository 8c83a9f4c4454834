// The drops that backends hand to windows: each holds its paths from the drop message until the
// window releases it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vexa::platform {

class DroppedFiles {
 public:
  // A handle for kWmDropFiles' wParam; never 0.
  uintptr_t Add(std::vector<std::string> paths);
  // Empty for a handle that is not (or no longer) held.
  std::vector<std::string> Paths(uintptr_t drop);
  void Release(uintptr_t drop);
  size_t Count();
  void Clear();

 private:
  std::mutex mutex_;
  std::map<uintptr_t, std::vector<std::string>> drops_;
  uintptr_t last_ = 0;
};

}  // namespace vexa::platform
