// The coefficient reader's body and the pieces of the block readers' walks, for the units that
// build them into their own loops: each form of a reader, and each form of the plane decoder,
// which reads its intra blocks without a call.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "video/bit_reader.h"
#include "video/coefficients.h"
#include "video/wide_bits.h"

namespace vexa {

// The most bytes a block's walk reaches, coefficients or residue. A coefficient block has at
// most 15 passes; a pass reads one bit for each of the 63 positions at the front at most and for
// each examination of the rest's 15 entries at most (an entry is examined three times a pass at
// most), so 1620 bits. Besides, every position takes one bit in its quad and a value of 15 bits
// at most: 2629 bits with the pass count, 329 bytes, and a refill loads 16 bytes beyond the
// bits used at most. A residue needs fewer (1515 bits).
constexpr size_t kWalkReach = 384;

// A WideBitReader for the walks, which have kWalkReach bytes of whole words ahead: it keeps 16
// bits at hand and passes over runs of zeros.
class WideBits : public WideBitReader {
 public:
  using WideBitReader::WideBitReader;

  // At least 16 bits buffered, refilled when fewer; after a Fill that is seldom needed, which
  // keeps the branch predictable.
  void Keep16() {
    if (count() < 16) Fill();
  }
  // Consumes the zeros before the next one, but at most most of them and no more than are
  // buffered after a Fill; returns how many.
  uint32_t SkipZeros(uint32_t most) {
    if (count() < 32) Fill();
    const uint32_t zeros =
        std::min({static_cast<uint32_t>(std::countr_zero(bits())), count(), most});
    Skip(zeros);
    return zeros;
  }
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


// The same walk as the significance list's, arranged for speed. The list is kept in two parts:
// the singles put at the front, which are read without branches, and the rest, whose runs of
// entries that stay are passed over at once. Deferred positions are read without branches too.
// Singles and quads keep their place in the block (natural order); a quad's four positions are
// always a 2 x 2 square, the one at its first position and those right of and below it.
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

}  // namespace vexa
