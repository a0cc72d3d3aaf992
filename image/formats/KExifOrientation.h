// The orientation a camera or phone records in a JPEG's EXIF block, read
// by a small reader of our own: the APP1 payload "Exif\0\0", a TIFF header
// in either byte order ("II" little-endian, "MM" big-endian), and tag
// 0x0112 of the first image file directory. Nothing else of EXIF is read.
#ifndef QUORREL_IMAGE_FORMATS_KEXIFORIENTATION_H
#define QUORREL_IMAGE_FORMATS_KEXIFORIENTATION_H

#include <cstddef>

// The orientation values of EXIF: how the stored rows must be turned to be
// shown as the camera was held.
enum class KOrientation {
  Normal = 1,
  MirrorHorizontal = 2,
  Rotate180 = 3,
  MirrorVertical = 4,
  Transpose = 5,   // mirrored horizontally, then turned 270 degrees clockwise
  Rotate90 = 6,    // turned 90 degrees clockwise to be shown
  Transverse = 7,  // mirrored horizontally, then turned 90 degrees clockwise
  Rotate270 = 8,   // turned 270 degrees clockwise to be shown
};

// The orientation an APP1 payload (the bytes after the marker's length)
// gives: Normal when it is no EXIF block, when it is cut short, when the
// tag is missing or of another type, or when its value is not 1 to 8.
KOrientation ExifOrientation(const unsigned char* payload, size_t length);

// Whether the orientation turns the picture by a quarter, so that the shown
// picture is as wide as the stored one is high.
bool SwapsSides(KOrientation orientation);

#endif
