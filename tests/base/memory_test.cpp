/*
 * Checks that single blocks come back aligned to 32 bytes, and that a batch of registered requests
 * is carved out of one allocation. Registering only notes a pointer's address and a size;
 * AllocBatchAllocate then fills the pointers and empties the registry. The registry outlives a
 * test, so each batch test ends its registrations with an AllocBatchAllocate call.
 */
#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vexa {
namespace {

TEST(MemAlloc, BlocksAreAlignedWithTheirHeader) {
  for (uint32_t bytes : {1u, 31u, 32u, 1000u, 1u << 20}) {
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_GE(block[-1], 33);
    EXPECT_LE(block[-1], 64);
    EXPECT_EQ(block[-2], 0);  // the system allocator
    std::memset(block, 0xAB, bytes);
    MemFree(block);
  }
}

TEST(MemAlloc, RefusesZeroAndAllOnes) {
  EXPECT_EQ(MemAlloc(0), nullptr);
  EXPECT_EQ(MemAlloc(0xFFFFFFFFu), nullptr);
  MemFree(nullptr);
}

TEST(AllocBatch, StaggersConsecutiveBlocksOntoDifferentLines) {
  // Two registrations of 100 bytes with an empty registry.
  EXPECT_EQ(StaggeredSize(0, 100), 128u + 32u * 29u);
  const uint64_t first = StaggeredSize(0, 100);
  void* a = nullptr;
  void* b = nullptr;
  AllocBatchRegister(&a, 100);
  AllocBatchRegister(&b, 100);
  EXPECT_EQ(AllocBatchPendingTotal(), first + StaggeredSize(first, 100));
  auto* main = static_cast<uint8_t*>(AllocBatchAllocate(64));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(a, main + 64);
  EXPECT_EQ(b, main + 64 + first);
  EXPECT_EQ(AllocBatchPendingTotal(), 0u);
  // Both registered blocks lie inside main, so this one call releases them too.
  MemFree(main);
}

TEST(AllocBatch, NextBlockStartsOnLineTwiceTheTotalPlusOne) {
  uint64_t total = 0;
  for (uint32_t bytes : {100u, 4096u, 1u, 640u * 480u, 33u, 8192u}) {
    const uint64_t size = StaggeredSize(total, bytes);
    EXPECT_EQ(((total + size) / 32) % 32, (2 * (total / 32) + 1) % 32) << bytes;
    total += size;
  }
}

TEST(AllocBatch, RegistryGrowsPastItsStaticRoom) {
  // Sized up front: the registry keeps the address of each element, which a reallocation would
  // leave dangling.
  std::vector<void*> slots(40, nullptr);
  const uint32_t before = AllocBatchCapacity();
  for (uint32_t i = 0; i < 33; ++i) AllocBatchRegister(&slots[i], 16);
  EXPECT_EQ(AllocBatchCapacity(), before == 32 ? 64u : before);
  void* main = AllocBatchAllocate(32);
  ASSERT_NE(main, nullptr);
  for (uint32_t i = 0; i < 33; ++i) {
    ASSERT_NE(slots[i], nullptr);
    std::memset(slots[i], i, 16);
  }
  MemFree(main);
}

TEST(AllocBatch, FailureWritesNoSlotAndEmptiesTheRegistry) {
  // A non-null marker, so that even a null written on failure would show.
  void* slot = reinterpret_cast<void*>(0x1234);
  AllocBatchRegister(&slot, 0xFFFFFF00u);
  AllocBatchRegister(&slot, 0xFFFFFF00u);
  EXPECT_EQ(AllocBatchAllocate(32), nullptr);
  EXPECT_EQ(slot, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(AllocBatchPendingTotal(), 0u);
}

}  // namespace
}  // namespace vexa
