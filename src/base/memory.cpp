/*
 * Hands out aligned blocks over malloc and packs groups of buffers into one of them. Registering
 * records a slot, its padded size and a running total; AllocBatchAllocate then makes one MemAlloc
 * call, carves the block up in registration order and empties the registry. Slots are written only
 * at that point, so they must stay valid until then.
 */
#include "base/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vexa {

namespace {

constexpr uint8_t kOriginSystem = 0;
constexpr uint32_t kInitialRegistry = 32;

struct BatchRegistry {
  void** initialSlots[kInitialRegistry];
  uint64_t initialSizes[kInitialRegistry];
  void*** slots = initialSlots;
  uint64_t* sizes = initialSizes;
  uint32_t capacity = kInitialRegistry;
  uint32_t count = 0;
  uint64_t total = 0;
  bool failed = false;  // a registry that could not grow fails the batch
};

BatchRegistry registry;
std::atomic<uint64_t> allocCalls{0};

// Keeps the grown arrays and their capacity for later batches.
void ResetRegistry() {
  registry.count = 0;
  registry.total = 0;
  registry.failed = false;
}

}  // namespace

void* MemAlloc(uint32_t bytes) {
  allocCalls.fetch_add(1, std::memory_order_relaxed);
  if (bytes == 0 || bytes == 0xFFFFFFFFu) return nullptr;
  auto* base = static_cast<uint8_t*>(std::malloc(size_t{bytes} + 64));
  if (base == nullptr) return nullptr;
  // Rounds the block to a multiple of 32: a base 16 past a boundary gives 64 - 16 = 48. At least
  // 33 leaves room for the two header bytes; at most 64 stays within the extra bytes requested and
  // fits the one byte that MemFree reads back.
  const uint32_t distance = BlockHeaderDistance(reinterpret_cast<uintptr_t>(base));
  uint8_t* block = base + distance;
  block[-1] = static_cast<uint8_t>(distance);
  block[-2] = kOriginSystem;
  return block;
}

uint64_t MemAllocCalls() {
  return allocCalls.load(std::memory_order_relaxed);
}

void MemFree(void* block) {
  if (block == nullptr) return;
  auto* bytes = static_cast<uint8_t*>(block);
  std::free(bytes - bytes[-1]);
}

void AllocBatchRegister(void** slot, uint32_t bytes) {
  if (registry.count == registry.capacity) {
    const uint32_t capacity = registry.capacity * 2;
    auto* slots = static_cast<void***>(MemAlloc(capacity * sizeof(void**)));
    auto* sizes = static_cast<uint64_t*>(MemAlloc(capacity * sizeof(uint64_t)));
    if (slots == nullptr || sizes == nullptr) {
      MemFree(slots);
      MemFree(sizes);
      registry.failed = true;
      return;
    }
    std::memcpy(slots, registry.slots, registry.count * sizeof(void**));
    std::memcpy(sizes, registry.sizes, registry.count * sizeof(uint64_t));
    // The initial arrays are static storage and must not reach MemFree.
    if (registry.slots != registry.initialSlots) {
      MemFree(registry.slots);
      MemFree(registry.sizes);
    }
    registry.slots = slots;
    registry.sizes = sizes;
    registry.capacity = capacity;
  }
  // The stagger follows the data and so moves the next block: as the first registration, 100 bytes
  // become 128 plus 29 lines of 32, 1056 in all.
  const uint64_t padded = StaggeredSize(registry.total, bytes);
  registry.total += padded;
  registry.slots[registry.count] = slot;
  registry.sizes[registry.count] = padded;
  ++registry.count;
}

uint64_t AllocBatchPendingTotal() {
  return registry.total;
}

uint32_t AllocBatchCapacity() {
  return registry.capacity;
}

void* AllocBatchAllocate(uint32_t mainBytes) {
  const uint64_t main = (uint64_t{mainBytes} + 31) & ~uint64_t{31};
  const uint64_t whole = main + registry.total;
  uint8_t* block = nullptr;
  if (!registry.failed && whole < 0xFFFFFFFFu)
    block = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(whole)));
  if (block != nullptr) {
    uint8_t* next = block + main;
    for (uint32_t i = 0; i < registry.count; ++i) {
      *registry.slots[i] = next;
      next += registry.sizes[i];
    }
  }
  ResetRegistry();
  return block;
}

}  // namespace vexa
