/*
 * Cuts a plane's bit stream into nine buffers of values. StartBundles attaches the buffers and
 * empties every bundle. Each refill then visits the bundles in id order and, where one is used up,
 * reads a count and that many values in the coding of its kind. Callers take values from [read,
 * end) between refills. StartBundles leaves the Huffman-style trees alone, so they must be filled
 * in before the first refill that decodes symbols with them.
 */
#include "video/bundles.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/cpu_flags.h"
#include "format/movie_flags.h"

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

// The reader in locals while a chunk is read (stores into the buffers cannot change it), put
// back when done.
struct LocalReader {
  BitReader& home;
  BitReader reader;
  explicit LocalReader(BitReader& r) : home(r), reader(r) {}
  ~LocalReader() { home = reader; }
};

// Zero carries no sign bit. Negative results wrap: 3 with its sign set gives 0xFFFFFFFD, which
// callers narrow to 0xFD in a byte or add to a running sum.
uint32_t ReadSigned(BitReader& reader, uint32_t magnitude) {
  return magnitude != 0 && ReadBit(reader) ? 0u - magnitude : magnitude;
}

bool ReadTypes(Bundle& b, BitReader& in, uint32_t n) {
  LocalReader local(in);
  BitReader& reader = local.reader;
  // A set first bit means that one value fills the whole chunk.
  if (ReadBit(reader)) {
    std::memset(b.bytes, static_cast<int>(ReadBits(reader, 4)), n);
    return true;
  }
  uint8_t last = 0;
  uint32_t stored = 0;
  while (stored < n) {
    const uint32_t s = DecodeSymbol(reader, b.tree);
    if (s < 12) {
      last = static_cast<uint8_t>(s);
      b.bytes[stored++] = last;
      continue;
    }
    // Symbols 12, 13, 14 and 15 repeat the last type 4, 8, 12 and 32 times. A repeat before any
    // literal writes zeros.
    const uint32_t repeat = s == 15 ? 32 : 4 * (s - 11);
    if (repeat > n - stored) return false;
    std::memset(b.bytes + stored, last, repeat);
    stored += repeat;
  }
  return true;
}

// The previous high nibble picks the tree for the next one, so the high half must be decoded
// first. That context carries over from chunk to chunk until StartBundles resets it, and a
// one-colour chunk updates it too.
uint8_t ReadColour(BundleSet& set, BitReader& reader) {
  const uint32_t high = DecodeSymbol(reader, set.highNibbleTrees[set.previousHighNibble]);
  set.previousHighNibble = high;
  const uint32_t v = high * 16 + DecodeSymbol(reader, set.bundle[kColours].tree);
  if (!set.olderColours) return static_cast<uint8_t>(v);
  // The top bit is the sign around 128: 5 becomes 133, and 133 becomes 123.
  return static_cast<uint8_t>(v < 128 ? 128 + v : 128 - (v - 128));
}

void ReadColours(BundleSet& set, BitReader& in, uint32_t n) {
  LocalReader local(in);
  BitReader& reader = local.reader;
  uint8_t* out = set.bundle[kColours].bytes;
  if (ReadBit(reader)) {
    std::memset(out, ReadColour(set, reader), n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) out[i] = ReadColour(set, reader);
}

void ReadPatterns(Bundle& b, BitReader& in, uint32_t n) {
  LocalReader local(in);
  BitReader& reader = local.reader;
  for (uint32_t i = 0; i < n; ++i) {
    // The low nibble comes first in the stream. It has its own statement because C++ does not fix
    // the order in which the operands of | are evaluated.
    const uint32_t low = DecodeSymbol(reader, b.tree);
    b.bytes[i] = static_cast<uint8_t>(DecodeSymbol(reader, b.tree) << 4 | low);
  }
}

void ReadOffsets(Bundle& b, BitReader& in, uint32_t n) {
  LocalReader local(in);
  BitReader& reader = local.reader;
  if (ReadBit(reader)) {
    std::memset(b.bytes, static_cast<int>(ReadSigned(reader, ReadBits(reader, 4)) & 0xFF), n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    b.bytes[i] = static_cast<uint8_t>(ReadSigned(reader, DecodeSymbol(reader, b.tree)));
  }
}

// Stores running sums: a start value, then groups of up to eight differences that share a 4-bit
// width. Ten values make the start, a group of 8 and a group of 1. Width 0 repeats the current
// sum. The start is written unconditionally, so n must be at least 1, which RefillBody ensures.
void ReadDc(Bundle& b, BitReader& in, uint32_t n, bool inter) {
  LocalReader local(in);
  BitReader& reader = local.reader;
  uint16_t* out = b.Words();
  uint32_t v = inter ? ReadSigned(reader, ReadBits(reader, 10)) : ReadBits(reader, 11);
  out[0] = static_cast<uint16_t>(v);
  for (uint32_t i = 1; i < n; i += 8) {
    const uint32_t group = std::min<uint32_t>(8, n - i);
    const uint32_t width = ReadBits(reader, 4);
    for (uint32_t j = 0; j < group; ++j) {
      if (width != 0) v += ReadSigned(reader, ReadBits(reader, width));
      out[i + j] = static_cast<uint16_t>(v);
    }
  }
}

void ReadRuns(Bundle& b, BitReader& in, uint32_t n) {
  LocalReader local(in);
  BitReader& reader = local.reader;
  if (ReadBit(reader)) {
    std::memset(b.bytes, static_cast<int>(ReadBits(reader, 4)), n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) b.bytes[i] = static_cast<uint8_t>(DecodeSymbol(reader, b.tree));
}

}  // namespace

namespace {

// All bundles share one bit stream, so visiting them in another order would misread every later
// chunk.
VEXA_BIT_LOOP_BODY bool RefillBody(BundleSet* set, BitReader& reader) {
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    Bundle& b = set->bundle[id];
    if (b.read != b.end || b.finished) continue;
    const uint32_t n = ReadBits(reader, b.countWidth);
    // Emptied before anything can fail; end is set only once the values are stored, so a failed
    // chunk exposes none of them.
    b.read = b.end = 0;
    // A zero count ends the bundle: later refills read no bits for it until StartBundles runs
    // again.
    if (n == 0) {
      b.finished = true;
      continue;
    }
    if (n > b.capacity) return false;
    switch (id) {
      case kBlockTypes:
      case kScaledSubtypes:
        if (!ReadTypes(b, reader, n)) return false;
        break;
      case kColours:
        ReadColours(*set, reader, n);
        break;
      case kPatternRows:
        ReadPatterns(b, reader, n);
        break;
      case kOffsetsX:
      case kOffsetsY:
        ReadOffsets(b, reader, n);
        break;
      case kDcIntra:
      case kDcInter:
        ReadDc(b, reader, n, id == kDcInter);
        break;
      default:
        ReadRuns(b, reader, n);
        break;
    }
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
