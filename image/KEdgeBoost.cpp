// The edge boost: each plane plus its Sobel gradient magnitude / sqrt(32).
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "KEdgeBoostKernel.h"
#include "KEffects.h"
#include "KRgb.h"
#include "KRgbStorage.h"

#ifdef QUORREL_X86_64
#include <immintrin.h>
#endif

int MirrorIndex(int index, int extent) {
  if (index >= 0 && index < extent) {
    return index;
  }
  // Widened so that -index - 1 and 2 * extent stay in range for any int.
  long long i = index;
  const long long span = 2LL * extent;
  if (i < 0) {
    i = -i - 1;
  }
  const long long r = i % span;
  return static_cast<int>(r < extent ? r : span - 1 - r);
}

namespace KEdgeBoostKernel {
namespace {

// One output sample from the 3 x 3 neighbourhood a b c / d e f / g h k.
inline unsigned char BoostSample(int a, int b, int c, int d, int e, int f, int g, int h, int k) {
  const int gx = (c + 2 * f + k) - (a + 2 * d + g);
  const int gy = (g + 2 * h + k) - (a + 2 * b + c);
  const int value = e + FastBoost(gx * gx + gy * gy);
  return static_cast<unsigned char>(std::min(value, 255));
}

// Columns from..width-1 of a row, one sample at a time: the whole row of the
// portable version, and the columns behind the last full vector of the others.
// The compiler vectorises it, roots included, because this file is built
// without errno for the square root (image/CMakeLists.txt).
void BoostTail(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
               unsigned char* out, int from, int width) {
  for (int j = from; j < width; ++j) {
    out[j] = BoostSample(above[j], above[j + 1], above[j + 2], centre[j], centre[j + 1], centre[j + 2],
                         below[j], below[j + 1], below[j + 2]);
  }
}

#ifdef QUORREL_X86_64

inline __m128i Widen8(const unsigned char* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline __m128i Root4(__m128i squared) {
  const __m128 q = _mm_cvtepi32_ps(_mm_srli_epi32(squared, 5));
  return _mm_cvttps_epi32(_mm_sqrt_ps(q));
}

// 8 samples per step: gradients in 16-bit lanes, gx*gx + gy*gy in 32-bit
// lanes by one multiply-add of the interleaved pair, the root in single
// precision (exact, see FastBoost), and the clamp to 255 by the saturating
// pack.
void BoostRowSse2(const unsigned char* above, const unsigned char* centre, const unsigned char* below,
                  unsigned char* out, int width) {
  constexpr int Step = 8;
  int j = 0;
  for (; j + Step <= width; j += Step) {
    const __m128i a = Widen8(above + j), b = Widen8(above + j + 1), c = Widen8(above + j + 2);
    const __m128i d = Widen8(centre + j), e = Widen8(centre + j + 1), f = Widen8(centre + j + 2);
    const __m128i g = Widen8(below + j), h = Widen8(below + j + 1), k = Widen8(below + j + 2);
    const __m128i gx = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(c, k), _mm_slli_epi16(f, 1)),
                                     _mm_add_epi16(_mm_add_epi16(a, g), _mm_slli_epi16(d, 1)));
    const __m128i gy = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(g, k), _mm_slli_epi16(h, 1)),
                                     _mm_add_epi16(_mm_add_epi16(a, c), _mm_slli_epi16(b, 1)));
    const __m128i low = _mm_unpacklo_epi16(gx, gy);
    const __m128i high = _mm_unpackhi_epi16(gx, gy);
    // Roots are at most 255, so the signed pack loses nothing.
    const __m128i roots = _mm_packs_epi32(Root4(_mm_madd_epi16(low, low)), Root4(_mm_madd_epi16(high, high)));
    const __m128i sums = _mm_add_epi16(e, roots);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(sums, sums));
  }
  BoostTail(above, centre, below, out, j, width);
}

#define QUORREL_AVX2 __attribute__((target("avx2")))
#define QUORREL_AVX512 __attribute__((target("avx512f,avx512bw")))

QUORREL_AVX2 inline __m256i Widen16(const unsigned char* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

QUORREL_AVX2 inline __m256i Root8(__m256i squared) {
  const __m256 q = _mm256_cvtepi32_ps(_mm256_srli_epi32(squared, 5));
  return _mm256_cvttps_epi32(_mm256_sqrt_ps(q));
}

// The steps of BoostRowSse2, 16 samples at a time.
QUORREL_AVX2 void BoostRowAvx2(const unsigned char* above, const unsigned char* centre,
                               const unsigned char* below, unsigned char* out, int width) {
  constexpr int Step = 16;
  int j = 0;
  for (; j + Step <= width; j += Step) {
    const __m256i a = Widen16(above + j), b = Widen16(above + j + 1), c = Widen16(above + j + 2);
    const __m256i d = Widen16(centre + j), e = Widen16(centre + j + 1), f = Widen16(centre + j + 2);
    const __m256i g = Widen16(below + j), h = Widen16(below + j + 1), k = Widen16(below + j + 2);
    const __m256i gx = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(c, k), _mm256_slli_epi16(f, 1)),
                                        _mm256_add_epi16(_mm256_add_epi16(a, g), _mm256_slli_epi16(d, 1)));
    const __m256i gy = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(g, k), _mm256_slli_epi16(h, 1)),
                                        _mm256_add_epi16(_mm256_add_epi16(a, c), _mm256_slli_epi16(b, 1)));
    // Interleaving and packing both work within 128-bit halves, so the
    // packed roots come back in column order.
    const __m256i low = _mm256_unpacklo_epi16(gx, gy);
    const __m256i high = _mm256_unpackhi_epi16(gx, gy);
    const __m256i roots =
        _mm256_packus_epi32(Root8(_mm256_madd_epi16(low, low)), Root8(_mm256_madd_epi16(high, high)));
    const __m256i sums = _mm256_add_epi16(e, roots);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), bytes);
  }
  BoostTail(above, centre, below, out, j, width);
}

// GCC 12's AVX-512 intrinsics fill their unused merge operand from an
// "undefined" value and then warn about it (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

QUORREL_AVX512 inline __m512i Widen32(const unsigned char* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

QUORREL_AVX512 inline __m512i Root16(__m512i squared) {
  const __m512 q = _mm512_cvtepi32_ps(_mm512_srli_epi32(squared, 5));
  return _mm512_cvttps_epi32(_mm512_sqrt_ps(q));
}

// The same steps as BoostRowAvx2, 32 samples at a time.
QUORREL_AVX512 void BoostRowAvx512(const unsigned char* above, const unsigned char* centre,
                                   const unsigned char* below, unsigned char* out, int width) {
  constexpr int Step = 32;
  int j = 0;
  for (; j + Step <= width; j += Step) {
    const __m512i a = Widen32(above + j), b = Widen32(above + j + 1), c = Widen32(above + j + 2);
    const __m512i d = Widen32(centre + j), e = Widen32(centre + j + 1), f = Widen32(centre + j + 2);
    const __m512i g = Widen32(below + j), h = Widen32(below + j + 1), k = Widen32(below + j + 2);
    const __m512i gx = _mm512_sub_epi16(_mm512_add_epi16(_mm512_add_epi16(c, k), _mm512_slli_epi16(f, 1)),
                                        _mm512_add_epi16(_mm512_add_epi16(a, g), _mm512_slli_epi16(d, 1)));
    const __m512i gy = _mm512_sub_epi16(_mm512_add_epi16(_mm512_add_epi16(g, k), _mm512_slli_epi16(h, 1)),
                                        _mm512_add_epi16(_mm512_add_epi16(a, c), _mm512_slli_epi16(b, 1)));
    const __m512i low = _mm512_unpacklo_epi16(gx, gy);
    const __m512i high = _mm512_unpackhi_epi16(gx, gy);
    const __m512i roots =
        _mm512_packus_epi32(Root16(_mm512_madd_epi16(low, low)), Root16(_mm512_madd_epi16(high, high)));
    const __m512i sums = _mm512_add_epi16(e, roots);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm512_cvtusepi16_epi8(sums));
  }
  BoostTail(above, centre, below, out, j, width);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

}  // namespace

void BoostRow(KCpu::KIsa isa, const unsigned char* above, const unsigned char* centre,
              const unsigned char* below, unsigned char* out, int width) {
  switch (isa) {
#ifdef QUORREL_X86_64
    case KCpu::KIsa::Sse2:
      BoostRowSse2(above, centre, below, out, width);
      return;
    case KCpu::KIsa::Avx2:
      BoostRowAvx2(above, centre, below, out, width);
      return;
    case KCpu::KIsa::Avx512:
      BoostRowAvx512(above, centre, below, out, width);
      return;
#endif
    default:
      BoostTail(above, centre, below, out, 0, width);
      return;
  }
}

}  // namespace KEdgeBoostKernel

namespace {

// Copies one source row into a buffer of width + 2 samples, with the samples
// that stand for columns -1 and width at both ends.
void CopyPadded(const unsigned char* row, int width, unsigned char* padded) {
  padded[0] = row[MirrorIndex(-1, width)];
  std::memcpy(padded + 1, row, static_cast<size_t>(width));
  padded[width + 1] = row[MirrorIndex(width, width)];
}

// The rows a stopped run leaves as they were: those after row row of plane
// plane, and every row of the planes after it.
void CopyRowsAfter(unsigned char** const* sources, unsigned char** const* targets, int plane, int row,
                   int width, int height) {
  for (int p = plane; p < 3; ++p) {
    for (int i = p == plane ? row + 1 : 0; i < height; ++i) {
      std::memcpy(targets[p][i], sources[p][i], static_cast<size_t>(width));
    }
  }
}

// The run over the planes red, green, blue, from source's planes into
// target's, which are either the same planes (a run in place) or planes of the
// same size whose every row this writes. After a stop, target holds what a
// run in place stopped there leaves: the rows not boosted are source's.
void BoostPlanes(const KRgb& source, KRgb& target, KProgressFunction progress, KCallback* record) {
  using namespace KEdgeBoostKernel;
  const int width = source.Width;
  const int height = source.Height;
  if (record != nullptr && record->Max == 0) {
    // A height beyond INT_MAX / 3 cannot be allocated; clamp rather than wrap.
    record->Max = static_cast<int>(std::min(3LL * height, static_cast<long long>(INT_MAX)));
    record->Pos = -1;
  }
  // Progress is reported through the record; without one there is nothing to
  // report into, so the function is not called.
  if (record == nullptr) {
    progress = nullptr;
  }
  if (height <= 0) {
    return;
  }

  // Every neighbour must be read as it was before the run. Each row is
  // copied, padded, just before the row above it is written, while it still
  // holds its old values; the kernel reads only these copies of the rows
  // above, at and below the current one. So three rows stand in for a copy
  // of the whole picture, with the same results, also after a stop.
  const KCpu::KIsa isa = KCpu::Widest(Versions);
  const size_t paddedWidth = static_cast<size_t>(width) + 2;
  std::vector<unsigned char> buffers(3 * paddedWidth);
  unsigned char** const sources[] = {source.R, source.G, source.B};
  unsigned char** const targets[] = {target.R, target.G, target.B};
  for (int p = 0; p < 3; ++p) {
    unsigned char** plane = sources[p];
    unsigned char* above = buffers.data();
    unsigned char* centre = above + paddedWidth;
    unsigned char* below = centre + paddedWidth;
    if (width > 0) {
      CopyPadded(plane[0], width, centre);
    }
    for (int i = 0; i < height; ++i) {
      if (width > 0) {
        // Row -1 stands for row 0 and row height for row height - 1: both are
        // the centre row itself.
        const unsigned char* up = MirrorIndex(i - 1, height) == i ? centre : above;
        const unsigned char* down = centre;
        if (MirrorIndex(i + 1, height) != i) {
          CopyPadded(plane[i + 1], width, below);
          down = below;
        }
        BoostRow(isa, up, centre, down, targets[p][i], width);
        std::swap(above, centre);
        std::swap(centre, below);
      }
      if (progress != nullptr) {
        if (record->Pos < INT_MAX) {
          ++record->Pos;
        }
        if (progress(record) != 0) {
          if (&source != &target) {
            CopyRowsAfter(sources, targets, p, i, width, height);
          }
          return;
        }
      }
    }
  }
}

}  // namespace

void KRgb::EdgeBoost(KProgressFunction progress, KCallback* record) {
  BoostPlanes(*this, *this, progress, record);
}

namespace KEffects {

void EdgeBoost(const KRgb& source, KRgb& result, KProgressFunction progress, KCallback* record) {
  if (&source == &result) {
    result.EdgeBoost(progress, record);
    return;
  }
  if (source.R == nullptr) {
    // No planes: nothing to obtain, and nothing to boost.
    result = source;
  } else if (!AllocPlanesToFill(result, source.Width, source.Height, source.Depth, 0, source.Height)) {
    // Every row is written by the run, or copied after a stop: none is
    // cleared first.
    throw std::bad_alloc();
  }
  BoostPlanes(source, result, progress, record);
}

}  // namespace KEffects
