// What the fuzz targets share: reading an input from memory, and the checks
// that every loaded picture must pass.
#ifndef QUORREL_FUZZ_FUZZSUPPORT_H
#define QUORREL_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/KRgb.h"

// The input's bytes read as Load reads a file, from memory: the picture and
// the result code, with the problem for a refusal.
int KLoadFromMemory(const std::vector<uint8_t>& bytes, KRgb& picture, KLoadProblem& problem);

// Stops the run with a message; libFuzzer keeps the input as a crasher.
[[noreturn]] void KFuzzFail(const char* what, int code);

// The picture that Load left behind must fit its result code: empty after a
// failure; after a success a Depth that matches the code and either no planes
// or three planes of Height rows of Width bytes each that belong to them.
void KCheckLoaded(const KRgb& picture, int code);
// The same, and a refusal must say why.
void KCheckLoaded(const KRgb& picture, int code, const KLoadProblem& problem);

// Bytes that a file lacks read as 0, so the same file followed by zero bytes
// must load to the same code and the same picture. A sample left uncleared
// where the file has ended breaks this: the allocator fills fresh blocks with
// a byte other than 0 (ASAN_OPTIONS malloc_fill_byte, max_malloc_fill_size).
void KCheckZeroTail(const std::vector<uint8_t>& bytes, const KRgb& picture, int code);

// Whether two pictures have the same size and samples.
bool KSamePixels(const KRgb& a, const KRgb& b);

#endif
