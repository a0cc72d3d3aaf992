// The program's icon, kept as XPM source text (ProgramIcon.xpm) so that the
// window, the about box and the installed icons all come from one picture.
#ifndef QUORREL_APP_PROGRAMICON_H
#define QUORREL_APP_PROGRAMICON_H

class TBitmap;

// Draws the icon into the bitmap at its own size, 32 x 32.
void DrawProgramIcon(TBitmap* bitmap);

#endif
