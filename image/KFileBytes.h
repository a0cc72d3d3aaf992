// Helpers shared by the picture readers and the writer: reads that give 0 for
// every byte the file does not have, header values assembled from their bytes,
// and how much of a stream lies ahead.
#ifndef QUORREL_IMAGE_KFILEBYTES_H
#define QUORREL_IMAGE_KFILEBYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "KSystemError.h"

// Reads up to count bytes and returns how many the file gave. Never writes
// past what was read, so a caller decides which missing bytes need zeroing.
size_t ReadUpTo(FILE* file, unsigned char* buffer, size_t count);

// A file's bytes, for the readers: over a stream or over memory, read in
// large pieces into the caller's buffer or one byte at a time, from any
// offset. A stream over a file is read at offsets on its descriptor: a large
// piece lands whole in the caller's buffer in one system call, and the
// stream's own buffer and position play no part. Any other stream is read
// with fread, from where the source last put it. Bytes taken one at a time
// come from a small buffer of the source's own (over memory: from the memory
// itself), so a header scanned byte by byte costs no call per byte.
class KByteSource {
 public:
  // The stream's bytes from offset on; Failed when it cannot be positioned
  // there.
  KByteSource(FILE* file, int64_t offset);
  // The count bytes at data, which must outlive the source, from the first.
  KByteSource(const unsigned char* data, size_t count);
  KByteSource(const KByteSource&) = delete;
  KByteSource& operator=(const KByteSource&) = delete;

  // Up to count bytes; fewer only at the end of the file or on an error.
  size_t Read(unsigned char* buffer, size_t count);
  // The next byte, or -1 at the end of the file or on an error.
  int Next();
  // Goes back over the byte that Next has just given.
  void StepBack();
  // The stream could not be positioned or failed to read.
  bool Failed() const { return failed_; }
  // Why the system failed the read, where it did (Failed); None otherwise.
  KSystemError Error() const { return error_; }
  // A Read or Next has asked for more bytes than the file has: a reader that
  // refuses the file then refuses a file that ends too early. (Bytes that the
  // source fetches ahead of what is asked for do not count.)
  bool ReachedEnd() const { return reachedEnd_; }

  // Where the next byte is read from, counted from the start of the file.
  int64_t Offset() const;
  // Reads go on from offset. False, with nothing to read until the next
  // successful Seek, when a stream cannot be positioned there (a stream in
  // memory cannot pass its end); a file's descriptor can always be.
  bool Seek(int64_t offset);
  // How many bytes the file holds from offset on (0 when it ends before), as
  // its end stands now; -1 when a stream cannot be positioned.
  int64_t BytesFrom(int64_t offset);

 private:
  // Up to count bytes from fetched_ on, straight from the file.
  size_t Fetch(unsigned char* buffer, size_t count);
  // Marks the source failed, keeping the system's reason of the first failure.
  void Fail();

  static constexpr size_t kAheadBytes = 4096;

  FILE* file_ = nullptr;
  int descriptor_ = -1;
  bool inMemory_ = false;
  const unsigned char* memory_ = nullptr;
  size_t memorySize_ = 0;
  bool failed_ = false;
  KSystemError error_;
  bool reachedEnd_ = false;
  bool positioned_ = true;
  // The bytes of [fetched_ - (end_ - window_), fetched_) are at
  // window_ .. end_, the next one to give at next_.
  int64_t fetched_ = 0;
  const unsigned char* window_ = nullptr;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  unsigned char ahead_[kAheadBytes];
};

// Little-endian header values, lowest byte first; bytes past the end of the
// file count as 0.
uint16_t ReadWord(KByteSource& source);
uint32_t ReadDword(KByteSource& source);

// Little-endian header values, lowest byte first; bytes past the end of the
// file count as 0.
uint16_t ReadWord(FILE* file);
uint32_t ReadDword(FILE* file);

// Little-endian header values, lowest byte first. False when the stream
// refused the write.
bool WriteWord(uint16_t value, FILE* file);
bool WriteDword(uint32_t value, FILE* file);

// How many bytes the stream holds from offset on (0 when it ends before);
// the stream's position is kept. -1 when the stream cannot be positioned.
int64_t BytesFrom(FILE* file, int64_t offset);

#endif
