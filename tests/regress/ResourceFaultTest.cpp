// Pictures that memory cannot hold, and headers that promise far more than
// their files give: the readers must fail cleanly or cost only what the file
// really holds. Each case runs in a child process with its own limits.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using ktest::Bytes;
using ktest::KTempFolder;
using ktest::RunInChild;

// Bytes of address space the process has mapped now.
long long MappedBytes() {
  long long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lld", &pages) != 1) {
      pages = 0;
    }
    std::fclose(statm);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

// Leaves the process headroom bytes of address space beyond what it has.
std::string LimitAddressSpace(long long headroom) {
  const long long mapped = MappedBytes();
  if (mapped <= 0) {
    return "cannot read /proc/self/statm";
  }
  const rlimit limit{static_cast<rlim_t>(mapped + headroom), static_cast<rlim_t>(mapped + headroom)};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    return "setrlimit(RLIMIT_AS) failed";
  }
  return "";
}

long MaxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string Describe(const KRgb& picture) {
  return std::to_string(picture.Width) + " x " + std::to_string(picture.Height) + ", Depth " +
         std::to_string(picture.Depth) + (picture.R != nullptr ? ", planes" : ", no planes");
}

struct KLargeFile {
  std::string Name;
  Bytes Data;
};

// Legal headers (under 2 GiB of samples) asking for 16384 x 16384 pixels,
// 805 MB of samples, in files of a few bytes.
std::vector<KLargeFile> FilesTooLargeForMemory() {
  ktest::Bmp rgb24;
  rgb24.Width = 16384;
  rgb24.Height = 16384;
  rgb24.Pixels = ktest::Pattern(30, 1);
  ktest::Bmp palette8 = rgb24;
  palette8.BitCount = 8;
  palette8.Height = -16384;
  palette8.Table = ktest::GreyPalette(256);
  ktest::Bmp mono = rgb24;
  mono.BitCount = 1;
  mono.Table = ktest::GreyPalette(2);
  return {
      {"P6", ktest::Pnm("P6\n16384 16384\n255\n", ktest::Pattern(30, 2))},
      {"P5", ktest::Pnm("P5\n16384 16384\n255\n", ktest::Pattern(30, 3))},
      {"BMP 24 bits", ktest::Build(rgb24)},
      {"BMP 8 bits top-down", ktest::Build(palette8)},
      {"BMP 1 bit", ktest::Build(mono)},
  };
}

class ResourceFaults : public ::testing::Test {
 protected:
  KTempFolder Folder;
};

TEST_F(ResourceFaults, PictureBeyondTheAddressSpaceLimitFailsCleanly) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory and cannot run under RLIMIT_AS";
  }
  const std::string small = (Folder / "small.ppm").string();
  ASSERT_TRUE(ktest::WriteFile(small, ktest::Pnm("P6\n2 2\n255\n", ktest::Pattern(12, 4))));
  for (const KLargeFile& large : FilesTooLargeForMemory()) {
    SCOPED_TRACE(large.Name);
    const std::string path = (Folder / "large").string();
    ASSERT_TRUE(ktest::WriteFile(path, large.Data));
    const std::string failure = RunInChild([&]() -> std::string {
      const std::string limited = LimitAddressSpace(64ll << 20);
      if (!limited.empty()) {
        return limited;
      }
      const size_t heldBefore = mallinfo2().uordblks;
      KRgb picture;
      const int code = picture.Load(path.c_str());
      if (code != 0) {
        return "Load gave " + std::to_string(code) + " for a picture that cannot fit";
      }
      const std::string notEmpty = ktest::WhyNotEmpty(picture);
      if (!notEmpty.empty()) {
        return "the failed Load left a picture: " + notEmpty;
      }
      // Whatever rows the reader had obtained before memory ran out are
      // given back, not kept.
      const size_t heldAfter = mallinfo2().uordblks;
      if (heldAfter > heldBefore + (64u << 10)) {
        return "the failed Load kept " + std::to_string(heldAfter - heldBefore) + " bytes";
      }
      // The process goes on, and the same picture can load a file that fits.
      if (picture.Load(small.c_str()) != 102 || picture.Width != 2 || picture.Height != 2) {
        return "a small file no longer loads after the failure";
      }
      return "";
    });
    EXPECT_EQ(failure, "");
  }
}

TEST_F(ResourceFaults, AllocateAndCopyThrowBadAllocAndLeaveThePictureEmpty) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory and cannot run under RLIMIT_AS";
  }
  const std::string failure = RunInChild([]() -> std::string {
    KRgb source;
    source.Allocate(4096, 4096);  // 48 MiB of samples
    KRgb target;
    target.Allocate(3, 3);
    const std::string limited = LimitAddressSpace(32ll << 20);
    if (!limited.empty()) {
      return limited;
    }
    try {
      target = source;
      return "copying beyond the limit succeeded";
    } catch (const std::bad_alloc&) {
    }
    if (target.Width != 0 || target.Height != 0 || target.R != nullptr || target.G != nullptr ||
        target.B != nullptr) {
      return "a failed copy left " + Describe(target);
    }
    KRgb other;
    other.Allocate(2, 2);
    try {
      other.Allocate(16384, 16384);
      return "allocating beyond the limit succeeded";
    } catch (const std::bad_alloc&) {
    }
    if (other.Width != 0 || other.Height != 0 || other.R != nullptr || other.G != nullptr ||
        other.B != nullptr) {
      return "a failed Allocate left " + Describe(other);
    }
    return "";
  });
  EXPECT_EQ(failure, "");
}

struct KPromise {
  std::string Name;
  Bytes Data;
  int Code;
  int Width;
  int Height;
  int FirstRow;                    // picture row that the file's bytes fill
  unsigned char Red, Green, Blue;  // first pixel of that row
};

// Legal headers promising over a gigabyte of samples in files of a few dozen
// bytes: 200000 x 2000 pixels, and single rows whose sample counts come
// close to 2^31. The rows are wide enough for the allocator to take each
// straight from the kernel, already zero, so that only the rows the reader
// writes cost memory.
std::vector<KPromise> HugePromises() {
  constexpr int32_t kWidth = 200000;
  constexpr int32_t kHeight = 2000;
  const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight);
  ktest::Bmp bottomUp;
  bottomUp.Width = kWidth;
  bottomUp.Height = kHeight;
  bottomUp.Pixels = {30, 20, 10, 60, 50, 40};
  ktest::Bmp topDown = bottomUp;
  topDown.Height = -kHeight;
  ktest::Bmp palette8 = bottomUp;
  palette8.BitCount = 8;
  palette8.Table = ktest::Palette({0x000000, 0x0A141E});
  palette8.Pixels = {1, 0, 1};
  ktest::Bmp rgb32 = topDown;
  rgb32.BitCount = 32;
  rgb32.Pixels = {30, 20, 10, 0xFF};
  ktest::Bmp longRow;
  longRow.BitCount = 1;
  longRow.Width = 700000000;
  longRow.Height = 1;
  longRow.Table = ktest::Palette({0x000000, 0x0A141E});
  longRow.Pixels = {0x80};
  return {
      {"P6", ktest::Pnm("P6\n" + size + "\n255\n", {10, 20, 30, 40}), 102, kWidth, kHeight, 0, 10, 20, 30},
      {"P5", ktest::Pnm("P5\n" + size + "\n255\n", {10, 20, 30}), 101, kWidth, kHeight, 0, 10, 10, 10},
      {"BMP 24 bits bottom-up", ktest::Build(bottomUp), 224, kWidth, kHeight, kHeight - 1, 10, 20, 30},
      {"BMP 24 bits top-down", ktest::Build(topDown), 224, kWidth, kHeight, 0, 10, 20, 30},
      {"BMP 8 bits", ktest::Build(palette8), 208, kWidth, kHeight, kHeight - 1, 10, 20, 30},
      {"BMP 32 bits", ktest::Build(rgb32), 232, kWidth, kHeight, 0, 10, 20, 30},
      {"P6 one row of 700 million pixels", ktest::Pnm("P6 700000000 1 255\n", {10, 20, 30}), 102, 700000000,
       1, 0, 10, 20, 30},
      {"BMP 1 bit one row of 700 million pixels", ktest::Build(longRow), 201, 700000000, 1, 0, 10, 20, 30},
  };
}

TEST_F(ResourceFaults, HugeHeaderInATinyFileCostsOnlyWhatTheFileHolds) {
  if (kAddressSanitizer) {
    GTEST_SKIP()
        << "AddressSanitizer's allocator and shadow memory touch what the plain allocator leaves alone";
  }
  for (const KPromise& promise : HugePromises()) {
    SCOPED_TRACE(promise.Name);
    const std::string path = (Folder / "promise").string();
    ASSERT_TRUE(ktest::WriteFile(path, promise.Data));
    const std::string failure = RunInChild([&]() -> std::string {
      // Fixed, so that no earlier free in this process has raised it.
      mallopt(M_MMAP_THRESHOLD, 128 * 1024);
      const long before = MaxResidentKiB();
      KRgb picture;
      const int code = picture.Load(path.c_str());
      const long grownMiB = (MaxResidentKiB() - before) / 1024;
      if (code != promise.Code || picture.Width != promise.Width || picture.Height != promise.Height) {
        return "Load gave " + std::to_string(code) + ", " + Describe(picture);
      }
      const int y = promise.FirstRow;
      if (picture.R[y][0] != promise.Red || picture.G[y][0] != promise.Green ||
          picture.B[y][0] != promise.Blue) {
        return "the first pixel in the file is not where it belongs";
      }
      const int last = picture.Height - 1 - y;
      const int right = picture.Width - 1;
      if ((picture.R[last][right] | picture.G[last][right] | picture.B[last][right]) != 0) {
        return "a pixel the file does not have is not 0";
      }
      // The planes alone are over a gigabyte; a reader that fills or copies
      // them whole, or zeroes a raster buffer, goes far beyond this.
      if (grownMiB > 128) {
        return "reading a file of " + std::to_string(promise.Data.size()) + " bytes took " +
               std::to_string(grownMiB) + " MiB of memory";
      }
      return "";
    });
    EXPECT_EQ(failure, "");
  }
}

}  // namespace
