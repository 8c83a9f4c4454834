/*
 * Builds the tables that turn luma and chroma samples into clamped channels, packed 16-bit fields
 * and gray pixels. Luma, clamp and master chroma tables are compile-time constants; the field and
 * gray tables are refilled by BuildColourTables when the format code changes. SetChromaSwap
 * rewrites the working chroma tables from the master copy. This state is shared and unlocked, so
 * neither function may run during a conversion.
 */
#include "convert/colour_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/cycle_counter.h"

namespace vexa {

namespace {

// Every clamped table covers indexes -258..511; index 0 sits at this offset.
constexpr int kLowestIndex = 258;
constexpr int kClampedEntries = kLowestIndex + 512;

// Rows 0 to 2 hold single blue, green and red fields, rows 3 to 5 the same fields doubled.
uint32_t fieldStorage[6][kClampedEntries];

int32_t packingFormat = -1;
bool chromaSwapped = false;

constexpr ChromaFactorSet kChromaFactors = {66101, -26639, -12837, 52299};

// Division truncates toward zero, where a shift would round down. The blue factor gives the widest
// range: -258 at s = 0, which sets kLowestIndex, and 256 at s = 255, which stays inside the table
// on top of the highest luma, 254.
constexpr int32_t ChromaEntry(int s, int32_t factor) {
  return (s - 128) * factor / 32768;
}

// The mask drops the sign extension before the value is doubled: -258 becomes 0xFEFE, then
// 0xFEFEFEFE.
constexpr uint32_t Pair(int32_t value) {
  return (static_cast<uint32_t>(value) & 0xFFFF) * 0x10001u;
}

struct FieldLayout {
  PackingParameters packing;
  uint16_t grayMultiplier, grayClampBias, grayUnitPattern;
};

// The unit pattern has one bit per field, placed where a level as wide as the narrowest field
// fills the field's top bits. For code 12 that width is 4, so 0x1104 sets bits 2, 8 and 12 for
// fields of 6, 6 and 4 bits. Other codes get zero widths, which make the field and 16-bit gray
// tables all zero.
FieldLayout LayoutOf(int32_t code) {
  switch (code) {
    case 7:
      return {{4, 0, 4, 4, 4, 8}, 4769, 0x7FF0, 0x0111};
    case 8:
      return {{5, 0, 5, 5, 5, 10}, 9538, 0x7FE0, 0x0421};
    case 9:
      return {{5, 0, 5, 5, 5, 10}, 9538, 0x7FE0, 0x0421};
    case 10:
      return {{5, 0, 6, 5, 5, 11}, 9538, 0x7FE0, 0x0841};
    case 11:
      return {{6, 0, 5, 6, 5, 11}, 9538, 0x7FE0, 0x0842};
    case 12:
      return {{6, 0, 6, 6, 4, 12}, 4769, 0x7FF0, 0x1104};
    default:
      return {{0, 0, 0, 0, 0, 0}, 0, 0, 0};
  }
}

// Both pointers address index 0 inside their rows, so negative indexes are valid. With 5 bits at
// position 10, index 200 gives 25 << 10 = 0x6400, and its pair entry is 0x64006400.
void FillField(uint32_t* table, uint32_t* pairTable, uint32_t bits, uint32_t position) {
  for (int i = -kLowestIndex; i < 0; ++i) table[i] = 0;
  for (int i = 0; i < 256; ++i) table[i] = (static_cast<uint32_t>(i) >> (8 - bits)) << position;
  for (int i = 256; i < 512; ++i) table[i] = ((1u << bits) - 1) << position;
  for (int i = -kLowestIndex; i < 512; ++i) pairTable[i] = table[i] * 0x10001u;
}

uint32_t GrayLevel(int y) {
  if (y <= 16) return 0;
  if (y >= 235) return 255;
  return static_cast<uint32_t>(255 * (y - 16) / 219);
}

// The tables that do not depend on the format code never change: they are built by the compiler.
constexpr ChromaTables MakeChromaTables() {
  ChromaTables t{};
  for (int s = 0; s < 256; ++s) {
    t.CbBlueTable[s] = ChromaEntry(s, kChromaFactors.cbBlue);
    t.CrGreenTable[s] = ChromaEntry(s, kChromaFactors.crGreen);
    t.CbGreenTable[s] = ChromaEntry(s, kChromaFactors.cbGreen);
    t.CrRedTable[s] = ChromaEntry(s, kChromaFactors.crRed);
    t.CbBluePairTable[s] = Pair(t.CbBlueTable[s]);
    t.CrGreenPairTable[s] = Pair(t.CrGreenTable[s]);
    t.CbGreenPairTable[s] = Pair(t.CbGreenTable[s]);
    t.CrRedPairTable[s] = Pair(t.CrRedTable[s]);
  }
  return t;
}

// Luma is clamped to 16..235 before scaling, so entries run from 0 to 254 times the factor. Factor
// 4 gives byte distances into a table of 32-bit entries.
constexpr std::array<int32_t, 256> MakeLumaTable(int32_t factor) {
  std::array<int32_t, 256> t{};
  for (int s = 0; s < 256; ++s) t[s] = factor * ((std::clamp(s - 16, 0, 219) * 38154) >> 15);
  return t;
}

constexpr std::array<int32_t, kClampedEntries> MakeClampTable() {
  std::array<int32_t, kClampedEntries> t{};
  for (int i = 0; i < kClampedEntries; ++i) t[i] = std::clamp(i - kLowestIndex, 0, 255);
  return t;
}

constexpr std::array<int32_t, kClampedEntries> kClampStorage = MakeClampTable();

void BuildFormatTables(int32_t code) {
  const FieldLayout layout = LayoutOf(code);
  Packing = layout.packing;
  // For other codes the gray constants keep their previous values.
  if (code >= 7 && code <= 12) {
    VectorConstants.grayMultiplier16 = layout.grayMultiplier;
    VectorConstants.grayClampBias16 = layout.grayClampBias;
    VectorConstants.grayUnitPattern16 = layout.grayUnitPattern;
  }
  const PackingParameters& p = Packing;
  FillField(fieldStorage[0] + kLowestIndex, fieldStorage[3] + kLowestIndex, p.blueBits,
            p.bluePosition);
  FillField(fieldStorage[1] + kLowestIndex, fieldStorage[4] + kLowestIndex, p.greenBits,
            p.greenPosition);
  FillField(fieldStorage[2] + kLowestIndex, fieldStorage[5] + kLowestIndex, p.redBits,
            p.redPosition);
  for (int i = 0; i < 256; ++i) {
    const uint32_t g = GrayLevel(i);
    // The top four bits of alpha land in bits 12 to 15: 0xAB gives 0xA000.
    Alpha4Table[i] = static_cast<uint32_t>(i & 0xF0) << 8;
    Gray24Table[i] = g | g << 8 | g << 16;
    Gray16Table[i] = (g >> (8 - p.redBits)) << p.redPosition |
                     (g >> (8 - p.greenBits)) << p.greenPosition | (g >> (8 - p.blueBits));
    Gray16PairTable[i] = Gray16Table[i] | Gray16Table[i] << 16;
  }
  uint32_t* shifts = VectorConstants.fieldShifts;
  shifts[0] = 8 - p.blueBits;
  shifts[1] = p.bluePosition;
  shifts[2] = 8 - p.greenBits;
  shifts[3] = p.greenPosition;
  shifts[4] = 8 - p.redBits;
  shifts[5] = p.redPosition;
}

}  // namespace

// The extern declarations in the header give these constexpr objects external linkage; without
// them they would be private to this source file.
constexpr ChromaTables ChromaMasterCopy = MakeChromaTables();
ChromaTables Chroma = ChromaMasterCopy;
ChromaFactorSet ChromaFactors = kChromaFactors;
constexpr std::array<int32_t, 256> LumaTable = MakeLumaTable(1);
constexpr std::array<int32_t, 256> LumaOffsetTable = MakeLumaTable(4);
const int32_t* const Clamp8Table = kClampStorage.data() + kLowestIndex;
// Each row starts at its luma's place in the clamp table, so adding a chroma sum needs no separate
// clamp. A luma of 0 with a sum of -258 reaches the very first entry.
constexpr std::array<const int32_t*, 256> LumaRowTable = [] {
  std::array<const int32_t*, 256> t{};
  for (int y = 0; y < 256; ++y) t[y] = kClampStorage.data() + kLowestIndex + LumaTable[y];
  return t;
}();
PackingParameters Packing;
// These pointers stay fixed while BuildFormatTables rewrites the storage behind them.
const uint32_t* const BlueFieldTable = fieldStorage[0] + kLowestIndex;
const uint32_t* const GreenFieldTable = fieldStorage[1] + kLowestIndex;
const uint32_t* const RedFieldTable = fieldStorage[2] + kLowestIndex;
const uint32_t* const BlueFieldPairTable = fieldStorage[3] + kLowestIndex;
const uint32_t* const GreenFieldPairTable = fieldStorage[4] + kLowestIndex;
const uint32_t* const RedFieldPairTable = fieldStorage[5] + kLowestIndex;
uint32_t Alpha4Table[256];
uint32_t Gray24Table[256];
uint32_t Gray16Table[256];
uint32_t Gray16PairTable[256];
VectorConstantSet VectorConstants = {
    16, 19077, 0x7F00, 0, 0, 0, 0x8080, {257, 1, 257, 1}, {256, 257, 257, 1}, {}};

void BuildColourTables(int32_t formatCode) {
  // Comes before the early return so that a call with -1 still probes.
  if (CycleCounterState() == 0) ProbeCycleCounter();
  if (formatCode == packingFormat || formatCode == -1) return;
  packingFormat = formatCode;
  BuildFormatTables(formatCode);
}

void SetChromaSwap(bool swap) {
  if (swap == chromaSwapped) return;
  chromaSwapped = swap;
  if (!swap) {
    std::memcpy(&Chroma, &ChromaMasterCopy, sizeof(Chroma));
    ChromaFactors = kChromaFactors;
    return;
  }
  // The factors must change together with the tables, since vector code computes the same entries
  // from them. After a swap cbBlue is 52299 and crRed is 66101.
  ChromaFactors = {kChromaFactors.crRed, kChromaFactors.cbGreen, kChromaFactors.crGreen,
                   kChromaFactors.cbBlue};
  // Reading from the master copy lets entries be exchanged without a temporary, as the working
  // tables are overwritten on the way.
  const ChromaTables& m = ChromaMasterCopy;
  for (int s = 0; s < 256; ++s) {
    Chroma.CbBlueTable[s] = m.CrRedTable[s];
    Chroma.CrRedTable[s] = m.CbBlueTable[s];
    Chroma.CrGreenTable[s] = m.CbGreenTable[s];
    Chroma.CbGreenTable[s] = m.CrGreenTable[s];
    Chroma.CbBluePairTable[s] = m.CrRedPairTable[s];
    Chroma.CrRedPairTable[s] = m.CbBluePairTable[s];
    Chroma.CrGreenPairTable[s] = m.CbGreenPairTable[s];
    Chroma.CbGreenPairTable[s] = m.CrGreenPairTable[s];
  }
}

}  // namespace vexa
