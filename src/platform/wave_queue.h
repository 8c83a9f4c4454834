// The bookkeeping of a waveOut device's headers that every backend shares: the prepared flag and
// the queue of written headers, each handed back as done once played or reset. How playing
// advances through the queue is the backend's own; the caller holds the device's lock.
#pragma once

#include "platform/wave_out.h"

namespace vexa::platform {

// Each returns false when the header is refused.
bool PrepareWaveHeader(WaveHeader* header);
bool UnprepareWaveHeader(WaveHeader* header);  // refused while queued

class WaveQueue {
 public:
  // Queues a prepared header that is not queued yet, after the others.
  bool Write(WaveHeader* header);
  WaveHeader* head() const { return head_; }
  bool empty() const { return head_ == nullptr; }
  // Hands the first header back as done.
  void HandBackHead();
  // Hands every header back as done, played or not.
  void HandBackAll();

 private:
  WaveHeader* head_ = nullptr;
  WaveHeader* tail_ = nullptr;
};

}  // namespace vexa::platform
