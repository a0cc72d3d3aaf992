// Scaling of PNM samples to 8 bits. The quotient
// (min(v, max) x 255 + max / 2) / max is taken without a division, as a
// multiplication by a constant of the maximum and shifts, in vector loops;
// each loop is built once for each instruction set worth having, and the
// widest one the processor runs is chosen at the first call (KCpu.h).
//
// One byte per sample: the numerator n is below 2^16, and n / max is taken as
// Granlund and Montgomery divide a 16-bit number by an invariant divisor
// ("Division by invariant integers using multiplication", 1994, figure 4.1):
// l = ceil(log2 max), magic = floor(2^16 (2^l - max) / max) + 1,
// t = (n magic) >> 16, quotient = (t + ((n - t) >> min(l, 1))) >> max(l - 1, 0),
// exact for every n below 2^16, in 16-bit lanes.
//
// Two bytes per sample: n is below 2^24. With k = floor(log2 max), L = 31 + k
// and magic = ceil(2^L / max) (below 2^32), e = magic max - 2^L lies in
// [0, max), and n magic / 2^L = n / max + n e / (max 2^L). Since
// n < 256 max <= 2^(k + 9) and e < max < 2^(k + 1), n e < 2^(2k + 10) <= 2^L,
// so the added term is below 1 / max, while n / max lies at least 1 / max
// below the next integer: floor(n magic / 2^L) is the quotient, exactly.
//
// Two bytes per sample with AVX-512, in single precision, whose 24 bits hold
// every n, every product q max (q <= 256) and their difference exactly; only
// the product n r with r = 1 / max rounded up is rounded. It is at least
// n / max, which is at least the quotient q, and at most
// (n / max)(1 + 2^-23) < q + 1 - 1 / max + 2^-15 < q + 2, so its integer
// part g is q or q + 1, and g is q + 1 exactly when n < g max.
//
// The tests check every sample value against the division.
#include "image/formats/KPnmSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef QUORREL_X86_64
#include <immintrin.h>
#endif

namespace {

using KScale = KPnmSamples::KScale;

constexpr int64_t kLargestNarrowMaximum = 255;
constexpr int64_t kLargestWideMaximum = 65535;

int FloorLog2(uint32_t value) {
  int log = 0;
  while (value >> (log + 1) != 0) {
    ++log;
  }
  return log;
}

KScale NarrowScale(uint32_t maximum) {
  KScale scale;
  scale.Maximum = maximum;
  scale.Half = maximum / 2;
  const int ceilLog = maximum == 1 ? 0 : FloorLog2(maximum - 1) + 1;
  scale.ShortMagic =
      static_cast<uint16_t>((uint64_t{1} << 16) * ((uint64_t{1} << ceilLog) - maximum) / maximum + 1);
  scale.FirstShift = static_cast<uint8_t>(std::min(ceilLog, 1));
  scale.SecondShift = static_cast<uint8_t>(std::max(ceilLog - 1, 0));
  return scale;
}

KScale WideScale(uint32_t maximum) {
  KScale scale;
  scale.Maximum = maximum;
  scale.Half = maximum / 2;
  scale.FirstShift = static_cast<uint8_t>(31 + FloorLog2(maximum));
  scale.Magic = static_cast<uint32_t>(((uint64_t{1} << scale.FirstShift) + maximum - 1) / maximum);
  // The product of the float and the maximum is exact in a double.
  scale.Reciprocal = static_cast<float>(1.0 / maximum);
  if (static_cast<double>(scale.Reciprocal) * maximum < 1.0) {
    scale.Reciprocal = std::nextafter(scale.Reciprocal, 1.0F);
  }
  return scale;
}

#if defined(__GNUC__)
#define QUORREL_INLINE inline __attribute__((always_inline))
#else
#define QUORREL_INLINE inline
#endif

// The constants are copied into locals so that the compiler knows the
// stores to the samples leave them unchanged. The types matter: with a
// magic held as 16 bits and shift counts as 8 bits, read into ints, GCC 12
// keeps the narrow loop in 16-bit lanes (one high-half multiplication per 16
// or 32 samples); other types make it widen to 32-bit lanes, at twice the
// cost or more.
QUORREL_INLINE void NarrowLoop(const KScale& scale, unsigned char* __restrict bytes, size_t count) {
  const auto maximum = static_cast<uint16_t>(scale.Maximum);
  const auto half = static_cast<uint16_t>(scale.Half);
  const uint16_t magic = scale.ShortMagic;
  const int firstShift = scale.FirstShift;
  const int secondShift = scale.SecondShift;
  for (size_t k = 0; k < count; ++k) {
    const uint16_t v = std::min<uint16_t>(bytes[k], maximum);
    const auto n = static_cast<uint16_t>(v * 255 + half);
    const auto t = static_cast<uint16_t>((uint32_t{n} * magic) >> 16);
    const auto rest = static_cast<uint16_t>(static_cast<uint16_t>(n - t) >> firstShift);
    bytes[k] = static_cast<unsigned char>(static_cast<uint16_t>(t + rest) >> secondShift);
  }
}

QUORREL_INLINE void WideLoop(const KScale& scale, const unsigned char* __restrict from,
                             unsigned char* __restrict to, size_t count) {
  const uint32_t maximum = scale.Maximum;
  const uint32_t half = scale.Half;
  const uint32_t magic = scale.Magic;
  const int shift = scale.FirstShift;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t v = std::min(uint32_t{from[2 * k]} << 8 | from[2 * k + 1], maximum);
    const uint32_t n = v * 255 + half;
    to[k] = static_cast<unsigned char>((uint64_t{n} * magic) >> shift);
  }
}

using KNarrow = void (*)(const KScale&, unsigned char*, size_t);
using KWide = void (*)(const KScale&, const unsigned char*, unsigned char*, size_t);

void NarrowPlain(const KScale& scale, unsigned char* bytes, size_t count) { NarrowLoop(scale, bytes, count); }

void WidePlain(const KScale& scale, const unsigned char* from, unsigned char* to, size_t count) {
  WideLoop(scale, from, to, count);
}

#ifdef QUORREL_X86_64

// The narrow loop vectorises well as it stands.
#define QUORREL_NARROW_VARIANT(isa, name)                                                                   \
  __attribute__((target(isa))) void Narrow##name(const KScale& scale, unsigned char* bytes, size_t count) { \
    NarrowLoop(scale, bytes, count);                                                                        \
  }

QUORREL_NARROW_VARIANT("avx2", Avx2)
QUORREL_NARROW_VARIANT("avx512f,avx512bw", Avx512)

// The wide loop is written out: GCC 12 vectorises WideLoop with a shuffle
// for every step between 16-, 32- and 64-bit lanes and, for AVX-512, a full
// 64-bit multiplication, two to three times slower. Here the 32-bit
// numerators of the even lanes and of the odd lanes are each multiplied into
// 64 bits (vpmuludq), and the two sets of quotients are put back together
// with one blend.
#define QUORREL_AVX2 __attribute__((target("avx2")))

struct KWideConstants {
  __m256i Half;
  __m256i Magic;
  __m128i Shift;     // of the even lanes' products: the quotient in the low half
  __m128i OddShift;  // of the odd lanes' products: the quotient in the high half
};

// Eight quotients of eight samples below 2^16 in 32-bit lanes.
QUORREL_AVX2 inline __m256i WideQuotients(__m256i v, const KWideConstants& c) {
  const __m256i n = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 8), v), c.Half);
  const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(n, c.Magic), c.Shift);
  const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), c.Magic), c.OddShift);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// Sixteen samples, most significant byte first, clamped to the maximum and
// narrowed to sixteen 16-bit quotients in order.
QUORREL_AVX2 inline __m256i WideSixteen(const unsigned char* from, __m256i swap, __m256i maximum,
                                        const KWideConstants& c) {
  const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i v = _mm256_min_epu16(_mm256_shuffle_epi8(raw, swap), maximum);
  const __m256i zero = _mm256_setzero_si256();
  // Unpacking and packing both work within each 128-bit half: the order
  // comes back as it was.
  return _mm256_packus_epi32(WideQuotients(_mm256_unpacklo_epi16(v, zero), c),
                             WideQuotients(_mm256_unpackhi_epi16(v, zero), c));
}

QUORREL_AVX2 void WideAvx2(const KScale& scale, const unsigned char* from, unsigned char* to, size_t count) {
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5,
                                        4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m256i maximum = _mm256_set1_epi16(static_cast<short>(scale.Maximum));
  const KWideConstants c = {_mm256_set1_epi32(static_cast<int>(scale.Half)),
                            _mm256_set1_epi32(static_cast<int>(scale.Magic)),
                            _mm_cvtsi32_si128(scale.FirstShift), _mm_cvtsi32_si128(scale.FirstShift - 32)};
  size_t k = 0;
  for (; k + 32 <= count; k += 32) {
    const __m256i first = WideSixteen(from + 2 * k, swap, maximum, c);
    const __m256i second = WideSixteen(from + 2 * k + 32, swap, maximum, c);
    // The pack interleaves the halves: quarters 0, 2, 1, 3 of the result
    // hold samples 0-7, 8-15, 16-23, 24-31.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k), bytes);
  }
  WideLoop(scale, from + 2 * k, to + k, count - k);
}

#define QUORREL_AVX512 __attribute__((target("avx512f,avx512bw")))

// GCC 12's AVX-512 intrinsics fill their unused merge operand from an
// "undefined" value and then warn about it (GCC bug 105593).
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The constants of the single-precision quotients.
struct KWideFloats {
  __m512 Half;
  __m512 Reciprocal;
  __m512 Maximum;
};

// Sixteen samples below 2^16 in 32-bit lanes to their quotients, in single
// precision: sixteen lanes where the multiplication into 64 bits has eight,
// and on two ports where that has one.
QUORREL_AVX512 inline __m512i WideQuotientsAvx512(__m512i v, const KWideFloats& c) {
  const __m512 n = _mm512_fmadd_ps(_mm512_cvtepi32_ps(v), _mm512_set1_ps(255), c.Half);
  const __m512 guess =
      _mm512_roundscale_ps(_mm512_mul_ps(n, c.Reciprocal), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m512i quotient = _mm512_cvttps_epi32(guess);
  const __mmask16 over = _mm512_cmp_ps_mask(n, _mm512_mul_ps(guess, c.Maximum), _CMP_LT_OQ);
  return _mm512_mask_sub_epi32(quotient, over, quotient, _mm512_set1_epi32(1));
}

// Thirty-two samples, most significant byte first, clamped to the maximum
// and narrowed to thirty-two 16-bit quotients in order.
QUORREL_AVX512 inline __m512i WideThirtyTwo(const unsigned char* from, __m512i swap, __m512i clamp,
                                            const KWideFloats& c) {
  const __m512i v = _mm512_min_epu16(_mm512_shuffle_epi8(_mm512_loadu_si512(from), swap), clamp);
  const __m512i zero = _mm512_setzero_si512();
  // Unpacking and packing both work within each 128-bit quarter: the order
  // comes back as it was.
  return _mm512_packus_epi32(WideQuotientsAvx512(_mm512_unpacklo_epi16(v, zero), c),
                             WideQuotientsAvx512(_mm512_unpackhi_epi16(v, zero), c));
}

QUORREL_AVX512 void WideAvx512(const KScale& scale, const unsigned char* from, unsigned char* to,
                               size_t count) {
  const __m512i swap =
      _mm512_broadcast_i32x4(_mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
  const __m512i clamp = _mm512_set1_epi16(static_cast<short>(scale.Maximum));
  const KWideFloats c = {_mm512_set1_ps(static_cast<float>(scale.Half)), _mm512_set1_ps(scale.Reciprocal),
                         _mm512_set1_ps(static_cast<float>(scale.Maximum))};
  // The pack interleaves the quarters: eighths 0, 2, 4, 6 of the result hold
  // samples 0-31 and eighths 1, 3, 5, 7 samples 32-63.
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  size_t k = 0;
  for (; k + 64 <= count; k += 64) {
    const __m512i first = WideThirtyTwo(from + 2 * k, swap, clamp, c);
    const __m512i second = WideThirtyTwo(from + 2 * k + 64, swap, clamp, c);
    _mm512_storeu_si512(to + k, _mm512_permutexvar_epi64(order, _mm512_packus_epi16(first, second)));
  }
  WideLoop(scale, from + 2 * k, to + k, count - k);
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

struct KSampleLoops {
  KCpu::KIsa Isa;
  KNarrow Narrow;
  KWide Wide;
};

// The versions this build has (KCpu::VersionOf).
constexpr KSampleLoops AllLoops[] = {
    {KCpu::KIsa::Portable, NarrowPlain, WidePlain},
#ifdef QUORREL_X86_64
    {KCpu::KIsa::Avx2, NarrowAvx2, WideAvx2},
    {KCpu::KIsa::Avx512, NarrowAvx512, WideAvx512},
#endif
};

KCpu::KIsa WidestLoops() {
  static const KCpu::KIsa chosen = KCpu::Widest(KPnmSamples::Versions);
  return chosen;
}

}  // namespace

KPnmSamples::KPnmSamples(int64_t maximum) {
  if (maximum < 1 || maximum > kLargestWideMaximum || maximum == kLargestNarrowMaximum) {
    return;
  }
  Wide_ = maximum > kLargestNarrowMaximum;
  const auto value = static_cast<uint32_t>(maximum);
  Scale_ = Wide_ ? WideScale(value) : NarrowScale(value);
}

void KPnmSamples::Narrow(unsigned char* bytes, size_t count) const { Narrow(bytes, count, WidestLoops()); }

void KPnmSamples::Narrow(unsigned char* bytes, size_t count, KCpu::KIsa isa) const {
  if (AsStored()) {
    return;
  }
  const KSampleLoops& loops = KCpu::VersionOf(AllLoops, isa);
  if (!Wide_) {
    loops.Narrow(Scale_, bytes, count);
    return;
  }
  // Sample k is read from bytes 2k and 2k + 1 and written to byte k. The
  // loop wants the two apart: the first samples go through a small buffer,
  // then each stretch is no longer than its start, so that it writes only
  // bytes that earlier stretches have read.
  constexpr size_t kFirst = 64;
  const size_t first = std::min(count, kFirst);
  unsigned char buffer[kFirst];
  loops.Wide(Scale_, bytes, buffer, first);
  std::memcpy(bytes, buffer, first);
  for (size_t start = first; start < count;) {
    const size_t stretch = std::min(start, count - start);
    loops.Wide(Scale_, bytes + 2 * start, bytes + start, stretch);
    start += stretch;
  }
}
