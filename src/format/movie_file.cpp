/*
 * Checks and reads the container from bytes in memory, without copying the tables, the index or
 * the frames. The image check parses the header, makes sure the index lies inside the data and
 * tests its order before counting the whole frames. The index functions after it rely on that
 * order and do no bounds checks of their own. Failures come back as message texts, with null for
 * success.
 */
#include "format/movie_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "format/movie_flags.h"

namespace vexa {

namespace {

// How far above twice the largest frame the largest-frame field may be.
constexpr uint64_t kLargestFrameSlack = 65536;

}  // namespace

void ParseMovieHeader(const uint8_t* bytes, MovieHeader* header) {
  std::memcpy(header->magic, bytes, 4);
  uint32_t* fields[] = {&header->sizeField,     &header->frameCount,      &header->largestFrame,
                        &header->indexFrames,   &header->width,           &header->height,
                        &header->rateNumerator, &header->rateDenominator, &header->videoFlags,
                        &header->trackCount};
  // The list follows the file's order, so field i lies at byte 4 + 4 * i: sizeField at 4,
  // trackCount at 40.
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = LoadLE32(bytes + 4 + 4 * i);
}

char MovieRevision(const MovieHeader& header) {
  return header.magic[3];
}

bool HasVexaMagic(const MovieHeader& header) {
  const char revision = MovieRevision(header);
  return std::memcmp(header.magic, "VXA", 3) == 0 && revision >= 'f' && revision <= 'i';
}

const char* CheckMovieHeader(const MovieHeader& header) {
  if (!HasVexaMagic(header)) return "Not a Vexa file.";
  if (header.frameCount == 0) return "The file doesn't contain any compressed frames yet.";
  if (header.rateNumerator == 0 || header.rateDenominator == 0) {
    return "The file's frame rate is zero.";
  }
  if (header.width == 0 || header.height == 0) return "The file's picture size is zero.";
  return nullptr;
}

uint32_t RevisionFlagsOf(char revision) {
  switch (revision) {
    case 'f':
    case 'g':
      return MOVIE_REV_BEFORE_I | MOVIE_REV_BEFORE_H;
    case 'h':
      return MOVIE_REV_BEFORE_I;
    default:
      return 0;
  }
}

PlaneSizes ComputePlaneSizes(uint32_t width, uint32_t height) {
  PlaneSizes sizes;
  // Half the width rounded up, then up to a multiple of 8: 321 gives 161, then 168, and a luma
  // width of 336. The sum is taken in 64 bits so that the largest width does not wrap.
  sizes.chromaWidth = static_cast<uint32_t>((uint64_t{width} + 1) / 2 + 7) & ~7u;
  sizes.chromaHeight = static_cast<uint32_t>((uint64_t{height} + 1) / 2 + 7) & ~7u;
  sizes.lumaWidth = 2 * sizes.chromaWidth;
  sizes.lumaHeight = 2 * sizes.chromaHeight;
  return sizes;
}

uint64_t PictureBytes(uint32_t width, uint32_t height) {
  // Chroma sides as ComputePlaneSizes takes them, each below 2^32; the luma plane is four of them.
  const uint64_t chromaWidth = ((uint64_t{width} + 1) / 2 + 7) & ~uint64_t{7};
  const uint64_t chromaHeight = ((uint64_t{height} + 1) / 2 + 7) & ~uint64_t{7};
  // Four chroma planes' worth of luma plus two of chroma: 320 x 240 gives 6 * 160 * 120 = 115,200.
  return 6 * chromaWidth * chromaHeight;
}

uint32_t WholeFps(uint32_t rateNumerator, uint32_t rateDenominator) {
  // Half the denominator rounds to the nearest whole rate: 30000/1001 gives 30. A rate of 1/10
  // would give 0 and is raised to 1 below.
  const uint64_t fps = (uint64_t{rateNumerator} + rateDenominator / 2) / rateDenominator;
  return static_cast<uint32_t>(std::clamp<uint64_t>(fps, 1, 0xFFFFFFFFu));
}

const char* CheckFrameIndex(const MovieHeader& header, FrameIndexView index) {
  // Frame i ends where entry i + 1 starts, so n frames need n + 1 entries. The 64-bit sum cannot
  // wrap at the largest frame count.
  if (header.indexFrames < header.frameCount || index.entries < header.frameCount + uint64_t{1}) {
    return "The file's frame index is shorter than its frame count.";
  }
  const uint64_t end = uint64_t{header.sizeField} + 8;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < header.frameCount; ++i) {
    const uint32_t start = index.Offset(i), next = index.Offset(i + 1);
    // Has to come before the subtraction below, which would wrap for a decreasing pair.
    if (next < start) return "The file's frame index is out of order.";
    if (next > end) return "The file's frame index points past the end of the file.";
    largest = std::max(largest, next - start);
  }
  // If the largest frame has 10,000 bytes, the field may be anything from 10,000 to 85,536.
  if (largest > header.largestFrame) return "A frame is larger than the file's largest frame size.";
  // The field sizes a buffer: one far above every frame only costs memory, and is damage.
  if (header.largestFrame > uint64_t{2} * largest + kLargestFrameSlack) {
    return "The file's largest frame size is far above its frames.";
  }
  return nullptr;
}

// Stops at the first frame whose end lies past the available bytes, which is enough because the
// offsets do not decrease. With frame ends at 100, 250 and 400 and 300 bytes available, the result
// is 2.
uint32_t CompleteFrames(FrameIndexView index, uint32_t frameCount, uint64_t availableBytes) {
  uint32_t complete = 0;
  while (complete < frameCount && index.Offset(complete + 1) <= availableBytes) ++complete;
  return complete;
}

PeakRate ComputePeakRate(FrameIndexView index, uint32_t frameCount, uint32_t fps) {
  PeakRate peak{0, 0};
  if (frameCount > fps) {
    for (uint32_t j = 0; j + fps < frameCount; ++j) {
      const uint32_t window = index.Entry(j + fps) - index.Entry(j);
      // The strict comparison keeps the earliest of equally busy windows.
      if (window > peak.rate) peak = {window, j};
    }
  }
  if (peak.rate == 0) {
    // Without a window to measure, the whole movie is scaled to one second: 10 frames with 50,000
    // bytes at 30 fps give 150,000. The product needs 64 bits, and the result is capped to fit the
    // field.
    const uint64_t whole = uint64_t{index.Entry(frameCount) - index.Entry(0)} * fps / frameCount;
    peak = {static_cast<uint32_t>(std::min<uint64_t>(whole, 0xFFFFFFFFu)), 0};
  }
  return peak;
}

uint32_t CountKeyFrames(FrameIndexView index, uint32_t frameCount) {
  uint32_t keys = 0;
  for (uint32_t i = 0; i < frameCount; ++i) keys += index.IsKeyFrame(i) ? 1 : 0;
  return keys;
}

uint32_t KeyFrameAtOrBefore(FrameIndexView index, uint32_t i) {
  while (i > 0 && !index.IsKeyFrame(i)) --i;
  return i;
}

// The packets point into the frame, so its bytes must outlive them. The cursor stays within
// frameLength, and each length is compared with what remains instead of being added first, so a
// huge length cannot wrap past the test. In a 20-byte frame with one 6-byte sound packet, the
// sound starts at 4 and the video takes the 10 bytes from 10 on.
const char* WalkFrame(const uint8_t* frame, uint32_t frameLength, uint32_t trackCount,
                      TrackPacket* packets, TrackPacket* video) {
  uint32_t cursor = 0;
  for (uint32_t track = 0; track < trackCount; ++track) {
    if (frameLength - cursor < 4) return "A sound packet runs past the end of its frame.";
    const uint32_t length = LoadLE32(frame + cursor);
    cursor += 4;
    if (length > frameLength - cursor) return "A sound packet runs past the end of its frame.";
    packets[track] = {frame + cursor, length};
    cursor += length;
  }
  *video = {frame + cursor, frameLength - cursor};
  return nullptr;
}

const char* CheckMovieImage(const uint8_t* data, size_t size, MovieImage* image) {
  if (size < 4) return "Not a Vexa file.";
  uint8_t header[kMovieHeaderBytes] = {};
  // A short image is padded with zeros, so the magic can be judged before the size and a foreign
  // file gets the fitting message.
  std::memcpy(header, data, std::min<size_t>(size, kMovieHeaderBytes));
  ParseMovieHeader(header, &image->header);
  if (!HasVexaMagic(image->header)) return "Not a Vexa file.";
  if (size < kMovieHeaderBytes) return "The file's header is incomplete.";
  if (const char* error = CheckMovieHeader(image->header)) return error;
  // This must pass before the index view is used, since the view reads without a bounds check.
  if (LayoutBytes(image->header) > size) return "The file's frame index is incomplete.";
  image->trackTables = data + kMovieHeaderBytes;
  image->index = {data + FrameIndexOffset(image->header.trackCount), image->header.indexFrames + 1};
  if (const char* error = CheckFrameIndex(image->header, image->index)) return error;
  image->completeFrames = CompleteFrames(image->index, image->header.frameCount, size);
  return nullptr;
}

// The tables lie one after another, each with one word per track: with 2 tracks, table 1 and track
// 1 lie 12 bytes in. The caller keeps table below 3 and track below trackCount.
uint32_t TrackTableEntry(const MovieImage& image, uint32_t table, uint32_t track) {
  return LoadLE32(image.trackTables +
                  uint64_t{4} * (uint64_t{table} * image.header.trackCount + track));
}

}  // namespace vexa
