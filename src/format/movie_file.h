// The container: a 44-byte header, three per-track tables, a frame index, then the frames, each
// one packet per sound track followed by the video packet. All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

inline constexpr uint32_t kMovieHeaderBytes = 44;

struct MovieHeader {
  char magic[4];
  uint32_t sizeField;  // byte size of the video minus 8
  uint32_t frameCount;
  uint32_t largestFrame;
  uint32_t indexFrames;
  uint32_t width;
  uint32_t height;
  uint32_t rateNumerator;
  uint32_t rateDenominator;
  uint32_t videoFlags;
  uint32_t trackCount;
};

// videoFlags bits.
inline constexpr uint32_t VIDEO_GRAYSCALE = 0x00020000;
inline constexpr uint32_t VIDEO_ALPHA = 0x00100000;
inline constexpr uint32_t VIDEO_DISPLAY_OPTION = 0x70000000;

// TrackFormats bits.
inline constexpr uint32_t TRACK_RATE = 0x0000FFFF;
inline constexpr uint32_t TRACK_DCT = 0x10000000;
inline constexpr uint32_t TRACK_STEREO = 0x20000000;
inline constexpr uint32_t TRACK_16BIT = 0x40000000;
inline constexpr uint32_t TRACK_RDFT = 0x80000000;

inline uint32_t LoadLE32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}
inline void StoreLE32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void ParseMovieHeader(const uint8_t* bytes, MovieHeader* header);
// "VXAf" to "VXAi".
bool HasVexaMagic(const MovieHeader& header);
// The open's checks of a header, in order: magic, frame count, frame rate, picture size. Returns
// the message for the first that fails, or null.
const char* CheckMovieHeader(const MovieHeader& header);
// 'f' to 'i', from the magic.
char MovieRevision(const MovieHeader& header);
// MOVIE_REV_BEFORE_I and MOVIE_REV_BEFORE_H as the revision asks.
uint32_t RevisionFlagsOf(char revision);
inline uint32_t RevisionFlags(const MovieHeader& header) {
  return RevisionFlagsOf(MovieRevision(header));
}

// Where the tables and the index start, and how many bytes header, tables and index take.
constexpr uint64_t TrackTableOffset(uint32_t table, uint32_t trackCount) {
  return kMovieHeaderBytes + uint64_t{4} * table * trackCount;
}
constexpr uint64_t FrameIndexOffset(uint32_t trackCount) {
  return TrackTableOffset(3, trackCount);
}
constexpr uint64_t LayoutBytes(const MovieHeader& header) {
  return FrameIndexOffset(header.trackCount) + uint64_t{4} * (uint64_t{header.indexFrames} + 1);
}

struct PlaneSizes {
  uint32_t lumaWidth, lumaHeight, chromaWidth, chromaHeight;
};
// For a picture that fits (PictureBytes at most kLargestPictureBytes): the planes of a larger one
// cannot be described in 32 bits.
PlaneSizes ComputePlaneSizes(uint32_t width, uint32_t height);
// Bytes of a width x height picture's three planes, without wrapping.
uint64_t PictureBytes(uint32_t width, uint32_t height);
// The most bytes one picture may take: the largest block the engine can allocate.
inline constexpr uint64_t kLargestPictureBytes = 0xFFFFFFF0u;

// Whole frames per second, at least 1; the denominator must not be 0.
uint32_t WholeFps(uint32_t rateNumerator, uint32_t rateDenominator);

// The frame index, read in place from its little-endian bytes.
struct FrameIndexView {
  const uint8_t* bytes;
  uint32_t entries;
  uint32_t Entry(uint32_t i) const { return LoadLE32(bytes + uint64_t{4} * i); }
  uint32_t Offset(uint32_t i) const { return Entry(i) & ~1u; }
  bool IsKeyFrame(uint32_t i) const { return (Entry(i) & 1) != 0; }
};

// Checks the index of a header already checked by CheckMovieHeader: enough entries, offsets that
// never decrease and stay inside the size the header gives, frames no longer than largestFrame
// and a largestFrame not far above the largest frame. Returns a message or null.
const char* CheckFrameIndex(const MovieHeader& header, FrameIndexView index);
// How many frames from the first are whole in the first availableBytes of the video: a file cut
// short plays up to the cut.
uint32_t CompleteFrames(FrameIndexView index, uint32_t frameCount, uint64_t availableBytes);

// The busiest window of one second (in whole frames) of the raw index entries.
struct PeakRate {
  uint32_t rate;
  uint32_t frame;
};
PeakRate ComputePeakRate(FrameIndexView index, uint32_t frameCount, uint32_t fps);
uint32_t CountKeyFrames(FrameIndexView index, uint32_t frameCount);
// Where decoding must start for frame i (from 0) to come out exact: the nearest key frame at or
// before it, or frame 0 when none is (a file without key bits decodes from its start).
uint32_t KeyFrameAtOrBefore(FrameIndexView index, uint32_t i);

// One track's packet inside a frame (data after its length word; length 0 = no sound).
struct TrackPacket {
  const uint8_t* data;
  uint32_t length;
};

// Walks a frame: fills packets[0 .. trackCount) and the video packet. Returns null, or a message
// when the length words or packets run past the end of the frame.
const char* WalkFrame(const uint8_t* frame, uint32_t frameLength, uint32_t trackCount,
                      TrackPacket* packets, TrackPacket* video);

// Every check above on a video image in memory (the header, tables and index must be whole, the
// frames may be cut short); on success fills what it found.
struct MovieImage {
  MovieHeader header;
  const uint8_t* trackTables;  // TrackBufferSizes, TrackFormats, TrackIds, 4 x trackCount each
  FrameIndexView index;
  uint32_t completeFrames;  // below frameCount when the image ends early
};
const char* CheckMovieImage(const uint8_t* data, size_t size, MovieImage* image);
uint32_t TrackTableEntry(const MovieImage& image, uint32_t table, uint32_t track);

}  // namespace vexa
