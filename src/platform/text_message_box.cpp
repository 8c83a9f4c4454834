#include "platform/text_message_box.h"

#include <cstdio>
#include <cstring>

#include "platform/desktop.h"

namespace vexa::platform {

int PrintMessageBox(const char* caption, const char* text, uint32_t style) {
  std::printf("%s\n\n%s", caption, text);
  const size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '\n') std::printf("\n");
  std::fflush(stdout);
  return (style & kMessageBoxYesNo) ? kAnswerNo : kAnswerOk;
}

}  // namespace vexa::platform
