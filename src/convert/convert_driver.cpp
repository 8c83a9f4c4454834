#include "convert/convert_driver.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <thread>
#include <vector>

#include "base/cpu_flags.h"
#include "base/memory.h"
#include "convert/colour_tables.h"
#include "convert/copy_flags.h"
#include "convert/cycle_counter.h"
#include "video/mmx_state.h"

namespace vexa {

// Both drivers work on this one context, so the scratch rows carry over from one conversion to the
// next.
ConversionContext Conversion;

namespace {

// Modes 2 and 5 get no line-doubling class although they space their lines out: the drivers double
// the pitch for them, so 2 falls to kClassN and 5 to kClassW.
ModeClass ClassOf(uint32_t mode) {
  switch (mode) {
    case 3:
    case 5:
      return kClassW;
    case 1:
      return kClassH;
    case 4:
      return kClassWH;
    default:
      return kClassN;
  }
}

// Grows the two scratch rows to at least rowBytes each; false when they cannot be had.
bool EnsureScratch(ConversionContext& c, uint32_t rowBytes) {
  // Rounds up to a multiple of 32, so 1290 bytes become 1312.
  const uint32_t needed = (rowBytes + 31) & ~31u;
  if (c.scratch != nullptr && c.scratchRowBytes >= needed) return true;
  MemFree(c.scratch);
  c.scratch = static_cast<uint8_t*>(MemAlloc(2 * needed));
  // Size and pointer change together, so a failed allocation leaves 0 and null and the next call
  // tries again.
  c.scratchRowBytes = c.scratch != nullptr ? needed : 0;
  return c.scratch != nullptr;
}

// Reads the method from the context at call time, so a new doublingMethod takes effect with the
// next group run.
template <bool kOdd>
void Doubled(ConversionContext& c, uint32_t groups) {
  c.doublingMethod(c, kOdd ? c.innerOdd : c.innerEven, groups);
}

void InstallDoubling(ConversionContext& c, DoublingMethod method) {
  c.doublingMethod = method;
  c.groupEven = Doubled<false>;
  c.groupOdd = Doubled<true>;
}

// Times the method under measurement and moves the doubling word on; bit 1 set means
// converting twice was the one timed.
template <bool kOdd>
void TimedDoubling(ConversionContext& c, uint32_t groups) {
  const uint32_t start = ReadCycleCounter();
  c.doublingMethod(c, kOdd ? c.innerOdd : c.innerEven, groups);
  const uint32_t t = ReadCycleCounter() - start;
  // Bit 0 marks a settled choice, bit 1 the method being timed, bits 2 to 7 hold a score, and the
  // bits from 8 up the earlier time.
  uint32_t& word = *c.doublingTuning;
  if (word & 2) {
    // Keeps the score, clears bit 1 and stores the time, so the next run times copying against it.
    word = (word & 0xFD) | (t << 8);
    c.doublingMethod = ConvertOnceCopyTwice;
    return;
  }
  const uint32_t k = (word >> 2) & 63, earlier = word >> 8;
  const bool copyingFaster = t < earlier;
  // The score starts at 32: copying wins with 33 more wins than losses, converting twice with 32.
  // A tie counts for converting twice.
  if (copyingFaster ? k == 0 : k == 63) {
    word = copyingFaster ? 3 : 1;
    InstallDoubling(c, copyingFaster ? ConvertOnceCopyTwice : ConvertTwice);
    c.tuningSuspended = false;
    return;
  }
  // Drops the stored time and sets bit 1 again, so the next run times converting twice.
  word = ((copyingFaster ? k - 1 : k + 1) << 2) | 2;
  c.doublingMethod = ConvertTwice;
}

// Converting twice is the fallback without scratch rows, as it writes straight to the destination.
// Without a usable counter, copying is taken unmeasured.
void ChooseDoubling(ConversionContext& c, uint32_t& word, uint32_t rows, bool haveScratch) {
  if (!haveScratch) {
    InstallDoubling(c, ConvertTwice);
    return;
  }
  if (CycleCounterState() != 1) {
    InstallDoubling(c, ConvertOnceCopyTwice);
    return;
  }
  // A settled word ages by 4 x rows, which leaves its two low bits alone. With 480 rows, 3 grows
  // by 1920 per conversion to 9603 after five, and the sixth measures afresh.
  if ((word & 1) && word <= 0x2000) {
    word += 4 * rows;
    InstallDoubling(c, (word & 2) ? ConvertOnceCopyTwice : ConvertTwice);
    return;
  }
  // 0x82 is the middle score, 32, with converting twice to be timed first. An unfinished
  // measurement also starts over here.
  word = 0x82;
  c.doublingMethod = ConvertTwice;
  c.groupEven = TimedDoubling<false>;
  c.groupOdd = TimedDoubling<true>;
  // Changing methods would distort the lead timing, so that waits until the doubling is settled.
  c.tuningSuspended = true;
}

// Ages a settled word as ChooseDoubling does, but keeps an unsettled one other than 0, so this
// measurement can go on across conversions.
void StartAlignmentTuning(uint32_t& word, uint32_t rows) {
  if ((word & 1) && word <= 0x2000) {
    word += 4 * rows;
  } else if ((word & 1) || word == 0) {
    // 0x80 is score 16 in bits 3 to 7, with the destination lead to be timed first.
    word = 0x80;
  }
}

// Picks the lead-in of a row pair; timed tells whether this pair is being measured.
uint32_t ChooseLead(ConversionContext& c, uint32_t destinationLead, uint32_t sourceLead,
                    bool& timed) {
  uint32_t& word = *c.alignmentTuning;
  timed = false;
  // Bit 1 names the lead, both while measuring and once settled.
  const uint32_t named = (word & 2) ? sourceLead : destinationLead;
  if (c.tuningSuspended || destinationLead == sourceLead) return named;
  if (CycleCounterState() != 1) return destinationLead;
  if (word & 1) return named;
  word |= 4;
  timed = true;
  // Read last, so that the time covers the lead-in, the groups and the tail of the pair.
  c.rowPairStart = ReadCycleCounter();
  return named;
}

// Bit 1 clear: the destination lead was timed, keep its time. Set: compare the source lead's.
void FinishLeadTiming(ConversionContext& c) {
  // Unsigned subtraction stays right when the low 32 bits wrap once between the readings.
  const uint32_t t = ReadCycleCounter() - c.rowPairStart;
  uint32_t& word = *c.alignmentTuning;
  if ((word & 2) == 0) {
    word = (t << 8) | (word & 0xFD) | 2;
    return;
  }
  // From score 16, 17 net wins settle on the source lead (word 3) and 16 on the destination lead
  // (word 1). A tie counts for the destination.
  const uint32_t k = (word >> 3) & 31, earlier = word >> 8;
  if (t < earlier) {
    word = k == 0 ? 3 : (k - 1) << 3;
  } else {
    word = k == 31 ? 1 : (k + 1) << 3;
  }
}

// Source and destination positions of one conversion, in the context's terms.
struct Walk {
  ptrdiff_t pitch;  // from one line of the pair to the next
  // From the end of a converted line to the start of the next one, with the line's own bytes
  // already taken off.
  ptrdiff_t destinationSkip;
  uint32_t stride;
  uint32_t yskip, chromaSkip;
  bool alpha;
};

// Moves from the end of the current row (or row pair) to the start of the next; the second
// row's pointers are set only when a pair remains, so nothing points past the planes.
void NextRows(ConversionContext& c, const Walk& w, bool fromPair, uint32_t rowsLeft) {
  // Routines leave the pointers at the end of what they converted. After a pair the walk goes on
  // from the second row's end, since the next row follows that one.
  c.y0 = (fromPair ? c.y1 : c.y0) + w.yskip;
  if (w.alpha) c.alpha0 = (fromPair ? c.alpha1 : c.alpha0) + w.yskip;
  c.line0 = (fromPair ? c.line1 : c.line0) + w.destinationSkip;
  c.cb += w.chromaSkip;
  c.cr += w.chromaSkip;
  if (rowsLeft >= 2) {
    c.y1 = c.y0 + w.stride;
    if (w.alpha) c.alpha1 = c.alpha0 + w.stride;
    c.line1 = c.line0 + w.pitch;
  }
}

struct ChromaPlanes {
  const uint8_t* cb;
  const uint8_t* cr;
};

// Cr follows the Y plane and Cb follows Cr; the exchange swaps their roles.
ChromaPlanes ChromaOf(const uint8_t* yBase, uint32_t stride, uint32_t rows, uint32_t flags) {
  // The offsets use the allocated rows, not the picture height: a stride of 720 and 480 rows put
  // the first plane at 345600 and the second 86400 bytes later.
  const uint8_t* first = yBase + size_t{stride} * rows;
  const uint8_t* second = first + size_t{rows / 2} * (stride / 2);
  if (flags & kCopySwapChroma) return {first, second};
  return {second, first};
}

// Mode 6 converts every second source row onto every second line.
void HalveForMode6(uint32_t mode, uint32_t& rows, uint32_t& planeRows, uint32_t& stride,
                   ptrdiff_t& pitch) {
  if (mode != 6) return;
  // Halving the rows while doubling the stride leaves the plane offsets in ChromaOf as they were:
  // 240 x 1440 equals 480 x 720.
  rows /= 2;
  planeRows /= 2;
  stride *= 2;
  pitch *= 2;
}

// Offset of x that the 4-byte alignment step gives, so leads depend only on the pixel column.
uint32_t AlignedColumn(const uint8_t* base, uint32_t bytesPerPixel, uint32_t x) {
  // Counts columns from an imagined base divisible by 4. With 3-byte pixels and a remainder of 1,
  // column 0 becomes 3, and one lead-in pixel then reaches a multiple of 4.
  const auto misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base) % 4);
  if (bytesPerPixel == 2 && misalignment == 2) return x + 1;
  if (bytesPerPixel == 3 && misalignment != 0) return x + (4 - misalignment);
  return x;
}

// Bit i set when byte i of the first n (at most 8) of a or of b is not zero.
static_assert(std::endian::native == std::endian::little, "the map is read in 64-bit words");
uint32_t MarkedBits(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint64_t first = 0, second = 0;
  std::memcpy(&first, a, n);
  std::memcpy(&second, b, n);
  const uint64_t bytes = first | second, low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t nonZero = (((bytes & low7) + low7) | bytes) & ~low7;  // top bit of each byte
  return static_cast<uint32_t>(((nonZero >> 7) * 0x0102040810204080ull) >> 56);
}

// Marks the blocks of one map row whose byte in the row or in the other row is not zero. The map
// is read eight bytes at a time, so that a band with few changes costs little to walk.
void FindMarks(const uint8_t* row, const uint8_t* other, uint32_t blocks,
               std::vector<uint64_t>& marks) {
  std::fill(marks.begin(), marks.end(), 0);
  for (uint32_t block = 0; block < blocks; block += 8) {
    const uint64_t bits = MarkedBits(row + block, other + block, std::min(8u, blocks - block));
    marks[block / 64] |= bits << (block % 64);
  }
}

// The thread that converted first owns the process-wide conversion state.
void AssertOneConvertingThread() {
#ifndef NDEBUG
  static const std::thread::id owner = std::this_thread::get_id();
  assert(std::this_thread::get_id() == owner && "the conversion is for one thread");
#endif
}

}  // namespace

// Sets the context's routines, tuning words and group size; the caller sets the plane and line
// pointers afterwards. The pitch is doubled only for the classes that write each line twice.
ptrdiff_t SelectRoutines(ConversionContext& c, uint32_t flags, ptrdiff_t& pitch, uint32_t width,
                         uint32_t rows, PixelFamily& family) {
  AssertOneConvertingThread();
  SetChromaSwap((flags & kCopySwapChroma) != 0);
  UpdateMmxState(flags);
  // Read after the update for these flags; only the value 1 selects the packed routines.
  const bool packed = MmxInUse == 1;
  c.wideVectors = (CpuFlags() & kCpuAvx2) != 0;
  const ModeClass modeClass = ClassOf(DisplayModeOf(flags));
  const bool wide = modeClass == kClassW || modeClass == kClassWH;
  const bool tall = modeClass == kClassH || modeClass == kClassWH;
  const bool gray = (flags & kCopyGray) != 0;

  // Kept before doubling, because the doubling methods find the second copy of a line this far
  // from the first.
  c.basePitch = pitch;
  c.bytesPerPixel = family.bytesPerPixel;
  c.tuningSuspended = false;
  // For 320 pixels of 4 bytes at double width a line is 2560 bytes; a pitch of 4096, doubled to
  // 8192, then leaves a skip of 5632.
  const uint32_t rowBytes = family.bytesPerPixel * width * (wide ? 2 : 1);
  if (tall) pitch *= 2;
  const ptrdiff_t skip = pitch - static_cast<ptrdiff_t>(rowBytes);

  const EdgeSlot& edges = family.edges[EdgeSlotIndex(modeClass, gray)];
  c.singleRow = edges.singleRow;
  c.rowPair = edges.rowPair;
  const GroupSlot& even =
      family.groups[GroupSlotIndex(packed, wide, gray ? kGroupGray : kGroupEven)];
  const GroupSlot& odd = family.groups[GroupSlotIndex(packed, wide, gray ? kGroupGray : kGroupOdd)];
  // The family's routines become the inner ones here, and ChooseDoubling puts a wrapper in
  // groupEven and groupOdd.
  if (tall) {
    c.innerEven = even.routine;
    c.innerOdd = odd.routine;
    c.doublingTuning = &family.tuning[DoublingWordIndex(modeClass == kClassWH, gray, packed)];
    ChooseDoubling(c, *c.doublingTuning, rows, EnsureScratch(c, rowBytes));
  } else {
    c.groupEven = even.routine;
    c.groupOdd = odd.routine;
  }
  c.alignmentTuning = &family.tuning[AlignmentWordIndex(wide, gray, packed)];
  // Even and odd runs share the coarser step; granularity 3 means 8 pixels, that is two groups.
  c.granularity = std::max(even.granularity, odd.granularity);
  c.groupSize = 1u << c.granularity;
  c.groupMask = c.groupSize - 1;
  return skip;
}

// Runs inner twice from the same source pointers, the second time one basePitch further, by saving
// and restoring the whole context.
void ConvertTwice(ConversionContext& c, GroupRoutine inner, uint32_t groups) {
  const ConversionContext start = c;
  inner(c, groups);
  const ConversionContext end = c;
  const ptrdiff_t written = end.line0 - start.line0;
  c = start;
  c.line0 = start.line0 + start.basePitch;
  c.line1 = start.line1 + start.basePitch;
  inner(c, groups);
  // Back to the first pass's end state, because the second pass left the line pointers one
  // basePitch further on.
  c = end;
  c.line0 = start.line0 + written;
  c.line1 = start.line1 + written;
}

void ConvertOnceCopyTwice(ConversionContext& c, GroupRoutine inner, uint32_t groups) {
  uint8_t* const line0 = c.line0;
  uint8_t* const line1 = c.line1;
  uint8_t* const scratch1 = c.scratch + c.scratchRowBytes;
  c.line0 = c.scratch;
  c.line1 = scratch1;
  inner(c, groups);
  // The distance inner moved line0 is the number of bytes written; line1 is copied with the same
  // count, so inner must advance both alike.
  const size_t written = static_cast<size_t>(c.line0 - c.scratch);
  std::memcpy(line0, c.scratch, written);
  std::memcpy(line0 + c.basePitch, c.scratch, written);
  std::memcpy(line1, scratch1, written);
  std::memcpy(line1 + c.basePitch, scratch1, written);
  c.line0 = line0 + written;
  c.line1 = line1 + written;
}

// Gives the lead-in and tail of each row pair to rowPair and the stretch between to the group
// routines. An odd first row and a leftover last row go through singleRow.
void ConvertWholeFrame(PixelFamily& family, const Destination& destination,
                       const FramePlanes& planes, const SourceRect& source, uint32_t flags) {
  ConversionContext& c = Conversion;
  const uint32_t mode = DisplayModeOf(flags);
  uint32_t rows = source.height, sy = source.y, planeRows = planes.rows, stride = planes.stride;
  ptrdiff_t pitch = destination.pitch;
  HalveForMode6(mode, rows, planeRows, stride, pitch);
  if (mode == 6) sy /= 2;
  if (rows == 0 || source.width == 0) return;
  const uint32_t bpp = family.bytesPerPixel;
  const uint32_t sx = source.x, width = source.width;
  const uint32_t alignedX = AlignedColumn(destination.base, bpp, destination.x);

  // Uses the undoubled pitch, because destination.y counts real lines.
  uint8_t* const line0 = destination.base + ptrdiff_t{bpp} * destination.x +
                         destination.pitch * static_cast<ptrdiff_t>(destination.y);
  // These modes put rows on every second line and leave the lines between alone.
  if (mode == 2 || mode == 5) pitch *= 2;
  const ptrdiff_t skip = SelectRoutines(c, flags, pitch, width, rows, family);
  StartAlignmentTuning(*c.alignmentTuning, rows);

  const uint32_t chromaStride = stride / 2;
  // With odd x and odd width a row moves one chroma sample more than width / 2: columns 3 to 7 go
  // from sample 1 to 4, three steps for a width of 5.
  const Walk walk = {pitch,
                     skip,
                     stride,
                     stride - width,
                     chromaStride - width / 2 - ((width & 1) && (sx & 1) ? 1 : 0),
                     planes.alpha != nullptr};
  const ChromaPlanes chroma = ChromaOf(planes.y, stride, planeRows, flags);
  const size_t lumaOffset = size_t{sy} * stride + sx;
  const size_t chromaOffset = size_t{sy / 2} * chromaStride + sx / 2;
  c.line0 = line0;
  c.y0 = planes.y + lumaOffset;
  c.alpha0 = walk.alpha ? planes.alpha + lumaOffset : nullptr;
  c.alpha1 = nullptr;
  c.cb = chroma.cb + chromaOffset;
  c.cr = chroma.cr + chromaOffset;
  if (rows >= 2 || (sy & 1)) {
    c.line1 = c.line0 + pitch;
    c.y1 = c.y0 + stride;
    if (walk.alpha) c.alpha1 = c.alpha0 + stride;
  }

  if (sy & 1) {  // the second row of its chroma row, alone
    // Done first, so that the pairs below start on an even row and each pair has one chroma row.
    c.singleRow(c, sx, width);
    --rows;
    NextRows(c, walk, false, rows);
  }

  // Pixels up to the next column divisible by 4, so column 5 needs 3. The source lead only makes
  // the source column even.
  uint32_t destinationLead = std::min((0u - alignedX) & 3, width);
  uint32_t sourceLead = std::min(sx & 1, width);
  if (&family == &FamilyYUY2 || &family == &FamilyUYVY) {
    // Their routines write whole pairs: an odd lead-in would end each row one pixel late.
    destinationLead &= ~1u;
    sourceLead &= ~1u;
  }
  while (rows >= 2) {
    bool timed = false;
    const uint32_t lead = ChooseLead(c, destinationLead, sourceLead, timed);
    uint32_t x = sx;
    if (lead != 0) x = c.rowPair(c, lead, x);
    uint32_t remaining = width - lead;
    // Cuts the groups to the routines' step: 717 pixels hold 179 groups, but 178 when a step is 8
    // pixels, leaving a tail of 5.
    const uint32_t groups = (remaining >> 2) & ~(c.groupMask >> 2);
    // After a destination lead x can be odd; the run then starts on the second pixel of a chroma
    // sample and needs the odd routine.
    if (groups != 0) {
      ((x & 1) ? c.groupOdd : c.groupEven)(c, groups);
      x += 4 * groups;
      remaining -= 4 * groups;
    }
    if (remaining != 0) c.rowPair(c, remaining, x);
    if (timed) FinishLeadTiming(c);
    rows -= 2;
    if (rows != 0) NextRows(c, walk, true, rows);
  }
  if (rows == 1) c.singleRow(c, sx, width);
}

void ConvertChangedBlocks(PixelFamily& family, const Destination& destination, const uint8_t* map,
                          uint32_t mapStride, const FramePlanes& planes, uint32_t width,
                          uint32_t height, uint32_t flags) {
  ConversionContext& c = Conversion;
  const uint32_t mode = DisplayModeOf(flags);
  uint32_t rows = height, planeRows = planes.rows, stride = planes.stride;
  ptrdiff_t pitch = destination.pitch;
  HalveForMode6(mode, rows, planeRows, stride, pitch);
  // In mode 6 one block row of output covers two map rows.
  const uint32_t mapStep = mode == 6 ? 2 * mapStride : mapStride;
  const uint32_t below = mode == 6 ? mapStride : 0;
  const uint32_t bpp = family.bytesPerPixel;
  const uint32_t scale = WidthScaleOf(mode);
  uint8_t* const origin = destination.base + ptrdiff_t{bpp} * destination.x +
                          destination.pitch * static_cast<ptrdiff_t>(destination.y);
  if (mode == 2 || mode == 5) pitch *= 2;
  SelectRoutines(c, flags, pitch, 16, rows, family);
  const ChromaPlanes chroma = ChromaOf(planes.y, stride, planeRows, flags);
  const uint32_t chromaStride = stride / 2;

  // Each band of 16 rows goes row pair by row pair, each pair through the runs of neighbouring
  // changed blocks: the planes and the destination are read and written in their order. The
  // family's band routine takes a whole band where it applies.
  const bool wholeBands = family.packedBand != nullptr && MmxInUse == 1 && scale == 1 &&
                          HeightScaleOf(mode) == 1 && (flags & kCopyGray) == 0;
  const uint32_t blocks = width / 16;
  std::vector<uint64_t> marks((blocks + 63) / 64);
  std::vector<uint32_t> runs;  // first column and groups of each run, for the group routines
  runs.reserve(blocks + 2);
  for (uint32_t row = 0; row + 15 < rows; row += 16) {
    const uint8_t* m = map + size_t{row / 16} * mapStep;
    FindMarks(m, m + below, blocks, marks);
    if (std::all_of(marks.begin(), marks.end(), [](uint64_t word) { return word == 0; })) continue;
    const BandBlocks band = {marks.data(), blocks, 8, stride, chromaStride, pitch};
    runs.clear();
    if (!wholeBands) {
      ForEachRun(band, [&](uint32_t first, uint32_t count) {
        runs.push_back(16 * first);
        runs.push_back(4 * count);
      });
    }
    for (uint32_t r = row; r < row + 16; r += 2) {
      const uint8_t* y = planes.y + size_t{r} * stride;
      const uint8_t* alpha = planes.alpha != nullptr ? planes.alpha + size_t{r} * stride : nullptr;
      const size_t chromaRow = size_t{r / 2} * chromaStride;
      uint8_t* line = origin + pitch * static_cast<ptrdiff_t>(r);
      if (wholeBands) {
        c.y0 = y, c.y1 = y + stride;
        c.alpha0 = alpha, c.alpha1 = alpha != nullptr ? alpha + stride : nullptr;
        c.cb = chroma.cb + chromaRow, c.cr = chroma.cr + chromaRow;
        c.line0 = line, c.line1 = line + pitch;
        family.packedBand(c, band);
        break;
      }
      for (size_t i = 0; i < runs.size(); i += 2) {
        const uint32_t column = runs[i];
        c.y0 = y + column;
        c.y1 = c.y0 + stride;
        c.alpha0 = alpha != nullptr ? alpha + column : nullptr;
        c.alpha1 = alpha != nullptr ? c.alpha0 + stride : nullptr;
        c.cb = chroma.cb + chromaRow + column / 2;
        c.cr = chroma.cr + chromaRow + column / 2;
        c.line0 = line + ptrdiff_t{column} * scale * bpp;
        c.line1 = c.line0 + pitch;
        c.groupEven(c, runs[i + 1]);
      }
    }
  }

  if (width & 15) {
    const Destination strip = {destination.base, destination.pitch,
                               destination.x + (width & ~15u) * scale, destination.y};
    ConvertWholeFrame(family, strip, planes, {width & ~15u, 0, width & 15, height}, flags);
  }
  if (rows & 15) {
    const uint32_t fullRows = rows & ~15u;
    const uint32_t first = mode == 6 ? fullRows * height / rows : fullRows;
    const Destination strip = {destination.base, destination.pitch, destination.x,
                               destination.y + first * HeightScaleOf(mode)};
    ConvertWholeFrame(family, strip, planes, {0, first, width, height - first}, flags);
  }
}

}  // namespace vexa
