// Opening a picture file and handing it to the reader its first bytes name.
#include <cstdio>

#include "KFileBytes.h"
#include "KFileSystem.h"
#include "KRgb.h"
#include "KRgbStorage.h"

// Drops the old picture before anything can fail, then returns the chosen reader's code, or 0 for
// a null path, an unopened file or an unknown signature.
int KRgb::Load(const char* path) {
  DiscardPicture(*this);
  if (path == nullptr) {
    return 0;
  }
  FILE* file = KFileSystem::OpenRegularFile(path);
  if (file == nullptr) {
    return 0;
  }
  unsigned char magic[2];
  int code = 0;
  // Nothing rewinds the file afterwards, so the chosen reader starts at the third byte.
  if (ReadUpTo(file, magic, 2) == 2) {
    if (magic[0] == 'B' && magic[1] == 'M') {
      code = LoadBmp(file);
    } else if (magic[0] == 'P' && magic[1] == '6') {
      code = LoadPpm(file);
    } else if (magic[0] == 'P' && magic[1] == '5') {
      code = LoadPgm(file);
    }
  }
  std::fclose(file);
  // Whatever a failing reader had already stored goes, so 0 leaves the picture empty.
  if (code == 0) {
    DiscardPicture(*this);
  }
  return code;
}
