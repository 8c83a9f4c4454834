// Tick-driven worker threads shared by all open movies, and the per-movie clients they serve.
//
// A thread ticks at a fixed rate. Each tick it polls every client; the ready ones are served in
// descending priority, one unit of work at a time, each under the client's own lock, which the
// thread only tries and never waits for. The movie's thread takes the same lock whenever it
// touches what the client works on, so a client is only served while its movie is not using it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vexa {

struct ServiceClient;

// Returns 0 when the client has nothing to do at this tick, else its priority (higher first).
using ClientPollOp = uint32_t (*)(ServiceClient* client, uint32_t tick);
// Does one unit of work; called with the client's lock held.
using ClientRunOp = void (*)(ServiceClient* client, uint32_t tick);

struct ServiceClient {
  // Linked and unlinked by the movie's thread while the service thread may be walking the list.
  std::atomic<ServiceClient*> next{nullptr};
  // Created by registering; without one the client counts as locked at once.
  std::recursive_mutex* lock = nullptr;
  ServiceClient* readyNext = nullptr;
  uint32_t priority = 0;
  ClientPollOp poll = nullptr;
  ClientRunOp run = nullptr;
  // Whatever the client works on, for poll and run.
  void* context = nullptr;
};

// Thread states.
inline constexpr uint32_t kThreadCreated = 0;  // suspended, never started
inline constexpr uint32_t kThreadRunning = 1;
inline constexpr uint32_t kThreadHeld = 2;  // the controlling thread holds the list lock
inline constexpr uint32_t kThreadStopping = 3;
inline constexpr uint32_t kThreadTaking = 4;  // the controlling thread is taking the list lock

struct ServiceThread {
  std::atomic<uint32_t> state{kThreadCreated};
  uint32_t period = 0;  // milliseconds between ticks
  // The stop event and the resumption of the suspended thread share one mutex.
  std::mutex eventMutex;
  std::condition_variable eventChanged;
  bool stopSignalled = false;
  bool resumed = false;
  std::thread thread;
  // Held by the thread for a whole tick, and by the controller between Hold and Start.
  std::mutex listLock;
  bool controllerHolds = false;                  // touched by the controlling thread only
  std::atomic<ServiceClient*> clients{nullptr};  // newest first
  uint32_t tick = 0;
  uint32_t clientCount = 0;
};

// Rates the engine creates its two threads with.
inline constexpr uint32_t kReadingTicksPerSecond = 5;
inline constexpr uint32_t kSoundTicksPerSecond = 20;

// A suspended thread ticking ticksPerSecond times a second, or null when it cannot be created.
ServiceThread* CreateServiceThread(uint32_t ticksPerSecond);
// Resumes a thread that was never started, or gives back the list lock of a held one.
void StartServiceThread(ServiceThread* thread);
// Waits until the thread has finished its tick and holds it between ticks.
void HoldServiceThread(ServiceThread* thread);
// Holds two threads at once, taking whichever list lock is free first.
void HoldServiceThreads(ServiceThread* first, ServiceThread* second);
// Asks the thread to end; it does so at its next wait or lock.
void StopServiceThread(ServiceThread* thread);
// Waits for a stopped thread to end and releases it.
void DestroyServiceThread(ServiceThread* thread);

// Creates the client's lock and links it at the head of the thread's list. Takes no lock: the
// thread sees the new head either before or after the store.
void RegisterClient(ServiceThread* thread, ServiceClient* client, ClientPollOp poll,
                    ClientRunOp run, void* context);

// Results of UnregisterClients: which threads were destroyed (the caller then forgets them).
inline constexpr uint32_t kReadingThreadDestroyed = 1;
inline constexpr uint32_t kSoundThreadDestroyed = 2;

// Removes a movie's reading and sound clients (either pair may be null). When final is set, a
// thread whose list becomes empty is stopped, waited for and destroyed. On return no tick uses
// the removed clients any more, and their locks are closed.
uint32_t UnregisterClients(ServiceThread* readingThread, ServiceClient* readingClient,
                           ServiceThread* soundThread, ServiceClient* soundClient, bool final);

// Recursive client locks.
void LockClient(ServiceClient* client);
bool TryLockClient(ServiceClient* client);
void UnlockClient(ServiceClient* client);
// Waits for both locks, whichever is free first; a missing lock is not waited for.
void LockBothClients(ServiceClient* first, ServiceClient* second);

// Gives up the rest of the processor's time slice.
void YieldProcessor();

}  // namespace vexa
