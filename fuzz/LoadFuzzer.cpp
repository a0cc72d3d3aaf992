// Load on one format, from memory: the first two bytes of every input are
// replaced by the format's magic (QUORREL_FUZZ_MAGIC), so that no run is
// spent on files that Load turns away at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "image/KRgb.h"

#ifndef QUORREL_FUZZ_MAGIC
#error "QUORREL_FUZZ_MAGIC names the two bytes the target fuzzes behind"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // Shorter inputs stay as they are: they test the file too short for a magic.
  if (size >= 2) {
    bytes[0] = static_cast<uint8_t>(QUORREL_FUZZ_MAGIC[0]);
    bytes[1] = static_cast<uint8_t>(QUORREL_FUZZ_MAGIC[1]);
  }
  KRgb picture;
  KLoadProblem problem;
  const int code = KLoadFromMemory(bytes, picture, problem);
  KCheckLoaded(picture, code, problem);
  KCheckZeroTail(bytes, picture, code);
  return 0;
}
