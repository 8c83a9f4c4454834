// Encodes pictures into video packets, frame after frame, keeping the reconstruction the
// decoder will produce as the reference of the next frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/plane_encoder.h"
#include "video/video_frame.h"

namespace vexa {

inline constexpr uint32_t kDefaultQuality = 50;
inline constexpr uint32_t kDefaultKeyInterval = 300;

struct VideoEncoderSettings {
  char revision = 'i';  // 'f' to 'i'
  uint32_t width = 0, height = 0;
  uint32_t quality = kDefaultQuality;          // 1 (smallest) to 100 (best)
  uint32_t keyInterval = kDefaultKeyInterval;  // frames from one key frame to the next
  bool alpha = false;
  bool gray = false;
};

// A picture of the encoder's size: Y, then Cb and Cr at half size rounded up (unused when
// gray), and the alpha samples when the video has alpha.
struct SourcePicture {
  const uint8_t* planes[3];
  uint32_t strides[3];
  const uint8_t* alpha = nullptr;
  uint32_t alphaStride = 0;
};

struct VideoStats {
  uint64_t frames = 0, keyFrames = 0;
  uint64_t types[10] = {};
  uint64_t subtypes[10] = {};
  PlaneWriter::Bits bits;
};

class VideoEncoder {
 public:
  explicit VideoEncoder(const VideoEncoderSettings& settings);

  // The next frame's video packet; keyFrame when no block reads the previous picture.
  bool EncodeFrame(const SourcePicture& picture, std::vector<uint8_t>* packet, bool* keyFrame);

  // The last frame as decoded: a PlaneSet (Y, then the chroma planes in packet order) and the
  // alpha plane.
  const uint8_t* picture() const { return pictures_[current_].data(); }
  const uint8_t* alphaPlane() const { return alphas_[current_].data(); }
  const PlaneSetLayout& layout() const { return layout_; }
  uint32_t headerFlags() const;
  // The flags a player opens the video with.
  uint32_t movieFlags() const;
  const VideoStats& stats() const { return stats_; }

 private:
  bool EncodePlanes(bool intraOnly, std::vector<uint8_t>* planes, PlaneStats* stats);
  void LoadSource(const SourcePicture& picture);

  VideoEncoderSettings settings_;
  PlaneSetLayout layout_;
  // The base quantiser table and the rate-distortion trade of the luma and alpha planes ([0])
  // and of the chroma planes ([1]).
  uint32_t quantiser_[2];
  double lambda_[2];
  std::vector<uint8_t> source_, sourceAlpha_;
  std::vector<uint8_t> pictures_[2], alphas_[2];
  int current_ = 0;
  std::unique_ptr<PlaneEncoder> planes_[4];  // alpha, Y, first and second chroma
  VideoStats stats_;
};

}  // namespace vexa
