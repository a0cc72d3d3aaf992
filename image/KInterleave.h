// The loops that move samples between a file's interleaved pixels and the
// picture's three planes: the hot part of reading and writing.
#ifndef QUORREL_IMAGE_KINTERLEAVE_H
#define QUORREL_IMAGE_KINTERLEAVE_H

#include <cstddef>
#include <cstdint>

#include "KCpu.h"

// Pixel k of packed (3 bytes each) goes to first[k], second[k], third[k].
void SplitPixels(const unsigned char* packed, unsigned char* first, unsigned char* second,
                 unsigned char* third, size_t count);

// The reverse: first[k], second[k], third[k] become bytes 3k, 3k + 1, 3k + 2.
void JoinPixels(const unsigned char* first, const unsigned char* second, const unsigned char* third,
                unsigned char* packed, size_t count);

// The same joined into one 32-bit value a pixel, the form a screen takes:
// pixels[k] = 0xFF000000 | third[k] << 16 | second[k] << 8 | first[k].
void JoinPixelValues(const unsigned char* first, const unsigned char* second, const unsigned char* third,
                     uint32_t* pixels, size_t count);

// The versions of the loops, one per instruction set; the functions above run
// the widest one the processor runs (KCpu::Widest). For the tests, which
// compare every version the processor runs with the portable loop.
inline constexpr KCpu::KIsa InterleaveVersions[] = {KCpu::KIsa::Portable, KCpu::KIsa::Ssse3,
                                                    KCpu::KIsa::Avx2};
// isa must be one of InterleaveVersions that KCpu::Runs.
void SplitPixelsWith(KCpu::KIsa isa, const unsigned char* packed, unsigned char* first, unsigned char* second,
                     unsigned char* third, size_t count);
void JoinPixelsWith(KCpu::KIsa isa, const unsigned char* first, const unsigned char* second,
                    const unsigned char* third, unsigned char* packed, size_t count);
void JoinPixelValuesWith(KCpu::KIsa isa, const unsigned char* first, const unsigned char* second,
                         const unsigned char* third, uint32_t* pixels, size_t count);

#endif
