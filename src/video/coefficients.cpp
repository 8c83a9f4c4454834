#include "video/coefficients.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "base/cpu_flags.h"
#include "video/block_readers.h"
#include "video/significance_list.h"

namespace vexa {

const uint8_t kCodedOrder[64] = {0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15,
                                 20, 21, 28, 29, 22, 23, 30, 31, 16, 17, 24, 25, 32, 33, 40, 41,
                                 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59, 18, 19, 26, 27,
                                 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

namespace {

// Holds the reader by value so that it stays in registers while the block is read.
struct BitTests {
  BitReader reader;
  bool Test(uint32_t, uint32_t) { return ReadBit(reader) != 0; }
  bool Defer(uint32_t) { return ReadBit(reader) != 0; }
};

struct CoefficientCoder : BitTests {
  int16_t* block;
  uint32_t pass;  // b: values of this pass have magnitude 2^b .. 2^(b+1) - 1
  bool Value(uint32_t p) {
    // The magnitude's low bits and then the sign, read together.
    const uint32_t bits = ReadBits(reader, pass + 1);
    const uint32_t magnitude = (1u << pass) + (bits & ((1u << pass) - 1));
    const uint32_t value = bits >> pass ? 0u - magnitude : magnitude;
    block[kCodedOrder[p]] = static_cast<int16_t>(value);
    return true;
  }
};

struct ResidueCoder : BitTests {
  int8_t* residue;
  uint8_t magnitude;  // m, as a signed 8-bit number
  uint32_t eventsLeft;
  uint8_t significant[64];
  uint32_t significantCount;

  bool Event() { return --eventsLeft != 0; }
  bool Value(uint32_t p) {
    significant[significantCount++] = static_cast<uint8_t>(p);
    residue[p] = static_cast<int8_t>(ReadBit(reader) ? 0u - magnitude : magnitude);
    return Event();
  }
  bool Refine() {
    for (uint32_t i = 0; i < significantCount; ++i) {
      if (!ReadBit(reader)) continue;
      int8_t& value = residue[significant[i]];
      value = static_cast<int8_t>(value >= 0 ? value + magnitude : value - magnitude);
      if (!Event()) return false;
    }
    return true;
  }
};

}  // namespace

void ReadCoefficientsByList(BitReader& reader, int16_t* block) {
  SignificanceList list;
  StartCoefficientList(&list);
  CoefficientCoder coder{{reader}, block, 0};
  for (uint32_t pass = ReadBits(coder.reader, 4); pass-- > 0;) {
    coder.pass = pass;
    list.Scan(coder);
  }
  reader = coder.reader;
}

void ReadCoefficientsPlain(BitReader& reader, int16_t* block) {
  ReadCoefficientsBody(reader, block, &ReadCoefficientsPlain);
}

#if VEXA_BMI2_FORMS
VEXA_BMI2 void ReadCoefficientsBmi2(BitReader& reader, int16_t* block) {
  ReadCoefficientsBody(reader, block, &ReadCoefficientsBmi2);
}
#endif

CoefficientReader ChooseCoefficientReader(uint32_t flags) {
#if VEXA_BMI2_FORMS
  if (flags & kCpuBmi2) return &ReadCoefficientsBmi2;
#endif
  (void)flags;
  return &ReadCoefficientsPlain;
}

void ReadCoefficients(BitReader& reader, int16_t* block) {
  static const FormTable<CoefficientReader> form(&ChooseCoefficientReader);
  (*form)(reader, block);
}

void ReadResidueByList(BitReader& reader, int8_t* residue, uint32_t limit) {
  std::memset(residue, 0, 64);
  SignificanceList list;
  StartResidueList(&list);
  ResidueCoder coder{{reader}, residue, 0, limit + 1, {}, 0};
  const uint32_t passes = ReadBits(coder.reader, 3) + 1;
  coder.magnitude = static_cast<uint8_t>(1u << (passes - 1));
  for (uint32_t pass = 0; pass < passes; ++pass) {
    if (!coder.Refine() || !list.Scan(coder)) break;
    coder.magnitude = static_cast<uint8_t>(static_cast<int8_t>(coder.magnitude) >> 1);
  }
  reader = coder.reader;
}

namespace {

// The residue's walk arranged as the coefficients' is: the singles at the front, the rest with
// its runs of entries that stay passed over at once, and the refinement bits of zero too. Every
// value and every refinement bit of one is an event; the walk ends at the last.
VEXA_BIT_LOOP_BODY void ReadResidueBody(BitReader& reader, int8_t* residue, uint32_t limit,
                                        ResidueReader self) {
  if (reader.end - reader.next < static_cast<std::ptrdiff_t>(kWalkReach)) {
    WalkCopy(reader, [&](BitReader& local) { self(local, residue, limit); });
    return;
  }
  enum : uint8_t { kGroup = 0, kSplit = 1, kQuad = 2, kSingle = 3 };
  std::memset(residue, 0, 64);
  uint8_t front[64];
  uint32_t frontHead = 64, frontTail = 64;
  uint8_t rest[32] = {4 << 2 | kGroup, 24 << 2 | kGroup, 44 << 2 | kGroup, 0 << 2 | kQuad};
  uint32_t restTail = 4;
  uint8_t significant[64];
  uint32_t significantCount = 0;
  uint32_t eventsLeft = limit + 1;

  WideBits bits(reader);
  bits.Fill();
  const uint32_t passes = (static_cast<uint32_t>(bits.bits()) & 7) + 1;
  bits.Skip(3);
  uint8_t magnitude = static_cast<uint8_t>(1u << (passes - 1));  // m, as a signed 8-bit number
  auto test = [&bits] {
    bits.Fill();
    const bool set = bits.bits() & 1;
    bits.Skip(1);
    return set;
  };
  // A value that becomes significant; false when it was the last event.
  auto value = [&](uint32_t p) {
    significant[significantCount++] = static_cast<uint8_t>(p);
    residue[p] = static_cast<int8_t>(test() ? 0u - magnitude : magnitude);
    return --eventsLeft != 0;
  };
  auto quad = [&](uint32_t p) {
    for (uint32_t k = 0; k < 4; ++k) {
      if (test()) {
        front[--frontHead] = static_cast<uint8_t>(p + k);
      } else if (!value(p + k)) {
        return false;
      }
    }
    return true;
  };
  // An entry of the rest whose test read one: what it becomes (kept), or nothing; false when the
  // events ended.
  auto opened = [&](uint8_t entry, bool* kept, uint8_t* becomes) {
    uint32_t p = entry >> 2u;
    *kept = false;
    switch (entry & 3u) {
      case kGroup:
        if (!quad(p)) return false;
        p += 4;
        if (!test()) {
          *kept = true, *becomes = static_cast<uint8_t>(p << 2 | kSplit);
          return true;
        }
        [[fallthrough]];
      case kSplit:
        for (uint32_t k = 4; k < 16; k += 4)
          rest[restTail++] = static_cast<uint8_t>((p + k) << 2 | kQuad);
        if (!test()) {
          *kept = true, *becomes = static_cast<uint8_t>(p << 2 | kQuad);
          return true;
        }
        [[fallthrough]];
      case kQuad:
        return quad(p);
      default:
        return value(p);
    }
  };

  for (uint32_t pass = 0; pass < passes; ++pass) {
    // Refinement: a one moves the value away from zero by m.
    for (uint32_t i = 0; i < significantCount;) {
      i += bits.SkipZeros(significantCount - i);
      if (i == significantCount || bits.count() == 0) continue;  // the end, or a refill
      bits.Skip(1);
      int8_t& v = residue[significant[i++]];
      v = static_cast<int8_t>(v >= 0 ? v + magnitude : v - magnitude);
      if (--eventsLeft == 0) goto done;
    }
    // The front as it was when the pass began.
    {
      uint32_t kept = frontHead;
      for (uint32_t i = frontHead; i < frontTail; ++i) {
        const uint32_t p = front[i];
        if (test()) {
          if (!value(p)) goto done;
        } else {
          front[kept++] = static_cast<uint8_t>(p);
        }
      }
      frontTail = kept;
    }
    // The rest; 32 buffered bits are more than it holds.
    for (uint32_t i = 0;;) {
      i += bits.SkipZeros(restTail - i);
      if (i == restTail) break;
      bits.Skip(1);
      bool kept;
      uint8_t becomes;
      if (!opened(rest[i], &kept, &becomes)) goto done;
      if (kept) {
        rest[i++] = becomes;
      } else {
        DropEntry(rest, i);
        --restTail;
      }
    }
    magnitude = static_cast<uint8_t>(static_cast<int8_t>(magnitude) >> 1);
  }
done:
  bits.Finish(reader);
}

}  // namespace

void ReadResiduePlain(BitReader& reader, int8_t* residue, uint32_t limit) {
  ReadResidueBody(reader, residue, limit, &ReadResiduePlain);
}

#if VEXA_BMI2_FORMS
VEXA_BMI2 void ReadResidueBmi2(BitReader& reader, int8_t* residue, uint32_t limit) {
  ReadResidueBody(reader, residue, limit, &ReadResidueBmi2);
}
#endif

ResidueReader ChooseResidueReader(uint32_t flags) {
#if VEXA_BMI2_FORMS
  if (flags & kCpuBmi2) return &ReadResidueBmi2;
#endif
  (void)flags;
  return &ReadResiduePlain;
}

void ReadResidue(BitReader& reader, int8_t* residue, uint32_t limit) {
  static const FormTable<ResidueReader> form(&ChooseResidueReader);
  (*form)(reader, residue, limit);
}

}  // namespace vexa
