// The open video: header values, flags, frame clock, buffers, input, sound tracks and statistics
// counters. It holds atomics: build it in place.
#pragma once

#include <cstdint>

#include "engine/changed_rects.h"
#include "format/movie_file.h"
#include "format/movie_flags.h"
#include "input/input_service.h"
#include "input/service_thread.h"
#include "sound/sound_track.h"
#include "video/bundles.h"

namespace vexa {

struct Movie {
  uint32_t width = 0, height = 0;  // output size after the display option
  uint32_t frameCount = 0;
  uint32_t currentFrame = 0;
  uint32_t reportedFrame = 0;
  uint32_t rateNumerator = 0, rateDenominator = 0;
  uint32_t halted = 0;
  uint32_t frameDamaged = 0;  // the last decode found its frame damaged
  uint32_t flags = 0;         // MovieFlags as kept
  uint32_t videoFlags = 0, sizeField = 0;
  ChangedRect changedRects[kMaxChangedRects] = {};
  int32_t changedRectCount = -1;
  uint32_t currentPicture = 0;
  uint8_t* pictureBuffers[2] = {};
  uint8_t* alphaBuffers[2] = {};
  uint32_t lumaWidth = 0, lumaHeight = 0, chromaWidth = 0, chromaHeight = 0;
  uint8_t* changedMap = nullptr;  // a zero byte follows its last entry
  // The blocks that the two pictures hold alike, kept by the decode: zero it wherever the
  // pictures are written otherwise.
  uint8_t* sameBlocks = nullptr;
  uint32_t changedMapWidth = 0, changedMapCount = 0;
  uint32_t largestFrame = 0, indexFrames = 0, trackCount = 0;
  uint32_t peakRate = 0, peakFrame = 0;
  uint32_t paused = 0;
  const uint8_t* framePacket = nullptr;
  uint32_t framePacketLength = 0;  // bytes of the loaded frame
  uint8_t* memoryData = nullptr;   // null when streaming
  uint32_t memoryBytes = 0;        // of frame data at memoryData; less when a preload came short
  FrameIndexView frameIndex = {};
  InputService input;  // no operations when the source is memory
  uint8_t* readBuffer = nullptr;
  uint32_t readBufferSize = 0;
  uint8_t* packetBuffer = nullptr;  // a streamed frame's bytes, in the read buffer's block
  uint32_t decodedWidth = 0, decodedHeight = 0;
  uint32_t* playedTracks = nullptr;
  // The three per-track tables as the file stores them: little-endian words.
  const uint8_t* trackBufferSizes = nullptr;
  const uint8_t* trackFormats = nullptr;
  const uint8_t* trackIds = nullptr;
  uint32_t framesDecoded = 0;
  uint32_t playbackStart = 0, frameStart = 0, decodeEnd = 0;
  uint32_t timingBase = 0, timingBaseFrames = 0;
  uint32_t lateLimit = 0;
  uint32_t slowStart = 0, slowestTime = 0, slowestFrame = 0, secondSlowestTime = 0,
           secondSlowestFrame = 0;
  uint32_t soundRunning = 0;
  uint32_t memoryUsed = 0;
  uint32_t videoTime = 0, audioTime = 0, blitTime = 0;
  uint32_t openTime = 0;
  uint32_t fileRateNumerator = 0, fileRateDenominator = 0;
  uint32_t wholeFps = 0;
  // Frame start times, audioTime, videoTime, blitTime, input read time, idle and background
  // reading time; wholeFps entries each.
  uint32_t* historyRings[7] = {};
  uint32_t lastCopyFlags = 0;
  uint32_t lastDecodedFrame = 0;
  uint32_t playedTrackCount = 0;
  uint32_t soundSkips = 0;
  SoundTrack* soundTracks = nullptr;    // one per requested track, at least one
  TrackPacket* trackPackets = nullptr;  // the loaded frame's, one per file track
  uint32_t keepChangedMap = 0;          // a copy was skipped: the next decode adds to the map
  uint32_t skippedCopies = 0;
  BundleBuffers decoderBuffers = {};
  uint32_t consecutiveSkips = 0, lagCredit = 0, lagStep = 0;
  // A seek loaded currentFrame. Its decode marks the whole picture changed, since the screen
  // still shows a picture from before the seek.
  uint32_t seekPending = 0;
  uint32_t readTick = 0, soundTick = 0;
  ServiceClient soundClient;  // its lock is the movie's sound lock
};

}  // namespace vexa
