// A file holding a video of known bytes, optionally between other bytes, for the input tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace vexa::testing {

// The byte at offset of every test video; neighbouring offsets differ, so a read from the wrong
// place shows.
inline uint8_t VideoByte(uint32_t offset) {
  return static_cast<uint8_t>(offset ^ (offset >> 8) ^ 0x5A);
}

inline std::vector<uint8_t> VideoBytes(uint32_t offset, uint32_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint32_t i = 0; i < count; ++i) bytes[i] = VideoByte(offset + i);
  return bytes;
}

// before bytes of 0xEE, the video's size bytes, then after bytes of 0xDD.
class TestVideoFile {
 public:
  explicit TestVideoFile(uint32_t size, uint32_t before = 0, uint32_t after = 0) {
    char name[] = "/tmp/vexa_input_XXXXXX";
    const int handle = ::mkstemp(name);
    path_ = name;
    std::vector<uint8_t> bytes(before, 0xEE);
    const std::vector<uint8_t> video = VideoBytes(0, size);
    bytes.insert(bytes.end(), video.begin(), video.end());
    bytes.insert(bytes.end(), after, 0xDD);
    if (handle >= 0) {
      ok_ = ::write(handle, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      ::close(handle);
    }
  }
  ~TestVideoFile() { ::unlink(path_.c_str()); }
  TestVideoFile(const TestVideoFile&) = delete;
  TestVideoFile& operator=(const TestVideoFile&) = delete;

  bool ok() const { return ok_; }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace vexa::testing
