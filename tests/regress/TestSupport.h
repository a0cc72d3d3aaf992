// Helpers of the regression and fault tests: a private folder for files, byte
// access to them, the rules every loaded picture must satisfy, and a way to
// run a piece of a test in a child process.
#ifndef QUORREL_TESTS_REGRESS_TESTSUPPORT_H
#define QUORREL_TESTS_REGRESS_TESTSUPPORT_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/SampleFiles.h"
#include "image/KRgb.h"
#include "tests/Sanitizers.h"

namespace kregress {

using ksample::Bytes;

using ::kAddressSanitizer;

inline bool WriteBytes(const std::string& path, const Bytes& data) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && written;
}

// The file's bytes; empty when it cannot be read.
inline Bytes ReadBytes(const std::string& path) {
  Bytes data;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return data;
  }
  unsigned char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    data.insert(data.end(), buffer, buffer + got);
  }
  std::fclose(file);
  return data;
}

inline bool Exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

inline void RemoveTree(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    chmod(path.c_str(), 0700);
    for (const std::string& name : ListFolder(path)) {
      RemoveTree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorrel-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      Path_ = pattern;
    }
  }
  ~TempFolder() {
    if (!Path_.empty()) {
      RemoveTree(Path_);
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Ok() const { return !Path_.empty(); }
  const std::string& Path() const { return Path_; }
  std::string operator/(const std::string& name) const { return Path_ + "/" + name; }

 private:
  std::string Path_;
};

// What every Load must leave behind: an empty picture after a failure;
// after a success a Depth that matches the code, a size of 0 or more, and
// either no planes or three planes of Height rows of Width bytes.
inline void ExpectConsistent(const KRgb& picture, int code) {
  if (code == 0) {
    EXPECT_EQ(picture.Width, 0);
    EXPECT_EQ(picture.Height, 0);
    EXPECT_EQ(picture.Depth, 0);
    EXPECT_EQ(picture.R, nullptr);
    EXPECT_EQ(picture.G, nullptr);
    EXPECT_EQ(picture.B, nullptr);
    return;
  }
  const int depth = code == 101 ? 8 : code == 102 ? 24 : code - 200;
  EXPECT_EQ(picture.Depth, depth);
  EXPECT_GE(picture.Width, 0);
  EXPECT_GE(picture.Height, 0);
  if (picture.Width > 0 && picture.Height > 0) {
    ASSERT_NE(picture.R, nullptr);
    ASSERT_NE(picture.G, nullptr);
    ASSERT_NE(picture.B, nullptr);
    unsigned sum = 0;
    for (int y = 0; y < picture.Height; ++y) {
      for (int x = 0; x < picture.Width; ++x) {
        sum += picture.R[y][x] + picture.G[y][x] + picture.B[y][x];
      }
    }
    // Reading every sample is the point (a short row shows under the
    // sanitizers); the sum itself says nothing.
    (void)sum;
  }
}

inline bool SamePixels(const KRgb& a, const KRgb& b) {
  if (a.Width != b.Width || a.Height != b.Height) {
    return false;
  }
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) {
      if (a.R[y][x] != b.R[y][x] || a.G[y][x] != b.G[y][x] || a.B[y][x] != b.B[y][x]) {
        return false;
      }
    }
  }
  return true;
}

// A loaded picture with pixels, saved as BMP and loaded again, comes back as
// a 24-bit BMP with the same size and samples, and the folder holds the
// saved file only.
inline void ExpectRoundTrip(const KRgb& picture, const TempFolder& folder) {
  if (picture.Width <= 0 || picture.Height <= 0) {
    return;
  }
  const std::string target = folder / "saved.bmp";
  unlink(target.c_str());
  const std::vector<std::string> before = ListFolder(folder.Path());
  ASSERT_EQ(picture.SaveBmp(target.c_str()), 1);
  std::vector<std::string> expected = before;
  expected.push_back("saved.bmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFolder(folder.Path()), expected);
  KRgb again;
  EXPECT_EQ(again.Load(target.c_str()), 224);
  EXPECT_EQ(again.Depth, 24);
  EXPECT_TRUE(SamePixels(picture, again));
}

// Runs body in a forked child process, for what a test must not do to its
// own process: lower its limits, change its user, run out of memory. The
// result is "" when the child passed, otherwise its message, or how it
// ended when it gave none.
inline std::string RunInChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    return std::string("pipe: ") + std::strerror(errno);
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return std::string("fork: ") + std::strerror(errno);
  }
  if (child == 0) {
    close(channel[0]);
    const std::string message = body();
    const char* bytes = message.data();
    size_t left = message.size();
    while (left > 0) {
      const ssize_t written = write(channel[1], bytes, left);
      if (written <= 0) {
        break;
      }
      bytes += written;
      left -= static_cast<size_t>(written);
    }
    close(channel[1]);
    // No destructors, no exit handlers: the child shares them with the
    // parent, which runs them.
    _exit(message.empty() ? 0 : 1);
  }
  close(channel[1]);
  std::string message;
  char buffer[512];
  ssize_t got;
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
    message.append(buffer, static_cast<size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    return message + " (child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && message.empty()) {
    return "child exited with " + std::to_string(WEXITSTATUS(status));
  }
  return message;
}

}  // namespace kregress

#endif
