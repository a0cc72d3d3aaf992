// Plain loops the compiler vectorises with byte shuffles; target_clones picks
// the widest instruction set the machine has at run time, so the packaged
// binary stays runnable on any x86-64.
#include "KInterleave.h"

// Clang 14 names the dispatcher of the clones apart from the function, so
// that calls from other files do not link; it builds the plain loops.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUORREL_PIXEL_CLONES __attribute__((target_clones("default", "ssse3", "avx2")))
#else
#define QUORREL_PIXEL_CLONES
#endif

QUORREL_PIXEL_CLONES
void SplitPixels(const unsigned char* __restrict packed, unsigned char* __restrict first,
                 unsigned char* __restrict second, unsigned char* __restrict third, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    first[k] = packed[3 * k];
    second[k] = packed[3 * k + 1];
    third[k] = packed[3 * k + 2];
  }
}

QUORREL_PIXEL_CLONES
void JoinPixels(const unsigned char* __restrict first, const unsigned char* __restrict second,
                const unsigned char* __restrict third, unsigned char* __restrict packed, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    packed[3 * k] = first[k];
    packed[3 * k + 1] = second[k];
    packed[3 * k + 2] = third[k];
  }
}
