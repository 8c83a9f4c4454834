// Aligned allocation and batched allocation of the engine's buffers.
#pragma once

#include <cstdint>

namespace vexa {

// Returns a 32-byte aligned block of bytes, or null (also for 0 and 0xFFFFFFFF bytes). The block
// carries a small header in front: the distance back to the underlying allocation (33-64) in the
// byte before it and the allocation's origin (0 = the system allocator) in the byte before that.
void* MemAlloc(uint32_t bytes);
// Null is ignored.
void MemFree(void* block);
// How many times MemAlloc was called since the process started, from any thread.
uint64_t MemAllocCalls();

// Distance from an underlying allocation at address to the block MemAlloc hands out.
constexpr uint32_t BlockHeaderDistance(uintptr_t address) {
  return 64 - static_cast<uint32_t>(address % 32);
}

// A batch gathers buffer requests and satisfies them with one allocation. Each registered size
// is rounded up to 32 and given a stagger so that consecutive buffers start on different 32-byte
// lines of a 1024-byte span. The registry is engine-wide and used by one thread at a time.
void AllocBatchRegister(void** slot, uint32_t bytes);
// Sum of the padded sizes registered since the last allocation.
uint64_t AllocBatchPendingTotal();
// Allocates mainBytes (rounded up to 32) followed by every registered block, writes each block's
// address into its slot and returns the main block; releasing it releases them all. On failure
// (or when the sizes do not fit 32 bits) returns null and writes no slot. Empties the registry.
void* AllocBatchAllocate(uint32_t mainBytes);
// Entries the registry can hold before it grows again.
uint32_t AllocBatchCapacity();

// Padded size of a registration of bytes when total bytes are already registered.
constexpr uint64_t StaggeredSize(uint64_t total, uint32_t bytes) {
  const uint64_t padded = (uint64_t{bytes} + 31) & ~uint64_t{31};
  const uint64_t lines = (total / 32 - padded / 32 + 1) % 32;
  return padded + lines * 32;
}

}  // namespace vexa
