/*
 * Runs periodic worker threads over linked lists of clients. A tick polls the list into a ready
 * list ordered by priority, runs one client under that client's own lock, and polls again until
 * nothing is ready. The list lock covers a whole tick, so whoever takes it knows that no tick is
 * in progress, while a client's lock covers a single run. To hold a thread, the controlling side
 * changes the state first and takes the list lock second, which makes a running tick end early. A
 * thread has to be stopped before it is destroyed.
 */
#include "input/service_thread.h"

#include <chrono>
#include <memory>
#include <system_error>

#include "base/memory.h"

namespace vexa {

namespace {

// Ready clients whose locks one attempt tries.
constexpr int kReadyTried = 16;

// Builds the ready list of this tick in descending priority; a client goes in front of those
// with the same priority. Returns null when nothing is ready or the tick was interrupted.
ServiceClient* PollClients(ServiceThread* thread) {
  ServiceClient* ready = nullptr;
  for (ServiceClient* client = thread->clients.load(); client != nullptr;
       client = client->next.load()) {
    // Checked before each poll: a controller that wants the list lock has already changed the
    // state, and the null result ends RunTick, which lets the lock go.
    if (thread->state.load() != kThreadRunning) return nullptr;
    client->priority = client->poll(client, thread->tick);
    if (client->priority == 0) continue;
    // The search stops at the first entry whose priority is not greater. Clients polled with
    // priorities 1, 3 and 3 therefore end up in the order third, second, first.
    ServiceClient** link = &ready;
    while (*link != nullptr && (*link)->priority > client->priority) link = &(*link)->readyNext;
    client->readyNext = *link;
    *link = client;
  }
  return ready;
}

// One tick: serve the highest-priority ready client whose lock is free, and poll again, until
// no client is ready.
void RunTick(ServiceThread* thread) {
  while (ServiceClient* ready = PollClients(thread)) {
    int tried = 0;
    for (ServiceClient* client = ready; client != nullptr && tried < kReadyTried;
         client = client->readyNext, ++tried) {
      if (TryLockClient(client)) {
        client->run(client, thread->tick);
        UnlockClient(client);
        // Only one client runs per poll, because its work may have changed what is ready and how
        // urgent it is.
        break;
      }
    }
  }
}

// Waits up to the period for the stop event; true when it was signalled.
bool WaitForStop(ServiceThread* thread) {
  std::unique_lock lock(thread->eventMutex);
  // The predicate filters out spurious wakeups, so false means that the period has passed and a
  // tick is due.
  const bool signalled = thread->eventChanged.wait_for(
      lock, std::chrono::milliseconds(thread->period), [thread] { return thread->stopSignalled; });
  thread->stopSignalled = false;
  return signalled;
}

// Sleeps until resumed, then ticks until stopped. A held thread blocks on the list lock below,
// which is what keeps it between ticks.
void ThreadBody(ServiceThread* thread) {
  {
    std::unique_lock lock(thread->eventMutex);
    thread->eventChanged.wait(lock, [thread] { return thread->resumed; });
  }
  while (!WaitForStop(thread)) {
    std::lock_guard list(thread->listLock);
    const uint32_t state = thread->state.load();
    // A stop that arrives while the thread is blocked on the list lock shows up here, before
    // another tick can start.
    if (state == kThreadStopping) return;
    // In the taking state a controller is waiting for the list lock, so the tick is skipped and
    // the lock released at once.
    if (state != kThreadRunning || thread->clients.load() == nullptr) continue;
    thread->tick += 1;
    RunTick(thread);
  }
}

void Resume(ServiceThread* thread) {
  {
    // The flag changes under the mutex, otherwise the notification could fall between the thread's
    // test of the flag and its sleep, and be lost.
    std::lock_guard lock(thread->eventMutex);
    thread->resumed = true;
  }
  thread->eventChanged.notify_all();
}

// Does nothing when the thread is not held, so starting and stopping can both call it in either
// case. It must run on the thread that took the list lock.
void ReleaseHold(ServiceThread* thread) {
  if (!thread->controllerHolds) return;
  thread->controllerHolds = false;
  thread->listLock.unlock();
}

// Unlinks client from the thread's list; false when it was not in it.
bool Unlink(ServiceThread* thread, ServiceClient* client) {
  std::atomic<ServiceClient*>* link = &thread->clients;
  while (ServiceClient* current = link->load()) {
    if (current == client) {
      // The removed client keeps its own next pointer, so a tick that is standing on it can still
      // walk on to the rest of the list.
      link->store(client->next.load());
      return true;
    }
    link = &current->next;
  }
  return false;
}

// Call it only when no tick can reach the client any more. The null pointer makes later lock calls
// on this client succeed without locking.
void CloseLock(ServiceClient* client) {
  delete client->lock;
  client->lock = nullptr;
}

void EndThread(ServiceThread* thread) {
  StopServiceThread(thread);
  DestroyServiceThread(thread);
}

}  // namespace

ServiceThread* CreateServiceThread(uint32_t ticksPerSecond) {
  if (ticksPerSecond == 0) return nullptr;
  void* block = MemAlloc(sizeof(ServiceThread));
  if (block == nullptr) return nullptr;
  ServiceThread* thread = std::construct_at(static_cast<ServiceThread*>(block));
  // 5 ticks per second give 200 milliseconds, 20 give 50. It is set before the thread exists,
  // which reads it without a lock.
  thread->period = 1000 / ticksPerSecond;
  try {
    thread->thread = std::thread(ThreadBody, thread);
  } catch (const std::system_error&) {
    std::destroy_at(thread);
    MemFree(block);
    return nullptr;
  }
  return thread;
}

void StartServiceThread(ServiceThread* thread) {
  // Stored before the list lock is released, so that the thread finds the running state as soon as
  // it gets the lock.
  thread->state.store(kThreadRunning);
  ReleaseHold(thread);
  if (!thread->resumed) Resume(thread);
}

// The early state change makes the current tick stop at its next poll, so the wait is short. The
// list lock is not recursive: a held thread must be started before it is held again.
void HoldServiceThread(ServiceThread* thread) {
  thread->state.store(kThreadTaking);
  thread->listLock.lock();
  thread->controllerHolds = true;
  thread->state.store(kThreadHeld);
}

void HoldServiceThreads(ServiceThread* first, ServiceThread* second) {
  // Both states change before either lock is awaited, so the two ticks wind down at the same time.
  first->state.store(kThreadTaking);
  second->state.store(kThreadTaking);
  std::lock(first->listLock, second->listLock);
  first->controllerHolds = second->controllerHolds = true;
  first->state.store(kThreadHeld);
  second->state.store(kThreadHeld);
}

void StopServiceThread(ServiceThread* thread) {
  {
    std::lock_guard lock(thread->eventMutex);
    thread->stopSignalled = true;
  }
  thread->eventChanged.notify_all();
  thread->state.store(kThreadStopping);
  // A thread that was never started still sleeps in its first wait. Without this it would not see
  // the stop, and joining it would never end.
  if (!thread->resumed) Resume(thread);
  ReleaseHold(thread);
}

void DestroyServiceThread(ServiceThread* thread) {
  // The join comes first because the thread uses the record's mutexes and flags until it returns.
  if (thread->thread.joinable()) thread->thread.join();
  std::destroy_at(thread);
  MemFree(thread);
}

void RegisterClient(ServiceThread* thread, ServiceClient* client, ClientPollOp poll,
                    ClientRunOp run, void* context) {
  client->lock = new std::recursive_mutex;
  client->poll = poll;
  client->run = run;
  client->context = context;
  client->next.store(thread->clients.load());
  // Stored last: from here on a tick may poll the client, so its lock, callbacks and next pointer
  // must already be in place.
  thread->clients.store(client);
  thread->clientCount += 1;
}

// Unlinks the clients first, while ticks may still be running, and then either ends each thread or
// holds and restarts it. Both wait for the tick that may still have seen a removed client.
uint32_t UnregisterClients(ServiceThread* readingThread, ServiceClient* readingClient,
                           ServiceThread* soundThread, ServiceClient* soundClient, bool final) {
  ServiceThread* reading = readingClient != nullptr ? readingThread : nullptr;
  ServiceThread* sound = soundClient != nullptr ? soundThread : nullptr;
  for (auto [thread, client] : {std::pair{reading, readingClient}, std::pair{sound, soundClient}}) {
    if (thread != nullptr && Unlink(thread, client)) thread->clientCount -= 1;
  }

  uint32_t destroyed = 0;
  // Without final an empty thread is kept, and its ticks do nothing until a client is registered.
  const bool readingEmpty = reading != nullptr && final && reading->clients.load() == nullptr;
  const bool soundEmpty = sound != nullptr && final && sound->clients.load() == nullptr;
  if (reading != nullptr && sound != nullptr) {
    if (readingEmpty && soundEmpty) {
      StopServiceThread(reading);
      StopServiceThread(sound);
      DestroyServiceThread(reading);
      DestroyServiceThread(sound);
      destroyed = kReadingThreadDestroyed | kSoundThreadDestroyed;
    } else if (readingEmpty || soundEmpty) {
      ServiceThread* ending = readingEmpty ? reading : sound;
      ServiceThread* staying = readingEmpty ? sound : reading;
      // The ending thread is told to stop before the wait for the other one, so that it winds down
      // meanwhile.
      StopServiceThread(ending);
      HoldServiceThread(staying);
      DestroyServiceThread(ending);
      StartServiceThread(staying);
      destroyed = readingEmpty ? kReadingThreadDestroyed : kSoundThreadDestroyed;
    } else {
      // Holding and restarting at once looks idle, but getting both list locks proves that the
      // ticks which began before the unlinking are over.
      HoldServiceThreads(reading, sound);
      StartServiceThread(reading);
      StartServiceThread(sound);
    }
  } else if (ServiceThread* thread = reading != nullptr ? reading : sound) {
    if (readingEmpty || soundEmpty) {
      EndThread(thread);
      destroyed = thread == reading ? kReadingThreadDestroyed : kSoundThreadDestroyed;
    } else {
      HoldServiceThread(thread);
      StartServiceThread(thread);
    }
  }

  // Deleted only now, since until the waits above a tick could still try or hold these locks.
  if (reading != nullptr) CloseLock(readingClient);
  if (sound != nullptr) CloseLock(soundClient);
  return destroyed;
}

void LockClient(ServiceClient* client) {
  if (client->lock != nullptr) client->lock->lock();
}

bool TryLockClient(ServiceClient* client) {
  return client->lock == nullptr || client->lock->try_lock();
}

void UnlockClient(ServiceClient* client) {
  if (client->lock != nullptr) client->lock->unlock();
}

void LockBothClients(ServiceClient* first, ServiceClient* second) {
  if (first->lock != nullptr && second->lock != nullptr) {
    // Takes both without risk of deadlock, whatever order another thread uses. With a lock missing
    // there is at most one to wait for, so plain calls do.
    std::lock(*first->lock, *second->lock);
  } else {
    LockClient(first);
    LockClient(second);
  }
}

void YieldProcessor() {
  std::this_thread::yield();
}

}  // namespace vexa
