// Builds the static record of a family from its pixel layouts.
#pragma once

#include <cstdint>

#include "convert/packed_routines.h"
#include "convert/pixel_family.h"
#include "convert/plain_routines.h"
#include "convert/yuv_routines.h"

namespace vexa {

constexpr PixelFamily FamilyRecord(uint32_t bytesPerPixel, const GroupSlot (&groups)[12],
                                   const EdgeSlot (&edges)[8], BandRoutine packedBand) {
  PixelFamily family{bytesPerPixel, {}, {}, {}, packedBand};
  for (uint32_t i = 0; i < 12; ++i) family.groups[i] = groups[i];
  for (uint32_t i = 0; i < 8; ++i) family.edges[i] = edges[i];
  return family;
}

// Gray group routines depend only on the pixel size: one shared set per size.
template <uint32_t kBytes>
struct SharedGray;
template <>
struct SharedGray<4> {
  using Plain = Pixel32;
  template <bool kWide>
  static constexpr GroupRoutine kPacked = PackedGrayRgbGroups<4, kWide>;
};
template <>
struct SharedGray<3> {
  using Plain = Pixel24;
  template <bool kWide>
  static constexpr GroupRoutine kPacked = PackedGrayRgbGroups<3, kWide>;
};
template <>
struct SharedGray<2> {
  using Plain = Pixel16Plain;
  template <bool kWide>
  static constexpr GroupRoutine kPacked = PackedGray16Groups<kWide>;
};

// An RGB family: its own normal-width colour routines (layout Own), the double-width colour
// routines of layout Wide (the alpha families take those of their alpha-free twin), and the
// shared gray routines of its pixel size.
template <class Own, class Wide>
constexpr PixelFamily RgbFamily(const EdgeSlot (&edges)[8]) {
  using P = typename Own::Plain;
  using W = typename Wide::Plain;
  using G = SharedGray<P::kBytes>;
  return FamilyRecord(P::kBytes,
                      {{2, PlainColourGroups<P, false, false>},
                       {2, PlainColourGroups<P, false, true>},
                       {2, PlainGrayGroups<typename G::Plain, false>},
                       {2, PlainColourGroups<W, true, false>},
                       {2, PlainColourGroups<W, true, true>},
                       {2, PlainGrayGroups<typename G::Plain, true>},
                       {2, PackedColourGroups<Own, false, false>},
                       {2, PackedColourGroups<Own, false, true>},
                       {3, G::template kPacked<false>},
                       {2, PackedColourGroups<Wide, true, false>},
                       {2, PackedColourGroups<Wide, true, true>},
                       {3, G::template kPacked<true>}},
                      edges, PackedColourBand<Own>);
}

// A packed-YUV family: the same routine serves both column parities.
template <bool kUyvy>
constexpr PixelFamily YuvFamily() {
  return FamilyRecord(2,
                      {{2, PlainYuvGroups<kUyvy, false, false>},
                       {2, PlainYuvGroups<kUyvy, false, false>},
                       {2, PlainYuvGroups<kUyvy, false, true>},
                       {2, PlainYuvGroups<kUyvy, true, false>},
                       {2, PlainYuvGroups<kUyvy, true, false>},
                       {2, PlainYuvGroups<kUyvy, true, true>},
                       {3, PackedYuvGroups<kUyvy, false, false>},
                       {3, PackedYuvGroups<kUyvy, false, false>},
                       {2, PackedYuvGroups<kUyvy, false, true>},
                       {3, PackedYuvGroups<kUyvy, true, false>},
                       {3, PackedYuvGroups<kUyvy, true, false>},
                       {2, PackedYuvGroups<kUyvy, true, true>}},
                      kYuvEdgeSlots<kUyvy>, PackedYuvBand<kUyvy>);
}

}  // namespace vexa
