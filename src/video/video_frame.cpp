/*
 * Turns one video packet into planes by handing each plane's bitstream to DecodePlane in packet
 * order: optional alpha, Y, then the two chroma planes. The layout computed from the picture size
 * supplies every plane's geometry and its offsets into the picture and the same-blocks record.
 * Where a length word exists it locates the next plane; elsewhere the next plane starts where the
 * previous decode ended, so one broken plane can cost those behind it. Planes that can't be
 * located are filled from the reference.
 */
#include "video/video_frame.h"

#include <cstring>

#include "format/movie_flags.h"
#include "video/bit_reader.h"
#include "video/mmx_state.h"

namespace vexa {

namespace {

constexpr uint32_t kHeaderAlpha = 0x00100000;

uint32_t RoundUp8(uint64_t value) {
  return static_cast<uint32_t>((value + 7) & ~uint64_t{7});
}

// A part of the packet that starts with its own length word (which counts itself).
bool LengthPart(const uint8_t* packet, uint32_t packetLength, uint32_t at, uint32_t* length) {
  // Callers keep at no greater than packetLength, so the subtraction cannot wrap.
  if (packetLength - at < 4) return false;
  *length = LoadWordLE(packet + at);
  return *length >= 4 && *length <= packetLength - at;
}

}  // namespace

uint64_t SameBlocksBytes(uint32_t lumaStride, uint32_t lumaRows) {
  // Y and alpha take one byte a block and each chroma plane a quarter of that: a 64 x 32 luma
  // plane has 32 blocks, so 1 + 32 + 8 + 8 + 32 = 81.
  return 1 + uint64_t{lumaStride / 8} * (lumaRows / 8) * 5 / 2;
}

PlaneSetLayout ComputePlaneSetLayout(uint32_t width, uint32_t height, uint32_t lumaStride,
                                     uint32_t lumaRows) {
  PlaneSetLayout layout;
  layout.luma = {RoundUp8(width), RoundUp8(height), lumaStride, lumaRows, 1};
  // Odd sizes round up before the rounding to blocks: width 50 gives 25, then 32.
  layout.chroma = {RoundUp8((uint64_t{width} + 1) / 2), RoundUp8((uint64_t{height} + 1) / 2),
                   lumaStride / 2, lumaRows / 2, 2};
  const uint64_t lumaBytes = uint64_t{lumaStride} * lumaRows;
  layout.chromaOffset[0] = lumaBytes;
  layout.chromaOffset[1] = lumaBytes + lumaBytes / 4;
  layout.bytes = lumaBytes + lumaBytes / 2;
  layout.mapBytes = uint64_t{lumaStride / 16} * (lumaRows / 16) + 1;
  const uint64_t lumaBlocks = uint64_t{lumaStride / 8} * (lumaRows / 8);
  layout.sameOffset[0] = 1;
  layout.sameOffset[1] = 1 + lumaBlocks;
  layout.sameOffset[2] = 1 + lumaBlocks + lumaBlocks / 4;
  layout.sameOffset[3] = 1 + lumaBlocks + lumaBlocks / 2;
  layout.sameBytes = SameBlocksBytes(lumaStride, lumaRows);
  return layout;
}

bool DecodeVideoFrame(uint8_t* dest, const uint8_t* ref, uint8_t* destAlpha,
                      const uint8_t* refAlpha, uint8_t* changedMap, uint8_t* sameBlocks,
                      uint32_t width, uint32_t height, uint32_t lumaStride, uint32_t lumaRows,
                      const uint8_t* packet, uint32_t packetLength, uint32_t keyFrame,
                      const BundleBuffers& bundles, uint32_t movieFlags, uint32_t headerFlags) {
  UpdateMmxState(movieFlags);
  const PlaneSetLayout layout = ComputePlaneSetLayout(width, height, lumaStride, lumaRows);
  // Chroma that fits half a stride divisible by 16 implies that luma fits too, so luma needs no
  // test. Width 40 fits a stride of 48 but its chroma width is 24, the whole half stride.
  if (lumaStride % 16 != 0 || lumaRows % 16 != 0 || layout.chroma.width > layout.chroma.stride ||
      layout.chroma.height > layout.chroma.rows) {
    return false;
  }
  // The record's generations: its first byte holds the last decode's. After the last, the
  // record starts again from nothing, so that no older byte can pass for a newer generation.
  uint8_t previous = sameBlocks[0];
  if (previous == 0xFF) {
    std::memset(sameBlocks, 0, layout.sameBytes);
    previous = 0;
  }
  const uint8_t current = static_cast<uint8_t>(previous + 1);
  // Stored before any plane is decoded, so even a damaged frame uses up its generation, and blocks
  // it leaves unmarked are not claimed next time.
  sameBlocks[0] = current;
  const uint8_t* const packetEnd = packet + packetLength;
  const bool decodeAlpha = (headerFlags & kHeaderAlpha) && (movieFlags & MOVIE_ALPHA);
  // In grayscale the chroma planes are neither decoded nor filled from the reference.
  const bool chroma = (movieFlags & MOVIE_GRAYSCALE) == 0;
  uint8_t* destChroma[2] = {dest + layout.chromaOffset[0], dest + layout.chromaOffset[1]};
  const uint8_t* refChroma[2] = {ref + layout.chromaOffset[0], ref + layout.chromaOffset[1]};
  bool clean = true;
  auto decode = [&](uint8_t* to, const uint8_t* from, const PlaneGeometry& geometry, int part,
                    const uint8_t* start, const uint8_t* end) {
    const SameBlocks same = {sameBlocks + layout.sameOffset[part], previous, current};
    const uint8_t* next = DecodePlane(to, from, geometry, start, end, keyFrame, changedMap, same,
                                      bundles, movieFlags);
    clean = clean && next != nullptr;
    return next;
  };
  // Planes that cannot be located keep the reference whole.
  auto keepFrom = [&](int firstPlane) {
    clean = false;
    // Planes count in packet order here (0 alpha, 1 Y, 2 and 3 chroma), unlike the part numbers
    // that index sameOffset.
    if (firstPlane <= 0 && decodeAlpha) KeepReference(destAlpha, refAlpha, layout.luma, 0, 0);
    if (firstPlane <= 1) KeepReference(dest, ref, layout.luma, 0, 0);
    for (int c = 0; c < 2 && chroma; ++c) {
      if (firstPlane <= 2 + c) KeepReference(destChroma[c], refChroma[c], layout.chroma, 0, 0);
    }
    return false;
  };

  uint32_t at = 0, length = 0;
  if (headerFlags & kHeaderAlpha) {
    if (!LengthPart(packet, packetLength, at, &length)) return keepFrom(0);
    if (decodeAlpha)
      decode(destAlpha, refAlpha, layout.luma, 3, packet + at + 4, packet + at + length);
    // The length word steps over alpha even when it is not decoded or breaks.
    at += length;
  }
  const uint8_t* chromaStart;
  if ((movieFlags & MOVIE_REV_BEFORE_I) == 0) {
    if (!LengthPart(packet, packetLength, at, &length)) return keepFrom(1);
    decode(dest, ref, layout.luma, 0, packet + at + 4, packet + at + length);
    chromaStart = packet + at + length;
  } else {
    chromaStart = decode(dest, ref, layout.luma, 0, packet + at, packetEnd);
    // DecodePlane has already filled the rest of Y, so only chroma is left to keep.
    if (chromaStart == nullptr) return keepFrom(2);
  }
  if (chroma) {
    const uint8_t* second =
        decode(destChroma[0], refChroma[0], layout.chroma, 1, chromaStart, packetEnd);
    if (second == nullptr) return keepFrom(3);
    decode(destChroma[1], refChroma[1], layout.chroma, 2, second, packetEnd);
  }
  return clean;
}

}  // namespace vexa
