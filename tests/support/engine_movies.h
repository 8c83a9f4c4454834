// Whole videos for the engine tests: every frame a fill of its own luma value, so that the picture
// shows which frame was decoded, with an optional sound track of a steady tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::testing {

// A sound track of given samples (interleaved when stereo).
struct EngineTrack {
  std::vector<int16_t> samples;
  uint32_t rate = 8000;
  uint32_t channels = 1;
  bool sixteenBit = true;
  uint32_t id = 0;
};

struct EngineMovie {
  uint32_t width = 32, height = 32;
  uint32_t frames = 10;
  uint32_t rateNumerator = 10, rateDenominator = 1;
  uint32_t videoFlags = 0;
  uint32_t padding = 0;      // bytes after each video packet, to make frames larger
  bool sound = false;        // a tone on one track
  bool silentTrack = false;  // one playable track whose packets are all empty
  uint32_t soundRate = 8000;
  bool sixteenBit = true;
  uint32_t trackId = 0;
  uint32_t trackBufferSize = 0;          // 0: the largest packet's sound
  std::vector<EngineTrack> tracks = {};  // more tracks, after the tone's
};

// The luma value every sample of frame number n (from 1) decodes to.
inline uint8_t FrameLuma(uint32_t n) {
  return static_cast<uint8_t>(16 + (n * 37) % 200);
}

std::vector<uint8_t> BuildEngineMovie(const EngineMovie& movie);

// A file that is removed again with the object.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

}  // namespace vexa::testing
