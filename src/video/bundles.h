// The nine value streams a plane's blocks take their values from, sent in chunks at band starts.
#pragma once

#include <cstdint>
#include <vector>

#include "video/bit_reader.h"
#include "video/value_tree.h"

namespace vexa {

// In the order in which they are refilled.
enum BundleId : uint32_t {
  kBlockTypes,
  kScaledSubtypes,
  kColours,
  kPatternRows,
  kOffsetsX,
  kOffsetsY,
  kDcIntra,
  kDcInter,
  kRunLengths,
  kBundleCount
};

// The nine buffers, allocated once per movie and shared by all its planes and frames. DcIntra
// and DcInter hold 16-bit values, the others bytes. Each buffer holds BundleBufferBytes for the
// movie's LumaStride.
struct BundleBuffers {
  void* buffers[kBundleCount];
  uint32_t lumaStride;
};

uint32_t BundleBufferBytes(BundleId id, uint32_t lumaStride);
// Values a chunk of the bundle may hold.
uint32_t BundleCapacity(BundleId id, uint32_t lumaStride);
// Bits of a chunk's count in a plane of decodedWidth.
uint32_t BundleCountWidth(BundleId id, uint32_t decodedWidth);

// Buffers of our own for callers without an engine (tools, tests, fuzzing).
class BundleStorage {
 public:
  explicit BundleStorage(uint32_t lumaStride);
  const BundleBuffers& buffers() const { return buffers_; }

 private:
  std::vector<uint32_t> words_;
  BundleBuffers buffers_;
};

// One bundle's state during a plane decode. Values are taken from [read, end).
struct Bundle {
  uint8_t* bytes;
  uint32_t read, end, capacity;
  uint32_t countWidth;
  bool finished;
  ValueTree tree;

  uint32_t Available() const { return end - read; }
  uint16_t* Words() const { return reinterpret_cast<uint16_t*>(bytes); }
};

// The next n values of a byte bundle, or null when fewer are left (a stream error).
inline const uint8_t* TakeValue(Bundle& b, uint32_t n = 1) {
  if (b.Available() < n) return nullptr;
  const uint8_t* values = b.bytes + b.read;
  b.read += n;
  return values;
}
// The next value of a 16-bit bundle; false when none is left.
inline bool TakeValue(Bundle& b, uint16_t* value) {
  if (b.Available() < 1) return false;
  *value = b.Words()[b.read++];
  return true;
}

struct BundleSet {
  Bundle bundle[kBundleCount];
  ValueTree highNibbleTrees[16];
  uint32_t previousHighNibble;
  bool olderColours;  // sign-and-magnitude colours of the revisions before i
};

void StartBundles(BundleSet* set, const BundleBuffers& buffers, uint32_t decodedWidth,
                  uint32_t movieFlags);
// Reads a chunk into every bundle that is used up and not finished. False when a chunk breaks
// the stream's limits (a count above capacity, a type repeat past the count); the bundle is
// then left empty.
// Runs the form that CpuFlags() allows.
bool RefillBundles(BundleSet* set, BitReader& reader);
using BundleRefiller = bool (*)(BundleSet* set, BitReader& reader);
BundleRefiller ChooseBundleRefiller(uint32_t flags);
bool RefillBundlesPlain(BundleSet* set, BitReader& reader);
#if VEXA_BMI2_FORMS
bool RefillBundlesBmi2(BundleSet* set, BitReader& reader);
#endif

}  // namespace vexa
