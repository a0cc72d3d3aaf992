// Helpers of the regression and fault tests, over the shared test support:
// the rules every loaded picture must satisfy.
#ifndef QUORREL_TESTS_REGRESS_TESTSUPPORT_H
#define QUORREL_TESTS_REGRESS_TESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/KRgb.h"
#include "image/KSanitizers.h"
#include "tests/support/Bytes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PictureChecks.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

namespace ktest {

// What every Load must leave behind: an empty picture after a failure;
// after a success a Depth that matches the code, a size of 0 or more, and
// either no planes or three planes of Height rows of Width bytes.
inline void ExpectConsistent(const KRgb& picture, int code) {
  if (code == 0) {
    EXPECT_EQ(ktest::WhyNotEmpty(picture), "");
    return;
  }
  if (code >= 300 && code < 400) {
    // PNG: a palette (Depth 24) and grey (Depth 8) may give the same code.
    EXPECT_TRUE(picture.Depth == 8 || picture.Depth == 24) << picture.Depth;
  } else {
    const int depth = code == 101 ? 8 : code == 102 ? 24 : code == 408 ? 8 : code > 400 ? 24 : code - 200;
    EXPECT_EQ(picture.Depth, depth);
  }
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
inline void ExpectRoundTrip(const KRgb& picture, const KTempFolder& folder) {
  if (picture.Width <= 0 || picture.Height <= 0) {
    return;
  }
  const std::string target = (folder / "saved.bmp").u8string();
  std::remove(target.c_str());
  const std::vector<std::string> before = ListFolder(folder.Path().u8string());
  ASSERT_EQ(picture.SaveBmp(target.c_str()), 1);
  std::vector<std::string> expected = before;
  expected.push_back("saved.bmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListFolder(folder.Path().u8string()), expected);
  KRgb again;
  EXPECT_EQ(again.Load(target.c_str()), 224);
  EXPECT_EQ(again.Depth, 24);
  EXPECT_TRUE(SamePixels(picture, again));
}

}  // namespace ktest

#endif
