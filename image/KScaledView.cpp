// The window's view of a picture, in exact integer arithmetic, one axis at a
// time.
//
// Along an axis, a shown side S of a picture side E. Shown smaller (S < E),
// shown pixel k covers the picture interval [k E / S, (k + 1) E / S).
// Measured in 1/S of a picture pixel, picture pixel i is [i S, (i + 1) S) and
// shown pixel k is [k E, (k + 1) E), so the share of picture pixel i in shown
// pixel k, its weight, is the integer
//   min((i + 1) S, (k + 1) E) - max(i S, k E)
// and the weights of one shown pixel sum to E, the axis's total. Shown at the
// picture's size or larger (S >= E), shown pixel k is picture pixel
// floor(k E / S) with weight 1, and the total is 1. A shown pixel is then the
// sum of its picture pixels weighed by both axes' weights, divided by the
// product of both totals, rounded half up.
//
// The vertical pass adds the weighed picture rows of one shown row into one
// sum per picture column: the same weight across a row, a loop the compiler
// vectorises (one version per instruction set, chosen at run time as in
// KInterleave.cpp). The horizontal pass weighs these sums into the shown
// columns in 64 bits and divides by a multiplication. Where neither axis
// averages, a shown row is a picture row's pixels joined, and repeated.
#include "KScaledView.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "KCpu.h"
#include "KInterleave.h"
#include "KScaledViewKernel.h"

namespace KScaledViewKernel {
namespace {

// A part shorter than this, in picture samples read and shown pixels
// written, is drawn on one thread: starting another one would cost more
// than it saves.
constexpr int64_t LeastBandWork = int64_t{1} << 18;

// One axis of a draw: a shown side of a picture side.
struct KAxis {
  int64_t Extent = 1;  // the picture's side
  int64_t Shown = 1;   // the shown side

  bool Averages() const { return Shown < Extent; }
  // What the weights of one shown pixel sum to.
  int64_t Total() const { return Averages() ? Extent : 1; }
  // The first and the last picture pixel that shown pixel k reads. Products
  // of two sides are taken in 64 bits.
  int64_t First(int64_t k) const { return k * Extent / Shown; }
  int64_t Last(int64_t k) const { return Averages() ? ((k + 1) * Extent - 1) / Shown : First(k); }
  // The weight of picture pixel i (First(k) .. Last(k)) in shown pixel k: at
  // most Shown.
  uint32_t Weight(int64_t i, int64_t k) const {
    if (!Averages()) {
      return 1;
    }
    return static_cast<uint32_t>(std::min((i + 1) * Shown, (k + 1) * Extent) -
                                 std::max(i * Shown, k * Extent));
  }
};

// A part within the shown size, of a picture with pixels.
bool Drawable(const KRgb& picture, const KShownPart& part) {
  if (picture.R == nullptr || picture.G == nullptr || picture.B == nullptr || picture.Width <= 0 ||
      picture.Height <= 0) {
    return false;
  }
  return part.ShownWidth > 0 && part.ShownHeight > 0 && part.Width > 0 && part.Height > 0 && part.Left >= 0 &&
         part.Top >= 0 && part.Width <= part.ShownWidth - part.Left &&
         part.Height <= part.ShownHeight - part.Top;
}

// What each shown column of the part reads: Taps picture columns from
// From + Start[j], whose weights are Weights[j Taps ...]. Every shown column
// has the same number of taps, the most any of them has, with weights of 0
// after its own: a loop of the same length for every column is one the
// processor predicts, where the counts of neighbouring columns differ by one
// in no fixed order.
struct KColumns {
  int From = 0;       // the first picture column the part reads
  int Count = 0;      // how many it reads, From onwards
  uint32_t Taps = 0;  // the taps of each shown column
  std::vector<uint32_t> Start;
  std::vector<uint32_t> Weights;
};

KColumns ColumnsOf(const KAxis& axis, int left, int width) {
  KColumns columns;
  const int64_t from = axis.First(left);
  columns.From = static_cast<int>(from);
  columns.Count = static_cast<int>(axis.Last(int64_t{left} + width - 1) - from + 1);
  for (int j = 0; j < width; ++j) {
    const int64_t k = int64_t{left} + j;
    columns.Taps = std::max(columns.Taps, static_cast<uint32_t>(axis.Last(k) - axis.First(k) + 1));
  }
  columns.Start.resize(static_cast<size_t>(width));
  columns.Weights.assign(static_cast<size_t>(width) * columns.Taps, 0);
  for (int j = 0; j < width; ++j) {
    const int64_t k = int64_t{left} + j;
    const int64_t first = axis.First(k);
    columns.Start[j] = static_cast<uint32_t>(first - from);
    uint32_t* weights = columns.Weights.data() + static_cast<size_t>(j) * columns.Taps;
    for (int64_t i = first; i <= axis.Last(k); ++i) {
      weights[i - first] = axis.Weight(i, k);
    }
  }
  return columns;
}

// The vertical pass: sums[x] = the sum of weights[r] x rows[r][x] over the
// picture rows of one shown row, taken up to four at a time, so that each
// sum is read and written once for every four rows.
template <typename TSum, int Rows, bool First>
QUORREL_INLINE void WeighRowsLoop(TSum* __restrict sums, const unsigned char* const* rows,
                                  const uint32_t* weights, size_t count) {
  const unsigned char* __restrict row[Rows];
  TSum weight[Rows];
  for (int r = 0; r < Rows; ++r) {
    row[r] = rows[r];
    weight[r] = weights[r];
  }
  for (size_t x = 0; x < count; ++x) {
    TSum sum = First ? 0 : sums[x];
    for (int r = 0; r < Rows; ++r) {
      sum += weight[r] * row[r][x];
    }
    sums[x] = sum;
  }
}

template <typename TSum, bool First>
QUORREL_INLINE void WeighSomeRows(TSum* sums, const unsigned char* const* rows, const uint32_t* weights,
                                  int taken, size_t count) {
  switch (taken) {
    case 1:
      return WeighRowsLoop<TSum, 1, First>(sums, rows, weights, count);
    case 2:
      return WeighRowsLoop<TSum, 2, First>(sums, rows, weights, count);
    case 3:
      return WeighRowsLoop<TSum, 3, First>(sums, rows, weights, count);
    default:
      return WeighRowsLoop<TSum, 4, First>(sums, rows, weights, count);
  }
}

template <typename TSum>
QUORREL_INLINE void WeighRowsWith(TSum* sums, const unsigned char* const* rows, const uint32_t* weights,
                                  int rowCount, size_t count) {
  int done = std::min(rowCount, 4);
  WeighSomeRows<TSum, true>(sums, rows, weights, done, count);
  while (done < rowCount) {
    const int taken = std::min(rowCount - done, 4);
    WeighSomeRows<TSum, false>(sums, rows + done, weights + done, taken, count);
    done += taken;
  }
}

using KWeighRows = void (*)(uint32_t*, const unsigned char* const*, const uint32_t*, int, size_t);

void WeighRowsPlain(uint32_t* sums, const unsigned char* const* rows, const uint32_t* weights, int rowCount,
                    size_t count) {
  WeighRowsWith(sums, rows, weights, rowCount, count);
}

#ifdef QUORREL_X86_64
#define QUORREL_ROWS_VARIANT(isa, name)                                                                    \
  __attribute__((target(isa))) void WeighRows##name(uint32_t* sums, const unsigned char* const* rows,      \
                                                    const uint32_t* weights, int rowCount, size_t count) { \
    WeighRowsWith(sums, rows, weights, rowCount, count);                                                   \
  }

QUORREL_ROWS_VARIANT("avx2", Avx2)
QUORREL_ROWS_VARIANT("avx512f,avx512bw", Avx512)
#endif

struct KRowLoops {
  KCpu::KIsa Isa;
  KWeighRows WeighRows;
};

// The versions this build has (KCpu::VersionOf).
constexpr KRowLoops AllLoops[] = {
    {KCpu::KIsa::Portable, WeighRowsPlain},
#ifdef QUORREL_X86_64
    {KCpu::KIsa::Avx2, WeighRowsAvx2},
    {KCpu::KIsa::Avx512, WeighRowsAvx512},
#endif
};

// Everything the bands of one draw share, read only.
struct KDraw {
  const KRgb& Picture;
  const KShownPart& Part;
  uint32_t* Target;
  std::ptrdiff_t Stride;
  const KRowLoops& Loops;
  KAxis Rows;
  KAxis ColumnAxis;
  KColumns Columns;
  KRounding Rounding;

  KDraw(const KRgb& picture, const KShownPart& part, uint32_t* target, std::ptrdiff_t stride,
        const KRowLoops& loops, const KAxis& rows, const KAxis& columnAxis)
      : Picture(picture),
        Part(part),
        Target(target),
        Stride(stride),
        Loops(loops),
        Rows(rows),
        ColumnAxis(columnAxis),
        Columns(ColumnsOf(columnAxis, part.Left, part.Width)),
        Rounding(static_cast<uint64_t>(rows.Total()) * static_cast<uint64_t>(columnAxis.Total())) {}

  bool Averages() const { return Rows.Averages() || ColumnAxis.Averages(); }
};

// A band's own memory: a row of column sums per plane and the lists of one
// shown row's picture rows (or a row of pixels). TSum holds 255 x the rows'
// total.
template <typename TSum>
struct KBand {
  // Per plane, one per picture column read, and room for taps of weight 0.
  std::vector<TSum> Sums;
  // The picture rows of one shown row and their weights.
  std::vector<const unsigned char*> Rows;
  std::vector<uint32_t> Weights;
  std::vector<const unsigned char*> Ahead;  // those of the next one, in all planes
  std::vector<uint32_t> Pixels;             // a picture row's pixels, for blocks along both axes

  void Reserve(const KDraw& draw) {
    const auto count = static_cast<size_t>(draw.Columns.Count);
    if (draw.Averages()) {
      Sums.resize(3 * (count + draw.Columns.Taps));
      // A shown row of Extent / Shown picture rows reads at most one more
      // than that rounded up.
      const int64_t rows = draw.Rows.Averages() ? (draw.Rows.Extent - 1) / draw.Rows.Shown + 2 : 1;
      Rows.resize(static_cast<size_t>(rows));
      Weights.resize(static_cast<size_t>(rows));
      Ahead.resize(3 * static_cast<size_t>(rows));
    } else {
      Pixels.resize(count);
    }
  }
};

// The 32-bit sums take the chosen version; 64-bit ones, only for pictures
// more than 16 843 009 rows high, the plain loop.
void WeighRows(const KDraw& draw, uint32_t* sums, const unsigned char* const* rows, const uint32_t* weights,
               int rowCount, size_t count) {
  draw.Loops.WeighRows(sums, rows, weights, rowCount, count);
}
void WeighRows(const KDraw&, uint64_t* sums, const unsigned char* const* rows, const uint32_t* weights,
               int rowCount, size_t count) {
  WeighRowsWith(sums, rows, weights, rowCount, count);
}

// The picture rows of the next shown row, asked of the memory a few cache
// lines at each shown column of this one: the memory then works while the
// horizontal pass computes, where it would otherwise wait for the vertical
// pass's loads. Into the level-2 cache: the rows of one shown row are more
// than the first level holds.
class KAhead {
 public:
  KAhead() = default;  // fetches nothing
  KAhead(const unsigned char* const* rows, size_t rowCount, size_t bytes, size_t columns)
      : Rows(rows), RowCount(rowCount), Bytes(bytes) {
    const size_t lines = rowCount * ((bytes + LineBytes - 1) / LineBytes);
    PerColumn = (lines + columns - 1) / columns;
  }

  QUORREL_INLINE void Fetch() {
    for (size_t q = 0; q < PerColumn && Row < RowCount; ++q) {
#if defined(__GNUC__)
      __builtin_prefetch(Rows[Row] + Offset, 0, 2);
#endif
      Offset += LineBytes;
      if (Offset >= Bytes) {
        Offset = 0;
        ++Row;
      }
    }
  }

 private:
  static constexpr size_t LineBytes = 64;
  const unsigned char* const* Rows = nullptr;
  size_t RowCount = 0;
  size_t Bytes = 0;  // of each row
  size_t PerColumn = 0;
  size_t Row = 0;
  size_t Offset = 0;
};

// The horizontal pass: the sums of the three planes into the shown columns,
// which share their taps, as 0xFFRRGGBB. The last shown columns' taps of
// weight 0 may reach past the columns read: the sums have room for them.
template <typename TSum, uint32_t FixedTaps>
void WeighColumnsWith(const KDraw& draw, uint32_t taps, const TSum* const sums[3], uint32_t* out,
                      KAhead& ahead) {
  if (FixedTaps != 0) {
    taps = FixedTaps;
  }
  const KColumns& columns = draw.Columns;
  const uint32_t* weight = columns.Weights.data();
  const int width = draw.Part.Width;
  for (int j = 0; j < width; ++j) {
    const uint32_t start = columns.Start[j];
    const TSum* red = sums[0] + start;
    const TSum* green = sums[1] + start;
    const TSum* blue = sums[2] + start;
    uint64_t r = 0;
    uint64_t g = 0;
    uint64_t b = 0;
    for (uint32_t t = 0; t < taps; ++t) {
      const uint64_t w = weight[t];
      r += w * red[t];
      g += w * green[t];
      b += w * blue[t];
    }
    weight += taps;
    ahead.Fetch();
    out[j] = 0xFF000000u | draw.Rounding(r) << 16 | draw.Rounding(g) << 8 | draw.Rounding(b);
  }
}

// Loops of a fixed length for the usual counts of taps, which the compiler
// unrolls.
template <typename TSum>
void WeighColumns(const KDraw& draw, const TSum* const sums[3], uint32_t* out, KAhead& ahead) {
  const uint32_t taps = draw.Columns.Taps;
  switch (taps) {
    case 1:
      return WeighColumnsWith<TSum, 1>(draw, taps, sums, out, ahead);
    case 2:
      return WeighColumnsWith<TSum, 2>(draw, taps, sums, out, ahead);
    case 3:
      return WeighColumnsWith<TSum, 3>(draw, taps, sums, out, ahead);
    case 4:
      return WeighColumnsWith<TSum, 4>(draw, taps, sums, out, ahead);
    case 5:
      return WeighColumnsWith<TSum, 5>(draw, taps, sums, out, ahead);
    case 6:
      return WeighColumnsWith<TSum, 6>(draw, taps, sums, out, ahead);
    case 7:
      return WeighColumnsWith<TSum, 7>(draw, taps, sums, out, ahead);
    case 8:
      return WeighColumnsWith<TSum, 8>(draw, taps, sums, out, ahead);
    default:
      return WeighColumnsWith<TSum, 0>(draw, taps, sums, out, ahead);
  }
}

// Shown row k where neither axis averages: picture row y's pixels.
void DrawBlockRow(const KDraw& draw, uint32_t* pixels, int64_t y, uint32_t* out) {
  const KRgb& picture = draw.Picture;
  const auto width = static_cast<size_t>(draw.Part.Width);
  if (draw.ColumnAxis.Shown == draw.ColumnAxis.Extent) {
    // 1:1: the part's columns are the picture's.
    const int left = draw.Part.Left;
    JoinPixelValues(picture.B[y] + left, picture.G[y] + left, picture.R[y] + left, out, width);
    return;
  }
  const int from = draw.Columns.From;
  JoinPixelValues(picture.B[y] + from, picture.G[y] + from, picture.R[y] + from, pixels,
                  static_cast<size_t>(draw.Columns.Count));
  const uint32_t* start = draw.Columns.Start.data();
  for (size_t j = 0; j < width; ++j) {
    out[j] = pixels[start[j]];
  }
}

// Rows from .. to - 1 of the part. Allocates nothing and cannot fail, so it
// runs on any thread.
template <typename TSum>
void DrawRows(const KDraw& draw, KBand<TSum>& band, int from, int to) noexcept {
  const KShownPart& part = draw.Part;
  const auto width = static_cast<size_t>(part.Width);
  const auto count = static_cast<size_t>(draw.Columns.Count);
  unsigned char** const planes[] = {draw.Picture.R, draw.Picture.G, draw.Picture.B};
  int64_t previous = -1;  // the picture row of the row above, where rows are blocks
  for (int j = from; j < to; ++j) {
    uint32_t* out = draw.Target + static_cast<std::ptrdiff_t>(j) * draw.Stride;
    const int64_t k = int64_t{part.Top} + j;
    const int64_t first = draw.Rows.First(k);
    if (!draw.Rows.Averages()) {
      if (first == previous) {
        std::memcpy(out, out - draw.Stride, width * sizeof(uint32_t));
        continue;
      }
      previous = first;
    }
    if (!draw.Averages()) {
      DrawBlockRow(draw, band.Pixels.data(), first, out);
      continue;
    }
    const int64_t last = draw.Rows.Last(k);
    const auto rowCount = static_cast<int>(last - first + 1);
    for (int r = 0; r < rowCount; ++r) {
      band.Weights[r] = draw.Rows.Weight(first + r, k);
    }
    const size_t stride = count + draw.Columns.Taps;
    TSum* const sums[] = {band.Sums.data(), band.Sums.data() + stride, band.Sums.data() + 2 * stride};
    for (int p = 0; p < 3; ++p) {
      for (int r = 0; r < rowCount; ++r) {
        band.Rows[r] = planes[p][first + r] + draw.Columns.From;
      }
      WeighRows(draw, sums[p], band.Rows.data(), band.Weights.data(), rowCount, count);
    }
    KAhead ahead;
    if (j + 1 < to) {
      size_t rows = 0;
      for (int p = 0; p < 3; ++p) {
        for (int64_t y = draw.Rows.First(k + 1); y <= draw.Rows.Last(k + 1); ++y) {
          band.Ahead[rows++] = planes[p][y] + draw.Columns.From;
        }
      }
      ahead = KAhead(band.Ahead.data(), rows, count, width);
    }
    const TSum* const weighed[] = {sums[0], sums[1], sums[2]};
    WeighColumns(draw, weighed, out, ahead);
  }
}

// The part's rows in bands: every band's memory is obtained first, here, so
// that std::bad_alloc leaves no thread running; then each band but the first
// gets a thread, and the bands whose thread cannot be started run here after
// the first.
template <typename TSum>
void DrawBands(const KDraw& draw, int bands) {
  std::vector<KBand<TSum>> memory(static_cast<size_t>(bands));
  for (KBand<TSum>& band : memory) {
    band.Reserve(draw);
  }
  std::vector<char> here(static_cast<size_t>(bands), 1);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(bands));
  const int height = draw.Part.Height;
  const auto rowOf = [&](int b) { return static_cast<int>(int64_t{height} * b / bands); };
  for (int b = 1; b < bands; ++b) {
    try {
      threads.emplace_back([&draw, &memory, b, from = rowOf(b), to = rowOf(b + 1)] {
        DrawRows(draw, memory[static_cast<size_t>(b)], from, to);
      });
      here[static_cast<size_t>(b)] = 0;
    } catch (const std::system_error&) {
      // No thread for this band (the system's limit on threads, or no room
      // for a stack): it runs here.
    } catch (const std::bad_alloc&) {
    }
  }
  for (int b = 0; b < bands; ++b) {
    if (here[static_cast<size_t>(b)] != 0) {
      DrawRows(draw, memory[static_cast<size_t>(b)], rowOf(b), rowOf(b + 1));
    }
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

struct KAxes {
  KAxis Columns;
  KAxis Rows;
};

KAxes AxesOf(const KRgb& picture, const KShownPart& part) {
  return {KAxis{picture.Width, part.ShownWidth}, KAxis{picture.Height, part.ShownHeight}};
}

}  // namespace

int BandsFor(const KRgb& picture, const KShownPart& part) {
  if (!Drawable(picture, part)) {
    return 1;
  }
  const KAxes axes = AxesOf(picture, part);
  const int64_t columns =
      axes.Columns.Last(int64_t{part.Left} + part.Width - 1) - axes.Columns.First(part.Left) + 1;
  const int64_t rows = axes.Rows.Last(int64_t{part.Top} + part.Height - 1) - axes.Rows.First(part.Top) + 1;
  const int64_t work = columns * rows + int64_t{part.Width} * part.Height;
  const auto hardware = static_cast<int64_t>(std::thread::hardware_concurrency());
  const int64_t bands = std::min({std::max<int64_t>(hardware, 1), int64_t{MostBands},
                                  std::max<int64_t>(work / LeastBandWork, 1), int64_t{part.Height}});
  return static_cast<int>(bands);
}

void DrawPartWith(const KChoices& choices, const KRgb& picture, const KShownPart& part, uint32_t* target,
                  std::ptrdiff_t stride) {
  if (target == nullptr || !Drawable(picture, part)) {
    return;
  }
  const KAxes axes = AxesOf(picture, part);
  const KDraw draw(picture, part, target, stride, KCpu::VersionOf(AllLoops, choices.Isa), axes.Rows,
                   axes.Columns);
  const int bands = std::clamp(choices.Bands, 1, part.Height);
  // A column's sum is at most 255 x the rows' total.
  if (choices.WideSums || axes.Rows.Total() > int64_t{std::numeric_limits<uint32_t>::max() / 255}) {
    DrawBands<uint64_t>(draw, bands);
  } else {
    DrawBands<uint32_t>(draw, bands);
  }
}

}  // namespace KScaledViewKernel

namespace KScaledView {

void DrawPart(const KRgb& Picture, const KShownPart& Part, uint32_t* Target, std::ptrdiff_t Stride) {
  static const KCpu::KIsa isa = KCpu::Widest(KScaledViewKernel::Versions);
  KScaledViewKernel::KChoices choices;
  choices.Isa = isa;
  choices.Bands = KScaledViewKernel::BandsFor(Picture, Part);
  KScaledViewKernel::DrawPartWith(choices, Picture, Part, Target, Stride);
}

}  // namespace KScaledView
