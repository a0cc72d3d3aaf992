// Halving, the banknote folds and the trimming of blank rows.
#include "KEffects.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "KRgbStorage.h"

namespace {

struct KPlanePair {
  unsigned char** Source;
  unsigned char** Result;
};

void HalveRow(const unsigned char* source, unsigned char* result, int width) {
  for (int j = 0; j < width; ++j) {
    result[j] = static_cast<unsigned char>((source[2 * j] + source[2 * j + 1]) >> 1);
  }
}

// The shift of every column, by the zigzag rule: step by d, and at either
// end of 0 .. P - 1 turn round so that the end value serves two columns.
std::vector<int> FoldShifts(int width, int depth, KEffects::KFoldDirection direction) {
  std::vector<int> shifts(static_cast<size_t>(width), 0);
  if (depth == 0) {
    // Pictures under 10 pixels wide: the rule has no range to stay in, so no
    // column moves.
    return shifts;
  }
  const bool forward = direction == KEffects::KFoldDirection::Forward;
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

bool AllZero(const unsigned char* row, int width) {
  // Whole blocks first, so that the common case (a row with picture in it)
  // ends after one block and the blank case runs at vector speed.
  constexpr int Block = 64;
  int x = 0;
  for (; x + Block <= width; x += Block) {
    unsigned char any = 0;
    for (int k = 0; k < Block; ++k) {
      any = static_cast<unsigned char>(any | row[x + k]);
    }
    if (any != 0) {
      return false;
    }
  }
  unsigned char any = 0;
  for (; x < width; ++x) {
    any = static_cast<unsigned char>(any | row[x]);
  }
  return any == 0;
}

bool IsBlankRow(const KRgb& picture, int y) {
  return AllZero(picture.R[y], picture.Width) && AllZero(picture.G[y], picture.Width) &&
         AllZero(picture.B[y], picture.Width);
}

}  // namespace

namespace KEffects {

void HalveWidth(const KRgb& source, KRgb& result) {
  if (&source == &result) {
    const KRgb copy(source);
    HalveWidth(copy, result);
    return;
  }
  const int width = source.GetWidth() / 2;
  const int height = source.GetHeight();
  result.Allocate(width, height);
  for (KPlanePair pair :
       {KPlanePair{source.R, result.R}, KPlanePair{source.G, result.G}, KPlanePair{source.B, result.B}}) {
    for (int y = 0; y < height; ++y) {
      HalveRow(pair.Source[y], pair.Result[y], width);
    }
  }
}

void Fold(const KRgb& source, KRgb& result, KFoldDirection direction) {
  if (&source == &result) {
    const KRgb copy(source);
    Fold(copy, result, direction);
    return;
  }
  const int width = source.GetWidth();
  const int height = source.GetHeight();
  const int depth = width / 10;
  if (height > INT_MAX - depth) {
    throw std::bad_alloc();
  }
  result.Allocate(width, height + depth);
  const auto rowBytes = static_cast<size_t>(width);
  const KPlanePair planes[] = {{source.R, result.R}, {source.G, result.G}, {source.B, result.B}};
  if (depth <= 1) {
    // Every shift is 0.
    for (const KPlanePair& pair : planes) {
      for (int y = 0; y < height; ++y) {
        std::memcpy(pair.Result[y], pair.Source[y], rowBytes);
      }
    }
    return;
  }

  // Written row by row: result row y, column i comes from source row
  // y - shift[i]. The list of source rows has black rows before and after
  // them, enough that this index never needs a range test.
  const std::vector<int> shifts = FoldShifts(width, depth, direction);
  const std::vector<unsigned char> blackRow(rowBytes, 0);
  const size_t margin = static_cast<size_t>(depth) - 1;
  std::vector<const unsigned char*> rows(static_cast<size_t>(height) + 2 * static_cast<size_t>(depth),
                                         blackRow.data());
  const int* shift = shifts.data();
  // The last result row lies below every moved column and stays black.
  const int writtenRows = height + depth - 1;
  for (const KPlanePair& pair : planes) {
    std::copy(pair.Source, pair.Source + height, rows.begin() + static_cast<std::ptrdiff_t>(margin));
    for (int y = 0; y < writtenRows; ++y) {
      const unsigned char* const* sourceRows = rows.data() + margin + static_cast<size_t>(y);
      unsigned char* out = pair.Result[y];
      for (int i = 0; i < width; ++i) {
        out[i] = sourceRows[-shift[i]][i];
      }
    }
  }
}

void TrimBlankRows(KRgb& picture) {
  picture.Depth = 24;
  const int height = picture.Height;
  if (picture.R == nullptr || height == 0) {
    return;
  }
  int top = 0;
  while (top < height && IsBlankRow(picture, top)) {
    ++top;
  }
  int bottom = height;
  while (bottom > top && IsBlankRow(picture, bottom - 1)) {
    --bottom;
  }
  if (top == 0 && bottom == height) {
    return;
  }
  // The rows that remain are kept where they are: only the blank ones are
  // released and the row pointers moved up. The row arrays stay as long as
  // they were, which KRgb::FreePlane does not mind.
  const auto kept = static_cast<size_t>(bottom - top);
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    ReleaseRows(plane, 0, top);
    ReleaseRows(plane, bottom, height - bottom);
    std::memmove(plane, plane + top, kept * sizeof(*plane));
  }
  picture.Height = bottom - top;
}

}  // namespace KEffects
