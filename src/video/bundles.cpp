#include "video/bundles.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/cpu_flags.h"
#include "format/movie_flags.h"
#include "video/wide_bits.h"

namespace vexa {

namespace {

struct BundleShape {
  uint32_t halfWidth;   // the count width follows half the plane's width
  uint32_t multiplier;  // values per 8 columns
  uint32_t sizeScale;   // buffer: (LumaStride * sizeScale / 16 + sizeBase) & ~3
  uint32_t sizeBase;
};

constexpr BundleShape kShapes[kBundleCount] = {
    {0, 1, 2, 515},     // BlockTypes: LumaStride/8
    {1, 1, 1, 515},     // ScaledSubtypes: LumaStride/16
    {0, 64, 128, 515},  // Colours: LumaStride*8
    {0, 8, 16, 515},    // PatternRows: LumaStride
    {0, 1, 2, 515},     // OffsetsX
    {0, 1, 2, 515},     // OffsetsY
    {0, 1, 4, 1027},    // DcIntra: LumaStride/4, two bytes a value
    {0, 1, 4, 1027},    // DcInter
    {0, 48, 96, 515},   // RunLengths: LumaStride*6
};

bool IsWordBundle(uint32_t id) {
  return id == kDcIntra || id == kDcInter;
}

}  // namespace

// For a stride of 640, BlockTypes gets 640 * 2 / 16 + 515 = 595, rounded down to 592 bytes. The
// product is taken in 64 bits so that a large stride cannot wrap it.
uint32_t BundleBufferBytes(BundleId id, uint32_t lumaStride) {
  const BundleShape& shape = kShapes[id];
  return static_cast<uint32_t>((uint64_t{lumaStride} * shape.sizeScale / 16 + shape.sizeBase) &
                               ~uint64_t{3});
}

uint32_t BundleCapacity(BundleId id, uint32_t lumaStride) {
  return BundleBufferBytes(id, lumaStride) / (IsWordBundle(id) ? 2 : 1);
}

// Takes the bits needed for n - 1, at most 15. For BlockTypes at width 640, n is 512 + 80 = 592
// and 591 needs 10 bits. Such a field can hold up to 1023, more than the buffer may take, so
// RefillBody still checks the count.
uint32_t BundleCountWidth(BundleId id, uint32_t decodedWidth) {
  const BundleShape& shape = kShapes[id];
  const uint64_t width = shape.halfWidth ? decodedWidth / 2 : decodedWidth;
  const uint64_t n = 512 + width / 8 * shape.multiplier;
  return std::min<uint32_t>(static_cast<uint32_t>(std::bit_width(n - 1)), 15);
}

// Sums the sizes first and allocates once, because the pointers handed out below would dangle if
// words_ grew later. Sizes are multiples of 4, so the division is exact and every buffer starts
// aligned for 16-bit values.
BundleStorage::BundleStorage(uint32_t lumaStride) {
  size_t words = 0;
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    words += BundleBufferBytes(static_cast<BundleId>(id), lumaStride) / 4;
  }
  words_.assign(words, 0);
  uint32_t* next = words_.data();
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    buffers_.buffers[id] = next;
    next += BundleBufferBytes(static_cast<BundleId>(id), lumaStride) / 4;
  }
  buffers_.lumaStride = lumaStride;
}

void StartBundles(BundleSet* set, const BundleBuffers& buffers, uint32_t decodedWidth,
                  uint32_t movieFlags) {
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    Bundle& b = set->bundle[id];
    b.bytes = static_cast<uint8_t*>(buffers.buffers[id]);
    b.read = b.end = 0;
    b.capacity = BundleCapacity(static_cast<BundleId>(id), buffers.lumaStride);
    b.countWidth = BundleCountWidth(static_cast<BundleId>(id), decodedWidth);
    b.finished = false;
  }
  set->previousHighNibble = 0;
  set->olderColours = (movieFlags & MOVIE_REV_BEFORE_I) != 0;
}

namespace {

// The chunks' values are read through one of two sources with the same operations: the reader
// itself, which checks every word it loads against the end, and a 64-bit view of it where the
// chunk's bits are sure to lie before the end. Need(m) makes at least m bits (m <= 56) ready for
// Peek, which sees up to 16 of them.
struct CheckedBits {
  BitReader reader;  // in locals while a chunk is read (stores into the buffers cannot change it)
  void Need(uint32_t) {}
  uint32_t Peek(uint32_t m) const { return PeekBits(reader, m); }
  void Skip(uint32_t n) { SkipBits(reader, n); }
};

struct WideBits {
  WideBitReader reader;
  void Need(uint32_t m) {
    if (reader.count() < m) reader.Fill();
  }
  uint32_t Peek(uint32_t m) const {
    return static_cast<uint32_t>(reader.bits()) & ((1u << m) - 1);
  }
  void Skip(uint32_t n) { reader.Skip(n); }
};

// The most bits a chunk's values take, for each value: a DC value's width and sign, with its
// share of the group width, and less for the others.
constexpr uint32_t kValueBitsAtMost = 17;
constexpr uint32_t kChunkHeadBitsAtMost = 16;

template <class Bits>
VEXA_BIT_LOOP_BODY uint32_t Read(Bits& bits, uint32_t n) {
  const uint32_t value = bits.Peek(n);
  bits.Skip(n);
  return value;
}

// A magnitude of n bits (0 <= n <= 15), then its sign when it is not 0. The caller has 16 bits
// ready.
template <class Bits>
VEXA_BIT_LOOP_BODY uint32_t ReadSigned(Bits& bits, uint32_t n) {
  const uint32_t v = bits.Peek(n + 1);
  const uint32_t magnitude = v & ((1u << n) - 1);
  bits.Skip(n + (magnitude != 0));
  return v >> n ? 0u - magnitude : magnitude;
}

// A symbol of a code, from its table and longest length.
struct SymbolCode {
  const uint8_t* table;
  uint32_t maxBits;
  const uint8_t* order;
  explicit SymbolCode(const ValueTree& tree)
      : table(kCodeTables[tree.code]), maxBits(kCodeMaxBits[tree.code]), order(tree.order) {}
};

template <class Bits>
VEXA_BIT_LOOP_BODY uint32_t Decode(Bits& bits, const SymbolCode& code) {
  const uint8_t entry = code.table[bits.Peek(code.maxBits)];
  bits.Skip(entry >> 4);
  return code.order[entry & 15];
}

// A chunk whose n values are all one 4-bit value, when its first bit says so.
template <class Bits>
VEXA_BIT_LOOP_BODY bool ReadRepeatedNibble(Bits& bits, uint8_t* out, uint32_t n) {
  bits.Need(5);
  if (!Read(bits, 1)) return false;
  std::memset(out, static_cast<int>(Read(bits, 4)), n);
  return true;
}

template <class Bits>
VEXA_BIT_LOOP_BODY bool ReadTypes(Bits& bits, Bundle& b, uint32_t n) {
  uint8_t* out = b.bytes;
  if (ReadRepeatedNibble(bits, out, n)) return true;
  const SymbolCode code(b.tree);
  const uint8_t* const end = b.bytes + b.capacity;
  uint8_t last = 0;
  for (uint32_t left = n; left != 0;) {
    bits.Need(7);
    const uint32_t s = Decode(bits, code);
    if (s < 12) {
      last = static_cast<uint8_t>(s);
      *out++ = last;
      --left;
      continue;
    }
    const uint32_t repeat = s == 15 ? 32 : 4 * (s - 11);
    if (repeat > left) return false;
    // As many bytes as the longest repeat where the buffer has room: those past the repeat are
    // stored again by the next symbols or lie past the chunk.
    if (end - out >= 32) {
      std::memset(out, last, 32);
    } else {
      std::memset(out, last, repeat);
    }
    out += repeat;
    left -= repeat;
  }
  return true;
}

// One colour: its high nibble through the tree that the previous one chooses, then the low one.
template <class Bits>
VEXA_BIT_LOOP_BODY uint8_t ReadColour(Bits& bits, const ValueTree* highTrees,
                                      const SymbolCode& low, bool older, uint32_t& high) {
  bits.Need(14);
  high = Decode(bits, SymbolCode(highTrees[high]));
  const uint32_t v = high * 16 + Decode(bits, low);
  if (!older) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(v < 128 ? 128 + v : 128 - (v - 128));
}

template <class Bits>
VEXA_BIT_LOOP_BODY void ReadColours(Bits& bits, BundleSet& set, uint32_t n) {
  uint8_t* out = set.bundle[kColours].bytes;
  const SymbolCode low(set.bundle[kColours].tree);
  const ValueTree* highTrees = set.highNibbleTrees;
  const bool older = set.olderColours;
  uint32_t high = set.previousHighNibble;
  bits.Need(1);
  if (Read(bits, 1)) {
    std::memset(out, ReadColour(bits, highTrees, low, older, high), n);
  } else {
    for (uint32_t i = 0; i < n; ++i) out[i] = ReadColour(bits, highTrees, low, older, high);
  }
  set.previousHighNibble = high;
}

template <class Bits>
VEXA_BIT_LOOP_BODY void ReadPatterns(Bits& bits, Bundle& b, uint32_t n) {
  uint8_t* out = b.bytes;
  const SymbolCode code(b.tree);
  for (uint32_t i = 0; i < n; ++i) {
    bits.Need(14);
    const uint32_t low = Decode(bits, code);
    out[i] = static_cast<uint8_t>(Decode(bits, code) << 4 | low);
  }
}

template <class Bits>
VEXA_BIT_LOOP_BODY void ReadOffsets(Bits& bits, Bundle& b, uint32_t n) {
  uint8_t* out = b.bytes;
  bits.Need(6);
  if (Read(bits, 1)) {
    std::memset(out, static_cast<int>(ReadSigned(bits, 4) & 0xFF), n);
    return;
  }
  const SymbolCode code(b.tree);
  for (uint32_t i = 0; i < n; ++i) {
    bits.Need(8);
    const uint32_t magnitude = Decode(bits, code);
    // A sign bit follows a magnitude that is not 0.
    const uint32_t negative = Read(bits, magnitude != 0);
    out[i] = static_cast<uint8_t>(negative ? 0u - magnitude : magnitude);
  }
}

template <class Bits>
VEXA_BIT_LOOP_BODY void ReadDc(Bits& bits, Bundle& b, uint32_t n, bool inter) {
  uint16_t* out = b.Words();
  bits.Need(16);
  uint32_t v = inter ? ReadSigned(bits, 10) : Read(bits, 11);
  out[0] = static_cast<uint16_t>(v);
  for (uint32_t i = 1; i < n; i += 8) {
    const uint32_t group = std::min<uint32_t>(8, n - i);
    bits.Need(4);
    const uint32_t width = Read(bits, 4);
    for (uint32_t j = 0; j < group; ++j) {
      bits.Need(16);
      v += ReadSigned(bits, width);
      out[i + j] = static_cast<uint16_t>(v);
    }
  }
}

template <class Bits>
VEXA_BIT_LOOP_BODY void ReadRuns(Bits& bits, Bundle& b, uint32_t n) {
  uint8_t* out = b.bytes;
  if (ReadRepeatedNibble(bits, out, n)) return;
  const SymbolCode code(b.tree);
  for (uint32_t i = 0; i < n; ++i) {
    bits.Need(7);
    out[i] = static_cast<uint8_t>(Decode(bits, code));
  }
}

// The n values of bundle id's chunk; false when they break the stream's limits.
template <class Bits>
VEXA_BIT_LOOP_BODY bool ReadChunk(Bits& bits, BundleSet* set, uint32_t id, uint32_t n) {
  Bundle& b = set->bundle[id];
  switch (id) {
    case kBlockTypes:
    case kScaledSubtypes:
      return ReadTypes(bits, b, n);
    case kColours:
      ReadColours(bits, *set, n);
      return true;
    case kPatternRows:
      ReadPatterns(bits, b, n);
      return true;
    case kOffsetsX:
    case kOffsetsY:
      ReadOffsets(bits, b, n);
      return true;
    case kDcIntra:
    case kDcInter:
      ReadDc(bits, b, n, id == kDcInter);
      return true;
    default:
      ReadRuns(bits, b, n);
      return true;
  }
}

VEXA_BIT_LOOP_BODY bool RefillBody(BundleSet* set, BitReader& reader) {
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    Bundle& b = set->bundle[id];
    if (b.read != b.end || b.finished) continue;
    const uint32_t n = ReadBits(reader, b.countWidth);
    b.read = b.end = 0;
    if (n == 0) {
      b.finished = true;
      continue;
    }
    if (n > b.capacity) return false;
    bool read;
    if (WideBitsFit(reader, kChunkHeadBitsAtMost + uint64_t{kValueBitsAtMost} * n)) {
      WideBits bits{WideBitReader(reader)};
      read = ReadChunk(bits, set, id, n);
      bits.reader.Finish(reader);
    } else {
      CheckedBits bits{reader};
      read = ReadChunk(bits, set, id, n);
      reader = bits.reader;
    }
    if (!read) return false;
    b.end = n;
  }
  return true;
}

}  // namespace

bool RefillBundlesPlain(BundleSet* set, BitReader& reader) {
  return RefillBody(set, reader);
}

#if VEXA_BMI2_FORMS
VEXA_BMI2 bool RefillBundlesBmi2(BundleSet* set, BitReader& reader) {
  return RefillBody(set, reader);
}
#endif

BundleRefiller ChooseBundleRefiller(uint32_t flags) {
#if VEXA_BMI2_FORMS
  if (flags & kCpuBmi2) return &RefillBundlesBmi2;
#endif
  (void)flags;
  return &RefillBundlesPlain;
}

bool RefillBundles(BundleSet* set, BitReader& reader) {
  // Built on the first call and reused, so the form is not chosen again for each refill.
  static const FormTable<BundleRefiller> form(&ChooseBundleRefiller);
  return (*form)(set, reader);
}

}  // namespace vexa
