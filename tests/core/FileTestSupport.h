// Helpers for the file tests: a scratch folder, byte strings built from
// little-endian fields, and a child process for what must not touch the test
// process itself (file-size limits, dropped privileges).
#ifndef QUORREL_TESTS_CORE_FILETESTSUPPORT_H
#define QUORREL_TESTS_CORE_FILETESTSUPPORT_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace filetest {

using Bytes = std::vector<unsigned char>;

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void PutLe(Bytes& out, uint32_t value, int size) {
  for (int k = 0; k < size; ++k) {
    out.push_back(static_cast<unsigned char>(value >> (8 * k)));
  }
}

// A folder of its own under the system's temporary folder, removed with
// everything in it. Readable by every user, so that a child that dropped its
// privileges can reach what the test puts there.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/quorrel-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      std::abort();
    }
    path_ = made;
    chmod(path_.c_str(), 0755);
  }
  ~TempFolder() { Remove(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  static void Remove(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
      return;
    }
    if (S_ISDIR(status.st_mode)) {
      chmod(path.c_str(), 0700);
      for (const std::string& name : Names(path)) {
        Remove(path + "/" + name);
      }
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }

 public:
  // The names in a folder, without "." and "..".
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
      return names;
    }
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.insert(name);
      }
    }
    closedir(dir);
    return names;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// Runs body in a child process and returns its result (0 to 255), or -1 when
// the child did not end normally.
inline int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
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
    const std::string path = folder_.Path(fileName_);
    WriteFile(path, bytes);
    return picture_.Load(path.c_str(), failure);
  }

  void ExpectEmpty() const {
    EXPECT_EQ(picture_.Width, 0);
    EXPECT_EQ(picture_.Height, 0);
    EXPECT_EQ(picture_.Depth, 0);
    EXPECT_EQ(picture_.R, nullptr);
    EXPECT_EQ(picture_.G, nullptr);
    EXPECT_EQ(picture_.B, nullptr);
  }

  TempFolder folder_;
  KRgb picture_;

 private:
  std::string fileName_;
};

}  // namespace filetest

#endif
