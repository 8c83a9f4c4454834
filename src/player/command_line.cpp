/*
 * Cuts switches and file names out of one shared text, so that whatever is left over can be tested
 * for mistakes. A Take method for a switch has Find locate the slash where the next character
 * fits, reads the argument behind it and erases what it read; a switch that does not fit stays in
 * the text. Cancels have to be applied before switches are taken, as they act on switches still
 * present. File names come last, because TakeFileName takes whatever word stands first, even a
 * switch.
 */
#include "player/command_line.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace vexa {

namespace {

// toupper is undefined for negative values other than EOF, so a byte above 0x7F is made unsigned
// first.
char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number starts with a digit, or "-" and a digit.
bool StartsNumber(const std::string& text, size_t at) {
  if (at < text.size() && IsDigit(text[at])) return true;
  return at + 1 < text.size() && text[at] == '-' && IsDigit(text[at + 1]);
}

struct Fraction {
  int64_t numerator;
  int64_t denominator;
};

Fraction Reduce(Fraction f) {
  // Zero parts return early: 0/0 would have a gcd of 0 and divide by it.
  if (f.numerator == 0 || f.denominator == 0) return f;
  const int64_t divisor = std::gcd(f.numerator, f.denominator);
  return {f.numerator / divisor, f.denominator / divisor};
}

// Digits with an optional "." and more digits, as an integer over a power of ten. Kept within
// 31 bits so that the products below cannot overflow.
Fraction ReadDecimal(const std::string& text, size_t* at) {
  // "12.5" grows from 12/1 to 125/10 and is reduced to 25/2; no digits at all give 0/1.
  Fraction f{0, 1};
  bool fraction = false;
  while (*at < text.size()) {
    const char c = text[*at];
    if (IsDigit(c)) {
      f.numerator = (f.numerator * 10 + (c - '0')) & 0x7FFFFFFF;
      if (fraction) f.denominator = (f.denominator * 10) & 0x7FFFFFFF;
    } else if (c == '.' && !fraction) {
      fraction = true;
    } else {
      break;
    }
    ++*at;
  }
  return Reduce(f);
}

int32_t ToInt32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// End of a switch's argument starting at at: a quoted argument runs to and including its closing
// quote, any other while characters are above 0x20 and not "/".
size_t ArgumentEnd(const std::string& text, size_t at) {
  if (at < text.size() && text[at] == '"') {
    const size_t close = text.find('"', at + 1);
    return close == std::string::npos ? text.size() : close + 1;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) > 0x20 && text[at] != '/') ++at;
  return at;
}

std::string TrimWhite(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsWhiteSpace(text[first])) ++first;
  while (last > first && IsWhiteSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

bool IsWhiteSpace(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x01 && u <= 0x20;
}

bool CommandLine::Append(const std::string& more) {
  // The >= leaves room for the terminating zero: 1023 characters fit, 1024 do not.
  if (text_.size() + more.size() >= kBufferBytes) return false;
  text_ += more;
  return true;
}

void CommandLine::CutAtTilde() {
  const size_t tilde = text_.find('~');
  if (tilde != std::string::npos) text_.resize(tilde);
}

void CommandLine::ApplyCancels() {
  size_t at = 0;
  while ((at = text_.find("/-", at)) != std::string::npos) {
    if (at + 2 == text_.size()) {
      text_.resize(at);
      return;
    }
    const char letter = Upper(text_[at + 2]);
    if (!std::isalpha(static_cast<unsigned char>(letter))) {
      at += 2;
      continue;
    }
    // Earlier switches of that letter go, with their arguments.
    for (size_t earlier = 0; earlier < at;) {
      if (text_[earlier] == '/' && Upper(text_[earlier + 1]) == letter) {
        // The limit at at keeps a quoted argument that closes late, or not at all, from swallowing
        // the cancel itself.
        const size_t end = std::min(ArgumentEnd(text_, earlier + 2), at);
        text_.erase(earlier, end - earlier);
        // earlier stays put, as the erase moved the next character into its place; at shifts back
        // to stay on the cancel.
        at -= end - earlier;
      } else {
        ++earlier;
      }
    }
    text_.erase(at, 3);
  }
}

// accept gets the index after the letter, which may equal the text's size, so it has to check the
// range itself.
template <typename Accept>
size_t CommandLine::Find(char letter, Accept accept) const {
  const char wanted = Upper(letter);
  for (size_t at = text_.find('/'); at != std::string::npos; at = text_.find('/', at + 1)) {
    if (at + 1 < text_.size() && Upper(text_[at + 1]) == wanted && accept(at + 2)) return at;
  }
  return std::string::npos;
}

bool CommandLine::TakeBare(char letter) {
  const size_t at = Find(letter, [this](size_t next) {
    // "/" and white space sort below "0", so "/l/s" holds two bare switches and "/L3" none. "-"
    // passes too, so a caller that also takes a number must do that first.
    return next >= text_.size() || static_cast<unsigned char>(text_[next]) < '0';
  });
  if (at == std::string::npos) return false;
  text_.erase(at, 2);
  return true;
}

std::optional<int32_t> CommandLine::TakeNumber(char letter) {
  const size_t at = Find(letter, [this](size_t next) { return StartsNumber(text_, next); });
  if (at == std::string::npos) return std::nullopt;
  size_t end = at + 2;
  const bool negative = text_[end] == '-';
  if (negative) ++end;
  uint32_t value = 0;  // wraps like a 32-bit register
  while (end < text_.size() && IsDigit(text_[end])) value = value * 10 + (text_[end++] - '0');
  text_.erase(at, end - at);
  return static_cast<int32_t>(negative ? 0u - value : value);
}

std::optional<Ratio> CommandLine::TakeRatio(char letter) {
  const size_t at = Find(letter, [this](size_t next) { return StartsNumber(text_, next); });
  if (at == std::string::npos) return std::nullopt;
  size_t end = at + 2;
  const bool negative = text_[end] == '-';
  if (negative) ++end;
  Fraction value = ReadDecimal(text_, &end);
  if (end < text_.size() && text_[end] == ';') {
    ++end;
    const Fraction divisor = ReadDecimal(text_, &end);
    // Divides by multiplying crosswise: "12.5;2" is 25/2 over 2/1, which gives 25/4.
    value = Reduce({value.numerator * divisor.denominator, value.denominator * divisor.numerator});
  }
  if (negative) value.numerator = -value.numerator;
  // "30;0" arrives here as 30/0 and leaves as 30/1, so a ratio that was read has no zero
  // denominator at this point.
  if (value.denominator == 0) value.denominator = 1;
  text_.erase(at, end - at);
  return Ratio{ToInt32(value.numerator), ToInt32(value.denominator)};
}

bool CommandLine::IsBlank() const {
  return TrimWhite(text_).empty();
}

bool CommandLine::TakeFileName(std::string* name) {
  size_t at = 0;
  while (at < text_.size() && IsWhiteSpace(text_[at])) ++at;
  if (at == text_.size()) {
    text_.clear();
    return false;
  }
  size_t close;
  // A quote that is not closed falls to the other branch and stays part of the name.
  if (text_[at] == '"' && (close = text_.find('"', at + 1)) != std::string::npos) {
    *name = text_.substr(at + 1, close - at - 1);
    at = close + 1;
  } else {
    size_t end = at;
    while (end < text_.size() && !IsWhiteSpace(text_[end])) ++end;
    *name = text_.substr(at, end - at);
    at = end;
    while (at < text_.size() && IsWhiteSpace(text_[at])) ++at;
    // One comma after the white space is a separator: "a , b" gives "a", then "b".
    if (at < text_.size() && text_[at] == ',') ++at;
  }
  *name = TrimWhite(*name);
  text_ = TrimWhite(text_.substr(at));
  return true;
}

}  // namespace vexa
