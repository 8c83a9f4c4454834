/*
 * Links written headers through their own next fields and tracks their state in their flags.
 * Nothing is copied, so a header must stay alive while queued.
 */
#include "platform/wave_queue.h"

namespace vexa::platform {

namespace {

void MarkDone(WaveHeader* header) {
  // A single store changes both bits, so a polling thread never sees done while still queued;
  // prepared stays set.
  header->flags.store((header->flags.load() & ~kWaveHeaderInQueue) | kWaveHeaderDone);
}

}  // namespace

bool PrepareWaveHeader(WaveHeader* header) {
  if (header == nullptr) return false;
  header->flags.fetch_or(kWaveHeaderPrepared);
  return true;
}

bool UnprepareWaveHeader(WaveHeader* header) {
  if (header == nullptr || (header->flags.load() & kWaveHeaderInQueue)) return false;
  header->flags.fetch_and(~kWaveHeaderPrepared);
  return true;
}

bool WaveQueue::Write(WaveHeader* header) {
  const uint32_t flags = header != nullptr ? header->flags.load() : 0;
  // A null header reads as flags 0 and is refused as unprepared.
  if (!(flags & kWaveHeaderPrepared) || (flags & kWaveHeaderInQueue)) return false;
  header->flags.store((flags & ~kWaveHeaderDone) | kWaveHeaderInQueue);
  header->next = nullptr;
  header->played = 0;
  if (tail_ != nullptr) {
    tail_->next = header;
  } else {
    head_ = header;
  }
  tail_ = header;
  return true;
}

void WaveQueue::HandBackHead() {
  WaveHeader* done = head_;
  // The link is read before MarkDone, since the header's owner may reuse it once done shows.
  head_ = done->next;
  if (head_ == nullptr) tail_ = nullptr;
  MarkDone(done);
}

void WaveQueue::HandBackAll() {
  for (WaveHeader* h = head_; h != nullptr; h = h->next) MarkDone(h);
  head_ = tail_ = nullptr;
}

}  // namespace vexa::platform
