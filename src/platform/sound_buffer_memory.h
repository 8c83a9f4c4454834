// The bookkeeping of a DirectSound buffer's memory that every backend shares: locking a stretch
// of the ring and where the write cursor stands ahead of the play cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/direct_sound.h"

namespace vexa::platform {

// Locks bytes of memory from offset on (all of it with kDsbLockEntireBuffer), in two parts when
// they wrap past its end.
DsResult LockRing(std::vector<uint8_t>& memory, uint32_t offset, uint32_t bytes, uint32_t flags,
                  void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2);

// The play and write cursors of a buffer of size bytes: the device has taken what lies before
// the play cursor, and about 10 ms of whole frames further on is safe while it plays.
void ReportCursors(uint32_t position, bool playing, uint32_t frequency, uint32_t blockAlign,
                   size_t size, uint32_t* play, uint32_t* write);

}  // namespace vexa::platform
