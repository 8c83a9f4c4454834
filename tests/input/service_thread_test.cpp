/*
 * Runs real service threads with small test clients and checks when and in what order they are
 * served. A client registers a poll and a run function; within a tick the thread runs the ready
 * client with the highest priority and polls again until none is ready. A run adds its name and
 * tick to a RunLog, which the test reads while the thread goes on. Registering gives a client its
 * lock, and unregistering the last client ends the thread. The threads keep their own time, so
 * tests wait for logged runs with WaitFor.
 */
#include "input/service_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input/client_priority.h"
#include "input/file_reader.h"
#include "test_video_file.h"

namespace vexa {
namespace {

// Waits for a condition another thread brings about; false if it never comes.
template <typename Condition>
bool WaitFor(Condition condition) {
  // The 20 seconds bound a run that has gone wrong; a condition that comes true is noticed after
  // about a millisecond. The steady clock is not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the service threads ran, in order.
class RunLog {
 public:
  // Called on the service threads, in TwoThreads on two of them at once, while the test thread
  // reads; hence the mutex.
  void Add(std::string name, uint32_t tick) {
    std::lock_guard lock(mutex_);
    runs_.emplace_back(std::move(name), tick);
  }
  // Returns a copy, so that callers can look through it while more runs are added.
  std::vector<std::pair<std::string, uint32_t>> Runs() {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  int Count(const std::string& name) {
    int count = 0;
    // Runs takes the mutex itself, which is not recursive, so Count must not hold it here.
    for (const auto& run : Runs()) count += run.first == name;
    return count;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, uint32_t>> runs_;
};

// A client ready once a tick at a fixed priority, as the sound client is.
struct TestClient {
  TestClient(std::string clientName, uint32_t clientPriority, RunLog* runLog)
      : name(std::move(clientName)), priority(clientPriority), log(runLog) {}

  // The thread works with the address of client and hands this back through context, so a
  // TestClient must stay where it is until it is unregistered.
  void Register(ServiceThread* thread) { RegisterClient(thread, &client, Poll, Run, this); }

  // Returns 0, not ready, once the client has run in this tick, which limits it to one run a tick.
  // lastTick starts at 0 and the first tick is 1, so a new client is ready at once; a priority of
  // 0 keeps it from running at all.
  static uint32_t Poll(ServiceClient* client, uint32_t tick) {
    auto* self = static_cast<TestClient*>(client->context);
    return self->lastTick == tick ? 0 : self->priority;
  }
  static void Run(ServiceClient* client, uint32_t tick) {
    auto* self = static_cast<TestClient*>(client->context);
    self->lastTick = tick;
    self->log->Add(self->name, tick);
  }

  ServiceClient client;
  std::string name;
  uint32_t priority;
  RunLog* log;
  uint32_t lastTick = 0;  // touched by the service thread only
};

TEST(ClientPriority, ReadingClientStaysReadyBelowHalfFull) {
  InputService input;
  input.fillTarget = 99;
  struct Case {
    uint32_t held, lastTick, tick, priority;
  };
  // With a target of 99 the fill level equals held + 1. Below 50 the priority is 0xFFFFFFFF less
  // the level, whatever the ticks, so the emptier ring goes first. From 50 on, a client served
  // this tick gets 0, and otherwise 0x80000000 less its last tick, which favours the one left
  // waiting longest and ranks below a ring under half full.
  for (const Case& c : {
           Case{0, 7, 7, 0xFFFFFFFF - 1},  // fill 1: ready although served this tick
           Case{48, 7, 7, 0xFFFFFFFF - 49},
           Case{49, 7, 7, 0},  // fill 50: once a tick
           Case{49, 6, 7, 0x80000000 - 6},
           Case{500, 6, 7, 0x80000000 - 6},
       }) {
    input.held = c.held;
    EXPECT_EQ(ReadingClientPriority(input, c.lastTick, c.tick), c.priority) << c.held;
  }
  // Rings larger than 42 MB do not overflow the fill level.
  input.held = 60000000;
  input.fillTarget = 100000000;
  EXPECT_EQ(FillLevel(input), 60u);
  EXPECT_EQ(SoundClientPriority(3, 3), 0u);
  // The sound client counts down from 0xFFFFFFFF by its last tick, here 2, which ranks it above a
  // reading client whose ring is at least half full.
  EXPECT_EQ(SoundClientPriority(2, 3), 0xFFFFFFFF - 2);
}

TEST(ClientLocks, AreRecursiveAndOnlyTriedByOthers) {
  ServiceThread* thread = CreateServiceThread(100);
  ASSERT_NE(thread, nullptr);
  RunLog log;
  TestClient a("a", 0, &log);  // never ready
  a.Register(thread);
  ASSERT_NE(a.client.lock, nullptr);

  // The lock lets its holder in again, so a refusal can be seen from another thread alone. That
  // thread undoes its own success, and join comes before obtained is read.
  auto triedElsewhere = [&] {
    bool obtained = false;
    std::thread([&] {
      obtained = TryLockClient(&a.client);
      if (obtained) UnlockClient(&a.client);
    }).join();
    return obtained;
  };
  LockClient(&a.client);
  EXPECT_TRUE(TryLockClient(&a.client));  // the holder again
  EXPECT_FALSE(triedElsewhere());
  // Two holds need two unlocks: after the first the lock is still taken.
  UnlockClient(&a.client);
  EXPECT_FALSE(triedElsewhere());
  UnlockClient(&a.client);
  EXPECT_TRUE(triedElsewhere());

  // The thread was never started: it still ends with its last client.
  EXPECT_EQ(UnregisterClients(thread, &a.client, nullptr, nullptr, true), kReadingThreadDestroyed);
  EXPECT_EQ(a.client.lock, nullptr);
}

TEST(ClientLocks, WithoutALockEverythingSucceedsAtOnce) {
  ServiceClient unregistered;
  EXPECT_TRUE(TryLockClient(&unregistered));
  LockClient(&unregistered);
  UnlockClient(&unregistered);
  LockBothClients(&unregistered, &unregistered);
  UnlockClient(&unregistered);
  UnlockClient(&unregistered);
}

TEST(ClientLocks, LockBothWaitsForEachLockThatExists) {
  ServiceThread* thread = CreateServiceThread(100);
  ASSERT_NE(thread, nullptr);
  RunLog log;
  TestClient reading("reading", 0, &log), sound("sound", 0, &log);
  reading.Register(thread);
  sound.Register(thread);
  ServiceClient unregistered;

  struct Case {
    const char* what;
    ServiceClient* first;
    ServiceClient* second;
  };
  for (const Case& c : {Case{"two locks", &sound.client, &reading.client},
                        Case{"one lock", &unregistered, &reading.client}}) {
    SCOPED_TRACE(c.what);
    // The flags put the steps in order: holder takes the reading lock, both tries to get its pair,
    // release lets holder go, bothTaken reports the pair, and done lets both unlock.
    std::atomic<bool> release{false}, holding{false}, bothTaken{false}, done{false};
    std::thread holder([&] {
      LockClient(&reading.client);
      holding = true;
      WaitFor([&] { return release.load(); });
      UnlockClient(&reading.client);
    });
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
    std::thread both([&] {
      LockBothClients(c.first, c.second);
      bothTaken = true;
      WaitFor([&] { return done.load(); });
      UnlockClient(c.first);
      UnlockClient(c.second);
    });
    // Gives the other thread time to get through wrongly. On a slow machine the pause could miss
    // an error but not cause one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bothTaken);
    release = true;
    ASSERT_TRUE(WaitFor([&] { return bothTaken.load(); }));
    EXPECT_FALSE(TryLockClient(&reading.client));
    // In the second case nobody holds the sound lock, so this try succeeds and has to be undone
    // below.
    EXPECT_EQ(TryLockClient(&sound.client), c.first != &sound.client);
    if (c.first != &sound.client) UnlockClient(&sound.client);
    done = true;
    both.join();
    holder.join();
    EXPECT_TRUE(TryLockClient(&reading.client));
    UnlockClient(&reading.client);
  }
  EXPECT_EQ(UnregisterClients(thread, &reading.client, nullptr, nullptr, true), 0u);
  EXPECT_EQ(UnregisterClients(thread, &sound.client, nullptr, nullptr, true),
            kReadingThreadDestroyed);
}

TEST(ServiceThread, MovesThroughItsStates) {
  ServiceThread* thread = CreateServiceThread(100);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->state, kThreadCreated);
  EXPECT_EQ(thread->period, 10u);
  RunLog log;
  TestClient a("a", 1, &log);
  a.Register(thread);
  EXPECT_EQ(thread->clientCount, 1u);
  StartServiceThread(thread);
  EXPECT_EQ(thread->state, kThreadRunning);
  ASSERT_TRUE(WaitFor([&] { return log.Count("a") >= 1; }));

  HoldServiceThread(thread);
  EXPECT_EQ(thread->state, kThreadHeld);
  // The count is final only if holding waits for a tick in progress; a run after this line would
  // fail the comparison below.
  const int whileHeld = log.Count("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.Count("a"), whileHeld);  // no tick while held
  StartServiceThread(thread);
  EXPECT_EQ(thread->state, kThreadRunning);
  ASSERT_TRUE(WaitFor([&] { return log.Count("a") > whileHeld; }));
  StartServiceThread(thread);  // as a second movie's open does: no effect on a running thread
  // The thread is destroyed by this call, so thread is not to be used afterwards.
  EXPECT_EQ(UnregisterClients(thread, &a.client, nullptr, nullptr, true), kReadingThreadDestroyed);

  ServiceThread* held = CreateServiceThread(100);
  ASSERT_NE(held, nullptr);
  StartServiceThread(held);
  HoldServiceThread(held);
  StopServiceThread(held);  // a held thread is let go to end
  EXPECT_EQ(held->state, kThreadStopping);
  DestroyServiceThread(held);

  ServiceThread* neverStarted = CreateServiceThread(5);
  ASSERT_NE(neverStarted, nullptr);
  StopServiceThread(neverStarted);
  DestroyServiceThread(neverStarted);
  EXPECT_EQ(CreateServiceThread(0), nullptr);
}

// Three clients ready once a tick, registered on a thread not started yet. Polled newest first
// (c3, c2, c1), c1 then goes in front of c3, which has the same priority.
class ThreeClients : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = CreateServiceThread(100);
    ASSERT_NE(thread_, nullptr);
    // Registered before the thread starts, so the first tick already finds all three and the order
    // of runs is fixed.
    c1_.Register(thread_);
    c2_.Register(thread_);
    c3_.Register(thread_);
  }
  // Unregisters all three; returns what the runs were until then.
  std::vector<std::pair<std::string, uint32_t>> End() {
    // The result is 0 while other clients remain. The third call destroys the thread, after which
    // no run can be added and thread_ must not be used.
    EXPECT_EQ(UnregisterClients(thread_, &c1_.client, nullptr, nullptr, true), 0u);
    EXPECT_EQ(UnregisterClients(thread_, &c2_.client, nullptr, nullptr, true), 0u);
    EXPECT_EQ(UnregisterClients(thread_, &c3_.client, nullptr, nullptr, true),
              kReadingThreadDestroyed);
    return log_.Runs();
  }

  ServiceThread* thread_ = nullptr;
  RunLog log_;
  TestClient c1_{"c1", 9, &log_}, c2_{"c2", 5, &log_}, c3_{"c3", 9, &log_};
};

TEST_F(ThreeClients, AreServedInDescendingPriority) {
  StartServiceThread(thread_);
  // Nine runs are three ticks of three clients; tick 2, for example, is at places 3 to 5.
  ASSERT_TRUE(WaitFor([&] { return log_.Runs().size() >= 9; }));
  const auto runs = End();
  for (uint32_t tick = 1; tick <= 3; ++tick) {
    SCOPED_TRACE(tick);
    const size_t at = 3 * (tick - 1);
    EXPECT_EQ(runs[at], std::pair(std::string("c1"), tick));
    EXPECT_EQ(runs[at + 1], std::pair(std::string("c3"), tick));
    EXPECT_EQ(runs[at + 2], std::pair(std::string("c2"), tick));
  }
}

TEST_F(ThreeClients, OneWhoseLockIsHeldElsewhereIsPassedOver) {
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    LockClient(&c1_.client);
    holding = true;
    // c2 has the lowest priority, so by the time it has run, c3 has run too and c1 has been passed
    // over. If the thread waited for c1's lock instead, c2 would not run and this wait would run
    // out.
    WaitFor([&] { return log_.Count("c2") >= 1; });
    UnlockClient(&c1_.client);
  });
  ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
  StartServiceThread(thread_);
  ASSERT_TRUE(WaitFor([&] { return log_.Count("c1") >= 1; }));
  holder.join();
  const auto runs = End();
  ASSERT_GE(runs.size(), 3u);
  // Still within the first tick, c1 runs once its lock is free.
  EXPECT_EQ(runs[0], std::pair(std::string("c3"), 1u));
  EXPECT_EQ(runs[1], std::pair(std::string("c2"), 1u));
  EXPECT_EQ(runs[2], std::pair(std::string("c1"), 1u));
}

TEST(ServiceThread, TwoClientsShareOneThreadAndTheLastUnregisterEndsIt) {
  ServiceThread* thread = CreateServiceThread(100);
  ASSERT_NE(thread, nullptr);
  StartServiceThread(thread);
  RunLog log;
  TestClient first("first", 1, &log), second("second", 1, &log);
  first.Register(thread);
  second.Register(thread);
  EXPECT_EQ(thread->clientCount, 2u);
  ASSERT_TRUE(WaitFor([&] { return log.Count("first") >= 1 && log.Count("second") >= 1; }));

  EXPECT_EQ(UnregisterClients(thread, &first.client, nullptr, nullptr, true), 0u);
  EXPECT_EQ(thread->clientCount, 1u);
  EXPECT_EQ(thread->state, kThreadRunning);
  EXPECT_EQ(first.client.lock, nullptr);
  const int firstRuns = log.Count("first");
  const int secondRuns = log.Count("second");
  // One more run could belong to a tick that began before the removal; the second belongs to a
  // later one.
  ASSERT_TRUE(WaitFor([&] { return log.Count("second") >= secondRuns + 2; }));
  EXPECT_EQ(log.Count("first"), firstRuns);  // no tick uses a removed client

  EXPECT_EQ(UnregisterClients(thread, &second.client, nullptr, nullptr, true),
            kReadingThreadDestroyed);
  EXPECT_EQ(second.client.lock, nullptr);
}

// A reading thread and a sound thread, each with the clients of one or two movies.
class TwoThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    reading_ = CreateServiceThread(100);
    sound_ = CreateServiceThread(100);
    ASSERT_NE(reading_, nullptr);
    ASSERT_NE(sound_, nullptr);
    StartServiceThread(reading_);
    StartServiceThread(sound_);
  }
  // Waits until every named client has run twice more than it has so far.
  bool ServedAgain(std::initializer_list<const char*> names) {
    // The counts are taken before waiting, and two further runs mean that at least one tick began
    // after this call.
    std::vector<std::pair<std::string, int>> before;
    for (const char* name : names) before.emplace_back(name, log_.Count(name));
    return WaitFor([&] {
      for (const auto& [name, count] : before) {
        if (log_.Count(name) < count + 2) return false;
      }
      return true;
    });
  }

  ServiceThread* reading_ = nullptr;
  ServiceThread* sound_ = nullptr;
  RunLog log_;
  TestClient read1{"read1", 1, &log_}, read2{"read2", 1, &log_};
  TestClient sound1{"sound1", 1, &log_}, sound2{"sound2", 1, &log_};
};

TEST_F(TwoThreads, BothEndWithTheirLastClients) {
  read1.Register(reading_);
  sound1.Register(sound_);
  ASSERT_TRUE(ServedAgain({"read1", "sound1"}));
  // One call can end both threads, and the result combines a bit for each.
  EXPECT_EQ(UnregisterClients(reading_, &read1.client, sound_, &sound1.client, true),
            kReadingThreadDestroyed | kSoundThreadDestroyed);
  EXPECT_EQ(read1.client.lock, nullptr);
  EXPECT_EQ(sound1.client.lock, nullptr);
}

TEST_F(TwoThreads, OnlyTheThreadLeftWithoutClientsEnds) {
  read1.Register(reading_);
  read2.Register(reading_);
  sound1.Register(sound_);
  ASSERT_TRUE(ServedAgain({"read1", "read2", "sound1"}));
  // The first movie had sound, the second has none.
  EXPECT_EQ(UnregisterClients(reading_, &read1.client, sound_, &sound1.client, true),
            kSoundThreadDestroyed);
  EXPECT_EQ(reading_->state, kThreadRunning);
  EXPECT_EQ(reading_->clientCount, 1u);
  const int read1Runs = log_.Count("read1");
  ASSERT_TRUE(ServedAgain({"read2"}));
  EXPECT_EQ(log_.Count("read1"), read1Runs);

  // The sound thread is gone since the first call, so null stands for it and its client.
  EXPECT_EQ(UnregisterClients(reading_, &read2.client, nullptr, nullptr, true),
            kReadingThreadDestroyed);
}

TEST_F(TwoThreads, ThreadsWithClientsLeftKeepServingThem) {
  read1.Register(reading_);
  read2.Register(reading_);
  sound1.Register(sound_);
  sound2.Register(sound_);
  ASSERT_TRUE(ServedAgain({"read1", "read2", "sound1", "sound2"}));
  EXPECT_EQ(UnregisterClients(reading_, &read1.client, sound_, &sound1.client, true), 0u);
  EXPECT_EQ(reading_->state, kThreadRunning);
  EXPECT_EQ(sound_->state, kThreadRunning);
  const int read1Runs = log_.Count("read1");
  const int sound1Runs = log_.Count("sound1");
  ASSERT_TRUE(ServedAgain({"read2", "sound2"}));
  EXPECT_EQ(log_.Count("read1"), read1Runs);
  EXPECT_EQ(log_.Count("sound1"), sound1Runs);
  EXPECT_EQ(UnregisterClients(reading_, &read2.client, sound_, &sound2.client, true),
            kReadingThreadDestroyed | kSoundThreadDestroyed);
}

TEST(ReadingClient, HeldElsewhereMakesABackgroundStepBusy) {
  testing::TestVideoFile file(4 * kReadStep);
  ASSERT_TRUE(file.ok());
  InputService input;
  ASSERT_EQ(OpenFileReader(&input, file.path(), 0), 1);
  std::vector<uint8_t> ring(4 * kReadStep);
  input.setUpBuffer(&input, ring.data(), 4 * kReadStep, 4 * kReadStep, 0);
  InstallInputLocks(&input);
  ServiceThread* thread = CreateServiceThread(5);
  ASSERT_NE(thread, nullptr);
  // The client is registered for its lock alone. The thread is not started, so the steps below are
  // made by the test thread.
  RegisterClient(
      thread, &input.client, [](ServiceClient*, uint32_t) { return 0u; },
      [](ServiceClient*, uint32_t) {}, &input);

  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    input.lockWait(&input);
    holding = true;
    WaitFor([&] { return release.load(); });
    input.lockRelease(&input);
  });
  ASSERT_TRUE(WaitFor([&] { return holding.load(); }));
  // Must come back without waiting: holder keeps the lock until release is set on the next line.
  EXPECT_EQ(input.backgroundStep(&input), kLockBusy);
  release = true;
  holder.join();
  EXPECT_EQ(input.backgroundStep(&input), kReadStep);

  EXPECT_EQ(UnregisterClients(thread, &input.client, nullptr, nullptr, true),
            kReadingThreadDestroyed);
  input.close(&input);
}

// The reading thread's client for one movie, as the engine connects it.
struct ReadingMovie {
  static uint32_t Poll(ServiceClient* client, uint32_t tick) {
    auto* self = static_cast<ReadingMovie*>(client->context);
    return ReadingClientPriority(self->input, self->readTick, tick);
  }
  static void Run(ServiceClient* client, uint32_t tick) {
    auto* self = static_cast<ReadingMovie*>(client->context);
    self->input.backgroundStep(&self->input);
    // Set whatever the step returned, so a client whose ring is at least half full rests until the
    // next tick even when nothing was read.
    self->readTick = tick;
    self->log.Add(std::to_string(FillLevel(self->input)), tick);
  }

  InputService input;
  uint32_t readTick = 0;
  RunLog log;
};

TEST(ReadingClient, RunsAgainWithinATickUntilHalfFull) {
  testing::TestVideoFile file(20 * kReadStep);
  ASSERT_TRUE(file.ok());
  ReadingMovie movie;
  InputService& input = movie.input;
  ASSERT_EQ(OpenFileReader(&input, file.path(), 0), 1);
  std::vector<uint8_t> ring(10 * kReadStep);
  input.setUpBuffer(&input, ring.data(), 10 * kReadStep, 20 * kReadStep, 0);
  InstallInputLocks(&input);
  uint8_t first[16];
  ASSERT_EQ(input.readBuffered(&input, 1, 0, first, sizeof first), sizeof first);
  ASSERT_EQ(input.backgroundStep(&input), kReadStep);
  ASSERT_EQ(FillLevel(input), 10u);

  ServiceThread* thread = CreateServiceThread(100);
  ASSERT_NE(thread, nullptr);
  StartServiceThread(thread);
  RegisterClient(thread, &input.client, ReadingMovie::Poll, ReadingMovie::Run, &movie);
  ASSERT_TRUE(WaitFor([&] { return movie.log.Runs().size() >= 6; }));
  // Unregistering comes before close so that the thread no longer uses input or ring.
  EXPECT_EQ(UnregisterClients(thread, &input.client, nullptr, nullptr, true),
            kReadingThreadDestroyed);
  input.close(&input);

  const auto runs = movie.log.Runs();
  // The ring takes ten steps, so each adds 10 to the level. Starting from 10, the client stays
  // ready below 50 and runs four times in tick 1; from 50 on it runs once a tick, giving 60 in
  // tick 2 and 70 in tick 3.
  const std::vector<std::pair<std::string, uint32_t>> expected = {{"20", 1}, {"30", 1}, {"40", 1},
                                                                  {"50", 1}, {"60", 2}, {"70", 3}};
  // The thread may have run further before it was unregistered, so just the first six runs are
  // compared.
  EXPECT_EQ(std::vector(runs.begin(), runs.begin() + 6), expected);
}

}  // namespace
}  // namespace vexa
