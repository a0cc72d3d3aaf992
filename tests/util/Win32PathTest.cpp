// The file search and the long-path expansion on Windows, where both are the
// system's own: stored spellings, UTF-8 names, and the 8.3 short paths that
// GetShortPathNameW gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/KRgb.h"
#include "platform/win/FindFile.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowsFiles.h"
#include "util/LongPath.h"

namespace {

// A folder and a file with long Japanese names, below a folder of the test's
// own; the file is a small BMP picture.
class Win32Paths : public testing::Test {
 protected:
  void SetUp() override {
    Root = ktest::MakeTempFolder("quorrel-paths");
    ASSERT_FALSE(Root.empty());
    Folder = Root + "\\長いフォルダの名前 Long Folder";
    File = Folder + "\\日本語のファイル名 Picture.bmp";
    ASSERT_TRUE(ktest::MakeFolder(Folder));
    KRgb picture;
    picture.Allocate(3, 2);
    picture.R[1][2] = 200;
    ASSERT_EQ(picture.SaveBmp(File.c_str()), 1);
  }
  void TearDown() override { ktest::RemoveTree(Root); }

  // ExpandLongPath on a copy of path in a buffer of MAX_PATH bytes; the
  // result, or "<failed>" with the buffer checked to be unchanged.
  static std::string Expand(const std::string& path) {
    char buffer[MAX_PATH];
    std::memset(buffer, 'Z', sizeof buffer);
    if (path.size() >= sizeof buffer) return "<too long>";
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    char before[sizeof buffer];
    std::memcpy(before, buffer, sizeof buffer);
    if (ExpandLongPath(buffer) != 1) {
      EXPECT_EQ(std::memcmp(buffer, before, sizeof buffer), 0) << path;
      return "<failed>";
    }
    return buffer;
  }

  std::string Root;
  std::string Folder;
  std::string File;
};

TEST_F(Win32Paths, FindFirstFileGivesTheStoredNameOfTheLastComponent) {
  WIN32_FIND_DATAA data;
  std::string upper = File;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  HANDLE search = FindFirstFileA(upper.c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "日本語のファイル名 Picture.bmp");
  EXPECT_NE(FindClose(search), 0);
}

TEST_F(Win32Paths, FailedSearchLeavesTheRecordAlone) {
  WIN32_FIND_DATAA data;
  std::memset(data.cFileName, 'Z', sizeof data.cFileName);
  EXPECT_EQ(FindFirstFileA((Folder + "\\missing.bmp").c_str(), &data), INVALID_HANDLE_VALUE);
  for (char c : data.cFileName) ASSERT_EQ(c, 'Z');
  EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), 0);
  EXPECT_EQ(FindClose(nullptr), 0);
}

TEST_F(Win32Paths, ShortPathExpandsToTheLongSpelling) {
  const std::string shortPath = ktest::ShortPathOf(File);
  ASSERT_FALSE(shortPath.empty());
  // Both long names have a short form of their own.
  EXPECT_EQ(shortPath.find("長い"), std::string::npos) << shortPath;
  EXPECT_NE(shortPath.find('~'), std::string::npos) << shortPath;
  EXPECT_EQ(Expand(shortPath), File);

  const std::string shortFolder = ktest::ShortPathOf(Folder);
  ASSERT_FALSE(shortFolder.empty());
  EXPECT_EQ(Expand(shortFolder + "\\日本語のファイル名 picture.BMP"), File);
}

// Slashes are separators to Windows but not to the expansion, which needs a
// backslash behind the drive: such a path is loaded as given.
TEST_F(Win32Paths, PathThatDoesNotExpandIsLeftAsItWasAndStillOpens) {
  std::string slashed = File;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  EXPECT_EQ(Expand(slashed), "<failed>");
  KRgb picture;
  ASSERT_EQ(picture.Load(slashed.c_str()), 224);
  EXPECT_EQ(picture.R[1][2], 200);
}

}  // namespace
