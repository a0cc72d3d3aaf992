// Halving, the banknote folds (their column moves are in KFold.cpp) and the
// trimming of blank rows.
#include "KEffects.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "KFoldKernel.h"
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
  KFoldKernel::Fold(KCpu::Widest(KFoldKernel::Versions), source, result, direction);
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

void FoldTrimmed(const KRgb& source, KRgb& result, KFoldDirection direction) {
  Fold(source, result, direction);
  TrimBlankRows(result);
}

}  // namespace KEffects
