// Byte-level reading and writing shared by the readers and the writer.
#include "KFileBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "KFileSystem.h"

// Gathers bytes from streams, descriptors or memory and assembles little-endian header values from
// them. In a byte source, Next takes single bytes from a window, while Read empties that window
// first and then has Fetch put the rest straight into the caller's buffer. Fetch advances
// fetched_, from which Offset is derived, and leaves failures to Fail. The word and dword readers
// sit on Next or getc and share one rule: a missing byte counts as 0.
size_t ReadUpTo(FILE* file, unsigned char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    const size_t piece = std::fread(buffer + got, 1, count - got, file);
    if (piece == 0) {
      break;
    }
    got += piece;
  }
  return got;
}

// The empty window makes the first Next fetch. With a descriptor, offset only has to be remembered
// in fetched_, because ReadAt is given it on each call; a stream without one is read by fread and
// must be moved there first.
KByteSource::KByteSource(FILE* file, int64_t offset)
    : file_(file), descriptor_(fileno(file)), fetched_(offset) {
  window_ = next_ = end_ = ahead_;
  if (descriptor_ < 0) {
    failed_ = std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0;
  }
}

// fetched_ starts at count, as if all had been read, so that Offset gives count - count = 0 at the
// start.
KByteSource::KByteSource(const unsigned char* data, size_t count)
    : inMemory_(true), memory_(data), memorySize_(count), fetched_(static_cast<int64_t>(count)) {
  // The whole of the memory is the window; nothing is ever fetched.
  window_ = next_ = data;
  end_ = data + count;
}

size_t KByteSource::Fetch(unsigned char* buffer, size_t count) {
  if (failed_ || !positioned_ || inMemory_ || count == 0) {
    return 0;
  }
  if (descriptor_ < 0) {
    const size_t got = ReadUpTo(file_, buffer, count);
    // fread returns a short count both at the end and on an error; ferror tells them apart. Bytes
    // that arrived before the error are still counted and returned.
    if (std::ferror(file_) != 0) {
      Fail();
    }
    fetched_ += static_cast<int64_t>(got);
    return got;
  }
  const int64_t got = KFileSystem::ReadAt(descriptor_, buffer, count, fetched_);
  if (got < 0) {
    Fail();
    return 0;
  }
  fetched_ += got;
  return static_cast<size_t>(got);
}

// Must run directly after the call that failed, since a later system call could replace the
// thread's error code.
void KByteSource::Fail() {
  if (!failed_) {
    error_ = KFileSystem::LastSystemError();
  }
  failed_ = true;
}

size_t KByteSource::Read(unsigned char* buffer, size_t count) {
  const size_t buffered = std::min(count, static_cast<size_t>(end_ - next_));
  if (buffered > 0) {
    std::memcpy(buffer, next_, buffered);
    next_ += buffered;
  }
  size_t got = buffered;
  // The rest straight from the file, in as few calls as it gives it.
  while (got < count) {
    const size_t piece = Fetch(buffer + got, count - got);
    if (piece == 0) {
      break;
    }
    got += piece;
  }
  // A short read counts as the end only if nothing has failed, so that an I/O error is not taken
  // for a file that is too short.
  reachedEnd_ = reachedEnd_ || (got < count && !failed_);
  return got;
}

int KByteSource::Next() {
  if (next_ == end_) {
    const size_t got = inMemory_ ? 0 : Fetch(ahead_, kAheadBytes);
    if (!inMemory_) {
      window_ = next_ = ahead_;
      end_ = ahead_ + got;
    }
    // Reached in memory too, where the window cannot be refilled. Nothing was given, so next_
    // stays at end_.
    if (got == 0) {
      reachedEnd_ = reachedEnd_ || !failed_;
      return -1;
    }
  }
  return *next_++;
}

void KByteSource::StepBack() {
  if (next_ > window_) {
    --next_;
  }
}

// After a first fetch of 4096 bytes of which 10 were taken, 4096 - 4086 gives 10.
int64_t KByteSource::Offset() const { return fetched_ - (end_ - next_); }

// Leaves failed_ and reachedEnd_ as they are: after a failure, Fetch gives nothing more even when
// Seek succeeds.
bool KByteSource::Seek(int64_t offset) {
  // A failed Seek leaves fetched_ at 0 with an empty window, which a Seek to 0 would match without
  // moving the stream; the old state rules that out.
  const bool wasPositioned = positioned_;
  positioned_ = offset >= 0;
  if (inMemory_) {
    // Past the end there is nothing to read, as in a file.
    const auto size = static_cast<int64_t>(memorySize_);
    const bool inside = positioned_ && offset <= size;
    window_ = inside ? memory_ : memory_ + size;
    next_ = inside ? memory_ + offset : window_;
    end_ = memory_ + size;
    // Past the end the window is empty and fetched_ holds offset itself, so Offset still reports
    // it: with 10 bytes, Seek(12) gives 12, and Seek(4) gives 10 - 6 = 4.
    fetched_ = positioned_ && !inside ? offset : size;
    return positioned_;
  }
  const int64_t windowStart = fetched_ - (end_ - window_);
  if (wasPositioned && positioned_ && offset >= windowStart && offset <= fetched_) {
    next_ = window_ + (offset - windowStart);  // within the bytes at hand
    return true;
  }
  window_ = next_ = end_ = ahead_;
  positioned_ =
      positioned_ && (descriptor_ >= 0 || std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0);
  fetched_ = positioned_ ? offset : 0;
  return positioned_;
}

int64_t KByteSource::BytesFrom(int64_t offset) {
  if (inMemory_) {
    return offset < static_cast<int64_t>(memorySize_) ? static_cast<int64_t>(memorySize_) - offset : 0;
  }
  // The :: is needed, as the member of the same name hides the free function.
  return ::BytesFrom(file_, offset);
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
    // The bytes 0x34 0x12 give 0x1234; if the file ends after the first, the result is 0x0034. The
    // cast comes before the shift because a high byte moved up by 24 would not fit a signed int.
    value |= static_cast<uint32_t>(byte) << (8 * k);
  }
  return value;
}

bool WriteLittleEndian(uint32_t value, int size, FILE* file) {
  // Room for four bytes, so size must not exceed 4.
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
  // The position is noted first because finding the end moves the stream; failing to return to it
  // also gives -1.
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) {
    return -1;
  }
  return end > offset ? end - offset : 0;
}

namespace {

uint32_t ReadLittleEndian(KByteSource& source, int size) {
  uint32_t value = 0;
  for (int k = 0; k < size; ++k) {
    const int byte = source.Next();
    // Next has then set ReachedEnd or the source has Failed, which lets a caller tell a missing
    // byte from a real 0.
    if (byte < 0) {
      break;
    }
    value |= static_cast<uint32_t>(byte) << (8 * k);
  }
  return value;
}

}  // namespace

uint16_t ReadWord(KByteSource& source) { return static_cast<uint16_t>(ReadLittleEndian(source, 2)); }

uint32_t ReadDword(KByteSource& source) { return ReadLittleEndian(source, 4); }
