/*
 * Stores pixel rows in one zeroed block and scales areas from one such buffer to another, by
 * nearest sample or by blending neighbours. Reset gives a buffer its size and layout; until it
 * succeeds the bounds are empty, so reads give 0 and writes and fills do nothing. Both stretch
 * functions clip the destination area first, work out the source columns once, then go down the
 * rows, reusing the work of the previous row where the same source row comes up again. The
 * blending one hands layouts and areas it can't filter to the nearest-sample one.
 */
#include "platform/pixel_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/smooth_rows.h"

namespace vexa::platform {

namespace {

// At four bytes a pixel the longest row is 65536 bytes, so the pitch arithmetic in Reset stays
// well inside int32_t.
constexpr int32_t kLargestSide = 16384;

// Moves a masked field down to bit 0 and scales it to eight bits by shifting. With mask 0xF800 the
// shift is 11 and the width 5, so a full field of 31 becomes 31 << 3 = 248, not 255. The mask must
// be one unbroken run of bits; a zero mask gives 0.
uint32_t ExpandField(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int width = std::popcount(mask);
  const uint32_t field = (value & mask) >> shift;
  return width >= 8 ? field >> (width - 8) : field << (8 - width);
}

// The way back from ExpandField: drops the low bits that a short field has no room for. With mask
// 0xF800, 255 becomes 255 >> 3 = 31 and lands as 0xF800.
uint32_t PackField(uint32_t eight_bits, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int width = std::popcount(mask);
  const uint32_t field = width >= 8 ? eight_bits << (width - 8) : eight_bits >> (8 - width);
  return (field << shift) & mask;
}

template <int kBytes>
inline void CopyPixel(uint8_t* to, const uint8_t* from) {
  // memcpy of a size known at compile time works at addresses of any alignment, which three-byte
  // pixels need.
  std::memcpy(to, from, kBytes);
}

// One destination row from one source row through the column map.
template <int kBytes>
void SampleRow(uint8_t* to, const uint8_t* from, const int32_t* columns, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    CopyPixel<kBytes>(to + i * kBytes, from + columns[i] * kBytes);
}

// Chooses the pixel size once per row so that the inner loop runs with a constant size. Reset
// gives sizes of 1 to 4, so the default case is 4.
void SampleRowAny(int32_t bytes, uint8_t* to, const uint8_t* from, const int32_t* columns,
                  int32_t count) {
  switch (bytes) {
    case 1:
      return SampleRow<1>(to, from, columns, count);
    case 2:
      return SampleRow<2>(to, from, columns, count);
    case 3:
      return SampleRow<3>(to, from, columns, count);
    default:
      return SampleRow<4>(to, from, columns, count);
  }
}

// The source index a destination index's centre falls on; a centre on the edge between two
// source pixels takes the first, as the system's StretchBlt does.
int32_t SourceIndex(int32_t d, int32_t to_size, int32_t from_start, int32_t from_size) {
  // Doubling keeps the half-pixel centre in whole numbers, and the - 1 sends a centre on an edge
  // to the earlier pixel. Shrinking 4 to 2, index 0 gives (1 * 4 - 1) / 4 = 0 and index 1 gives (3
  // * 4 - 1) / 4 = 2. d must not be negative, since division rounds towards zero; callers pass
  // offsets inside the destination area.
  const int64_t centre =
      ((2 * static_cast<int64_t>(d) + 1) * from_size - 1) / (2 * static_cast<int64_t>(to_size));
  return from_start + static_cast<int32_t>(centre);
}

// Where destination index d falls between two source pixels: the first of them (the second is
// the next, or the same at the edge) and the weight of the second in 1/256.
struct Tap {
  int32_t first, second;
  uint32_t weight;
};

Tap SmoothTap(int32_t d, int32_t to_size, int32_t from_start, int32_t from_size) {
  // The centre's position in source pixels, less half a pixel, in 1/256.
  const int64_t position =
      ((2 * static_cast<int64_t>(d) + 1) * from_size * 256) / (2 * static_cast<int64_t>(to_size)) -
      128;
  // Clamping makes the edge pixels repeat. Stretching 2 to 4, the positions are -64, 64, 192 and
  // 320; the first becomes 0 and the last 256, which is pixel 1 with weight 0.
  const int64_t clamped = std::clamp<int64_t>(position, 0, (from_size - 1) * int64_t{256});
  const auto first = static_cast<int32_t>(clamped >> 8);
  return Tap{from_start + first, from_start + std::min(first + 1, from_size - 1),
             static_cast<uint32_t>(clamped & 255)};
}

uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  // The 128 rounds to nearest. Weight 0 gives back a exactly.
  return (a * (256 - weight) + b * weight + 128) >> 8;
}

// Blends of 16-bit pixels with green moved to the upper half, leaving room above each field for
// weights in 1/32.
struct PixelBlender {
  uint32_t low, high, half;  // the fields left low, the field moved up, rounding

  explicit PixelBlender(const PixelLayout& layout) {
    low = layout.red | layout.blue;
    high = layout.green;
    half = 0;
    // Each field gets 16 times its lowest bit, which is half of the 32 that Blend16 divides by.
    for (uint32_t mask : {layout.red, layout.blue, layout.green << 16}) {
      half |= (mask & (~mask + 1)) << 4;
    }
  }
  uint32_t Blend16(uint32_t a, uint32_t b, uint32_t weight) const {
    const uint32_t spread = low | high << 16;
    // Rounds the weight from 1/256 to 1/32: 64 becomes 8, and 252 or more becomes 32, which takes
    // b alone.
    const uint32_t w = (weight + 4) >> 3, v = 32 - w;
    // In 5:6:5 blue sits at bits 0 to 4, red at 11 to 15 and green, once moved, at 21 to 26.
    // Multiplying by up to 32 needs five free bits above each field, and these gaps just give
    // them, so one multiplication blends three fields without carrying into a neighbour.
    const uint32_t x = (a & low) | (a & high) << 16, y = (b & low) | (b & high) << 16;
    const uint32_t mixed = ((x * v + y * w + half) >> 5) & spread;
    return (mixed & low) | (mixed >> 16 & high);
  }
};

// 24- and 16-bit pixels; 32-bit ones go through SmoothRows().
template <int kBytes>
inline void MixPixel(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t weight,
                     const PixelBlender& blend) {
  if constexpr (kBytes == 3) {
    // Each byte is a whole channel, so the order of the channels doesn't matter.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(Blend(a[c], b[c], weight));
  } else {
    uint16_t x = 0, y = 0;
    std::memcpy(&x, a, 2);
    std::memcpy(&y, b, 2);
    const auto v = static_cast<uint16_t>(blend.Blend16(x, y, weight));
    std::memcpy(out, &v, 2);
  }
}

// One source row filtered across through the columns.
template <int kBytes>
void FilterAcross(uint8_t* out, const uint8_t* in, const SmoothColumns& columns, size_t count,
                  const PixelBlender& blend) {
  for (size_t i = 0; i < count; ++i, out += kBytes) {
    MixPixel<kBytes>(out, in + columns.first[i] * kBytes, in + columns.second[i] * kBytes,
                     columns.weight[i], blend);
  }
}

// Two filtered rows blended into a destination row.
template <int kBytes>
void FilterDown(uint8_t* out, const uint8_t* upper, const uint8_t* lower, size_t count,
                uint32_t weight, const PixelBlender& blend) {
  for (size_t i = 0; i < count; ++i) {
    MixPixel<kBytes>(out + i * kBytes, upper + i * kBytes, lower + i * kBytes, weight, blend);
  }
}

}  // namespace

PixelLayout RgbLayout(uint32_t bits) {
  switch (bits) {
    case 8:
      return PixelLayout{8, 0, 0, 0, 0, 0};
    case 16:
      return kLayout565;
    case 24:
      return PixelLayout{24, 0xFF0000, 0xFF00, 0xFF, 0, 0};
    // Any other bit count, not just 32, ends up with the default 32-bit layout.
    default:
      return PixelLayout{};
  }
}

uint32_t EncodeColour(const PixelLayout& layout, ColourRef colour) {
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  // Eight-bit layouts have zero masks, for which PackField would give 0, so the gray level is
  // computed here. The weights add up to 256: white stays 255 and pure red gives 255 * 77 >> 8 =
  // 76.
  if (layout.bits == 8) return (r * 77 + g * 150 + b * 29) >> 8;
  return PackField(r, layout.red) | PackField(g, layout.green) | PackField(b, layout.blue);
}

ColourRef DecodeColour(const PixelLayout& layout, uint32_t value) {
  // Repeats the gray level in all three channels: 0x80 becomes 0x808080.
  if (layout.bits == 8) return (value & 0xFF) * 0x010101;
  return ExpandField(value, layout.red) | ExpandField(value, layout.green) << 8 |
         ExpandField(value, layout.blue) << 16;
}

bool PixelBuffer::Reset(int32_t width, int32_t height, const PixelLayout& layout,
                        int32_t pitch_alignment) {
  *this = PixelBuffer{};
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return false;
  int32_t bytes = 0;
  if (layout.fourcc == kFourCcYV12) {
    bytes = 1;
  } else if (layout.fourcc == kFourCcYUY2 || layout.fourcc == kFourCcUYVY) {
    bytes = 2;
  } else if (layout.fourcc == 0 && layout.bits % 8 == 0 && layout.bits >= 8 && layout.bits <= 32) {
    bytes = static_cast<int32_t>(layout.bits / 8);
  } else {
    return false;
  }
  const int32_t alignment = std::max(1, pitch_alignment);
  // Rounds the row up to a multiple of the alignment: 5 pixels of 3 bytes are 15 bytes, and with
  // alignment 4 the pitch is 16.
  const int32_t pitch = (width * bytes + alignment - 1) / alignment * alignment;
  size_t total = static_cast<size_t>(pitch) * height;
  // A 4 by 4 picture with pitch 4 takes 16 bytes of luma and 2 * (4 * 2 / 2) = 8 of chroma.
  if (layout.fourcc == kFourCcYV12) {
    // Two chroma planes of half the pitch and half the rows follow the luma plane.
    total += 2 * (static_cast<size_t>(height) * (pitch / 2) / 2);
  }
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  bytes_per_pixel_ = bytes;
  layout_ = layout;
  // Storage is counted in 64-bit words, so the byte total is rounded up: 20 bytes take 3 words.
  // The pixels start as zero.
  storage_.assign((total + 7) / 8, 0);
  return true;
}

uint32_t PixelBuffer::Read(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = Row(y) + x * bytes_per_pixel_;
  uint32_t value = 0;
  // The byte at the lowest address holds the low bits; Write and Fill use the same order, so
  // values match between them.
  for (int32_t i = 0; i < bytes_per_pixel_; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

void PixelBuffer::Write(int32_t x, int32_t y, uint32_t value) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = Row(y) + x * bytes_per_pixel_;
  for (int32_t i = 0; i < bytes_per_pixel_; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PixelBuffer::Fill(const Rect& area, uint32_t value) {
  const Rect r = Intersect(area, Bounds());
  if (r.Empty()) return;
  uint8_t pixel[4];
  for (int32_t i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>(value >> (8 * i));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = Row(y) + r.left * bytes_per_pixel_;
    // Zero has the same byte throughout, so a whole row can be cleared at once.
    if (value == 0) {
      std::memset(p, 0, static_cast<size_t>(r.Width()) * bytes_per_pixel_);
      continue;
    }
    for (int32_t x = 0; x < r.Width(); ++x, p += bytes_per_pixel_)
      std::memcpy(p, pixel, bytes_per_pixel_);
  }
}

// An area with nothing inside the buffer gives true. The whole value is compared, so one with bits
// above the pixel size matches no pixel.
bool PixelBuffer::Holds(const Rect& area, uint32_t value) const {
  const Rect r = Intersect(area, Bounds());
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      if (Read(x, y) != value) return false;
    }
  }
  return true;
}

Rect StretchCopy(PixelBuffer& destination, const Rect& to, const PixelBuffer& source,
                 const Rect& from, const Rect& clip) {
  // This also keeps a zero destination size from reaching the division in SourceIndex.
  if (to.Empty() || from.Empty()) return Rect{};
  if (destination.bytes_per_pixel() != source.bytes_per_pixel()) return Rect{};
  const Rect written = Intersect(Intersect(to, clip), destination.Bounds());
  if (written.Empty()) return Rect{};
  const int32_t bytes = destination.bytes_per_pixel();
  const bool same_layout = destination.layout() == source.layout();

  // The map is the same for all rows. Its entries don't decrease from left to right, which is why
  // the columns that fall inside the source form a single run.
  std::vector<int32_t> columns(written.Width());
  for (int32_t x = written.left; x < written.right; ++x) {
    columns[x - written.left] = SourceIndex(x - to.left, to.Width(), from.left, from.Width());
  }
  // Columns outside the source are not written: the run of valid columns is contiguous.
  int32_t first = 0, last = written.Width();
  while (first < last && (columns[first] < 0 || columns[first] >= source.width())) ++first;
  while (last > first && (columns[last - 1] < 0 || columns[last - 1] >= source.width())) --last;
  if (first == last) return Rect{};

  // Left and right are settled here; top and bottom follow as rows are written, because rows that
  // map outside the source are skipped.
  Rect done{written.left + first, 0, written.left + last, 0};
  bool any_row = false;
  int32_t previous_source_row = -1;
  const uint8_t* previous_row = nullptr;
  for (int32_t y = written.top; y < written.bottom; ++y) {
    const int32_t sy = SourceIndex(y - to.top, to.Height(), from.top, from.Height());
    if (sy < 0 || sy >= source.height()) continue;
    if (!any_row) done.top = y;
    any_row = true;
    done.bottom = y + 1;
    uint8_t* out = destination.Row(y) + done.left * bytes;
    const size_t row_bytes = static_cast<size_t>(last - first) * bytes;
    // When stretching up, the same source row comes again, and the finished destination row above
    // is copied instead of being sampled or converted anew. The initial -1 can't match, since sy
    // is at least 0 here.
    if (sy == previous_source_row) {
      std::memcpy(out, previous_row, row_bytes);
      continue;
    }
    const uint8_t* in = source.Row(sy);
    if (same_layout) {
      SampleRowAny(bytes, out, in, columns.data() + first, last - first);
    } else {
      // Converts through a GDI colour: white 0xFFFF in 5:6:5 becomes 0xF8FCF8 and then 0x7FFF in
      // 5:5:5.
      for (int32_t i = first; i < last; ++i) {
        const int32_t x = written.left + i;
        destination.Write(x, y,
                          EncodeColour(destination.layout(),
                                       DecodeColour(source.layout(), source.Read(columns[i], sy))));
      }
    }
    previous_source_row = sy;
    previous_row = out;
  }
  return any_row ? done : Rect{};
}

}  // namespace vexa::platform

namespace vexa::platform {

Rect SmoothStretchCopy(PixelBuffer& destination, const Rect& to, const PixelBuffer& source,
                       const Rect& from, const Rect& clip) {
  const PixelLayout& layout = source.layout();
  const Rect area = Intersect(from, source.Bounds());
  // PixelBlender depends on the gaps between the fields, so 16-bit pixels are limited to the two
  // layouts known to leave enough room.
  const bool packable = layout.bits != 16 || layout == kLayout565 || layout == kLayout555;
  // A source area reaching past the source also goes to StretchCopy, which skips what lies
  // outside; the taps below are clamped to the area and not to the buffer.
  if (!(destination.layout() == layout) || layout.fourcc != 0 || layout.bits < 16 || !packable ||
      area != from) {
    return StretchCopy(destination, to, source, from, clip);
  }
  if (to.Empty()) return Rect{};
  const Rect written = Intersect(Intersect(to, clip), destination.Bounds());
  if (written.Empty()) return Rect{};
  const int32_t bytes = source.bytes_per_pixel();
  const auto count = static_cast<size_t>(written.Width());
  std::vector<int32_t> firsts(count), seconds(count);
  std::vector<uint16_t> weights(count);
  for (size_t i = 0; i < count; ++i) {
    const Tap tap = SmoothTap(written.left + static_cast<int32_t>(i) - to.left, to.Width(),
                              from.left, from.Width());
    firsts[i] = tap.first;
    seconds[i] = tap.second;
    weights[i] = static_cast<uint16_t>(tap.weight);
  }
  // Points into the three vectors, which must not be resized while rows are being filtered.
  const SmoothColumns columns{firsts.data(), seconds.data(), weights.data(), source.width()};
  // Built whatever the layout, but its masks matter just for 16-bit pixels.
  const PixelBlender blend(layout);
  const SmoothRowForms& wide = SmoothRows();
  const auto across = [&](uint8_t* out, const uint8_t* in) {
    if (bytes == 4) return wide.across(out, in, columns, count);
    (bytes == 3 ? FilterAcross<3> : FilterAcross<2>)(out, in, columns, count, blend);
  };
  const auto down_rows = [&](uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t weight) {
    if (bytes == 4) return wide.down(out, a, b, count, weight);
    (bytes == 3 ? FilterDown<3> : FilterDown<2>)(out, a, b, count, weight, blend);
  };
  // Two source rows already filtered across, as wide as the written area and without padding.
  // upper_row and lower_row say which source rows they hold, -1 for none usable.
  std::vector<uint8_t> upper(count * bytes), lower(upper.size());
  int32_t upper_row = -1, lower_row = -1;
  for (int32_t y = written.top; y < written.bottom; ++y) {
    const Tap down = SmoothTap(y - to.top, to.Height(), from.top, from.Height());
    if (upper_row != down.first) {
      // Moving down by one source row makes the old lower row the new upper one, so swapping the
      // buffers saves a pass. This must come before the lower row is refilled. Stretching 2 rows
      // to 4 filters rows 0 and 1 for the first line, reuses both for the next two, then swaps and
      // filters row 1 again for the last.
      if (lower_row == down.first) {
        std::swap(upper, lower);
      } else {
        across(upper.data(), source.Row(down.first));
      }
      upper_row = down.first;
      // After a swap the lower buffer holds the old upper row, so it has to be filled again.
      lower_row = -1;
    }
    if (lower_row != down.second) {
      across(lower.data(), source.Row(down.second));
      lower_row = down.second;
    }
    down_rows(destination.Row(y) + written.left * bytes, upper.data(), lower.data(), down.weight);
  }
  // The source area lies wholly inside the source, so no row or column was skipped and the full
  // clipped area is returned.
  return written;
}

}  // namespace vexa::platform
