/*
 * Checks the byte ring that sits between decoded sound and a driver: its size arithmetic, storing
 * with wrap and overflow, trimming, silent preroll, and feeding chunks to a device. Ring supplies
 * a 16-byte ring small enough to check byte by byte, and Recorder plays the driver, keeping a copy
 * of each committed chunk. Data goes in through Store, and FeedTrack moves it out through the
 * Ready, GetBuffer and Commit hooks.
 */
#include "sound/sound_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vexa {
namespace {

TEST(SoundRing, Sizes) {
  EXPECT_EQ(RingSizeFor(1000), 1024u);
  EXPECT_EQ(RingSizeFor(256), 256u);
  // The next power of two would be 2 to the 32nd, which does not fit in 32 bits, so the result is
  // 0.
  EXPECT_EQ(RingSizeFor(0xFFFFFFFFu), 0u);
  // A first argument of 0 gives 0.75 s of 16-bit sound: 44100 * 4 * 0.75 = 132300 bytes.
  EXPECT_EQ(PrerollBytesFor(0, 2, 44100, 1 << 20), 132300u);
  EXPECT_EQ(PrerollBytesFor(0, 1, 11025, 1 << 20), 16536u);  // 16537.5 cut to whole 4 bytes
  EXPECT_EQ(PrerollBytesFor(250, 1, 8000, 1 << 20), 8000u);
  EXPECT_EQ(PrerollBytesFor(0, 2, 44100, 4096), 4096u);  // at most the ring
  // 0.75 s at 30 frames a second is 22.5 frames, cut to 22, and 100 - 22 = 78. The result is
  // signed, so a movie of 10 frames gives -12 and is in its end phase from the start.
  EXPECT_EQ(EndPhaseFrameFor(100, 30, 1), 78);
  EXPECT_EQ(EndPhaseFrameFor(100, 30000, 1001), 78);
  EXPECT_EQ(EndPhaseFrameFor(10, 30, 1), -12);  // shorter than 0.75 s
}

// A ring of 16 bytes over a test buffer.
struct Ring {
  // Filled with 0xEE so that bytes never written differ from silence, which is 0.
  std::vector<uint8_t> block = std::vector<uint8_t>(16, 0xEE);
  SoundTrack track{};
  // The track keeps raw pointers into block, so a copied Ring would still point into the
  // original's memory; pass it by reference.
  Ring() { AttachRing(&track, block.data(), 16); }
  void Store(std::vector<uint8_t> bytes) {
    StoreInRing(&track, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  size_t ReadAt() const { return static_cast<size_t>(track.ringRead - track.ringStart); }
  size_t WriteAt() const { return static_cast<size_t>(track.ringWrite - track.ringStart); }
};

TEST(SoundRing, StoresAndWraps) {
  Ring r;
  r.Store({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(r.track.ringFilled, 12u);
  EXPECT_EQ(r.WriteAt(), 12u);
  // Overflow drops the four oldest bytes and wraps the write position.
  r.Store({13, 14, 15, 16, 17, 18, 19, 20});
  // 12 + 8 bytes are 4 more than the ring holds. Read and write positions now coincide, as they
  // also do in an empty ring, so only ringFilled tells full from empty.
  EXPECT_EQ(r.track.ringFilled, 16u);
  EXPECT_EQ(r.ReadAt(), 4u);
  EXPECT_EQ(r.WriteAt(), 4u);
  EXPECT_EQ(r.block,
            (std::vector<uint8_t>{17, 18, 19, 20, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

// What a read from the ring gives, oldest first.
std::vector<uint8_t> Held(const Ring& r) {
  std::vector<uint8_t> held;
  // Counts by ringFilled, since equal positions may mean full or empty, and wraps the index at the
  // 16 bytes of the ring.
  for (uint32_t i = 0; i < r.track.ringFilled; ++i) held.push_back(r.block[(r.ReadAt() + i) % 16]);
  return held;
}

TEST(SoundRing, KeepsTheNewestBytesWithSilenceInFrontOfTooFew) {
  struct Case {
    std::vector<uint8_t> stored;
    uint32_t keep;
    std::vector<uint8_t> held;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, 4, {3, 4, 5, 6}},
      {{1, 2, 3}, 6, {0, 0, 0, 1, 2, 3}},  // the silence lies behind the read position, wrapped
      {{}, 3, {0, 0, 0}},
      {{1, 2}, 40, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    Ring r;
    // The empty case skips Store, so the trim works on a ring just as AttachRing left it.
    if (!c.stored.empty()) r.Store(c.stored);
    // Keeping 6 of 3 stored bytes moves the read position back from 0 to 13, with zeros at 13 to
    // 15. A count of 40 is limited to the 16 bytes of the ring.
    KeepNewestInRing(&r.track, c.keep);
    EXPECT_EQ(Held(r), c.held) << c.keep;
    r.Store({9});  // writing goes on after the newest byte
    EXPECT_EQ(Held(r).back(), 9) << c.keep;
  }
}

TEST(SoundRing, ABlockLargerThanTheRingKeepsItsNewestBytes) {
  Ring r;
  std::vector<uint8_t> bytes(40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  r.Store({100, 101, 102});
  r.Store(bytes);
  EXPECT_EQ(r.track.ringFilled, 16u);
  // Of the values 0 to 39 the last 16 remain, so the oldest is 24; the three bytes stored earlier
  // are gone too.
  EXPECT_EQ(r.block[r.ReadAt()], 24);
}

TEST(SoundRing, PrerollIsSilenceAtTheRingsEnd) {
  Ring r;
  r.Store({1, 2, 3, 4, 5, 6});
  r.track.prerollBytes = 8;
  PrimeRingWithSilence(&r.track);
  // 8 and not 14: priming discards the six bytes stored before.
  EXPECT_EQ(r.track.ringFilled, 8u);
  EXPECT_EQ(r.ReadAt(), 8u);
  // The silence ends at the ring's end, so the write position wraps to 0 and later sound follows
  // the silence directly.
  EXPECT_EQ(r.WriteAt(), 0u);
  EXPECT_EQ(std::vector<uint8_t>(r.block.begin() + 8, r.block.end()), std::vector<uint8_t>(8, 0));
  r.track.prerollBytes = 16;
  PrimeRingWithSilence(&r.track);
  EXPECT_EQ(r.ReadAt(), 0u);
  r.track.prerollBytes = 0;
  PrimeRingWithSilence(&r.track);
  // With no preroll the read position would be 16, one past the end; it must come out as 0.
  EXPECT_EQ(r.ReadAt(), 0u);
  EXPECT_EQ(r.track.ringFilled, 0u);
}

// A driver that accepts a given number of chunks and keeps what it was given.
struct Recorder {
  static inline std::vector<std::vector<uint8_t>> commits;
  static inline uint32_t chunksLeft = 0;
  static inline uint8_t buffer[64];
  static inline uint32_t size = 8;
  static uint32_t Ready(SoundTrack*) { return chunksLeft > 0; }
  static uint32_t GetBuffer(SoundTrack*, uint8_t** destination, uint32_t* bytes) {
    *destination = buffer;
    *bytes = size;
    return 1;
  }
  static uint32_t Commit(SoundTrack*, uint32_t bytes) {
    commits.emplace_back(buffer, buffer + bytes);
    // Unsigned, so a Commit not preceded by a successful Ready would wrap 0 to a huge count.
    --chunksLeft;
    return 1;
  }
  static void Attach(SoundTrack* track, uint32_t chunks, uint32_t chunkBytes, bool eightBit) {
    commits.clear();
    chunksLeft = chunks;
    size = chunkBytes;
    track->Ready = Ready;
    track->GetBuffer = GetBuffer;
    track->Commit = Commit;
    track->to8Bit = eightBit;
    // The ring holds 16-bit samples, so one byte on an 8-bit device uses up two source bytes.
    track->chunkSourceBytes = eightBit ? 2 * chunkBytes : chunkBytes;
    track->chunkMask = ~3u;
  }
};

TEST(SoundRing, FeedsWholeChunksBeforeTheEndPhase) {
  Ring r;
  Recorder::Attach(&r.track, 10, 4, false);
  r.track.endPhaseFrame = 50;
  r.Store({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  FeedTrack(&r.track, 10);
  // Whole chunks go while more than one chunk waits; the last chunk's worth stays.
  ASSERT_EQ(Recorder::commits.size(), 2u);
  EXPECT_EQ(Recorder::commits[0], (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(Recorder::commits[1], (std::vector<uint8_t>{5, 6, 7, 8}));
  EXPECT_EQ(r.track.ringFilled, 2u);
  // Frame 50 equals endPhaseFrame and does not yet count as the end phase; 51 is the first that
  // does.
  FeedTrack(&r.track, 50);
  EXPECT_EQ(Recorder::commits.size(), 2u);
  // In the end phase the remainder goes as a partial chunk.
  FeedTrack(&r.track, 51);
  ASSERT_EQ(Recorder::commits.size(), 3u);
  EXPECT_EQ(Recorder::commits[2], (std::vector<uint8_t>{9, 10}));
  EXPECT_EQ(r.track.ringFilled, 0u);
}

TEST(SoundRing, EightBitDevicesTakeTheHighBytePlus128) {
  Ring r;
  Recorder::Attach(&r.track, 10, 3, true);
  r.track.endPhaseFrame = -1;                                 // end phase: everything goes
  // Four little-endian samples; a chunk of 3 device bytes takes 6 of these 8 bytes, leaving one
  // sample for a second, partial chunk. For -1 the high byte 0xFF plus 0x80 wraps to 0x7F.
  r.Store({0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80});  // -1, 0, 0x7FFF, -0x8000
  FeedTrack(&r.track, 1);
  ASSERT_EQ(Recorder::commits.size(), 2u);
  EXPECT_EQ(Recorder::commits[0], (std::vector<uint8_t>{0x7F, 0x80, 0xFF}));
  EXPECT_EQ(Recorder::commits[1], (std::vector<uint8_t>{0x00}));
  EXPECT_EQ(SampleTo8Bit(-1), 0x7F);
  EXPECT_EQ(SampleTo8Bit(0), 0x80);
  EXPECT_EQ(SampleTo8Bit(0x7FFF), 0xFF);
}

TEST(SoundRing, FeedingStopsWhenTheDriverIsNotReady) {
  Ring r;
  Recorder::Attach(&r.track, 1, 4, false);
  r.track.endPhaseFrame = -1;
  r.Store({1, 2, 3, 4, 5, 6, 7, 8, 9});
  FeedTrack(&r.track, 1);
  EXPECT_EQ(Recorder::commits.size(), 1u);
  // One chunk of 4 was accepted; the other 5 bytes stay in the ring even though this is the end
  // phase.
  EXPECT_EQ(r.track.ringFilled, 5u);
}

}  // namespace
}  // namespace vexa
