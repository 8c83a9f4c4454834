#include "video/coefficients.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "base/cpu_flags.h"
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

namespace {

// The most bytes a block's walk reaches, coefficients or residue. A coefficient block has at
// most 15 passes; a pass reads one bit for each of the 63 positions at the front at most and for
// each examination of the rest's 15 entries at most (an entry is examined three times a pass at
// most), so 1620 bits. Besides, every position takes one bit in its quad and a value of 15 bits
// at most: 2629 bits with the pass count, 329 bytes, and a refill loads 16 bytes beyond the
// bits used at most. A residue needs fewer (1515 bits).
constexpr size_t kWalkReach = 384;

inline uint64_t LoadLE64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// Up to 63 buffered bits over a BitReader's words, which are one little-endian stream of bytes,
// refilled without branches a byte at a time. The reader has kWalkReach bytes of whole words
// ahead, so nothing is checked here. Finish leaves the BitReader as if it had read the same
// bits itself, a word at a time.
class WideBits {
 public:
  explicit WideBits(const BitReader& reader)
      : start_(reader.next),
        next_(reader.next),
        bits_(reader.buffer & ((1u << reader.count) - 1)),
        count_(reader.count) {}

  // At least 56 bits buffered.
  void Fill() {
    bits_ |= LoadLE64(next_) << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // At least 16 bits buffered, refilled when fewer; after a Fill that is seldom needed, which
  // keeps the branch predictable.
  void Keep16() {
    if (count_ < 16) Fill();
  }
  uint64_t bits() const { return bits_; }
  uint32_t count() const { return count_; }
  void Skip(uint32_t n) {  // n <= count()
    bits_ >>= n;
    count_ -= n;
  }
  // Consumes the zeros before the next one, but at most most of them and no more than are
  // buffered after a Fill; returns how many.
  uint32_t SkipZeros(uint32_t most) {
    if (count_ < 32) Fill();
    const uint32_t zeros =
        std::min({static_cast<uint32_t>(std::countr_zero(bits_)), count_, most});
    Skip(zeros);
    return zeros;
  }

  void Finish(BitReader& reader) {
    // The bits used from start_ on (below zero while the reader's buffer lasts), and the words
    // the BitReader would have loaded for them.
    const int32_t used = static_cast<int32_t>(next_ - start_) * 8 - static_cast<int32_t>(count_);
    const uint32_t words = static_cast<uint32_t>(used + 31) >> 5;
    const uint32_t left = 32 * words - static_cast<uint32_t>(used);
    reader.next = start_ + 4 * words;
    reader.buffer =
        words == 0 ? static_cast<uint32_t>(bits_) & ((1u << left) - 1)
                   : static_cast<uint32_t>(uint64_t{LoadWordLE(reader.next - 4)} >> (32 - left));
    reader.count = left;
  }

 private:
  const uint8_t* start_;
  const uint8_t* next_;  // the bits of the bytes before next_ are buffered or used
  uint64_t bits_;        // the next bit in bit 0; above count_, none or the bits that follow
  uint32_t count_;       // 0..63
};

// A walk near the end of the words: it runs (walk(copy)) on a copy of the whole words left,
// followed by zeros, and the reader then ends as BitReader would, which reads zeros past the end.
template <class Walk>
void WalkCopy(BitReader& reader, Walk walk) {
  alignas(16) uint8_t copy[kWalkReach] = {};
  const size_t words = static_cast<size_t>(reader.end - reader.next) & ~size_t{3};
  if (words > 0) std::memcpy(copy, reader.next, words);  // next may be null if none
  BitReader local = reader;
  local.next = copy;
  local.end = copy + kWalkReach;
  walk(local);
  const size_t loaded = static_cast<size_t>(local.next - copy);
  reader.next += std::min(loaded, words);
  reader.buffer = local.buffer;
  reader.count = local.count;
  if (loaded > words) reader.overrun = true;
}

// Drops entry i of a list of entries: the ones after it move down. The list has room for 16
// entries after i.
inline void DropEntry(uint8_t* entries, uint32_t i) {
  uint8_t after[16];  // a fixed size, which compiles to two moves
  std::memcpy(after, entries + i + 1, 16);
  std::memcpy(entries + i, after, 16);
}

}  // namespace

// The same walk as the significance list's, arranged for speed. The list is kept in two parts:
// the singles put at the front, which are read without branches, and the rest, whose runs of
// entries that stay are passed over at once. Deferred positions are read without branches too.
// Singles and quads keep their place in the block (natural order); a quad's four positions are
// always a 2 x 2 square, the one at its first position and those right of and below it.
namespace {

VEXA_BIT_LOOP_BODY void ReadCoefficientsBody(BitReader& reader, int16_t* block,
                                             CoefficientReader self) {
  if (reader.end - reader.next < static_cast<std::ptrdiff_t>(kWalkReach)) {
    WalkCopy(reader, [&](BitReader& local) { self(local, block); });
    return;
  }
  enum : uint8_t { kGroup = 0, kSplit = 1, kQuad = 2, kSingle = 3 };
  constexpr uint8_t kGone = 0;  // a group at 0, which never occurs
  // The front: places in the block, the next to be examined at frontHead. Every position goes
  // there at most once.
  uint8_t front[64];
  uint32_t frontHead = 64, frontTail = 64;
  // The rest: entries (position << 2 | state), where groups and splits give their coded position
  // and quads and singles their place in the block. Each group appends three quads once, so 15
  // at most, with room for moving 16 at a time.
  uint8_t rest[32] = {4 << 2 | kGroup,  24 << 2 | kGroup, 44 << 2 | kGroup,
                      1 << 2 | kSingle, 8 << 2 | kSingle, 9 << 2 | kSingle};
  uint32_t restTail = 6;

  WideBits bits(reader);
  bits.Fill();
  uint32_t pass = static_cast<uint32_t>(bits.bits()) & 15;
  bits.Skip(4);
  uint32_t low = 0, lowMask = 0;  // 1 << pass and the pass's mask of magnitude bits
  // A value of the pass, from its first bit: the magnitude's low bits, then the sign.
  // The sign is bit pass of v, the bit that low masks.
  auto value = [&](uint32_t v) {
    const uint32_t magnitude = low | (v & lowMask);
    return (v & low) != 0 ? 0u - magnitude : magnitude;
  };
  auto test = [&bits] {
    bits.Keep16();
    const bool set = bits.bits() & 1;
    bits.Skip(1);
    return set;
  };
  // The quad whose square has its first position at place n of the block.
  auto quad = [&](uint32_t n) {
    static constexpr uint8_t kSquare[4] = {0, 1, 8, 9};
    for (uint32_t k = 0; k < 4; ++k) {
      if (k == 0) {
        bits.Fill();
      } else {
        bits.Keep16();
      }
      const uint32_t v = static_cast<uint32_t>(bits.bits());
      const uint32_t defer = v & 1;
      // A deferred position waits at the front for the next pass; the slot below the head is
      // free either way.
      front[frontHead - 1] = static_cast<uint8_t>(n + kSquare[k]);
      frontHead -= defer;
      const uint32_t valued = defer - 1;  // all ones when the value follows
      block[n + kSquare[k]] = static_cast<int16_t>(value(v >> 1) & valued);
      bits.Skip(1 + ((pass + 1) & valued));
    }
  };
  // A group, split or quad of the rest whose test read one: what it becomes, or kGone.
  auto opened = [&](uint8_t entry) -> uint8_t {
    uint32_t p = entry >> 2u;
    switch (entry & 3u) {
      case kGroup:
        quad(kCodedOrder[p]);
        p += 4;
        if (!test()) return static_cast<uint8_t>(p << 2 | kSplit);
        [[fallthrough]];
      case kSplit:
        for (uint32_t k = 4; k < 16; k += 4)
          rest[restTail++] = static_cast<uint8_t>(kCodedOrder[p + k] << 2 | kQuad);
        if (!test()) return static_cast<uint8_t>(kCodedOrder[p] << 2 | kQuad);
        p = kCodedOrder[p];
        [[fallthrough]];
      default:  // a quad
        quad(p);
        return kGone;
    }
  };

  while (pass-- > 0) {
    low = 1u << pass;
    lowMask = low - 1;
    // The front, as it was when the pass began: positions put there during the pass wait.
    uint32_t kept = frontHead;
    for (uint32_t i = frontHead; i < frontTail; ++i) {
      bits.Keep16();
      const uint32_t v = static_cast<uint32_t>(bits.bits());
      const uint32_t significant = v & 1;
      const uint32_t n = front[i];
      block[n] = static_cast<int16_t>(value(v >> 1) & (0u - significant));
      front[kept] = static_cast<uint8_t>(n);
      kept += significant ^ 1;
      bits.Skip(1 + ((pass + 1) & (0u - significant)));
    }
    frontTail = kept;
    // The rest. An entry that leaves is dropped at once: the entries after it move down.
    // With 32 bits buffered, more than the rest holds, the zeros before the next entry that
    // opens, or before the end, are all buffered, and so is a single's value after them.
    // Singles, which open most often, are told apart first.
    for (uint32_t i = 0;;) {
      i += bits.SkipZeros(restTail - i);
      if (i == restTail) break;
      bits.Skip(1);
      const uint8_t at = rest[i];
      uint8_t entry = kGone;
      if ((at & 3u) == kSingle) {
        block[at >> 2] = static_cast<int16_t>(value(static_cast<uint32_t>(bits.bits())));
        bits.Skip(pass + 1);
      } else {
        entry = opened(at);
      }
      if (entry != kGone) {
        rest[i++] = entry;
      } else {
        DropEntry(rest, i);
        --restTail;
      }
    }
  }
  bits.Finish(reader);
}

}  // namespace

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

}  // namespace vexa

namespace vexa {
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
