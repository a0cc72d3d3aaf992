// Helpers for the file tests, over the shared test support: a stream that
// shrinks while it is read, a dirtied heap, and a fixture that loads bytes.
#ifndef QUORREL_TESTS_CORE_FILETESTSUPPORT_H
#define QUORREL_TESTS_CORE_FILETESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "image/KRgb.h"
#include "tests/support/Bytes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PictureChecks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

namespace ktest {

// A stream that reads count bytes from data: in memory where the C library
// can (fmemopen), else a temporary file holding a copy.
inline FILE* ReadStream(const void* data, size_t count) {
#ifdef _WIN32
  FILE* stream = std::tmpfile();
  if (stream != nullptr &&
      (std::fwrite(data, 1, count, stream) != count || std::fseek(stream, 0, SEEK_SET) != 0)) {
    std::fclose(stream);
    stream = nullptr;
  }
  return stream;
#else
  return fmemopen(const_cast<void*>(data), count, "rb");
#endif
}

#ifdef _WIN32
// Why the tests of ShrinkingStream are skipped on Windows.
constexpr const char* kNoShrinkingStream =
    "needs a stream with read and seek functions of its own (fopencookie), which Windows' C library lacks";
#else
// A stream over bytes that claims, when asked for its end, to be longer
// than it is: as a file that shrinks while it is being read.
inline FILE* ShrinkingStream(Bytes& bytes, long claimedExtra) {
  struct State {
    Bytes* Data;
    long Position;
    long Extra;
  };
  static const cookie_io_functions_t functions = {
      [](void* cookie, char* buffer, size_t size) -> ssize_t {
        auto* state = static_cast<State*>(cookie);
        const long left = static_cast<long>(state->Data->size()) - state->Position;
        const size_t count = left > 0 ? std::min(size, static_cast<size_t>(left)) : 0;
        std::memcpy(buffer, state->Data->data() + state->Position, count);
        state->Position += static_cast<long>(count);
        return static_cast<ssize_t>(count);
      },
      nullptr,
      [](void* cookie, off64_t* offset, int whence) -> int {
        auto* state = static_cast<State*>(cookie);
        const long end = static_cast<long>(state->Data->size()) + state->Extra;
        const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? state->Position : end;
        state->Position = base + static_cast<long>(*offset);
        *offset = state->Position;
        return 0;
      },
      [](void* cookie) -> int {
        delete static_cast<State*>(cookie);
        return 0;
      },
  };
  return fopencookie(new State{&bytes, 0, claimedExtra}, "rb", functions);
}
#endif

// Leaves freed blocks full of a pattern on the heap, so that memory a
// reader forgets to clear shows itself.
inline void DirtyTheHeap(size_t blockBytes, int blocks) {
  std::vector<unsigned char*> taken;
  for (int k = 0; k < blocks; ++k) {
    taken.push_back(static_cast<unsigned char*>(std::malloc(blockBytes)));
    std::memset(taken.back(), 0xAB, blockBytes);
  }
  for (unsigned char* block : taken) {
    std::free(block);
  }
}

// A picture loaded through Load from bytes written into a scratch folder
// under the given file name.
class ReaderFixture : public testing::Test {
 protected:
  explicit ReaderFixture(const char* fileName) : fileName_(fileName) {}

  int LoadBytes(const Bytes& bytes) {
    KLoadFailure failure;
    return LoadBytes(bytes, failure);
  }

  int LoadBytes(const Bytes& bytes, KLoadFailure& failure) {
    const std::string path = (folder_ / fileName_).string();
    EXPECT_TRUE(WriteFile(path, bytes)) << path;
    return picture_.Load(path.c_str(), failure);
  }

  void ExpectEmpty() const { EXPECT_EQ(ktest::WhyNotEmpty(picture_), ""); }

  KTempFolder folder_;
  KRgb picture_;

 private:
  std::string fileName_;
};

}  // namespace ktest

#endif
