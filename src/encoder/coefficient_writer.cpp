#include "encoder/coefficient_writer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "video/coefficients.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "video/significance_list.h"

namespace vexa {

namespace {

// The coded position of each natural index.
struct PositionTable {
  uint8_t of[64];
};
const PositionTable& CodedPositions() {
  static const PositionTable table = [] {
    PositionTable t;
    for (uint32_t p = 0; p < 64; ++p) t.of[kCodedOrder[p]] = static_cast<uint8_t>(p);
    return t;
  }();
  return table;
}

// Counts the bits it is given instead of keeping them.
struct BitCounter {
  uint64_t bits = 0;
  void WriteBit(uint32_t) { ++bits; }
  void WriteBits(uint32_t, uint32_t n) { bits += n; }
};

// Decides each bit from the magnitudes (coded order) still to be coded, and writes it.
// pending has bit p set while position p is significant at the pass's threshold and not yet
// coded, so that a range is tested at once.
template <class Out>
struct SignificanceWriter {
  explicit SignificanceWriter(Out& o) : out(o) {}
  Out& out;
  uint32_t magnitude[64];     // read only where Set
  uint64_t byWidth[16] = {};  // positions by the bit width of their magnitude
  uint64_t pending = 0;
  uint32_t threshold = 0;

  void Set(uint32_t p, uint32_t m) {
    magnitude[p] = m;
    byWidth[std::bit_width(m)] |= uint64_t{1} << p;
  }
  // Starts the pass of threshold t (passes run from the top bit down).
  void StartPass(uint32_t t) {
    threshold = t;
    pending |= byWidth[std::bit_width(t)];
  }
  void Coded(uint32_t p) { pending &= ~(uint64_t{1} << p); }
  bool Test(uint32_t first, uint32_t count) {
    const bool any = ((pending >> first) & ((uint64_t{1} << count) - 1)) != 0;  // count <= 20
    out.WriteBit(any);
    return any;
  }
  bool Defer(uint32_t p) {
    const bool defer = ((pending >> p) & 1) == 0;
    out.WriteBit(defer);
    return defer;
  }
};

template <class Out>
struct CoefficientWriter : SignificanceWriter<Out> {
  using SignificanceWriter<Out>::SignificanceWriter;
  bool negative[64];
  uint32_t pass = 0;
  bool Value(uint32_t p) {
    this->Coded(p);
    this->out.WriteBits(this->magnitude[p], pass);  // below the top bit
    this->out.WriteBit(negative[p]);
    return true;
  }
};

template <class Out>
struct ResidueWriter : SignificanceWriter<Out> {
  using SignificanceWriter<Out>::SignificanceWriter;
  bool negative[64];
  uint8_t significant[64];
  uint32_t significantCount = 0;
  uint32_t eventsLeft = 0;

  bool Event() { return --eventsLeft != 0; }
  bool Value(uint32_t p) {
    this->Coded(p);
    significant[significantCount++] = static_cast<uint8_t>(p);
    this->out.WriteBit(negative[p]);
    return Event();
  }
  bool Refine() {
    for (uint32_t i = 0; i < significantCount; ++i) {
      const uint32_t bit = (this->magnitude[significant[i]] & this->threshold) != 0;
      this->out.WriteBit(bit);
      if (bit && !Event()) return false;
    }
    return true;
  }
};

// The set bits of a magnitude below 256 (a library call where the processor has no popcount
// instruction would cost more than the arithmetic).
uint32_t Ones(uint32_t v) {
  v = v - ((v >> 1) & 0x55);
  v = (v & 0x33) + ((v >> 2) & 0x33);
  return (v + (v >> 4)) & 0x0F;
}

template <class Out>
bool CodeCoefficients(Out& out, const int16_t* block) {
  // Only the nonzero values are looked at again: most blocks have few.
  uint64_t nonzero;
  if (!NonzeroAc(block, &nonzero)) return false;
  CoefficientWriter<Out> writer(out);
  const PositionTable& positions = CodedPositions();
  uint32_t largest = 0;
  for (; nonzero != 0; nonzero &= nonzero - 1) {
    const auto n = static_cast<uint32_t>(std::countr_zero(nonzero));
    const int32_t value = block[n];
    const uint32_t p = positions.of[n];
    writer.Set(p, static_cast<uint32_t>(std::abs(value)));
    writer.negative[p] = value < 0;
    largest = std::max(largest, writer.magnitude[p]);
  }
  const uint32_t passes = static_cast<uint32_t>(std::bit_width(largest));
  out.WriteBits(passes, 4);
  SignificanceList list;
  StartCoefficientList(&list);
  for (uint32_t pass = passes; pass-- > 0;) {
    writer.pass = pass;
    writer.StartPass(1u << pass);
    list.Scan(writer);
  }
  return true;
}

template <class Out>
bool CodeResidue(Out& out, const int8_t* residue) {
  ResidueWriter<Out> writer(out);
  uint32_t largest = 0, events = 0;
  for (uint32_t p = 0; p < 64; ++p) {
    const int32_t value = residue[kCodedOrder[p]];
    if (value == -128) return false;
    const uint32_t magnitude = static_cast<uint32_t>(std::abs(value));
    writer.Set(p, magnitude);
    writer.negative[p] = value < 0;
    largest = std::max(largest, magnitude);
    events += Ones(magnitude);
  }
  if (events > 128) return false;
  const uint32_t limit = events == 0 ? 0 : events - 1;
  out.WriteBits(limit, 7);
  const uint32_t top = largest == 0 ? 0 : static_cast<uint32_t>(std::bit_width(largest)) - 1;
  out.WriteBits(top, 3);
  writer.eventsLeft = limit + 1;
  SignificanceList list;
  StartResidueList(&list);
  for (uint32_t t = 1u << top; t != 0; t >>= 1) {
    writer.StartPass(t);
    if (!writer.Refine() || !list.Scan(writer)) break;
  }
  return true;
}

}  // namespace

bool NonzeroAcReference(const int16_t* block, uint64_t* mask) {
  uint64_t nonzero = 0;
  bool writable = true;
  for (uint32_t n = 1; n < 64; ++n) {
    nonzero |= uint64_t{block[n] != 0} << n;
    writable = writable && block[n] != -32768;
  }
  *mask = nonzero;
  return writable;
}

bool NonzeroAc(const int16_t* block, uint64_t* mask) {
#if defined(__SSE2__)
  // Eight values a register; the comparisons are packed to bytes, sixteen a mask.
  const __m128i zero = _mm_setzero_si128(), unwritable = _mm_set1_epi16(-32768);
  uint64_t zeros = 0, bad = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
    auto mask16 = [&](__m128i value) {
      const __m128i packed = _mm_packs_epi16(_mm_cmpeq_epi16(a, value), _mm_cmpeq_epi16(b, value));
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(packed))} << (16 * i);
    };
    zeros |= mask16(zero);
    bad |= mask16(unwritable);
  }
  // The DC value is neither counted nor checked.
  *mask = ~zeros & ~uint64_t{1};
  return (bad & ~uint64_t{1}) == 0;
#else
  return NonzeroAcReference(block, mask);
#endif
}

bool WriteCoefficients(BitWriter& out, const int16_t* block) {
  return CodeCoefficients(out, block);
}

uint32_t CoefficientBits(const int16_t* block) {
  BitCounter counter;
  CodeCoefficients(counter, block);
  return static_cast<uint32_t>(counter.bits);
}

uint32_t LeastCoefficientBits(const int16_t* block, uint64_t nonzero) {
  // The widest value in each of the first entries: the three groups and the three singles.
  constexpr uint32_t kEntries = 6;
  uint32_t widest[kEntries] = {}, bits = 4;
  const PositionTable& positions = CodedPositions();
  for (; nonzero != 0; nonzero &= nonzero - 1) {
    const auto n = static_cast<uint32_t>(std::countr_zero(nonzero));
    const auto width =
        static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(std::abs(block[n]))));
    bits += width + 1;
    const uint32_t p = positions.of[n];
    const uint32_t entry = p < 4 ? p + 2 : (p - 4) / 20;
    widest[entry] = std::max(widest[entry], width);
  }
  const uint32_t passes = *std::max_element(widest, widest + kEntries);
  // An entry answers 0 in every pass above its widest value; a group then takes a 1 to open.
  for (uint32_t e = 0; e < kEntries; ++e) bits += passes - widest[e] + (e < 3 && widest[e] > 0);
  return bits;
}

bool WriteResidueBlock(BitWriter& out, const int8_t* residue) {
  return CodeResidue(out, residue);
}

bool ResidueBits(const int8_t* residue, uint32_t* bits) {
  BitCounter counter;
  if (!CodeResidue(counter, residue)) return false;
  *bits = static_cast<uint32_t>(counter.bits);
  return true;
}

}  // namespace vexa
