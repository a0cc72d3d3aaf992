// Reads the program's icon, kept as XPM source text, into palette indices.
#ifndef QUORREL_PACKAGING_XPMPICTURE_H
#define QUORREL_PACKAGING_XPMPICTURE_H

#include <cstddef>

#include "PngWriter.h"

// Reads an XPM picture held as its C strings: the values line
// "width height colours 1" (sides and colours from 1 to 256), one line a
// colour ("<char> c #RRGGBB", each character defined once), then one line a
// row with one character a pixel. The palette keeps the order of the colour
// lines. Anything else is refused with false, leaving the picture as it was.
bool ReadIndexedXpm(const char* const* lines, std::size_t count, KIndexedPicture& picture);

#endif
