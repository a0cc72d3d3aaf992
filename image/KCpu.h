// What the processor runs, for the kernels that have a version per
// instruction set: the processor is asked once, and one condition says when
// the x86-64 versions are compiled. Each kernel keeps its own versions and
// lists them; this only says which of them this processor runs.
//
// The choice is made by hand rather than with target_clones, whose resolver
// (ifunc) a Windows executable does not have, so both systems run the same
// code.
#ifndef QUORREL_IMAGE_KCPU_H
#define QUORREL_IMAGE_KCPU_H

// x86-64 with GCC or Clang, on Linux and on Windows (mingw-w64): SSE2 is
// part of every such processor, and the wider versions are compiled with the
// target attribute and chosen at run time. Elsewhere only the portable C++
// versions are built.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORREL_X86_64 1
#endif

#include <cstddef>

// The plain loops a kernel builds once per instruction set are inlined into
// each version, so that each is compiled for its own target.
#if defined(__GNUC__)
#define QUORREL_INLINE inline __attribute__((always_inline))
#else
#define QUORREL_INLINE inline
#endif

namespace KCpu {

// The instruction sets a kernel may have a version for, narrowest first.
// Avx512 is AVX-512 F with BW, the byte and word instructions every kernel
// here needs.
enum class KIsa { Portable, Sse2, Ssse3, Avx2, Avx512 };

// Whether this build has code for isa and this processor runs it; Portable
// always.
bool Runs(KIsa isa);

// Of a kernel's versions (any list of KIsa, Portable among them), the widest
// this processor runs.
template <typename TVersions>
KIsa Widest(const TVersions& versions) {
  KIsa widest = KIsa::Portable;
  for (const KIsa isa : versions) {
    if (isa > widest && Runs(isa)) {
      widest = isa;
    }
  }
  return widest;
}

// A kernel's entry for isa in its table of versions (entries with a member
// Isa, the portable one first): the portable one when the table has none
// for isa, as where this build has no x86-64 versions.
template <typename TVersion, size_t Count>
const TVersion& VersionOf(const TVersion (&versions)[Count], KIsa isa) {
  for (const TVersion& version : versions) {
    if (version.Isa == isa) {
      return version;
    }
  }
  return versions[0];
}

// "Portable", "Sse2", ...: for the tests' and benchmarks' messages.
const char* Name(KIsa isa);

}  // namespace KCpu

#endif
