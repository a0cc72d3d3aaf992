// Scaling of PNM samples to 8 bits.
#include "KPnmSamples.h"

#include <algorithm>

namespace {

constexpr int64_t kLargestNarrowMaximum = 255;
constexpr int64_t kLargestWideMaximum = 65535;

}  // namespace

KPnmSamples::KPnmSamples(int64_t maximum) {
  if (maximum < 1 || maximum > kLargestWideMaximum || maximum == kLargestNarrowMaximum) {
    return;
  }
  Wide_ = maximum > kLargestNarrowMaximum;
  // A table over every value the sample's bytes can hold, also those above
  // the maximum, which count as the maximum.
  const int64_t values = Wide_ ? int64_t{1} << 16 : int64_t{1} << 8;
  Table_.resize(static_cast<size_t>(values));
  for (int64_t v = 0; v < values; ++v) {
    Table_[static_cast<size_t>(v)] =
        static_cast<unsigned char>((std::min(v, maximum) * 255 + maximum / 2) / maximum);
  }
}

void KPnmSamples::Narrow(unsigned char* bytes, size_t count) const {
  const unsigned char* table = Table_.data();
  if (!Wide_) {
    for (size_t k = 0; k < count; ++k) {
      bytes[k] = table[bytes[k]];
    }
    return;
  }
  // Sample k is read from bytes 2k and 2k + 1, which lie at or behind byte
  // k, before byte k is written: the narrowing can run in place.
  for (size_t k = 0; k < count; ++k) {
    bytes[k] = table[unsigned{bytes[2 * k]} << 8 | bytes[2 * k + 1]];
  }
}
