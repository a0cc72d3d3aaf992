// The banknote folds: every column of the picture moved down by its shift.
//
// Row by row, each sample of a result row comes from another source row, and
// so from another cache line: the straightforward loop cannot be vectorised
// and waits on memory for every sample. Instead the picture is worked in
// strips of 64 columns (one cache line of every row). First the strip's
// columns are turned over into a buffer where each column lies along a row,
// with zeros above and below it; there a column's move is a plain offset.
// Then the result rows are written back from the buffer, each column read
// from its offset. Both steps turn blocks of 16 x 16 samples over, in
// registers where the processor has them.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "KFoldKernel.h"
#include "KRgbStorage.h"

#ifdef QUORREL_X86_64
#include <emmintrin.h>
#endif

namespace {

using KEffects::KFoldDirection;

// The shift of every column, by the zigzag rule: step by d, and at either
// end of 0 .. P - 1 turn round so that the end value serves two columns.
std::vector<int> FoldShifts(int width, int depth, KFoldDirection direction) {
  std::vector<int> shifts(static_cast<size_t>(width), 0);
  if (depth == 0) {
    // Pictures under 10 pixels wide: the rule has no range to stay in, so no
    // column moves.
    return shifts;
  }
  const bool forward = direction == KFoldDirection::Forward;
  int c = forward ? 0 : depth - 1;
  int d = forward ? 1 : -1;
  for (int& shift : shifts) {
    shift = c;
    c += d;
    if (c == depth) {
      d = -1;
      c = depth - 1;
    }
    if (c == -1) {
      d = 1;
      c = 0;
    }
  }
  return shifts;
}

// Samples on each side of a block that is turned over.
constexpr int Block = 16;
// Blocks side by side in a strip: 64 columns, a whole cache line of each row.
constexpr int StripBlocks = 4;
constexpr int Strip = Block * StripBlocks;

// How many rows ahead the rows that a strip reads or writes next are asked
// for: neighbouring rows lie about a page apart, too far for the processor to
// guess the next one by itself (without it the fold took a third longer).
constexpr int PrefetchRows = 32;

inline void Prefetch(const void* address) {
#ifdef QUORREL_X86_64
  _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#elif defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

size_t RoundUpToBlock(int count) { return (static_cast<size_t>(count) + Block - 1) / Block * Block; }

// Eight samples as one 64-bit word, sample k in bits 8k .. 8k + 7 whatever
// the processor's byte order (compilers make one load or store of it).
inline uint64_t LoadWord(const unsigned char* s) {
  return uint64_t{s[0]} | uint64_t{s[1]} << 8 | uint64_t{s[2]} << 16 | uint64_t{s[3]} << 24 |
         uint64_t{s[4]} << 32 | uint64_t{s[5]} << 40 | uint64_t{s[6]} << 48 | uint64_t{s[7]} << 56;
}

inline void StoreWord(unsigned char* s, uint64_t word) {
  s[0] = static_cast<unsigned char>(word);
  s[1] = static_cast<unsigned char>(word >> 8);
  s[2] = static_cast<unsigned char>(word >> 16);
  s[3] = static_cast<unsigned char>(word >> 24);
  s[4] = static_cast<unsigned char>(word >> 32);
  s[5] = static_cast<unsigned char>(word >> 40);
  s[6] = static_cast<unsigned char>(word >> 48);
  s[7] = static_cast<unsigned char>(word >> 56);
}

// Exchanges the samples of upper that lie shift bits above mask with those of
// lower under mask.
inline void SwapAcross(uint64_t& upper, uint64_t& lower, int shift, uint64_t mask) {
  const uint64_t t = ((upper >> shift) ^ lower) & mask;
  lower ^= t;
  upper ^= t << shift;
}

// Turns 8 x 8 samples over, a row in each word: first the samples of each
// 2 x 2 square change places across its diagonal, then the pairs of samples
// of each 4 x 4 square, then the quartets of the whole.
inline void TransposeWords(uint64_t rows[8]) {
  constexpr uint64_t Samples = 0x00FF00FF00FF00FFull;
  constexpr uint64_t Pairs = 0x0000FFFF0000FFFFull;
  constexpr uint64_t Quartets = 0x00000000FFFFFFFFull;
  SwapAcross(rows[0], rows[1], 8, Samples);
  SwapAcross(rows[2], rows[3], 8, Samples);
  SwapAcross(rows[4], rows[5], 8, Samples);
  SwapAcross(rows[6], rows[7], 8, Samples);
  SwapAcross(rows[0], rows[2], 16, Pairs);
  SwapAcross(rows[1], rows[3], 16, Pairs);
  SwapAcross(rows[4], rows[6], 16, Pairs);
  SwapAcross(rows[5], rows[7], 16, Pairs);
  SwapAcross(rows[0], rows[4], 32, Quartets);
  SwapAcross(rows[1], rows[5], 32, Quartets);
  SwapAcross(rows[2], rows[6], 32, Quartets);
  SwapAcross(rows[3], rows[7], 32, Quartets);
}

// Turns a block over: sample c of input row r becomes sample r of output row
// c. Input row r starts at in[r] + inOffset, output row c at out[c] +
// outOffset. Plain C++, in 64-bit words: four squares of 8 x 8.
struct KTransposePortable {
  void operator()(const unsigned char* const* in, size_t inOffset, unsigned char* const* out,
                  size_t outOffset) const {
    for (int row = 0; row < Block; row += 8) {
      for (int column = 0; column < Block; column += 8) {
        uint64_t words[8];
        for (int r = 0; r < 8; ++r) {
          words[r] = LoadWord(in[row + r] + inOffset + column);
        }
        TransposeWords(words);
        for (int c = 0; c < 8; ++c) {
          StoreWord(out[column + c] + outOffset + row, words[c]);
        }
      }
    }
  }
};

#ifdef QUORREL_X86_64
// Four rounds of interleaving the bytes of vector i with those of vector
// i + 8. Write a sample's place as 8 bits, 4 of row and 4 of column: each
// round rotates them one bit to the left, so after four rounds row and
// column have changed places.
struct KTransposeSse2 {
  void operator()(const unsigned char* const* in, size_t inOffset, unsigned char* const* out,
                  size_t outOffset) const {
    __m128i v[Block];
    for (int r = 0; r < Block; ++r) {
      v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[r] + inOffset));
    }
    for (int round = 0; round < 4; ++round) {
      __m128i w[Block];
      for (int i = 0; i < Block / 2; ++i) {
        w[2 * i] = _mm_unpacklo_epi8(v[i], v[i + Block / 2]);
        w[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + Block / 2]);
      }
      for (int i = 0; i < Block; ++i) {
        v[i] = w[i];
      }
    }
    for (int c = 0; c < Block; ++c) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + outOffset), v[c]);
    }
  }
};
#endif

// What every plane's moves share: the strip's columns, each along a row of
// Stride samples (Pad zeros, at least the largest shift; the column's
// samples; zeros to the end), and the source rows followed by a block of
// zero rows, so that the last block of rows needs no range tests.
class KFoldWork {
 public:
  KFoldWork(int width, int height, int largestShift, int writtenRows)
      : Pad(RoundUpToBlock(largestShift)),
        Stride(Pad + RoundUpToBlock(writtenRows)),
        Samples(Strip * Stride, 0),
        ZeroRow(static_cast<size_t>(width), 0),
        SourceRows(static_cast<size_t>(height) + Block + PrefetchRows, ZeroRow.data()) {
    for (int k = 0; k < Strip; ++k) {
      Columns[k] = Samples.data() + static_cast<size_t>(k) * Stride + Pad;
    }
  }

  size_t Pad;
  size_t Stride;
  // Only the part of each column row from Pad on that the source rows,
  // rounded up to whole blocks, reach is ever written; the rest stays zero.
  std::vector<unsigned char> Samples;
  unsigned char* Columns[Strip];
  std::vector<unsigned char> ZeroRow;
  std::vector<const unsigned char*> SourceRows;
};

// Writes rows 0 .. writtenRows - 1 of one result plane.
template <typename Transpose>
void MovePlane(Transpose transpose, const unsigned char* const* source, unsigned char* const* result,
               int width, int height, int writtenRows, const int* shifts, KFoldWork& work) {
  std::copy(source, source + height, work.SourceRows.begin());
  const unsigned char* const* sourceRows = work.SourceRows.data();
  for (int strip = 0; strip < width; strip += Strip) {
    // Where each block of the strip starts. A block that would reach past
    // the last column ends there instead, overlapping its neighbour (the
    // picture is at least 20 wide): its samples are the same either way.
    size_t starts[StripBlocks];
    int blocks = 0;
    for (; blocks < StripBlocks && strip + blocks * Block < width; ++blocks) {
      starts[blocks] = static_cast<size_t>(std::min(strip + blocks * Block, width - Block));
    }

    // The strip's columns into the buffer; rows below the source are zeros.
    for (ptrdiff_t y = 0; y < height; y += Block) {
      for (int r = 0; r < Block; ++r) {
        Prefetch(sourceRows[y + PrefetchRows + r] + starts[0]);
      }
      for (int b = 0; b < blocks; ++b) {
        transpose(sourceRows + y, starts[b], work.Columns + b * Block, static_cast<size_t>(y));
      }
    }

    // The result rows, each column read from its own offset.
    const unsigned char* moved[Strip];
    for (int b = 0; b < blocks; ++b) {
      for (int k = 0; k < Block; ++k) {
        moved[b * Block + k] = work.Columns[b * Block + k] - shifts[starts[b] + static_cast<size_t>(k)];
      }
    }
    const int wholeBlocks = writtenRows / Block * Block;
    for (int y = 0; y < wholeBlocks; y += Block) {
      if (writtenRows - y >= PrefetchRows + Block) {
        for (int r = 0; r < Block; ++r) {
          Prefetch(result[y + PrefetchRows + r] + starts[0]);
        }
      }
      for (int b = 0; b < blocks; ++b) {
        transpose(moved + b * Block, static_cast<size_t>(y), result + y, starts[b]);
      }
    }
    // The last rows through a block of our own.
    if (wholeBlocks < writtenRows) {
      unsigned char last[Block][Block];
      unsigned char* lastRows[Block];
      for (int r = 0; r < Block; ++r) {
        lastRows[r] = last[r];
      }
      for (int b = 0; b < blocks; ++b) {
        transpose(moved + b * Block, static_cast<size_t>(wholeBlocks), lastRows, 0);
        for (int r = 0; r < writtenRows - wholeBlocks; ++r) {
          std::memcpy(result[wholeBlocks + r] + starts[b], last[r], Block);
        }
      }
    }
  }
}

}  // namespace

namespace KFoldKernel {

void Fold(KCpu::KIsa isa, const KRgb& source, KRgb& result, KFoldDirection direction) {
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const int depth = width / 10;
  if (height > INT_MAX - depth) {
    throw std::bad_alloc();
  }
  const auto rowBytes = static_cast<size_t>(width);
  if (depth <= 1) {
    // Every shift is 0: the rows below the picture are the only ones left
    // black.
    if (!AllocPlanesToFill(result, width, height + depth, 24, 0, height)) {
      throw std::bad_alloc();
    }
    for (int y = 0; y < height; ++y) {
      std::memcpy(result.R[y], source.R[y], rowBytes);
      std::memcpy(result.G[y], source.G[y], rowBytes);
      std::memcpy(result.B[y], source.B[y], rowBytes);
    }
    return;
  }
  const std::vector<int> shifts = FoldShifts(width, depth, direction);
  // The last result row lies below every moved column and stays black.
  const int writtenRows = height + depth - 1;
  KFoldWork work(width, height, depth - 1, writtenRows);
  // Every written row is written whole: only the last one is made black.
  if (!AllocPlanesToFill(result, width, height + depth, 24, 0, writtenRows)) {
    throw std::bad_alloc();
  }
  const unsigned char* const* sources[] = {source.R, source.G, source.B};
  unsigned char* const* results[] = {result.R, result.G, result.B};
  for (int p = 0; p < 3; ++p) {
#ifdef QUORREL_X86_64
    if (isa == KCpu::KIsa::Sse2) {
      MovePlane(KTransposeSse2(), sources[p], results[p], width, height, writtenRows, shifts.data(), work);
      continue;
    }
#else
    (void)isa;
#endif
    MovePlane(KTransposePortable(), sources[p], results[p], width, height, writtenRows, shifts.data(), work);
  }
}

}  // namespace KFoldKernel
