/*
 * Keeps the size and depth of a virtual screen and answers message boxes at once instead of
 * waiting for a user. Answers are queued beforehand, and the recorded boxes can be read
 * afterwards.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/sim/sim_backend.h"
#include "platform/text_message_box.h"

namespace vexa::platform::sim {

// VEXA_SIM_DESKTOP=WIDTHxHEIGHT[xDEPTH] sets the virtual screen of a whole process.
SimDesktop::SimDesktop() {
  if (const char* size = std::getenv("VEXA_SIM_DESKTOP")) {
    int width = 0, height = 0, depth = 32;
    // Two numbers are enough: 800x600 matches two and leaves the depth at 32, while 800 alone or
    // 0x600 leaves the default screen in place.
    if (std::sscanf(size, "%dx%dx%d", &width, &height, &depth) >= 2 && width > 0 && height > 0) {
      SetScreen(width, height, depth);
    }
  }
}

int32_t SimDesktop::ScreenWidth() {
  std::lock_guard lock(mutex_);
  return width_;
}

int32_t SimDesktop::ScreenHeight() {
  std::lock_guard lock(mutex_);
  return height_;
}

int32_t SimDesktop::ScreenDepth() {
  std::lock_guard lock(mutex_);
  return depth_;
}

int SimDesktop::MessageBox(const char* caption, const char* text, uint32_t style,
                           Window* owner) {
  int answer = kAnswerOk;
  {
    std::lock_guard lock(mutex_);
    boxes_.push_back({caption, text, style, owner});
    // Only a yes/no box uses up a queued answer, so a plain box in between does not shift the
    // answers meant for later ones.
    if (style & kMessageBoxYesNo) {
      answer = kAnswerNo;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
    }
  }
  // The lock is released by now, so printing does not hold up threads that ask for the screen
  // size.
  PrintMessageBox(caption, text, style);
  return answer;
}

void SimDesktop::SetScreen(int32_t width, int32_t height, int32_t depth) {
  std::lock_guard lock(mutex_);
  width_ = width;
  height_ = height;
  depth_ = depth;
}

void SimDesktop::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<RecordedMessageBox> SimDesktop::MessageBoxes() {
  std::lock_guard lock(mutex_);
  return boxes_;
}

void SimDesktop::Reset() {
  std::lock_guard lock(mutex_);
  width_ = 1024;
  height_ = 768;
  depth_ = 32;
  answers_.clear();
  boxes_.clear();
}

}  // namespace vexa::platform::sim
