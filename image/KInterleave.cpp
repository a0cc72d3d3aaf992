// Plain loops the compiler vectorises with byte shuffles, built once for
// each instruction set worth having; the widest one the processor runs is
// chosen at the first call. The choice is made by hand rather than with
// target_clones, whose resolver (ifunc) a Windows executable does not have,
// so both systems run the same code.
#include "KInterleave.h"

#include <initializer_list>

namespace {

// The loops, inlined into one function per instruction set below.
#if defined(__GNUC__)
#define QUORREL_INLINE inline __attribute__((always_inline))
#else
// Without the GNU attributes only the plain versions are built, so it does no harm if the compiler
// declines to inline.
#define QUORREL_INLINE inline
#endif

// The __restrict promises let the compiler load many pixels before it stores any, so packed and
// the three planes must not overlap. The loop has to be inlined into its caller, because its body
// is then compiled with the caller's instruction set. Reads 3 * count bytes: with count 2, bytes
// 0, 1, 2 go to index 0 of the planes and bytes 3, 4, 5 to index 1.
QUORREL_INLINE void SplitLoop(const unsigned char* __restrict packed, unsigned char* __restrict first,
                              unsigned char* __restrict second, unsigned char* __restrict third,
                              size_t count) {
  for (size_t k = 0; k < count; ++k) {
    first[k] = packed[3 * k];
    second[k] = packed[3 * k + 1];
    third[k] = packed[3 * k + 2];
  }
}

// Writes exactly 3 * count bytes of packed, under the same rule that no ranges overlap.
QUORREL_INLINE void JoinLoop(const unsigned char* __restrict first, const unsigned char* __restrict second,
                             const unsigned char* __restrict third, unsigned char* __restrict packed,
                             size_t count) {
  for (size_t k = 0; k < count; ++k) {
    packed[3 * k] = first[k];
    packed[3 * k + 1] = second[k];
    packed[3 * k + 2] = third[k];
  }
}

QUORREL_INLINE void JoinValuesLoop(const unsigned char* __restrict first,
                                   const unsigned char* __restrict second,
                                   const unsigned char* __restrict third, uint32_t* __restrict pixels,
                                   size_t count) {
  for (size_t k = 0; k < count; ++k) {
    // Samples 0x11, 0x22, 0x33 of first, second, third give 0xFF332211. The widening to uint32_t
    // keeps the shifts and the result unsigned. The value is the same on any processor, but its
    // byte order in memory follows the processor's.
    pixels[k] = 0xFF000000u | uint32_t{third[k]} << 16 | uint32_t{second[k]} << 8 | first[k];
  }
}

using KSplit = void (*)(const unsigned char*, unsigned char*, unsigned char*, unsigned char*, size_t);
using KJoin = void (*)(const unsigned char*, const unsigned char*, const unsigned char*, unsigned char*,
                       size_t);
using KJoinValues = void (*)(const unsigned char*, const unsigned char*, const unsigned char*, uint32_t*,
                             size_t);

// Has no target attribute, so it uses only the instructions the whole build is allowed and runs
// wherever the program does.
void SplitPlain(const unsigned char* packed, unsigned char* first, unsigned char* second,
                unsigned char* third, size_t count) {
  SplitLoop(packed, first, second, third, count);
}

void JoinPlain(const unsigned char* first, const unsigned char* second, const unsigned char* third,
               unsigned char* packed, size_t count) {
  JoinLoop(first, second, third, packed, count);
}

void JoinValuesPlain(const unsigned char* first, const unsigned char* second, const unsigned char* third,
                     uint32_t* pixels, size_t count) {
  JoinValuesLoop(first, second, third, pixels, count);
}

// Clang 14 does not vectorise these loops any better for a wider target;
// GCC does with the byte shuffles of SSSE3 and AVX2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUORREL_PIXEL_VARIANTS 1

// Defines the three functions of one instruction set, with name pasted onto Split, Join and
// JoinValues. The target attribute lets the compiler use isa inside these functions alone, so the
// rest of the program still runs on processors without it.
#define QUORREL_PIXEL_VARIANT(isa, name)                                                                     \
  __attribute__((target(isa))) void Split##name(const unsigned char* packed, unsigned char* first,           \
                                                unsigned char* second, unsigned char* third, size_t count) { \
    SplitLoop(packed, first, second, third, count);                                                          \
  }                                                                                                          \
  __attribute__((target(isa))) void Join##name(const unsigned char* first, const unsigned char* second,      \
                                               const unsigned char* third, unsigned char* packed,            \
                                               size_t count) {                                               \
    JoinLoop(first, second, third, packed, count);                                                           \
  }                                                                                                          \
  __attribute__((target(isa))) void JoinValues##name(                                                        \
      const unsigned char* first, const unsigned char* second, const unsigned char* third, uint32_t* pixels, \
      size_t count) {                                                                                        \
    JoinValuesLoop(first, second, third, pixels, count);                                                     \
  }

// A processor without the instruction set may stop at an illegal instruction in these functions,
// so InterleaveIsaSupported has to be asked before they are called.
QUORREL_PIXEL_VARIANT("ssse3", Ssse3)
QUORREL_PIXEL_VARIANT("avx2", Avx2)
#endif

struct KPixelLoops {
  // Pointers to the three loops of one instruction set, kept together so that a single choice
  // settles them all.
  KSplit Split;
  KJoin Join;
  KJoinValues JoinValues;
};

// Only looks the functions up and does not ask the processor: the caller must know that isa can
// run.
KPixelLoops LoopsFor(KInterleaveIsa isa) {
  switch (isa) {
#ifdef QUORREL_PIXEL_VARIANTS
    case KInterleaveIsa::Avx2:
      return {SplitAvx2, JoinAvx2, JoinValuesAvx2};
    case KInterleaveIsa::Ssse3:
      return {SplitSsse3, JoinSsse3, JoinValuesSsse3};
#endif
    // Plain ends here, and so does every other value in a build without the variants.
    default:
      return {SplitPlain, JoinPlain, JoinValuesPlain};
  }
}

// The static local is initialised once, even when several threads make the first call together;
// later calls just return the same table.
const KPixelLoops& Loops() {
  static const KPixelLoops chosen = [] {
    // Widest first, since the first supported set wins: a processor with SSSE3 but no AVX2 fails
    // the first test and gets the Ssse3 loops.
    for (KInterleaveIsa isa : {KInterleaveIsa::Avx2, KInterleaveIsa::Ssse3}) {
      if (InterleaveIsaSupported(isa)) {
        return LoopsFor(isa);
      }
    }
    // Reached when neither set is supported, which is always so in a build without the variants.
    return LoopsFor(KInterleaveIsa::Plain);
  }();
  return chosen;
}

}  // namespace

// Has to stay in step with LoopsFor: a set reported here as supported should have its own case
// there, or the plain loops would run under its name.
bool InterleaveIsaSupported(KInterleaveIsa isa) {
#ifdef QUORREL_PIXEL_VARIANTS
  // Fills in the processor data that __builtin_cpu_supports reads. This matters if a static
  // initialiser gets here before the runtime has done it; repeating it is harmless.
  __builtin_cpu_init();
  switch (isa) {
    case KInterleaveIsa::Avx2:
      return __builtin_cpu_supports("avx2");
    case KInterleaveIsa::Ssse3:
      return __builtin_cpu_supports("ssse3");
    default:
      return true;
  }
#else
  return isa == KInterleaveIsa::Plain;
#endif
}

// Each call costs a check of the static and an indirect call, so it pays to pass a long run of
// pixels at once. A count of 0 writes nothing.
void SplitPixels(const unsigned char* packed, unsigned char* first, unsigned char* second,
                 unsigned char* third, size_t count) {
  Loops().Split(packed, first, second, third, count);
}

void JoinPixels(const unsigned char* first, const unsigned char* second, const unsigned char* third,
                unsigned char* packed, size_t count) {
  Loops().Join(first, second, third, packed, count);
}

void JoinPixelValues(const unsigned char* first, const unsigned char* second, const unsigned char* third,
                     uint32_t* pixels, size_t count) {
  Loops().JoinValues(first, second, third, pixels, count);
}

// Goes round the choice kept by Loops and looks the table up on every call, so one process can run
// several versions on the same input and compare them.
void SplitPixelsWith(KInterleaveIsa isa, const unsigned char* packed, unsigned char* first,
                     unsigned char* second, unsigned char* third, size_t count) {
  LoopsFor(isa).Split(packed, first, second, third, count);
}

void JoinPixelsWith(KInterleaveIsa isa, const unsigned char* first, const unsigned char* second,
                    const unsigned char* third, unsigned char* packed, size_t count) {
  LoopsFor(isa).Join(first, second, third, packed, count);
}

void JoinPixelValuesWith(KInterleaveIsa isa, const unsigned char* first, const unsigned char* second,
                         const unsigned char* third, uint32_t* pixels, size_t count) {
  LoopsFor(isa).JoinValues(first, second, third, pixels, count);
}
