// Helpers shared by the picture readers and the writer: reads that give 0 for
// every byte the file does not have, header values assembled from their bytes,
// and how much of a stream lies ahead.
#ifndef QUORREL_IMAGE_KFILEBYTES_H
#define QUORREL_IMAGE_KFILEBYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads up to count bytes and returns how many the file gave. Never writes
// past what was read, so a caller decides which missing bytes need zeroing.
size_t ReadUpTo(FILE* file, unsigned char* buffer, size_t count);

// A stream's bytes from a given offset on, for reading a raster in large
// pieces. A stream over a file is read at offsets on its descriptor: each
// piece lands whole in the caller's buffer in one system call, and the
// stream's own buffer and position play no part. Any other stream is read
// with fread.
class KByteSource {
 public:
  KByteSource(FILE* file, int64_t offset);

  // Up to count bytes; fewer only at the end of the file or on an error.
  size_t Read(unsigned char* buffer, size_t count);
  // The stream could not be positioned or failed to read.
  bool Failed() const { return failed_; }

 private:
  FILE* file_;
  int descriptor_;
  int64_t offset_;
  bool failed_;
};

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
