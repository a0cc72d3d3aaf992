// How the readers and a copy obtain a picture's planes when their samples are
// about to be written, and how a picture gives its planes back; all of it is
// defined in KRgb.cpp beside the rest of the picture's storage. A row that is
// overwritten completely is not zero-filled first (clearing 36 MB that is
// overwritten at once costs as much as reading or copying it); every other
// row is zero-filled. The finished planes are exactly zero-filled planes with
// the samples written over them, and FreePlane releases them as any other.
#ifndef QUORREL_IMAGE_KRGBSTORAGE_H
#define QUORREL_IMAGE_KRGBSTORAGE_H

class KRgb;

// Leaves the picture empty: planes released, 0 x 0, Depth 0. The one routine
// that gives a picture's planes back.
void DiscardPicture(KRgb& picture);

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
