/*
 * Writes a message box's content to standard output, and expands tabs by tracking the current
 * column.
 */
#include "platform/text_message_box.h"

#include <cstdio>
#include <cstring>

#include "platform/desktop.h"

namespace vexa::platform {

int PrintMessageBox(const char* caption, const char* text, uint32_t style) {
  std::printf("%s\n\n%s", caption, text);
  const size_t length = std::strlen(text);
  // The length test comes first so that empty text is not indexed before its start.
  if (length == 0 || text[length - 1] != '\n') std::printf("\n");
  std::fflush(stdout);
  return (style & kMessageBoxYesNo) ? kAnswerNo : kAnswerOk;
}

std::string ExpandTabs(const char* text) {
  constexpr size_t kStop = 8;
  std::string laidOut;
  size_t column = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\t') {
      // From 1 to 8: column 2 gives 6 spaces, column 8 gives 8.
      const size_t spaces = kStop - column % kStop;
      laidOut.append(spaces, ' ');
      column += spaces;
      continue;
    }
    laidOut += *c;
    // Columns count characters, not the bytes of one.
    if (*c == '\n') {
      column = 0;
    } else if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) {
      // UTF-8 continuation bytes, whose top bits are 10, do not get here.
      ++column;
    }
  }
  return laidOut;
}

}  // namespace vexa::platform
