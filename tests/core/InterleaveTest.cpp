// Every version of the pixel-row loops that this processor runs gives what
// the plain loop gives, for counts around each vector width and with the
// pieces at every alignment.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "image/KInterleave.h"

// The parameter's name in CTest's list, rather than its bytes.
namespace KCpu {
// Checks the loops that split packed three-byte pixels into planes, join planes into packed bytes,
// or join them into 32-bit values. Each test runs once per listed KIsa, over three offsets and the
// lengths from Counts, and compares the output with values worked out in place by index. Filler of
// 0xEE beside the output shows stray writes. PrintTo has to stand in KCpu, since GoogleTest finds
// it through the namespace of its argument's type.
void PrintTo(KIsa isa, std::ostream* os) { *os << Name(isa); }
}  // namespace KCpu

namespace {

class InterleaveVersions : public testing::TestWithParam<KCpu::KIsa> {
 protected:
  // A skip here keeps the test body from running, so instructions the processor lacks are not
  // executed.
  void SetUp() override {
    if (!KCpu::Runs(GetParam())) {
      GTEST_SKIP() << "this processor does not run " << KCpu::Name(GetParam());
    }
  }
};

// Three planes of count samples each, one after the other, offset bytes off
// the block's alignment, every sample different from its neighbours.
class KPlanes {
 public:
  // Steps of 29 modulo 256 repeat only after 256 bytes, so a sample taken from a nearby place
  // shows. With a Count of 33 and an Offset of 1 the planes start at bytes 1, 34 and 67, each at
  // another alignment.
  KPlanes(size_t Count, size_t Offset) : Samples(3 * Count + Offset), PlaneSize(Count), Start(Offset) {
    for (size_t k = 0; k < Samples.size(); ++k) Samples[k] = static_cast<unsigned char>(k * 29 + 5);
  }
  const unsigned char* First() const { return Samples.data() + Start; }
  const unsigned char* Second() const { return First() + PlaneSize; }
  const unsigned char* Third() const { return Second() + PlaneSize; }

 private:
  std::vector<unsigned char> Samples;
  size_t PlaneSize;
  size_t Start;
};

// Counts from 0 to a few vectors of 32 pixels, and a long run; offsets move
// every pointer off its alignment.
std::vector<size_t> Counts() {
  // Up to 130 covers four vectors of 32 and every remainder, and 0, where nothing may be written.
  std::vector<size_t> counts;
  for (size_t count = 0; count <= 130; ++count) counts.push_back(count);
  counts.push_back(4000);
  return counts;
}

TEST_P(InterleaveVersions, SplitMatchesThePlainLoop) {
  for (size_t offset = 0; offset < 3; ++offset) {
    for (size_t count : Counts()) {
      std::vector<unsigned char> packed(3 * count + offset);
      for (size_t k = 0; k < packed.size(); ++k) packed[k] = static_cast<unsigned char>(k * 37 + 11);
      // The offset bytes ahead of the first plane are the guard; at offset 0 there are none to
      // check.
      std::vector<unsigned char> planes(3 * (count + offset), 0xEE);
      unsigned char* first = planes.data() + offset;
      unsigned char* second = first + count;
      unsigned char* third = second + count;
      SplitPixelsWith(GetParam(), packed.data() + offset, first, second, third, count);
      for (size_t k = 0; k < count; ++k) {
        ASSERT_EQ(first[k], packed[offset + 3 * k]) << count << " at " << k;
        ASSERT_EQ(second[k], packed[offset + 3 * k + 1]) << count << " at " << k;
        ASSERT_EQ(third[k], packed[offset + 3 * k + 2]) << count << " at " << k;
      }
      for (size_t k = 0; k < offset; ++k) ASSERT_EQ(planes[k], 0xEE) << "written before the planes";
    }
  }
}

TEST_P(InterleaveVersions, JoinMatchesThePlainLoop) {
  for (size_t offset = 0; offset < 3; ++offset) {
    for (size_t count : Counts()) {
      const KPlanes planes(count, offset);
      const unsigned char* first = planes.First();
      const unsigned char* second = planes.Second();
      const unsigned char* third = planes.Third();
      // The extra byte lies right behind the row, at index 3 * count + offset, so a last vector
      // stored beyond the row's end changes it.
      std::vector<unsigned char> packed(3 * count + offset + 1, 0xEE);
      JoinPixelsWith(GetParam(), first, second, third, packed.data() + offset, count);
      for (size_t k = 0; k < count; ++k) {
        ASSERT_EQ(packed[offset + 3 * k], first[k]) << count << " at " << k;
        ASSERT_EQ(packed[offset + 3 * k + 1], second[k]) << count << " at " << k;
        ASSERT_EQ(packed[offset + 3 * k + 2], third[k]) << count << " at " << k;
      }
      ASSERT_EQ(packed.back(), 0xEE) << "written past the row";
    }
  }
}

TEST_P(InterleaveVersions, JoinValuesMatchesThePlainLoop) {
  for (size_t offset = 0; offset < 3; ++offset) {
    for (size_t count : Counts()) {
      const KPlanes planes(count, offset);
      const unsigned char* first = planes.First();
      const unsigned char* second = planes.Second();
      const unsigned char* third = planes.Third();
      // Here the offset counts whole pixels, so the output moves by four bytes while the planes
      // move by one.
      std::vector<uint32_t> pixels(count + offset + 1, 0xEEEEEEEEu);
      JoinPixelValuesWith(GetParam(), first, second, third, pixels.data() + offset, count);
      for (size_t k = 0; k < count; ++k) {
        // The first plane gives the lowest byte and the top byte is FF: with count 1 and offset 0,
        // the samples 5, 34 and 63 make 0xFF3F2205.
        const uint32_t expected =
            0xFF000000u | uint32_t{third[k]} << 16 | uint32_t{second[k]} << 8 | first[k];
        ASSERT_EQ(pixels[offset + k], expected) << count << " at " << k;
      }
      for (size_t k = 0; k < offset; ++k) ASSERT_EQ(pixels[k], 0xEEEEEEEEu) << "written before the row";
      ASSERT_EQ(pixels.back(), 0xEEEEEEEEu) << "written past the row";
    }
  }
}

// The leading :: picks the list of versions in the global namespace; without it the name would
// mean the fixture class above.
INSTANTIATE_TEST_SUITE_P(Isas, InterleaveVersions, testing::ValuesIn(::InterleaveVersions),
                         [](const testing::TestParamInfo<KCpu::KIsa>& param) {
                           return KCpu::Name(param.param);
                         });

}  // namespace
