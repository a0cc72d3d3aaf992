// How a picture's planes are obtained when their samples are about to be
// written: by the readers, and by a copy. A row that is overwritten
// completely is not zero-filled first (clearing 36 MB that is overwritten at
// once costs as much as reading or copying it); every other row is
// zero-filled. The finished planes are exactly zero-filled planes with the
// samples written over them, and FreePlane releases them as any other.
#ifndef QUORREL_IMAGE_KPLANEROWS_H
#define QUORREL_IMAGE_KPLANEROWS_H

#include <cstdint>
#include <cstdio>

class KRgb;

// Leaves the picture empty: planes released, 0 x 0, Depth 0.
void DiscardPicture(KRgb& picture);

// How many bytes the stream holds from offset on (0 when it ends before);
// the stream's position is kept. -1 when the stream cannot be positioned.
int64_t BytesFrom(FILE* file, int64_t offset);

// Discards the picture, then gives it the size, the depth and three planes
// whose rows are zero-filled, except rows first to first + count - 1: those
// the caller is to overwrite completely, or to clear with ClearRowFrom where
// a file turns out shorter after all. Rows are obtained top to bottom, as
// AllocPlane obtains them. False, with the picture empty, when memory runs
// out.
bool AllocPlanesToFill(KRgb& picture, int width, int height, int depth, int first, int count);

// Zero-fills row y of all three planes from column x on.
void ClearRowFrom(KRgb& picture, int y, int x);

#endif
