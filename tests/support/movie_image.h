// Builds container images byte by byte for tests: a header, the track tables, the frame index
// and frames made of given track and video packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::testing {

struct TestTrack {
  uint32_t bufferSize = 4096;
  uint32_t format = 0;
  uint32_t id = 0;
};

struct TestFrame {
  std::vector<std::vector<uint8_t>> trackPackets;  // one per track, without the length word
  std::vector<uint8_t> video;
  bool key = false;
};

struct TestMovie {
  std::string magic = "VXAi";
  uint32_t width = 16, height = 16;
  uint32_t rateNumerator = 30, rateDenominator = 1;
  uint32_t videoFlags = 0;
  std::vector<TestTrack> tracks;
  std::vector<TestFrame> frames;
};

// A well-formed image: sizeField, largestFrame and indexFrames follow from the frames, and each
// frame starts at an even offset.
std::vector<uint8_t> BuildMovieImage(const TestMovie& movie);

// Overwrites (or appends) the little-endian 32-bit word at offset, for tests that break a field.
void PutLE32(std::vector<uint8_t>* image, size_t offset, uint32_t value);

}  // namespace vexa::testing
