// The column moves of the banknote folds, in the versions the processor may
// run. KEffects::Fold uses the best one; only it, the tests and the
// benchmarks include this header.
#ifndef QUORREL_IMAGE_KFOLDKERNEL_H
#define QUORREL_IMAGE_KFOLDKERNEL_H

#include "KCpu.h"
#include "KEffects.h"
#include "KRgb.h"

namespace KFoldKernel {

// How a block of 16 x 16 samples is turned over: in plain C++, or in SSE2
// registers, which every x86-64 processor has. KEffects::Fold takes the
// widest that the processor runs (KCpu::Widest).
inline constexpr KCpu::KIsa Versions[] = {KCpu::KIsa::Portable, KCpu::KIsa::Sse2};

// KEffects::Fold with the given version, one of Versions that KCpu::Runs;
// source and result must be different pictures.
void Fold(KCpu::KIsa isa, const KRgb& source, KRgb& result, KEffects::KFoldDirection direction);

}  // namespace KFoldKernel

#endif
