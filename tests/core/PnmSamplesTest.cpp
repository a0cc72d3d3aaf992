// The scaling of PNM samples gives the quotient of its defining division for
// every sample value: checked value by value against the division, in every
// version of the loops that this processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/formats/KPnmSamples.h"

namespace {

// (min(v, max) x 255 + max / 2) / max, as written.
unsigned Scaled(unsigned v, unsigned maximum) { return (std::min(v, maximum) * 255 + maximum / 2) / maximum; }

std::vector<KCpu::KIsa> SupportedLoops() {
  std::vector<KCpu::KIsa> supported;
  for (const KCpu::KIsa isa : KPnmSamples::Versions) {
    if (KCpu::Runs(isa)) {
      supported.push_back(isa);
    }
  }
  return supported;
}

TEST(PnmSamples, EveryByteOfEveryOneByteMaximumScalesAsTheDivision) {
  for (const KCpu::KIsa isa : SupportedLoops()) {
    SCOPED_TRACE(KCpu::Name(isa));
    for (unsigned maximum = 1; maximum <= 254; ++maximum) {
      const KPnmSamples samples(maximum);
      ASSERT_FALSE(samples.AsStored());
      ASSERT_EQ(samples.BytesPerSample(), 1U);
      // Twice over, and three more, so that the vector loops' tails run too.
      std::vector<unsigned char> bytes(2 * 256 + 3);
      for (size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<unsigned char>(k);
      }
      samples.Narrow(bytes.data(), bytes.size(), isa);
      for (size_t k = 0; k < bytes.size(); ++k) {
        ASSERT_EQ(bytes[k], Scaled(k % 256, maximum)) << "maximum " << maximum << ", sample " << k % 256;
      }
    }
  }
}

// The maxima at the ends of the range, at and around powers of two, those of
// common depths, and a spread over the rest.
std::vector<unsigned> WideMaxima() {
  std::vector<unsigned> maxima = {256, 257, 1023, 4095, 65534, 65535};
  for (unsigned power = 1U << 9; power <= 1U << 15; power <<= 1) {
    maxima.insert(maxima.end(), {power - 1, power, power + 1});
  }
  for (unsigned maximum = 300; maximum < 65535; maximum += 251) {
    maxima.push_back(maximum);
  }
  return maxima;
}

TEST(PnmSamples, EveryValueOfTwoByteMaximaScalesAsTheDivision) {
  constexpr unsigned kValues = 1U << 16;
  for (const KCpu::KIsa isa : SupportedLoops()) {
    SCOPED_TRACE(KCpu::Name(isa));
    for (const unsigned maximum : WideMaxima()) {
      const KPnmSamples samples(maximum);
      ASSERT_FALSE(samples.AsStored());
      ASSERT_EQ(samples.BytesPerSample(), 2U);
      // Every value once, most significant byte first, narrowed in place.
      std::vector<unsigned char> bytes(2 * kValues);
      for (unsigned v = 0; v < kValues; ++v) {
        bytes[2 * v] = static_cast<unsigned char>(v >> 8);
        bytes[2 * v + 1] = static_cast<unsigned char>(v);
      }
      samples.Narrow(bytes.data(), kValues, isa);
      for (unsigned v = 0; v < kValues; ++v) {
        ASSERT_EQ(bytes[v], Scaled(v, maximum)) << "maximum " << maximum << ", value " << v;
      }
    }
  }
}

// In place, the first samples overwrite bytes that later ones are read
// from only after reading them, for any count.
TEST(PnmSamples, TwoByteSamplesNarrowInPlaceForAnyCount) {
  const KPnmSamples samples(1023);
  for (const KCpu::KIsa isa : SupportedLoops()) {
    SCOPED_TRACE(KCpu::Name(isa));
    for (const size_t count : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{129}, size_t{1000}}) {
      std::vector<unsigned char> bytes(2 * count);
      for (size_t k = 0; k < count; ++k) {
        bytes[2 * k] = static_cast<unsigned char>(k % 4);
        bytes[2 * k + 1] = static_cast<unsigned char>(k * 7);
      }
      const std::vector<unsigned char> original = bytes;
      samples.Narrow(bytes.data(), count, isa);
      for (size_t k = 0; k < count; ++k) {
        ASSERT_EQ(bytes[k], Scaled(unsigned{original[2 * k]} << 8 | original[2 * k + 1], 1023))
            << "count " << count << ", sample " << k;
      }
    }
  }
}

TEST(PnmSamples, MaximaWithoutScalingLeaveTheBytes) {
  for (const int64_t maximum : {KPnmSamples::kNoMaximum, int64_t{0}, int64_t{255}, int64_t{65536}}) {
    const KPnmSamples samples(maximum);
    EXPECT_TRUE(samples.AsStored()) << maximum;
    EXPECT_EQ(samples.BytesPerSample(), 1U) << maximum;
  }
}

}  // namespace
