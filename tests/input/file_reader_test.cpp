/*
 * Exercises the file reader through the functions that OpenFileReader installs, on temporary files
 * with known bytes. After the open, setUpBuffer hands over a ring; backgroundStep then reads ahead
 * one step at a time, while readBuffered takes bytes from the ring and fetches the rest from the
 * file. The tests follow the bookkeeping in InputService, where held and free add up to the ring's
 * size, along with the descriptor's position, the simulated device speed and the lock calls.
 */
#include "input/file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "format/movie_flags.h"
#include "platform/milliseconds.h"
#include "platform/platform.h"
#include "test_video_file.h"

namespace vexa {
namespace {

using testing::TestVideoFile;
using testing::VideoBytes;

class FileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::IsSimulated()); }
  // A non-null close marks an open reader; a test that closes input_ for good clears the pointer
  // so that it is not closed twice.
  void TearDown() override {
    if (input_.close != nullptr) input_.close(&input_);
  }

  // Opens the file by name with a ring of ringSteps read steps; the reading client has no lock,
  // as without a reading thread, so every lock operation succeeds at once.
  void Open(const TestVideoFile& file, uint32_t ringSteps, uint32_t totalSize,
            uint32_t simulatedSpeed = 0) {
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(OpenFileReader(&input_, file.path(), 0), 1);
    InstallInputLocks(&input_);
    // The reader works in this memory, so ring_ must not be resized again while the reader is in
    // use.
    ring_.resize(ringSteps * kReadStep);
    input_.setUpBuffer(&input_, ring_.data(), ringSteps * kReadStep, totalSize, simulatedSpeed);
  }

  std::vector<uint8_t> Read(uint32_t offset, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    // Shortened to what was delivered, so a short read shows up as a shorter vector.
    bytes.resize(input_.readBuffered(&input_, 1, offset, bytes.data(), count));
    return bytes;
  }
  // Gives the bytes read ahead, 0 when there is nothing to do, or kLockBusy when the lock could
  // not be had.
  uint32_t Step() { return input_.backgroundStep(&input_); }
  // Where the descriptor stands, as a file offset.
  off_t FilePointer() const { return ::lseek(input_.handle, 0, SEEK_CUR); }

  InputService input_;
  std::vector<uint8_t> ring_;
};

TEST_F(FileReaderTest, ReadsDirectlyByName) {
  TestVideoFile file(3000);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(OpenFileReader(&input_, file.path(), 0), 1);
  EXPECT_EQ(input_.borrowed, 0u);
  std::vector<uint8_t> bytes(100);
  EXPECT_EQ(input_.readDirect(&input_, 0, bytes.data(), 44), 44u);
  EXPECT_EQ(std::vector(bytes.begin(), bytes.begin() + 44), VideoBytes(0, 44));
  // Continues at 44, where the first read stopped, and so ends at 144.
  EXPECT_EQ(input_.readDirect(&input_, kContinueReading, bytes.data(), 100), 100u);
  EXPECT_EQ(bytes, VideoBytes(44, 100));
  EXPECT_EQ(input_.filePosition, 144u);
  EXPECT_EQ(input_.readPosition, 144u);
  EXPECT_EQ(input_.readDirect(&input_, 2990, bytes.data(), 100), 10u);
  EXPECT_EQ(std::vector(bytes.begin(), bytes.begin() + 10), VideoBytes(2990, 10));
  EXPECT_EQ(input_.readPosition, 3000u);
}

TEST(FileReader, RefusesWhatItCannotRead) {
  InputService input;
  EXPECT_EQ(OpenFileReader(&input, "/tmp/vexa_input_no_such_file.vxa", 0), 0);
  EXPECT_EQ(OpenFileReader(&input, "/tmp", 0), 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(OpenFileReader(&input, &pipeEnds[0], MOVIE_SOURCE_HANDLE), 0);  // cannot seek
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

TEST_F(FileReaderTest, VideoInsideALargerFileGivenByHandle) {
  TestVideoFile file(40000, 5000, 3000);
  ASSERT_TRUE(file.ok());
  int handle = ::open(file.path(), O_RDONLY);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(::lseek(handle, 5000, SEEK_SET), 5000);
  // With MOVIE_SOURCE_HANDLE the source is a pointer to a descriptor, and its current position,
  // 5000, becomes offset 0 of the video.
  ASSERT_EQ(OpenFileReader(&input_, &handle, MOVIE_SOURCE_HANDLE), 1);
  EXPECT_EQ(input_.baseOffset, 5000u);
  EXPECT_EQ(input_.borrowed, 1u);

  std::vector<uint8_t> bytes(100);
  EXPECT_EQ(input_.readDirect(&input_, 0, bytes.data(), 44), 44u);
  EXPECT_EQ(std::vector(bytes.begin(), bytes.begin() + 44), VideoBytes(0, 44));
  EXPECT_EQ(input_.readDirect(&input_, 30000, bytes.data(), 100), 100u);
  EXPECT_EQ(bytes, VideoBytes(30000, 100));

  InstallInputLocks(&input_);
  ring_.resize(2 * kReadStep);
  input_.setUpBuffer(&input_, ring_.data(), 2 * kReadStep, 40000, 0);
  // Reading ahead starts where the direct read ended, at 30100, so the descriptor then stands at
  // 5000 + 30100 + 8192 = 43292.
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_EQ(Read(30100, 50), VideoBytes(30100, 50));
  EXPECT_EQ(FilePointer(), 5000 + 30100 + kReadStep);
  EXPECT_EQ(Read(100, 50), VideoBytes(100, 50));  // behind: seeks
  EXPECT_EQ(FilePointer(), 5000 + 150);

  input_.close(&input_);
  input_.close = nullptr;
  // F_GETFD fails on a closed descriptor. The read after it goes on at video byte 150, where the
  // reader left the shared position.
  EXPECT_NE(::fcntl(handle, F_GETFD), -1);  // still the caller's
  uint8_t next = 0;
  EXPECT_EQ(::read(handle, &next, 1), 1);
  EXPECT_EQ(next, testing::VideoByte(150));
  ::close(handle);
}

TEST_F(FileReaderTest, RingSkipsForwardWithoutASeek) {
  TestVideoFile file(100000);
  Open(file, 4, 100000);
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_EQ(input_.held, 2 * kReadStep);
  EXPECT_EQ(Read(0, 1000), VideoBytes(0, 1000));
  // The 100 bytes between the two reads are dropped from the ring: 1110 of 16384 are used up,
  // 15274 stay held, and the descriptor does not move.
  EXPECT_EQ(Read(1100, 10), VideoBytes(1100, 10));
  EXPECT_EQ(FilePointer(), 2 * kReadStep);
  EXPECT_EQ(input_.readPosition, 1110u);
  EXPECT_EQ(input_.held, 2 * kReadStep - 1110);
  EXPECT_EQ(input_.free, 2 * kReadStep + 1110);
  EXPECT_EQ(input_.ringRead, input_.ringStart + 1110);
}

TEST_F(FileReaderTest, RingEmptiesWhenARequestLeavesIt) {
  struct Case {
    const char* what;
    uint32_t offset;
  };
  for (const Case& c : {Case{"behind", 1000}, Case{"beyond the data read", 60000}}) {
    SCOPED_TRACE(c.what);
    TestVideoFile file(100000);
    Open(file, 4, 100000);
    Step();
    Step();
    EXPECT_EQ(Read(0, 5000), VideoBytes(0, 5000));
    // Two steps hold the bytes up to 16384 and the first 5000 are used up, so neither 1000 nor
    // 60000 is in the ring. It is emptied, and the bytes come straight from the file.
    EXPECT_EQ(Read(c.offset, 10), VideoBytes(c.offset, 10));
    EXPECT_EQ(input_.held, 0u);
    EXPECT_EQ(input_.free, 4 * kReadStep);
    EXPECT_EQ(input_.ringRead, input_.ringStart);
    EXPECT_EQ(input_.ringWrite, input_.ringStart);
    EXPECT_EQ(input_.filePosition, c.offset + 10);
    EXPECT_EQ(FilePointer(), c.offset + 10);
    input_.close(&input_);
  }
  input_.close = nullptr;
}

TEST_F(FileReaderTest, RingWrapsAndDeliversEveryByte) {
  const uint32_t total = 5 * kReadStep + 700;
  TestVideoFile file(total);
  Open(file, 2, total);
  std::vector<uint8_t> delivered;
  // 3000, 5000, 1 and 8191 add up to 16192, so the 12000 after them start 192 bytes before the end
  // of the 16384-byte ring and run past it.
  const uint32_t chunks[] = {3000, 5000, 1, 8191, 12000, 7};
  for (int i = 0; delivered.size() < total; ++i) {
    // Reads ahead until the ring has no room for more or the file has nothing more to read ahead.
    while (Step() != 0) {
    }
    const auto count = std::min<uint32_t>(chunks[i % 6], total - delivered.size());
    const std::vector<uint8_t> chunk = Read(kContinueReading, count);
    ASSERT_EQ(chunk.size(), count);
    delivered.insert(delivered.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(delivered, VideoBytes(0, total));
  EXPECT_EQ(input_.failed, 0u);
  EXPECT_EQ(input_.bytesRead, total);
  EXPECT_EQ(input_.highestHeld, 2 * kReadStep);
}

TEST_F(FileReaderTest, LastPartialStepIsReadDirectly) {
  const uint32_t total = 3 * kReadStep + 500;
  TestVideoFile file(total);
  Open(file, 8, total);
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_EQ(Step(), kReadStep);
  // The last 500 bytes are less than a step and stay out of the ring although it has room; the
  // buffered read below takes them from the file.
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(input_.fillTarget, 3 * kReadStep);  // as full as it gets
  EXPECT_EQ(Read(0, total), VideoBytes(0, total));
  EXPECT_EQ(input_.bytesRead, total);
  EXPECT_EQ(input_.failed, 0u);
}

TEST_F(FileReaderTest, FillTargetCountsWithinOneStepOfFullAsFull) {
  TestVideoFile file(100000);
  Open(file, 4, 100000);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(Read(0, 100).size(), 100u);  // 100 short of four steps held
  // With 100 bytes free no whole step fits, so what is held counts as full. One step later 8292
  // bytes are free and the whole ring is the target again.
  EXPECT_EQ(input_.fillTarget, 4 * kReadStep - 100);
  EXPECT_EQ(Read(kContinueReading, kReadStep).size(), kReadStep);
  EXPECT_EQ(input_.fillTarget, 4 * kReadStep);
  // 24476 bytes held give 24477 * 100 / 32769, which is 74.
  EXPECT_EQ(FillLevel(input_), (3 * kReadStep - 100 + 1) * 100 / (4 * kReadStep + 1));
}

TEST_F(FileReaderTest, ShortReadsHaltReading) {
  // The header claims 20000 bytes; the file has 10000.
  {
    SCOPED_TRACE("background step");
    TestVideoFile file(10000);
    Open(file, 4, 20000);
    EXPECT_EQ(Step(), kReadStep);
    // The file has 1808 bytes left for this step, short of a whole one.
    EXPECT_EQ(Step(), 10000 - kReadStep);
    // Reading ahead into the cut stops there; what came before it is still delivered.
    EXPECT_EQ(input_.failed, 0u);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Read(0, 9000), VideoBytes(0, 9000));
    EXPECT_EQ(input_.failed, 0u);
    // It is this read, which needs bytes that are not there, that sets failed, and not the step
    // that ran into the end earlier. Later reads deliver nothing.
    EXPECT_EQ(Read(kContinueReading, 2000), VideoBytes(9000, 1000));
    EXPECT_EQ(input_.failed, 1u);
    EXPECT_TRUE(Read(kContinueReading, 10).empty());
    input_.close(&input_);
  }
  {
    SCOPED_TRACE("buffered read");
    TestVideoFile file(10000);
    Open(file, 0, 20000);
    EXPECT_EQ(Read(0, 15000), VideoBytes(0, 10000));
    EXPECT_EQ(input_.failed, 1u);
    EXPECT_TRUE(Read(kContinueReading, 10).empty());
  }
}

TEST(FileReader, RoundsBufferSizesUpToWholeSteps) {
  InputService input;
  TestVideoFile file(10);
  ASSERT_EQ(OpenFileReader(&input, file.path(), 0), 1);
  EXPECT_EQ(input.roundBufferSize(&input, 0), 0u);
  EXPECT_EQ(input.roundBufferSize(&input, 1), kReadStep);
  EXPECT_EQ(input.roundBufferSize(&input, kReadStep), kReadStep);
  EXPECT_EQ(input.roundBufferSize(&input, kReadStep + 1), 2 * kReadStep);
  // Rounding up would give 2^32, which does not fit in 32 bits, so the result stays one step
  // below.
  EXPECT_EQ(input.roundBufferSize(&input, 0xFFFFFFFF), 0xFFFFE000u);  // the largest there is
  input.close(&input);
}

TEST_F(FileReaderTest, EachStepTakesTheSimulatedDeviceTime) {
  TestVideoFile file(4 * kReadStep);
  // At kReadStep bytes per second a step takes 1000 ms. It is booked as idle time while busy is 0,
  // as in the first two rounds, and as background time in the third.
  Open(file, 4, 4 * kReadStep, kReadStep);
  for (uint32_t busy : {0u, 0u, 1u}) {
    input_.busy = busy;
    const uint32_t start = ReadMilliseconds();
    EXPECT_EQ(Step(), kReadStep);
    EXPECT_GE(ReadMilliseconds() - start, 1000u);
  }
  EXPECT_EQ(input_.deviceTime, 3000u);
  EXPECT_EQ(input_.idleReadTime, 2000u);
  EXPECT_EQ(input_.backgroundReadTime, 1000u);
  EXPECT_EQ(input_.speedDebt, 0);
}

TEST_F(FileReaderTest, SimulationCreditCarriesOver) {
  TestVideoFile file(4 * kReadStep);
  Open(file, 4, 4 * kReadStep, kReadStep);
  // The 1500 ms of credit pay for the first step's 1000 ms and half of the second's, which then
  // waits for the remaining 500.
  input_.speedDebt = -1500;
  uint32_t start = ReadMilliseconds();
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_EQ(ReadMilliseconds() - start, 0u);
  EXPECT_EQ(input_.speedDebt, -500);
  start = ReadMilliseconds();
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_GE(ReadMilliseconds() - start, 500u);
  EXPECT_LE(input_.speedDebt, 0);
}

TEST_F(FileReaderTest, DirectPartOfABufferedReadIsSlowedToo) {
  TestVideoFile file(20000);
  // Without a ring all 20000 bytes come straight from the file, 2000 ms at 10000 bytes per second.
  Open(file, 0, 20000, 10000);
  const uint32_t start = ReadMilliseconds();
  EXPECT_EQ(Read(0, 20000).size(), 20000u);
  EXPECT_GE(ReadMilliseconds() - start, 2000u);
  EXPECT_EQ(input_.deviceTime, ReadMilliseconds() - start);
  EXPECT_EQ(input_.readTime, ReadMilliseconds() - start);
}

// Lock callbacks that count what the reader does with them.
struct LockLog {
  int waits = 0, tries = 0, releases = 0, yields = 0;
  bool free = true;
};
// The callbacks capture nothing, so they count through this global, which the test resets first.
LockLog lockLog;

TEST_F(FileReaderTest, OperationsTakeTheReadingLockAsNeeded) {
  TestVideoFile file(4 * kReadStep);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(OpenFileReader(&input_, file.path(), 0), 1);
  lockLog = {};
  input_.lockWait = [](InputService*) { ++lockLog.waits; };
  input_.lockTry = [](InputService*) {
    ++lockLog.tries;
    return lockLog.free;
  };
  input_.lockRelease = [](InputService*) { ++lockLog.releases; };
  input_.yield = [] { ++lockLog.yields; };
  // In the order waits, tries, releases, yields. Releases equal the waits plus the tries that
  // succeeded.
  auto counts = [] {
    return std::vector{lockLog.waits, lockLog.tries, lockLog.releases, lockLog.yields};
  };

  uint8_t header[44];
  input_.readDirect(&input_, 0, header, 44);
  EXPECT_EQ(counts(), (std::vector{1, 0, 1, 0}));
  ring_.resize(2 * kReadStep);
  input_.setUpBuffer(&input_, ring_.data(), 2 * kReadStep, 4 * kReadStep, 0);
  EXPECT_EQ(counts(), (std::vector{2, 0, 2, 0}));
  EXPECT_EQ(Step(), kReadStep);
  EXPECT_EQ(counts(), (std::vector{2, 1, 3, 0}));
  EXPECT_EQ(Read(kContinueReading, 100), VideoBytes(44, 100));  // from the ring: no lock
  EXPECT_EQ(counts(), (std::vector{2, 1, 3, 0}));
  EXPECT_EQ(Read(200, 100), VideoBytes(200, 100));  // skipping forward takes it
  EXPECT_EQ(counts(), (std::vector{3, 1, 4, 0}));
  // The ring holds bytes 44 to 8235, so from 300 on it gives 7936 bytes and the other 256 need the
  // file.
  EXPECT_EQ(Read(kContinueReading, kReadStep), VideoBytes(300, kReadStep));  // the file too
  EXPECT_EQ(counts(), (std::vector{4, 1, 5, 0}));
  lockLog.free = false;
  // A failed try yields and returns at once, with nothing to release.
  EXPECT_EQ(Step(), kLockBusy);
  EXPECT_EQ(counts(), (std::vector{4, 2, 5, 1}));
  input_.lockTry = nullptr;  // not installed yet
  EXPECT_EQ(Step(), kLockBusy);
  input_.close(&input_);
  EXPECT_EQ(counts(), (std::vector{5, 2, 6, 2}));
  input_.close = nullptr;
}

}  // namespace
}  // namespace vexa
