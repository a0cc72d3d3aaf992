// The binary portable anymaps: PPM ("P6", colour) and PGM ("P5", grey), read
// by KPnmReader.cpp, as the table in KPictureFormats.cpp names them.
#ifndef QUORREL_IMAGE_FORMATS_KPNMFORMAT_H
#define QUORREL_IMAGE_FORMATS_KPNMFORMAT_H

#include "image/KRgb.h"

class KByteSource;

// 102 (Depth 24), or 0.
int ReadPpm(KByteSource& source, KRgb& picture, KLoadProblem& problem);
// 101 (Depth 8, three equal planes), or 0.
int ReadPgm(KByteSource& source, KRgb& picture, KLoadProblem& problem);

// Skips whole lines that hold a "#" from where the source stands, judging
// them in pieces of at most 255 bytes, and steps back to the start of the
// first piece without one (not at the end of the file).
void SkipPnmComments(KByteSource& source);

#endif
