// Byte-level reading and writing shared by the readers and the writer.
#include "KFileBytes.h"

#include <cstdint>

#include "KFileSystem.h"

size_t ReadUpTo(FILE* file, unsigned char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    // A short piece is not taken as the end: the loop asks again for the rest until a read gives
    // 0, which end of file and an error both do.
    const size_t piece = std::fread(buffer + got, 1, count - got, file);
    if (piece == 0) {
      break;
    }
    got += piece;
  }
  return got;
}

KByteSource::KByteSource(FILE* file, int64_t offset)
    : file_(file), descriptor_(fileno(file)), offset_(offset), failed_(false) {
  // Only a stream without a descriptor is moved, since its reads start at its own position; if
  // that fails, every Read gives 0.
  if (descriptor_ < 0) {
    failed_ = std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0;
  }
}

size_t KByteSource::Read(unsigned char* buffer, size_t count) {
  if (failed_) {
    return 0;
  }
  if (descriptor_ < 0) {
    const size_t got = ReadUpTo(file_, buffer, count);
    // Bytes that came before the error are still returned here, while an error in ReadAt below
    // yields none.
    failed_ = std::ferror(file_) != 0;
    return got;
  }
  const int64_t got = KFileSystem::ReadAt(descriptor_, buffer, count, offset_);
  if (got < 0) {
    failed_ = true;
    return 0;
  }
  offset_ += got;
  return static_cast<size_t>(got);
}

namespace {

// One little-endian value of size bytes; missing bytes are 0.
uint32_t ReadLittleEndian(FILE* file, int size) {
  uint32_t value = 0;
  for (int k = 0; k < size; ++k) {
    const int byte = std::getc(file);
    if (byte == EOF) {
      break;
    }
    // Bytes 34 12 (hex) give 0x1234; if the file ends after 34, the result is 0x0034. size may be
    // at most 4, the width of value.
    value |= static_cast<uint32_t>(byte) << (8 * k);
  }
  return value;
}

bool WriteLittleEndian(uint32_t value, int size, FILE* file) {
  unsigned char bytes[4];
  for (int k = 0; k < size; ++k) {
    bytes[k] = static_cast<unsigned char>(value >> (8 * k));
  }
  return std::fwrite(bytes, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
}

}  // namespace

uint16_t ReadWord(FILE* file) { return static_cast<uint16_t>(ReadLittleEndian(file, 2)); }

uint32_t ReadDword(FILE* file) { return ReadLittleEndian(file, 4); }

bool WriteWord(uint16_t value, FILE* file) { return WriteLittleEndian(value, 2, file); }

bool WriteDword(uint32_t value, FILE* file) { return WriteLittleEndian(value, 4, file); }

int64_t BytesFrom(FILE* file, int64_t offset) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) {
    return -1;
  }
  // With 100 bytes in the stream, offset 54 gives 46 and offset 120 gives 0, so a negative result
  // means only failure.
  return end > offset ? end - offset : 0;
}
