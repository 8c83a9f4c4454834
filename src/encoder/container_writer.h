// Writes the container: header, track tables, frame index and the frames, each frame's track
// packets followed by its video packet, every frame at an even offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace vexa {

struct ContainerTrack {
  uint32_t bufferSize;  // the largest count of decoded bytes a packet yields
  uint32_t format;      // TrackFormats bits
  uint32_t id;
};

struct ContainerSettings {
  char revision = 'i';  // 'f' to 'i'
  uint32_t width = 0, height = 0;
  uint32_t rateNumerator = 30, rateDenominator = 1;
  uint32_t videoFlags = 0;
  std::vector<ContainerTrack> tracks;
};

class ContainerWriter {
 public:
  explicit ContainerWriter(ContainerSettings settings);
  ~ContainerWriter();
  ContainerWriter(const ContainerWriter&) = delete;
  ContainerWriter& operator=(const ContainerWriter&) = delete;

  // One packet per track (empty: no sound in this frame) and the video packet. A key frame is
  // one that neither reads the previous picture nor leaves a block unwritten. False with a
  // message once the video would pass 4 GiB.
  bool AddFrame(const std::vector<std::span<const uint8_t>>& trackPackets,
                std::span<const uint8_t> video, bool keyFrame, std::string* error);
  uint32_t frameCount() const { return static_cast<uint32_t>(offsets_.size()); }

  // The whole video.
  bool Finish(std::vector<uint8_t>* image, std::string* error);
  bool FinishFile(const std::string& path, std::string* error);

 private:
  std::vector<uint8_t> Layout() const;
  bool ReadFrames(std::vector<uint8_t>* out, std::string* error);
  bool Usable(std::string* error) const;

  ContainerSettings settings_;
  std::FILE* frames_;  // frame data as it comes, kept out of memory
  uint64_t framesBytes_ = 0;
  std::vector<uint32_t> offsets_;  // from the first frame, key-frame bit included
  uint32_t largest_ = 0;
};

}  // namespace vexa
