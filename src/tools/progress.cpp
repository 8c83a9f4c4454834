/*
 * Redraws a bar on one line of standard error and, where the bar is shown, erases that line before
 * a message so the two do not mix.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>

namespace vexa::tools {

namespace {

constexpr uint32_t kWidth = 40;
constexpr const char* kBar = "########################################";

}  // namespace

Progress::Progress(uint32_t frames, bool quiet)
    : frames_(frames), quiet_(quiet), shown_(!quiet && isatty(STDERR_FILENO) == 1) {}

void Progress::Update(uint32_t done) {
  if (!shown_ || frames_ == 0) return;
  // Multiplied in 64 bits to avoid overflow; 30 of 120 frames fill 10 places. done must not exceed
  // frames_, or the padding would wrap.
  const uint32_t filled = static_cast<uint32_t>(uint64_t{done} * kWidth / frames_);
  std::fprintf(stderr, "\r[%.*s%*s] %u/%u frames", static_cast<int>(filled), kBar,
               static_cast<int>(kWidth - filled), "", done, frames_);
  if (done == frames_) std::fputc('\n', stderr);
}

void Progress::Say(const std::string& message) {
  std::fprintf(stderr, "%s%s\n", shown_ ? "\r\x1b[K" : "", message.c_str());
}

void Progress::Note(const std::string& message) {
  if (!quiet_) Say(message);
}

}  // namespace vexa::tools
