// Placing stored rows into the shown picture.
#include "KOrientedRows.h"

#include <cstddef>

#include "image/KInterleave.h"
#include "image/KRgb.h"

// Copies batches of stored rows to where the orientation shows them, with no image in between.
// Place picks the path: PlaceRow handles one stored row at a time, PlaceColumns a whole batch, one
// stored column after another. Both positions depend on next_, which Place advances only once the
// batch is written, so batches must arrive in stored order. Nothing is checked against the height
// here: the counts of all calls together must not exceed storedHeight.
KOrientedRows::KOrientedRows(KRgb& picture, int storedWidth, int storedHeight, KOrientation orientation)
    : picture_(&picture),
      storedWidth_(storedWidth),
      storedHeight_(storedHeight),
      orientation_(orientation),
      next_(0) {}

void KOrientedRows::Place(const unsigned char* const* rows, int count, int channels) {
  if (SwapsSides(orientation_)) {
    PlaceColumns(rows, count, channels);
  } else {
    for (int k = 0; k < count; ++k) {
      PlaceRow(rows[k], next_ + k, channels);
    }
  }
  next_ += count;
}

// Orientations 1 to 4: a stored row is a shown row, upside down for 3 and
// 4, mirrored for 2 and 3.
void KOrientedRows::PlaceRow(const unsigned char* row, int storedY, int channels) {
  const bool flipped =
      orientation_ == KOrientation::Rotate180 || orientation_ == KOrientation::MirrorVertical;
  const bool mirrored =
      orientation_ == KOrientation::MirrorHorizontal || orientation_ == KOrientation::Rotate180;
  // Of 4 stored rows, row 0 lands in shown row 4 - 1 - 0 = 3 when flipped.
  const int y = flipped ? storedHeight_ - 1 - storedY : storedY;
  unsigned char* red = picture_->R[y];
  unsigned char* green = picture_->G[y];
  unsigned char* blue = picture_->B[y];
  const int width = storedWidth_;
  // SplitPixels is used only for unmirrored pixels of three bytes; mirrored and grey rows take the
  // loop below.
  if (!mirrored && channels == 3) {
    SplitPixels(row, red, green, blue, static_cast<size_t>(width));
    return;
  }
  for (int x = 0; x < width; ++x) {
    const int to = mirrored ? width - 1 - x : x;
    const unsigned char* pixel = row + static_cast<ptrdiff_t>(x) * channels;
    red[to] = pixel[0];
    green[to] = pixel[channels == 3 ? 1 : 0];
    blue[to] = pixel[channels == 3 ? 2 : 0];
  }
}

// Orientations 5 to 8: stored column x is shown row x (5, 6) or row
// width - 1 - x (7, 8 mirror it), and stored row y is shown column y (5, 8)
// or height - 1 - y (6, 7).
void KOrientedRows::PlaceColumns(const unsigned char* const* rows, int count, int channels) {
  const bool rowsReversed =
      orientation_ == KOrientation::Transverse || orientation_ == KOrientation::Rotate270;
  const bool columnsReversed =
      orientation_ == KOrientation::Rotate90 || orientation_ == KOrientation::Transverse;
  unsigned char** planes[3] = {picture_->R, picture_->G, picture_->B};
  for (int x = 0; x < storedWidth_; ++x) {
    const int shownY = rowsReversed ? storedWidth_ - 1 - x : x;
    const ptrdiff_t offset = static_cast<ptrdiff_t>(x) * channels;
    for (int plane = 0; plane < 3; ++plane) {
      const ptrdiff_t sample = offset + (channels == 3 ? plane : 0);
      unsigned char* shown = planes[plane][shownY];
      if (columnsReversed) {
        // Later rows lie further left, hence the negative index: with height 10, next_ 4 and count
        // 3, out starts at column 5 and the batch fills columns 5, 4 and 3.
        unsigned char* out = shown + (storedHeight_ - 1 - next_);
        for (int k = 0; k < count; ++k) {
          out[-k] = rows[k][sample];
        }
      } else {
        unsigned char* out = shown + next_;
        for (int k = 0; k < count; ++k) {
          out[k] = rows[k][sample];
        }
      }
    }
  }
}
