// Opening a picture file and handing it to the reader its first bytes name.
#include <cstdio>

#include "KFileBytes.h"
#include "KFileSystem.h"
#include "KRgb.h"
#include "KRgbStorage.h"

int KRgb::Load(const char* path) {
  KLoadFailure failure;
  return Load(path, failure);
}

int KRgb::Load(const char* path, KLoadFailure& failure) {
  DiscardPicture(*this);
  failure = KLoadFailure::Unreadable;
  if (path == nullptr) {
    return 0;
  }
  FILE* file = KFileSystem::OpenRegularFile(path);
  if (file == nullptr) {
    return 0;
  }
  unsigned char magic[2];
  int code = 0;
  failure = KLoadFailure::NotAPicture;
  if (ReadUpTo(file, magic, 2) == 2) {
    if (magic[0] == 'B' && magic[1] == 'M') {
      code = LoadBmp(file, failure);
    } else if (magic[0] == 'P' && magic[1] == '6') {
      code = LoadPpm(file, failure);
    } else if (magic[0] == 'P' && magic[1] == '5') {
      code = LoadPgm(file, failure);
    }
  } else if (std::ferror(file) != 0) {
    failure = KLoadFailure::Unreadable;
  }
  std::fclose(file);
  if (code == 0) {
    DiscardPicture(*this);
  }
  return code;
}
