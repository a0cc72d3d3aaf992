#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DriveFolder.h"
#include "platform/win/FindFile.h"

namespace {

class FindFile : public testing::Test {
 protected:
  FindFile() : Drive('D') {
    Drive.AddFolder("Pictures/Summer 2023");
    Drive.AddFile("Pictures/Summer 2023/Beach Photo.bmp");
    Drive.AddFolder("Case");
    Drive.AddFile("Case/Name.bmp");
    Drive.AddFile("Case/NAME.bmp");
    Drive.AddFile("\x82\x61.bmp");
    Drive.AddFile("Top File.bmp");
  }

  // The stored name found for path, or "<none>"; checks that a failed search
  // leaves the record alone and that a successful one can be closed.
  static std::string Find(const char* path) {
    WIN32_FIND_DATAA data;
    std::memset(data.cFileName, 'Z', sizeof data.cFileName);
    HANDLE search = FindFirstFileA(path, &data);
    if (search == INVALID_HANDLE_VALUE) {
      for (char c : data.cFileName) EXPECT_EQ(c, 'Z') << path;
      return "<none>";
    }
    EXPECT_NE(FindClose(search), 0) << path;
    return data.cFileName;
  }

  TDriveFolder Drive;
};

TEST_F(FindFile, GivesTheLastComponentAsStored) {
  EXPECT_EQ(Find("D:\\Pictures\\Summer 2023\\Beach Photo.bmp"), "Beach Photo.bmp");
  EXPECT_EQ(Find("D:\\PICTURES\\summer 2023\\beach photo.BMP"), "Beach Photo.bmp");
  EXPECT_EQ(Find("D:\\pictures\\SUMMER 2023"), "Summer 2023");
  EXPECT_EQ(Find("d:\\top file.bmp"), "Top File.bmp");
}

TEST_F(FindFile, ExactSpellingWinsOverCaseDifference) {
  EXPECT_EQ(Find("D:\\Case\\Name.bmp"), "Name.bmp");
  EXPECT_EQ(Find("D:\\Case\\NAME.bmp"), "NAME.bmp");
  // Neither is exact: the smaller in byte order, whatever the listing's order.
  EXPECT_EQ(Find("D:\\case\\name.BMP"), "NAME.bmp");
}

TEST_F(FindFile, SecondByteOfTwoByteCharacterIsNotCaseFolded) {
  EXPECT_EQ(Find("D:\\\x82\x61.BMP"), "\x82\x61.bmp");
  EXPECT_EQ(Find("D:\\\x82\x41.bmp"), "<none>");
}

TEST_F(FindFile, WithoutBackslashBehindColonStartsAtTheDriveRoot) {
  EXPECT_EQ(Find("D:pictures\\summer 2023"), "Summer 2023");
}

TEST_F(FindFile, FindsNothingOutsideTheDriveFolders) {
  const char* paths[] = {
      "D:\\Pictures\\Winter",                   // missing
      "D:\\Pictures\\Winter\\Beach Photo.bmp",  // missing folder on the way
      "D:\\Top File.bmp\\Beach Photo.bmp",      // a file used as a folder
      "D:\\Pictures\\",                         // empty last component
      "D:\\Pictures\\\\Summer 2023",            // empty component
      "D:\\",                                   // the root has no name
      "D:",
      "D:\\..",  // the folder above the drive
      "D:\\Pictures\\..\\Top File.bmp",
      "D:\\Pictures/Summer 2023",  // a slash separates nothing
      "E:\\Pictures",              // a letter without a folder
      "Pictures\\Summer 2023",     // no drive
      "\\\\server\\share\\Pictures",
      "",
  };
  for (const char* path : paths) EXPECT_EQ(Find(path), "<none>") << path;
  // The real folder's own path is not one of this platform's paths.
  EXPECT_EQ(Find((Drive.Root + "/Pictures").c_str()), "<none>");
}

TEST_F(FindFile, ClearedLetterNamesNothing) {
  SetDriveFolder('d', nullptr);
  EXPECT_EQ(Find("D:\\Top File.bmp"), "<none>");
  SetDriveFolder('D', Drive.Root.c_str());
  EXPECT_EQ(Find("D:\\Top File.bmp"), "Top File.bmp");
}

TEST(FindClose, RefusesTheFailedSearch) {
  EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), 0);
  EXPECT_EQ(FindClose(nullptr), 0);
}

}  // namespace
