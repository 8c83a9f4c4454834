#include "video/coefficients.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  std::memset(block + 1, 0, 63 * sizeof(int16_t));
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

// Up to 63 buffered bits over a BitReader's words, loaded whole and in order as BitReader loads
// them; words past the end read as zeros. Finish gives back the words not reached, so the
// BitReader ends as if it had read the same bits itself.
class WideBits {
 public:
  explicit WideBits(const BitReader& reader)
      : next_(reader.next),
        end_(reader.end),
        bits_(reader.buffer & ((1u << reader.count) - 1)),
        count_(reader.count) {}

  // At least 32 bits buffered.
  void Fill() {
    if (count_ >= 32) return;
    uint64_t word = 0;
    if (end_ - next_ >= 4) {
      word = LoadWordLE(next_);
      next_ += 4;
    } else {
      ++zeroWords_;
    }
    bits_ |= word << count_;
    count_ += 32;
  }
  uint64_t bits() const { return bits_; }
  uint32_t count() const { return count_; }
  void Skip(uint32_t n) {  // n <= count()
    bits_ >>= n;
    count_ -= n;
  }

  void Finish(BitReader& reader) {
    for (; count_ >= 32; count_ -= 32) {
      if (zeroWords_ > 0) {
        --zeroWords_;
      } else {
        next_ -= 4;
      }
    }
    reader.next = next_;
    reader.buffer = static_cast<uint32_t>(bits_) & ((1u << count_) - 1);
    reader.count = count_;
    if (zeroWords_ > 0) reader.overrun = true;
  }

 private:
  const uint8_t* next_;
  const uint8_t* end_;
  uint64_t bits_;           // the next bit in bit 0; none above count_
  uint32_t count_;          // 0..63
  uint32_t zeroWords_ = 0;  // loaded past the end
};

// The same walk as the significance list's, arranged for speed: a run of positions that stay
// insignificant is passed over with one count of zero bits, and a quad's four positions are
// read without branches.
class CoefficientWalk {
 public:
  CoefficientWalk(const BitReader& reader, int16_t* block) : bits_(reader), block_(block) {
    static constexpr uint8_t kStart[6] = {4 << 2 | kGroup,  24 << 2 | kGroup, 44 << 2 | kGroup,
                                          1 << 2 | kSingle, 2 << 2 | kSingle, 3 << 2 | kSingle};
    std::memcpy(entries_ + head_, kStart, 6);
    tail_ = head_ + 6;
  }

  void Read(BitReader& reader) {
    bits_.Fill();
    uint32_t passes = static_cast<uint32_t>(bits_.bits()) & 15;
    bits_.Skip(4);
    while (passes-- > 0) Pass(passes);
    bits_.Finish(reader);
  }

 private:
  enum : uint8_t { kGroup = 0, kSplit = 1, kQuad = 2, kSingle = 3 };
  static constexpr uint32_t kFrontRoom = 64;  // every position goes to the front at most once

  void Pass(uint32_t pass) {
    pass_ = pass;
    uint32_t i = head_, kept = head_;
    while (i < tail_) {
      bits_.Fill();
      // The entries whose tests read zero stay as they are.
      const uint32_t zeros = std::min(
          {static_cast<uint32_t>(std::countr_zero(bits_.bits())), bits_.count(), tail_ - i});
      if (zeros != 0) {
        if (kept != i) std::memmove(entries_ + kept, entries_ + i, zeros);
        kept += zeros;
        i += zeros;
        bits_.Skip(zeros);
        continue;
      }
      bits_.Skip(1);
      if (Opened(entries_[i++], &entries_[kept])) ++kept;
    }
    tail_ = kept;
  }

  // An entry whose test read one; true when it stays, as *stays.
  bool Opened(uint8_t entry, uint8_t* stays) {
    const uint32_t p = entry >> 2u;
    switch (entry & 3u) {
      case kGroup:
        Quad(p);
        if (!Test()) {
          *stays = static_cast<uint8_t>((p + 4) << 2 | kSplit);
          return true;
        }
        [[fallthrough]];
      case kSplit: {
        const uint32_t q = (entry & 3u) == kGroup ? p + 4 : p;
        for (uint32_t k = 4; k < 16; k += 4)
          entries_[tail_++] = static_cast<uint8_t>((q + k) << 2 | kQuad);
        if (!Test()) {
          *stays = static_cast<uint8_t>(q << 2 | kQuad);
          return true;
        }
        Quad(q);
        return false;
      }
      case kQuad:
        Quad(p);
        return false;
      default:
        Value(p, static_cast<uint32_t>(bits_.bits()));
        bits_.Skip(pass_ + 1);
        return false;
    }
  }

  bool Test() {
    bits_.Fill();
    const bool set = bits_.bits() & 1;
    bits_.Skip(1);
    return set;
  }

  // The magnitude's low bits and then the sign.
  void Value(uint32_t p, uint32_t bits) {
    const uint32_t magnitude = (1u << pass_) + (bits & ((1u << pass_) - 1));
    const uint32_t negative = (bits >> pass_) & 1;
    block_[kCodedOrder[p]] = static_cast<int16_t>((magnitude ^ (0u - negative)) + negative);
  }

  void Quad(uint32_t p) {
    for (uint32_t k = 0; k < 4; ++k) {
      bits_.Fill();
      const uint32_t bits = static_cast<uint32_t>(bits_.bits());
      const uint32_t defer = bits & 1;
      // A deferred position waits at the front for the next pass; the slot below the head is
      // free either way.
      entries_[head_ - 1] = static_cast<uint8_t>((p + k) << 2 | kSingle);
      head_ -= defer;
      const uint32_t valued = defer - 1;  // all ones when the value follows
      const uint32_t magnitude = (1u << pass_) + ((bits >> 1) & ((1u << pass_) - 1));
      const uint32_t negative = (bits >> (pass_ + 1)) & 1;
      block_[kCodedOrder[p + k]] =
          static_cast<int16_t>(((magnitude ^ (0u - negative)) + negative) & valued);
      bits_.Skip(1 + ((pass_ + 1) & valued));
    }
  }

  WideBits bits_;
  int16_t* block_;
  uint32_t pass_ = 0;
  uint32_t head_ = kFrontRoom, tail_ = kFrontRoom;
  uint8_t entries_[kFrontRoom + 6 + 9];
};

}  // namespace

void ReadCoefficients(BitReader& reader, int16_t* block) {
  // The whole block, which compiles to a few wide stores.
  const int16_t dc = block[0];
  std::memset(block, 0, 64 * sizeof(int16_t));
  block[0] = dc;
  CoefficientWalk(reader, block).Read(reader);
}

void ReadResidue(BitReader& reader, int8_t* residue, uint32_t limit) {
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
