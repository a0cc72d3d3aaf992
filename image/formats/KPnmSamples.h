// How the samples of a PNM raster become the picture's 8-bit samples: by the
// maximum sample value that the header gives.
#ifndef QUORREL_IMAGE_KPNMSAMPLES_H
#define QUORREL_IMAGE_KPNMSAMPLES_H

#include <cstddef>
#include <cstdint>

#include "image/KCpu.h"

// A maximum from 1 to 255 means one byte per sample, from 256 to 65535 two
// bytes, most significant first; either way a sample v becomes
// (min(v, maximum) x 255 + maximum / 2) / maximum, the nearest 8-bit value.
// Any other maximum (the header has none, 0, or above 65535) leaves the bytes
// as samples, as such files have always been read; so does 255, where the
// formula gives every byte back unchanged.
class KPnmSamples {
 public:
  static constexpr int64_t kNoMaximum = -1;

  explicit KPnmSamples(int64_t maximum);

  size_t BytesPerSample() const { return Wide_ ? 2 : 1; }
  // The bytes are the samples: nothing to convert.
  bool AsStored() const { return Scale_.Maximum == 0; }
  // Turns count samples of BytesPerSample bytes each, from bytes on, into
  // count 8-bit samples at the start of bytes.
  void Narrow(unsigned char* bytes, size_t count) const;

  // The versions of the loops, each for an instruction set; Narrow above
  // takes the widest that the processor runs (KCpu::Widest). The tests check
  // each.
  static constexpr KCpu::KIsa Versions[] = {KCpu::KIsa::Portable, KCpu::KIsa::Avx2, KCpu::KIsa::Avx512};
  // As Narrow, with the given version, one of Versions that KCpu::Runs.
  void Narrow(unsigned char* bytes, size_t count, KCpu::KIsa isa) const;

  // The division by the maximum, done as a multiplication and shifts that
  // give the same quotient for every sample (see KPnmSamples.cpp).
  struct KScale {
    uint32_t Maximum = 0;     // 0: no scaling
    uint32_t Half = 0;        // maximum / 2
    uint32_t Magic = 0;       // of two bytes per sample
    uint16_t ShortMagic = 0;  // of one byte per sample
    float Reciprocal = 0;     // 1 / maximum rounded up, of two bytes per sample
    uint8_t FirstShift = 0;
    uint8_t SecondShift = 0;
  };

 private:
  bool Wide_ = false;
  KScale Scale_;
};

#endif
