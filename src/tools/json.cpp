/*
 * Builds JSON text in one string and places the separators itself. Every value and every opening
 * bracket first passes through BeforeValue, which relies on first_, a stack with a flag for each
 * open container, and on afterKey_, set between a key and its value. Begin and End calls must pair
 * up, since each End pops that stack unchecked.
 */
#include "tools/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vexa::tools {

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[at], or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  // Some leads narrow these bounds: E0 80 80 would be an overlong form, and ED A0 80 a surrogate.
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so the bytes read after it lie inside the text.
  if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

// Writes the comma between members. For { "a": 1, "b": 2 } it comes before the key "b"; the value
// 2 finds afterKey_ set and adds none.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) text_ += ", ";
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  text_ += "{ ";
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  first_.pop_back();
  text_ += " }";
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  text_ += "[";
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  first_.pop_back();
  text_ += "]";
  return *this;
}

JsonWriter& JsonWriter::Key(const std::string& name) {
  String(name);
  text_ += ": ";
  // Set after String, whose own BeforeValue would otherwise clear it and leave the value to add a
  // comma.
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(const std::string& value) {
  BeforeValue();
  text_ += '"';
  for (size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      // Valid UTF-8 passes as it is; any other byte (names on Linux are bytes) is written as
      // the code point of the same number, so that the text stays valid JSON.
      const size_t length = Utf8SequenceLength(value, i);
      if (length > 0) {
        text_.append(value, i, length);
        i += length;
      } else {
        AppendEscape(c);
        ++i;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += static_cast<char>(c);
    } else if (c == '\n') {
      text_ += "\\n";
    } else if (c == '\t') {
      text_ += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(c);
    } else {
      text_ += static_cast<char>(c);
    }
    ++i;
  }
  text_ += '"';
  return *this;
}

void JsonWriter::AppendEscape(uint32_t codePoint) {
  char escaped[8];
  std::snprintf(escaped, sizeof(escaped), "\\u%04x", codePoint);
  text_ += escaped;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Unsigned(uint64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Real(double value) {
  BeforeValue();
  // JSON has no form for infinities or NaN.
  if (!std::isfinite(value)) {
    text_ += "null";
    return *this;
  }
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  // to_chars writes no terminator, so the end comes from result.ptr.
  text_.append(digits, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

}  // namespace vexa::tools
