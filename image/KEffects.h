// The effects that rebuild a picture at a new size. The window's commands and
// quorrel-cli both call them. source and result may be the same picture.
// HalveWidth, EdgeBoost and Fold throw std::bad_alloc when memory runs out.
#ifndef QUORREL_IMAGE_KEFFECTS_H
#define QUORREL_IMAGE_KEFFECTS_H

#include "KRgb.h"

namespace KEffects {

// result becomes W / 2 wide and as high as source; each new sample is the
// mean, rounded down, of the pair of samples at columns 2j and 2j + 1. An odd
// last column is dropped.
void HalveWidth(const KRgb& source, KRgb& result);

// result becomes source with the edge boost (KRgb::EdgeBoost), reported and
// stopped as that reports and stops, each sample written once: what a copy of
// source boosted in place would be, without the copy.
void EdgeBoost(const KRgb& source, KRgb& result, KProgressFunction progress, KCallback* record);

// Forward starts the zigzag at the top, Reverse at the bottom.
enum class KFoldDirection { Forward, Reverse };

// The banknote fold: result becomes W wide and H + P high, P = W / 10, black,
// and every column of source is moved down by its shift, which runs
// 0, 1, ..., P - 1, P - 1, ..., 1, 0, 0, 1, ... from column to column
// (Reverse: P - 1 minus that). Pictures under 10 pixels wide (P = 0) are
// copied unmoved. The blank rows are not trimmed here.
void Fold(const KRgb& source, KRgb& result, KFoldDirection direction);

// Removes the rows at the top and at the bottom in which every sample of all
// three planes is 0; blank rows between others stay. A picture with no other
// rows keeps its width and becomes 0 rows high. Depth becomes 24, as for any
// rebuilt picture.
void TrimBlankRows(KRgb& picture);

// The fold as the window's commands and quorrel-cli apply it: Fold, then
// TrimBlankRows of the result.
void FoldTrimmed(const KRgb& source, KRgb& result, KFoldDirection direction);

}  // namespace KEffects

#endif
