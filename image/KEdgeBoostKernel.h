// The row kernel of KRgb::EdgeBoost and the arithmetic it rests on. Only the
// effect and its tests and benchmarks include this header.
#ifndef QUORREL_IMAGE_KEDGEBOOSTKERNEL_H
#define QUORREL_IMAGE_KEDGEBOOSTKERNEL_H

#include <cmath>

#include "KCpu.h"

namespace KEdgeBoostKernel {

// The scale of the gradient magnitude: the double nearest to 1/sqrt(32). The
// double division 1.0 / std::sqrt(32.0) gives the next lower double, which
// turns results such as 12 + 9 into 12 + 8, so the value is written out.
constexpr double Scale = 0x1.6a09e667f3bcdp-3;

// Largest gx*gx + gy*gy: both gradients lie within -1020 .. 1020.
constexpr int MaxSquaredGradient = 2 * 1020 * 1020;

// The addition as the effect defines it: trunc(sqrt(g2) * Scale).
inline int DefinedBoost(int squaredGradient) {
  return static_cast<int>(std::sqrt(static_cast<double>(squaredGradient)) * Scale);
}

// The same value for every squaredGradient in 0 .. MaxSquaredGradient (the
// tests check each one): floor(sqrt(g2 / 32)), which is the integer square root
// of g2 >> 5 (at most 65 025). That root is taken exactly in single
// precision: g2 >> 5 converts without loss, the square root is correctly
// rounded, and a non-square q = n*n + m stays more than 1/512 below n + 1,
// far more than the rounding error near 256.
inline int FastBoost(int squaredGradient) {
  return static_cast<int>(std::sqrt(static_cast<float>(squaredGradient >> 5)));
}

// The instruction sets that the row kernel has a version for; the effect
// runs the widest that the processor runs (KCpu::Widest).
inline constexpr KCpu::KIsa Versions[] = {KCpu::KIsa::Portable, KCpu::KIsa::Sse2, KCpu::KIsa::Avx2,
                                          KCpu::KIsa::Avx512};

// Boosts one row of one plane. above, centre and below are the source rows
// above, at and below the row, each padded to width + 2 samples with the
// mirrored sample at both ends (column -1 at index 0, column width at index
// width + 1). Writes width results to out, which must not overlap them.
// isa must be one of Versions that KCpu::Runs.
void BoostRow(KCpu::KIsa isa, const unsigned char* above, const unsigned char* centre,
              const unsigned char* below, unsigned char* out, int width);

}  // namespace KEdgeBoostKernel

#endif
