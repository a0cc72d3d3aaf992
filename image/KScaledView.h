// The picture as a window shows it at any size: the pixels of one part of the
// picture scaled to ShownWidth x ShownHeight, for the screen. Pure pixel work,
// the same to the last bit on every system.
#ifndef QUORREL_IMAGE_KSCALEDVIEW_H
#define QUORREL_IMAGE_KSCALEDVIEW_H

#include <cstddef>
#include <cstdint>

#include "image/KRgb.h"

// The part (Left, Top, Width x Height) of the picture shown at ShownWidth x
// ShownHeight; it lies within the shown size.
struct KShownPart {
  int ShownWidth = 0;
  int ShownHeight = 0;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

namespace KScaledView {

// Writes the part into Target, one value 0xFFRRGGBB a pixel, rows Stride
// values apart. Along a side shown smaller than the picture, a shown pixel is
// the average of the picture's pixels it covers, each weighed by the share of
// it that it covers (area averaging), rounded to the nearest; along a side
// shown at the picture's size or larger, it is the picture pixel its left or
// top edge lies in, so that a picture pixel becomes a sharp block. Pixels of
// an empty picture, and of a part that does not lie within the shown size,
// are left as they are. May throw std::bad_alloc (its row buffers); uses a
// few threads for a large part where they can be started, else this one.
void DrawPart(const KRgb& Picture, const KShownPart& Part, uint32_t* Target, std::ptrdiff_t Stride);

}  // namespace KScaledView

#endif
