// KRgb::Load on one format: the first two bytes of every input are replaced
// by the format's magic (QUORREL_FUZZ_MAGIC), so that no run is spent on
// files that Load turns away at once.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "image/KRgb.h"

#ifndef QUORREL_FUZZ_MAGIC
#error "QUORREL_FUZZ_MAGIC names the two bytes the target fuzzes behind"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KInputFile file;
  // Shorter inputs stay as they are: they test the file too short for a magic.
  if (size >= 2) {
    file.Write(QUORREL_FUZZ_MAGIC, data + 2, size - 2);
  } else {
    file.Write("", data, size);
  }
  KRgb picture;
  const int code = picture.Load(file.Path());
  KCheckLoaded(picture, code);
  KCheckZeroTail(file, picture, code);
  return 0;
}
