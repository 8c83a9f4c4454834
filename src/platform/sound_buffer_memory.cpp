/*
 * Does the lock and cursor arithmetic for a ring of bytes, keeping no state between calls.
 */
#include "platform/sound_buffer_memory.h"

#include <algorithm>

namespace vexa::platform {

DsResult LockRing(std::vector<uint8_t>& memory, uint32_t offset, uint32_t bytes, uint32_t flags,
                  void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2) {
  const auto size = static_cast<uint32_t>(memory.size());
  if (flags & kDsbLockEntireBuffer) {
    offset = 0;
    bytes = size;
  }
  // Also refuses a whole-buffer lock of empty memory.
  if (offset >= size || bytes > size || bytes == 0) return kDsErrInvalidParam;
  // With size 100, offset 80 and 50 bytes, the first part is 20 bytes and the second 30.
  const uint32_t first = std::min(bytes, size - offset);
  *part1 = memory.data() + offset;
  *bytes1 = first;
  if (part2 != nullptr) *part2 = bytes > first ? memory.data() : nullptr;
  if (bytes2 != nullptr) *bytes2 = bytes - first;
  return kDsOk;
}

void ReportCursors(uint32_t position, bool playing, uint32_t frequency, uint32_t blockAlign,
                   size_t size, uint32_t* play, uint32_t* write) {
  // At 22050 Hz and 4 bytes a frame the lead is 221 frames, or 884 bytes. The size must not be
  // zero, as the sum wraps by it.
  const uint32_t lead = playing ? (frequency / 100 + 1) * blockAlign : 0;
  if (play != nullptr) *play = position;
  if (write != nullptr) *write = static_cast<uint32_t>((uint64_t{position} + lead) % size);
}

}  // namespace vexa::platform
