// A progress bar of frames on standard error, drawn only when it is a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::tools {

class Progress {
 public:
  explicit Progress(uint32_t frames);
  void Update(uint32_t done);
  // A message on a line of its own.
  void Say(const std::string& message);

 private:
  uint32_t frames_;
  bool shown_;
};

}  // namespace vexa::tools
