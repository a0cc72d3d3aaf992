// What the library readers and writers share.
#include "KCodecs.h"

const char* const kPictureTooLargeReason = "picture too large for this program";
const char* const kOutOfMemoryReason = "out of memory";
