// The scaler's insides that its tests and benchmarks reach: a draw in a
// chosen number of bands of rows and with a chosen version of the loops that
// weigh picture rows. Only KScaledView.cpp, its tests and its benchmarks
// include this header.
#ifndef QUORREL_IMAGE_KSCALEDVIEWKERNEL_H
#define QUORREL_IMAGE_KSCALEDVIEWKERNEL_H

#include <cstddef>
#include <cstdint>

#include "KCpu.h"
#include "KScaledView.h"

namespace KScaledViewKernel {

#if defined(__SIZEOF_INT128__)
#define QUORREL_WIDE_PRODUCTS 1
__extension__ typedef unsigned __int128 KWide;
#endif

// round(sum / divisor), halves up, for a sum of at most 255 x divisor (a
// shown sample's weighed sum, divisor the product of both axes' totals): a
// division per sample would cost more than the rest of the draw. With
// m = ceil(2^s / divisor) and 2^s >= n_max x divisor, floor(n m / 2^s) is
// floor(n / divisor) for every n up to n_max: n m / 2^s exceeds n / divisor
// by less than 1 / divisor. With s of 64 or more, and m below 2^64 (so for
// divisors up to about 2^55), that is the upper half of one 64 x 64-bit
// product shifted right. Where the compiler has no 128-bit products, or a
// divisor is 1 or too large for them (no picture is that large), it divides.
class KRounding {
 public:
  explicit KRounding(uint64_t divisor) : Divisor(divisor), Half(divisor / 2) {
#ifdef QUORREL_WIDE_PRODUCTS
    if (divisor >= 2 && divisor <= (uint64_t{1} << 48)) {
      const KWide largest = KWide{255} * divisor + Half;
      const KWide bound = largest * divisor;
      int shift = 64;
      while ((KWide{1} << shift) < bound) {
        ++shift;
      }
      Multiplier = static_cast<uint64_t>(((KWide{1} << shift) + divisor - 1) / divisor);
      Shift = shift - 64;
    }
#endif
  }

  uint32_t operator()(uint64_t sum) const {
#ifdef QUORREL_WIDE_PRODUCTS
    if (Multiplier != 0) {
      const auto high = static_cast<uint64_t>((KWide{sum + Half} * Multiplier) >> 64);
      return static_cast<uint32_t>(high >> Shift);
    }
#endif
    return static_cast<uint32_t>((sum + Half) / Divisor);
  }

 private:
  uint64_t Divisor;
  uint64_t Half;
#ifdef QUORREL_WIDE_PRODUCTS
  uint64_t Multiplier = 0;  // m
  int Shift = 0;            // s - 64
#endif
};

// The versions of the row loops, one per instruction set; DrawPart runs the
// widest the processor runs (KCpu::Widest).
inline constexpr KCpu::KIsa Versions[] = {KCpu::KIsa::Portable, KCpu::KIsa::Avx2, KCpu::KIsa::Avx512};

// The most bands, each on a thread, that DrawPart splits a part into: the
// draw is bound by memory more than by the processor, yet the window's
// fitted view of a 12 MP photo (3 MP shown) still drew faster on 8 than on 4.
constexpr int MostBands = 8;

// The bands DrawPart splits part into: 1 for a part whose draw is short
// beside the start of a thread, else about one for every 2^18 samples read
// and pixels written, at most min(hardware threads, MostBands) and the
// part's rows.
int BandsFor(const KRgb& picture, const KShownPart& part);

// How DrawPartWith draws.
struct KChoices {
  // The row loops' version: one of Versions that KCpu::Runs.
  KCpu::KIsa Isa = KCpu::KIsa::Portable;
  // The part's rows are split into this many bands (1 or more) of nearly
  // equal height. The first band runs on this thread and each other on a
  // thread of its own; a band whose thread cannot be started runs on this
  // thread too, so the result is the same whatever the threads do.
  int Bands = 1;
  // 64-bit column sums, which a picture more than 16 843 009 rows high needs
  // (DrawPart takes them only there, and so does this without the choice);
  // 32-bit ones hold 255 x the rows' total of any other.
  bool WideSums = false;
};

// DrawPart as chosen.
void DrawPartWith(const KChoices& choices, const KRgb& picture, const KShownPart& part, uint32_t* target,
                  std::ptrdiff_t stride);

}  // namespace KScaledViewKernel

#endif
