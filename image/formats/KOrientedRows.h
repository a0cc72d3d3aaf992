// Puts a decoder's rows, in the order the file stores them, into a picture
// as it is shown (KExifOrientation.h), so that a turned photo is never held
// twice: each stored row goes straight to its place in the three planes.
#ifndef QUORREL_IMAGE_FORMATS_KORIENTEDROWS_H
#define QUORREL_IMAGE_FORMATS_KORIENTEDROWS_H

#include "KExifOrientation.h"

class KRgb;

// Trivially destructible, so that it may live in a frame a decoder's error
// handler leaves by longjmp.
class KOrientedRows {
 public:
  // picture must have planes of the shown size: storedWidth x storedHeight,
  // sides exchanged where the orientation turns by a quarter.
  KOrientedRows(KRgb& picture, int storedWidth, int storedHeight, KOrientation orientation);

  // The next count stored rows, each storedWidth pixels of channels bytes:
  // 3 for red, green, blue, or 1 for grey, which goes to all three planes.
  // A turn by a quarter writes a column of the picture per stored column, so
  // it is given as many rows at a time as the decoder can: each shown row
  // then takes that many samples at once.
  void Place(const unsigned char* const* rows, int count, int channels);

 private:
  void PlaceRow(const unsigned char* row, int storedY, int channels);
  void PlaceColumns(const unsigned char* const* rows, int count, int channels);

  KRgb* picture_;
  int storedWidth_;
  int storedHeight_;
  KOrientation orientation_;
  int next_;  // the stored row the next call begins with
};

#endif
