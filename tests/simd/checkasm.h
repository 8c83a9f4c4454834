// The vector-form harness: every routine with vector forms runs in its plain form and in each form
// the processor has, on random and edge inputs between guard bytes, and the results must be the
// same to the bit. With --bench each test then prints how fast every form is.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/cpu_flags.h"

namespace vexa::simd {

// The mask's levels from plain code upwards that the processor has, each with the ones before.
struct Level {
  const char* name;
  uint32_t flags;
};
std::vector<Level> Levels();

// The distinct tables that choose gives over the levels, plain first, each named by the level
// where it first appears. Tables are plain records of function pointers (or a kind).
template <class Table>
std::vector<std::pair<std::string, Table>> FormsOf(Table (*choose)(uint32_t flags)) {
  std::vector<std::pair<std::string, Table>> forms;
  for (const Level& level : Levels()) {
    const Table table = choose(level.flags);
    bool seen = false;
    for (const auto& [name, known] : forms)
      seen = seen || std::memcmp(&known, &table, sizeof(table)) == 0;
    if (!seen) forms.emplace_back(level.name, table);
  }
  return forms;
}

// A buffer of n values of T with kGuard bytes of a known pattern on either side.
template <class T>
class Guarded {
 public:
  static constexpr size_t kGuard = 64;
  explicit Guarded(size_t n, uint8_t fill = 0) : n_(n), bytes_(2 * kGuard + n * sizeof(T), fill) {
    for (size_t i = 0; i < kGuard; ++i) {
      bytes_[i] = Pattern(i);
      bytes_[bytes_.size() - 1 - i] = Pattern(i);
    }
  }
  T* data() { return reinterpret_cast<T*>(bytes_.data() + kGuard); }
  const T* data() const { return reinterpret_cast<const T*>(bytes_.data() + kGuard); }
  size_t size() const { return n_; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != Pattern(i) || bytes_[bytes_.size() - 1 - i] != Pattern(i)) return false;
    }
    return true;
  }
  // The same values to the byte, and the guards untouched.
  bool operator==(const Guarded& other) const { return bytes_ == other.bytes_ && GuardsIntact(); }

 private:
  static uint8_t Pattern(size_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 29)); }
  size_t n_;
  std::vector<uint8_t> bytes_;
};

// True when the harness was started with --bench.
bool Benchmarking();

// Prints the speed of each form of one routine, the plain one first: Time(form, call) runs
// call repeatedly and prints its time a call and its speed against the plain form.
class SpeedReport {
 public:
  explicit SpeedReport(std::string routine) : routine_(std::move(routine)) {}
  template <class Call>
  void Time(const std::string& form, Call&& call) {
    using Clock = std::chrono::steady_clock;
    uint64_t calls = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    // Batches of calls until a tenth of a second has passed.
    for (uint64_t batch = 16; elapsed < std::chrono::milliseconds(100); batch *= 2) {
      for (uint64_t i = 0; i < batch; ++i) call();
      calls += batch;
      elapsed = Clock::now() - start;
    }
    const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / calls;
    if (plainNs_ == 0) plainNs_ = ns;
    std::printf("%-28s %-8s %12.1f ns %8.2fx\n", routine_.c_str(), form.c_str(), ns, plainNs_ / ns);
  }

 private:
  std::string routine_;
  double plainNs_ = 0;
};

}  // namespace vexa::simd
