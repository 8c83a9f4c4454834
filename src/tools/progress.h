// A progress bar of frames on standard error, drawn only when it is a terminal, and the messages
// around it. Quiet silences the bar and the notes, not the warnings.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::tools {

class Progress {
 public:
  Progress(uint32_t frames, bool quiet);
  void Update(uint32_t done);
  // A warning on a line of its own.
  void Say(const std::string& message);
  // A note on a line of its own, unless quiet.
  void Note(const std::string& message);

 private:
  uint32_t frames_;
  bool quiet_;
  bool shown_;
};

}  // namespace vexa::tools
