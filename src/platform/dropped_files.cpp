/*
 * Keeps lists of paths under numeric handles, with one mutex held through each call so that
 * threads can share it.
 */
#include "platform/dropped_files.h"

namespace vexa::platform {

uintptr_t DroppedFiles::Add(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  // Counting up first makes the first handle 1; Clear() leaves the count alone, so old handles
  // stay unmatched.
  drops_[++last_] = std::move(paths);
  return last_;
}

std::vector<std::string> DroppedFiles::Paths(uintptr_t drop) {
  std::lock_guard lock(mutex_);
  const auto found = drops_.find(drop);
  return found == drops_.end() ? std::vector<std::string>() : found->second;
}

void DroppedFiles::Release(uintptr_t drop) {
  std::lock_guard lock(mutex_);
  drops_.erase(drop);
}

size_t DroppedFiles::Count() {
  std::lock_guard lock(mutex_);
  return drops_.size();
}

void DroppedFiles::Clear() {
  std::lock_guard lock(mutex_);
  drops_.clear();
}

}  // namespace vexa::platform
