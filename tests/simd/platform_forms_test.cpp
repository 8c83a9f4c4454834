// The platform's vector forms: the two passes of smooth stretching.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checkasm.h"
#include "platform/smooth_rows.h"

namespace vexa::simd {
namespace {

using platform::SmoothColumns;

// Rows of every length around the vector widths, the extreme weights, and columns that go
// back, repeat and jump as well as those that stretching and shrinking give.
TEST(VectorForms, SmoothRows) {
  const auto forms = FormsOf(&platform::ChooseSmoothRowForms);
  const platform::SmoothRowForms plain = forms[0].second;
  std::mt19937 random(11);
  for (int trial = 0; trial < 5000; ++trial) {
    const size_t count = 1 + random() % 70, width = 1 + random() % 80;
    // The source row ends its allocation, so that a read past it is caught.
    std::vector<uint32_t> in(width);
    Guarded<uint32_t> upper(count), lower(count);
    for (uint32_t& p : in) p = static_cast<uint32_t>(random());
    for (size_t i = 0; i < count; ++i) {
      upper.data()[i] = trial % 5 == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(random());
      lower.data()[i] = trial % 5 == 0 ? 0 : static_cast<uint32_t>(random());
    }
    std::vector<int32_t> first(count), second(count);
    std::vector<uint16_t> weight(count);
    const auto last = static_cast<int32_t>(width) - 1;
    for (size_t i = 0; i < count; ++i) {
      // A stretch (or shrink) of the row, neighbours anywhere, or any two pixels.
      const int kind = trial % 3;
      first[i] = static_cast<int32_t>(kind == 0 ? i * width / count : random() % width);
      second[i] = kind < 2 ? std::min(first[i] + 1, last) : static_cast<int32_t>(random() % width);
      weight[i] = static_cast<uint16_t>(trial % 7 == 0 ? 255 * (i % 2) : random() % 256);
    }
    const SmoothColumns columns{first.data(), second.data(), weight.data(),
                                static_cast<int32_t>(width)};
    const uint32_t down = trial % 7 == 0 ? 255 * (trial % 2) : random() % 256;
    const auto bytes = [](const Guarded<uint32_t>& g) {
      return reinterpret_cast<const uint8_t*>(g.data());
    };
    Guarded<uint32_t> across(count), blended(count);
    const auto* row = reinterpret_cast<const uint8_t*>(in.data());
    plain.across(reinterpret_cast<uint8_t*>(across.data()), row, columns, count);
    plain.down(reinterpret_cast<uint8_t*>(blended.data()), bytes(upper), bytes(lower), count, down);
    for (const auto& [name, form] : forms) {
      Guarded<uint32_t> out(count);
      form.across(reinterpret_cast<uint8_t*>(out.data()), row, columns, count);
      ASSERT_TRUE(out == across) << name << " across, trial " << trial;
      Guarded<uint32_t> mixed(count);
      form.down(reinterpret_cast<uint8_t*>(mixed.data()), bytes(upper), bytes(lower), count, down);
      ASSERT_TRUE(mixed == blended) << name << " down, trial " << trial;
    }
  }
  // One value worked out by hand: 0 and 255 half and half round to 128.
  const uint32_t black = 0, white = 0xFFFFFFFF;
  uint32_t half = 0;
  plain.down(reinterpret_cast<uint8_t*>(&half), reinterpret_cast<const uint8_t*>(&black),
             reinterpret_cast<const uint8_t*>(&white), 1, 128);
  EXPECT_EQ(half, 0x80808080u);
  if (!Benchmarking()) return;
  // A 1280-pixel row stretched to 1920, as a 720p picture on a 1080p screen.
  std::vector<uint32_t> in(1280), upper(1920), lower(1920), out(1920);
  for (uint32_t& p : in) p = static_cast<uint32_t>(random());
  for (uint32_t& p : upper) p = static_cast<uint32_t>(random());
  for (uint32_t& p : lower) p = static_cast<uint32_t>(random());
  std::vector<int32_t> first(1920), second(1920);
  std::vector<uint16_t> weight(1920);
  for (int32_t i = 0; i < 1920; ++i) {
    const int32_t position = std::max((2 * i + 1) * 1280 * 256 / 3840 - 128, 0);
    first[i] = position >> 8;
    second[i] = std::min(first[i] + 1, 1279);
    weight[i] = static_cast<uint16_t>(position & 255);
  }
  const SmoothColumns columns{first.data(), second.data(), weight.data(), 1280};
  auto* o = reinterpret_cast<uint8_t*>(out.data());
  SpeedReport speedAcross("SmoothAcross"), speedDown("SmoothDown");
  for (const auto& [name, form] : forms) {
    speedAcross.Time(name, [&, form = form] {
      form.across(o, reinterpret_cast<const uint8_t*>(in.data()), columns, 1920);
    });
  }
  for (const auto& [name, form] : forms) {
    speedDown.Time(name, [&, form = form] {
      form.down(o, reinterpret_cast<const uint8_t*>(upper.data()),
                reinterpret_cast<const uint8_t*>(lower.data()), 1920, 77);
    });
  }
}

}  // namespace
}  // namespace vexa::simd
