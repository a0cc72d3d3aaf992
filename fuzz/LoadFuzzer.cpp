// Load on one format, from memory: the first bytes of every input, as many as
// the format's magic has (QUORREL_FUZZ_MAGIC), are replaced by it, so that no
// run is spent on files that Load turns away at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "image/KRgb.h"

// Magic bytes that a command line would carry badly.
#if defined(QUORREL_FUZZ_PNG)
#define QUORREL_FUZZ_MAGIC "\x89PNG\r\n\x1A\n"
#elif defined(QUORREL_FUZZ_JPEG)
#define QUORREL_FUZZ_MAGIC "\xFF\xD8\xFF"
#endif

#ifndef QUORREL_FUZZ_MAGIC
#error "QUORREL_FUZZ_MAGIC names the bytes the target fuzzes behind"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMagicBytes = sizeof QUORREL_FUZZ_MAGIC - 1;
  std::vector<uint8_t> bytes(data, data + size);
  // Shorter inputs stay as they are: they test the file too short for a magic.
  if (size >= kMagicBytes) {
    for (size_t k = 0; k < kMagicBytes; ++k) {
      bytes[k] = static_cast<uint8_t>(QUORREL_FUZZ_MAGIC[k]);
    }
  }
  KRgb picture;
  KLoadProblem problem;
  const int code = KLoadFromMemory(bytes, picture, problem);
  KCheckLoaded(picture, code, problem);
#ifndef QUORREL_FUZZ_JPEG
  // Not for JPEG: libjpeg-turbo decodes with a faster Huffman decoder where
  // enough bytes lie ahead in its buffer, one that reads a few bytes ahead,
  // so on damaged data zeros behind the end change what it finds: a scan
  // followed by a stray byte and EOI is refused as "extraneous bytes" or
  // read, depending on what follows EOI (djpeg -strict does the same). Every
  // row of a JPEG is written whole by the library or the file is refused.
  KCheckZeroTail(bytes, picture, code);
#endif
  return 0;
}
