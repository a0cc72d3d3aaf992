// What the fuzz targets share: a file that holds the current input, and the
// checks that every loaded picture must pass.
#ifndef QUORREL_FUZZ_FUZZSUPPORT_H
#define QUORREL_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

#include "tests/support/TempFolder.h"

class KRgb;

// One file for the whole run, rewritten for every input. KRgb::Load takes a
// path, so the input must live in the file system; an anonymous in-memory
// file reached through /proc keeps that cheap and leaves nothing behind.
class KInputFile {
 public:
  KInputFile();
  ~KInputFile();
  KInputFile(const KInputFile&) = delete;
  KInputFile& operator=(const KInputFile&) = delete;

  // Replaces the file's contents by prefix followed by data.
  void Write(const std::string& prefix, const uint8_t* data, size_t size);
  // Lengthens the file by count zero bytes (a hole: nothing is written).
  void AppendZeros(size_t count);
  const char* Path() const { return Path_.c_str(); }

 private:
  int Descriptor_;
  off_t Size_ = 0;
  std::string Path_;
  std::unique_ptr<ktest::KTempFolder> Folder_;  // only when no in-memory file could be made
};

// Stops the run with a message; libFuzzer keeps the input as a crasher.
[[noreturn]] void KFuzzFail(const char* what, int code);

// The picture that Load left behind must fit its result code: empty after a
// failure; after a success a Depth that matches the code and either no planes
// or three planes of Height rows of Width bytes each that belong to them.
void KCheckLoaded(const KRgb& picture, int code);

// Bytes that a file lacks read as 0, so the same file followed by zero bytes
// must load to the same code and the same picture. A sample left uncleared
// where the file has ended breaks this: the allocator fills fresh blocks with
// a byte other than 0 (ASAN_OPTIONS malloc_fill_byte, max_malloc_fill_size).
void KCheckZeroTail(KInputFile& file, const KRgb& picture, int code);

// Whether two pictures have the same size and samples.
bool KSamePixels(const KRgb& a, const KRgb& b);

#endif
