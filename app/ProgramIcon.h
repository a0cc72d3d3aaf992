// The program's icon, kept as XPM source text (ProgramIcon.xpm) so that the
// window, the about box and the installed icon all come from one picture.
#ifndef QUORREL_APP_PROGRAMICON_H
#define QUORREL_APP_PROGRAMICON_H

#include <cstddef>

#include "image/KRgb.h"

class TBitmap;

// Reads an XPM picture held as its C strings: the values line
// "width height colours 1", one line a colour ("<char> c #RRGGBB"), then one
// line a row with one character a pixel. Anything else (other colour forms,
// several characters a pixel, rows of the wrong length, undefined characters)
// is refused with false, and the picture is left as it was.
bool ReadXpm(const char* const* lines, std::size_t count, KRgb& picture);

// Draws the icon into the bitmap at its own size, 32 x 32.
void DrawProgramIcon(TBitmap* bitmap);

#endif
