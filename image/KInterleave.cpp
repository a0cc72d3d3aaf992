// Plain loops the compiler vectorises with byte shuffles, built once for
// each instruction set worth having; the widest one the processor runs is
// chosen at the first call (KCpu.h).
#include "KInterleave.h"
#include "KCpu.h"

namespace {

// Moves samples between packed three-byte pixels and three separate planes, or from the planes
// into 32-bit values. Each loop is written once as an inline body, wrapped by functions built for
// different instruction sets, and a table row groups the three wrappers of one set. The plain
// entry points use the row picked at the first call; the ones ending in With look up the row they
// are asked for. Nothing checks pointers or count: the caller provides 3 x count packed bytes and
// count samples a plane, in arrays that do not overlap.
QUORREL_INLINE void SplitLoop(const unsigned char* __restrict packed, unsigned char* __restrict first,
                              unsigned char* __restrict second, unsigned char* __restrict third,
                              size_t count) {
  // Pixel 2, for example, is taken from bytes 6, 7 and 8. A count of 0 touches no memory.
  for (size_t k = 0; k < count; ++k) {
    first[k] = packed[3 * k];
    second[k] = packed[3 * k + 1];
    third[k] = packed[3 * k + 2];
  }
}

// The __restrict pointers promise that packed overlaps none of the planes. Without that promise
// the compiler would have to allow for a write to packed changing a later sample, which hampers
// vectorising.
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
    // The shifted bytes never overlap, so OR joins them without loss, and the top byte is always
    // 255. Samples 0x10, 0x20 and 0x30 give 0xFF302010, which a little-endian processor stores as
    // 10 20 30 FF.
    pixels[k] = 0xFF000000u | uint32_t{third[k]} << 16 | uint32_t{second[k]} << 8 | first[k];
  }
}

using KSplit = void (*)(const unsigned char*, unsigned char*, unsigned char*, unsigned char*, size_t);
using KJoin = void (*)(const unsigned char*, const unsigned char*, const unsigned char*, unsigned char*,
                       size_t);
using KJoinValues = void (*)(const unsigned char*, const unsigned char*, const unsigned char*, uint32_t*,
                             size_t);

// Carries no target attribute, so it is compiled for the instruction set of the whole build. Its
// signature matches KSplit, which lets the table hold it; the ban on overlapping arrays still
// applies through SplitLoop.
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

// GCC vectorises these loops with the byte shuffles of SSSE3 and AVX2. Clang
// 14 vectorises them no better for a wider target; its build (the fuzzing
// one) has the versions all the same, so that they are fuzzed too.
#ifdef QUORREL_X86_64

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

// Each use defines three functions, here SplitSsse3, JoinSsse3 and JoinValuesSsse3. The target
// applies to the wrapper, so a loop gains the wider instructions only by being inlined into it. On
// a processor that lacks the set, calling one may end in an illegal instruction, which is why they
// are reached through the table.
QUORREL_PIXEL_VARIANT("ssse3", Ssse3)
QUORREL_PIXEL_VARIANT("avx2", Avx2)
#endif

struct KPixelLoops {
  // The key LoopsFor searches by; the three pointers beside it must be built for this same set.
  KCpu::KIsa Isa;
  KSplit Split;
  KJoin Join;
  KJoinValues JoinValues;
};

// The versions this build has (KCpu::VersionOf).
constexpr KPixelLoops AllLoops[] = {
    {KCpu::KIsa::Portable, SplitPlain, JoinPlain, JoinValuesPlain},
#ifdef QUORREL_X86_64
    {KCpu::KIsa::Ssse3, SplitSsse3, JoinSsse3, JoinValuesSsse3},
    {KCpu::KIsa::Avx2, SplitAvx2, JoinAvx2, JoinValuesAvx2},
#endif
};

// Without QUORREL_X86_64 the table holds the Portable row alone, so that is the only isa with a
// row to find.
const KPixelLoops& LoopsFor(KCpu::KIsa isa) { return KCpu::VersionOf(AllLoops, isa); }

// The local static is initialised once, even when several threads make the first call together,
// and later calls reuse the same row. The set is picked from InterleaveVersions but the functions
// come from AllLoops, so a new version has to be entered in both.
const KPixelLoops& Loops() {
  static const KPixelLoops& chosen = LoopsFor(KCpu::Widest(InterleaveVersions));
  return chosen;
}

}  // namespace

// The choice and the indirect call are paid once a call, not once a pixel, so it pays to pass long
// runs, as LoadPpm does with whole stretches of a row.
void SplitPixels(const unsigned char* packed, unsigned char* first, unsigned char* second,
                 unsigned char* third, size_t count) {
  Loops().Split(packed, first, second, third, count);
}

void JoinPixels(const unsigned char* first, const unsigned char* second, const unsigned char* third,
                unsigned char* packed, size_t count) {
  Loops().Join(first, second, third, packed, count);
}

// Here count is the number of 32-bit elements written, so pixels needs room for 4 x count bytes.
void JoinPixelValues(const unsigned char* first, const unsigned char* second, const unsigned char* third,
                     uint32_t* pixels, size_t count) {
  Loops().JoinValues(first, second, third, pixels, count);
}

// Looks up the row on every call and leaves the choice kept by Loops alone, so several versions
// can be run and compared within one process.
void SplitPixelsWith(KCpu::KIsa isa, const unsigned char* packed, unsigned char* first, unsigned char* second,
                     unsigned char* third, size_t count) {
  LoopsFor(isa).Split(packed, first, second, third, count);
}

void JoinPixelsWith(KCpu::KIsa isa, const unsigned char* first, const unsigned char* second,
                    const unsigned char* third, unsigned char* packed, size_t count) {
  LoopsFor(isa).Join(first, second, third, packed, count);
}

void JoinPixelValuesWith(KCpu::KIsa isa, const unsigned char* first, const unsigned char* second,
                         const unsigned char* third, uint32_t* pixels, size_t count) {
  LoopsFor(isa).JoinValues(first, second, third, pixels, count);
}
