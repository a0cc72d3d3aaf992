// Windows BMP: the reader (KBmpReader.cpp) and the 24-bit writer
// (KBmpWriter.cpp), as the table in KPictureFormats.cpp names them.
#ifndef QUORREL_IMAGE_FORMATS_KBMPFORMAT_H
#define QUORREL_IMAGE_FORMATS_KBMPFORMAT_H

#include "image/KFileSystem.h"
#include "image/KRgb.h"

class KByteSource;

// 200 plus the bits per pixel (1, 4, 8, 16, 24 or 32), or 0.
int ReadBmp(KByteSource& source, KRgb& picture, KLoadProblem& problem);

// Uncompressed, 24 bits per pixel, bottom row first.
bool WriteBmp(const KRgb& picture, KFileSystem::KReplacement* replacement, KSaveProblem& problem);

#endif
