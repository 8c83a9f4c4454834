// The processor features that the vector routines use, as one word that a mask can lower: the one
// place that says which vector forms run. Each routine with vector forms chooses through it once
// into a table of its forms (FormTable); lowering the mask chooses every table again, so the
// whole program can run at any level, down to plain code throughout.
#pragma once

#include <cstdint>

namespace vexa {

enum CpuFlag : uint32_t {
  kCpuSse2 = 1u << 0,
  kCpuSsse3 = 1u << 1,
  kCpuSse41 = 1u << 2,
  kCpuAvx2 = 1u << 3,
  kCpuBmi2 = 1u << 4,
};

// What the processor has, whatever the mask.
uint32_t ProcessorCpuFlags();

// What the processor has and the mask leaves on. The mask starts from the environment's
// VEXA_CPU_MASK (a number in C notation, 0 for plain code throughout; all features when unset).
uint32_t CpuFlags();

// Lowers the features in use to those in mask (never above what VEXA_CPU_MASK leaves on; ~0u goes
// back to that) and chooses every table of forms again. Process-wide: for one thread, while
// nothing decodes or converts; meant for tests and benchmarks.
void SetCpuMask(uint32_t mask);

// Has rechoose(table) called after every SetCpuMask.
void OnCpuMaskChange(void (*rechoose)(void* table), void* table);

// The forms a routine runs, chosen by choose(CpuFlags()) when first used and again whenever the
// mask changes. Keep one as a function-local static.
template <class Table>
class FormTable {
 public:
  using Chooser = Table (*)(uint32_t flags);
  explicit FormTable(Chooser choose) : choose_(choose), table_(choose(CpuFlags())) {
    OnCpuMaskChange(&Rechoose, this);
  }
  FormTable(const FormTable&) = delete;
  FormTable& operator=(const FormTable&) = delete;

  const Table& operator*() const { return table_; }
  const Table* operator->() const { return &table_; }

 private:
  static void Rechoose(void* self) {
    auto* table = static_cast<FormTable*>(self);
    table->table_ = table->choose_(CpuFlags());
  }
  Chooser choose_;
  Table table_;
};

}  // namespace vexa
