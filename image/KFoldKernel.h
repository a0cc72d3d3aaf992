// The column moves of the banknote folds, in the versions the processor may
// run. KEffects::Fold uses the best one; only it, the tests and the
// benchmarks include this header.
#ifndef QUORREL_IMAGE_KFOLDKERNEL_H
#define QUORREL_IMAGE_KFOLDKERNEL_H

#include "KEffects.h"
#include "KRgb.h"

namespace KFoldKernel {

// How a block of 16 x 16 samples is turned over: one sample at a time in
// plain C++, or in SSE2 registers (every x86-64 processor has them).
enum class KTranspose { Portable, Sse2 };

// Whether this build has that version (chosen when it is compiled).
bool IsSupported(KTranspose transpose);
// The fastest version this build has.
KTranspose Best();

// KEffects::Fold with the given version, which must be supported; source and
// result must be different pictures.
void Fold(KTranspose transpose, const KRgb& source, KRgb& result, KEffects::KFoldDirection direction);

}  // namespace KFoldKernel

#endif
