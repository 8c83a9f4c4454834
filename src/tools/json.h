// A small writer of JSON text for the tool's machine-readable output. Strings are always valid
// JSON: bytes that are not UTF-8 are escaped one by one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::tools {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the current object.
  JsonWriter& Key(const std::string& name);
  JsonWriter& String(const std::string& value);
  JsonWriter& Number(int64_t value);
  JsonWriter& Unsigned(uint64_t value);
  // The shortest decimal that reads back as value.
  JsonWriter& Real(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // Shorthands for a member: Key then the value.
  JsonWriter& Member(const std::string& name, const std::string& value) {
    return Key(name).String(value);
  }
  JsonWriter& Member(const std::string& name, const char* value) { return Key(name).String(value); }
  JsonWriter& Member(const std::string& name, int32_t value) { return Key(name).Number(value); }
  JsonWriter& Member(const std::string& name, uint32_t value) { return Key(name).Unsigned(value); }
  JsonWriter& Member(const std::string& name, bool value) { return Key(name).Bool(value); }

  const std::string& text() const { return text_; }

 private:
  void BeforeValue();
  void AppendEscape(uint32_t codePoint);

  std::string text_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool afterKey_ = false;
};

}  // namespace vexa::tools
