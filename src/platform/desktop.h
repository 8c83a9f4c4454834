// Desktop services: the screen metrics and message boxes.
#pragma once

#include <cstdint>

namespace vexa::platform {

class Window;

// Message box styles and answers, as the player asks for them.
enum MessageBoxStyle : uint32_t {
  kMessageBoxOk = 0x0,
  kMessageBoxYesNo = 0x4,
  kMessageBoxIconError = 0x10,
  kMessageBoxIconQuestion = 0x20,
  kMessageBoxIconInformation = 0x40,
};
enum MessageBoxAnswer : int { kAnswerOk = 1, kAnswerYes = 6, kAnswerNo = 7 };

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Size of the primary screen in pixels; 0 when no display can be reached.
  virtual int32_t ScreenWidth() = 0;
  virtual int32_t ScreenHeight() = 0;
  // Shows a modal box, above owner when one is given, and returns the button chosen. Where no
  // display can be opened the caption and text go to standard output and a yes/no question is
  // answered no.
  virtual int MessageBox(const char* caption, const char* text, uint32_t style,
                         Window* owner = nullptr) = 0;
};

}  // namespace vexa::platform
