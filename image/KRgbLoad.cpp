// Opening a picture file and handing it to the reader its first bytes name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "KFileBytes.h"
#include "KRgb.h"
#include "KRgbStorage.h"

namespace {

// A regular file only: opening a FIFO would block until someone writes to
// it, and the readers need a stream they can seek in.
FILE* OpenPictureFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
  }
  return file;
}

}  // namespace

int KRgb::Load(const char* path) {
  DiscardPicture(*this);
  if (path == nullptr) {
    return 0;
  }
  FILE* file = OpenPictureFile(path);
  if (file == nullptr) {
    return 0;
  }
  unsigned char magic[2];
  int code = 0;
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
  if (code == 0) {
    DiscardPicture(*this);
  }
  return code;
}
