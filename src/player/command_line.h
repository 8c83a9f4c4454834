// The player's command-line text and the operations that cut switches and names out of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexa {

struct Ratio {
  int32_t numerator;
  int32_t denominator;
};

class CommandLine {
 public:
  // The text fits a buffer of this many bytes, its terminating zero included.
  static constexpr size_t kBufferBytes = 1024;

  CommandLine() = default;
  explicit CommandLine(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // Appends without separator; false (and nothing appended) when the result would not fit.
  bool Append(const std::string& more);
  // Cuts the text at the first "~".
  void CutAtTilde();

  // "/-X" drops every earlier "/X" with its argument, left to right.
  void ApplyCancels();

  // The first bare "/X": true, and cut.
  bool TakeBare(char letter);
  // The first "/X" followed by a number: its value, cut with its digits.
  std::optional<int32_t> TakeNumber(char letter);
  int32_t TakeNumber(char letter, int32_t fallback) {
    return TakeNumber(letter).value_or(fallback);
  }
  // The first "/X" followed by a ratio such as 12.5, 30;2 or -1.5: reduced, and cut.
  std::optional<Ratio> TakeRatio(char letter);
  Ratio TakeRatio(char letter, Ratio fallback) { return TakeRatio(letter).value_or(fallback); }

  bool HasSlash() const { return text_.find('/') != std::string::npos; }
  bool IsBlank() const;

  // Moves the first file name out of the text; false when none is left.
  bool TakeFileName(std::string* name);

 private:
  // Position of the first "/X" whose following character passes accept, or npos.
  template <typename Accept>
  size_t Find(char letter, Accept accept) const;

  std::string text_;
};

bool IsWhiteSpace(char c);

}  // namespace vexa
