// How the readers and a copy obtain a picture's planes when their samples are
// about to be written, and how a picture gives its planes back; all of it is
// defined in KRgb.cpp beside the rest of the picture's storage. A row that is
// overwritten completely is not zero-filled first (clearing 36 MB that is
// overwritten at once costs as much as reading or copying it); every other
// row is zero-filled. The finished planes are exactly zero-filled planes with
// the samples written over them, and FreePlane releases them as any other.
//
// Where the system backs marked memory with huge pages (transparent huge
// pages on Linux), the rows of a plane lie in one such block instead, spaced
// a whole number of cache lines apart but never a multiple of 4 KiB; its
// fresh pages are zero, so no row of it is cleared by us. Fresh memory costs
// a fault per page, and huge pages make those 512 times fewer.
#ifndef QUORREL_IMAGE_KRGBSTORAGE_H
#define QUORREL_IMAGE_KRGBSTORAGE_H

#include <cstddef>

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

// Gives back rows first to first + count - 1 of a plane, whose pointers the
// caller then drops (moving the other rows' pointers up): each row's own
// block, or for rows in one block the whole pages they cover (less than a
// page at either end stays until the plane is released).
void ReleaseRows(unsigned char** rows, int first, int count);

// Whether the plane's rows lie in one block that the system may back with
// huge pages (PlaneRowStride(width) bytes apart) rather than in a block each.
bool PlaneRowsInBlock(unsigned char** rows);

// The spacing of the rows of a plane width samples wide in a block.
size_t PlaneRowStride(int width);

// Zero-fills row y of all three planes from column x on.
void ClearRowFrom(KRgb& picture, int y, int x);

#endif
