// A temporary folder with a tree of named files and folders, standing in for a
// drive letter while it exists.
#ifndef QUORREL_TESTS_UTIL_DRIVEFOLDER_H
#define QUORREL_TESTS_UTIL_DRIVEFOLDER_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/FindFileTesting.h"
#include "tests/support/TempFolder.h"

class TDriveFolder {
 public:
  explicit TDriveFolder(char letter) : Letter(letter), Root(Folder.Path().string()) {
    SetDriveFolder(Letter, Root.c_str());
  }

  ~TDriveFolder() { SetDriveFolder(Letter, nullptr); }

  TDriveFolder(const TDriveFolder&) = delete;
  TDriveFolder& operator=(const TDriveFolder&) = delete;

  // relative uses slashes, as the real folder does.
  void AddFolder(const std::string& relative) const {
    std::error_code error;
    std::filesystem::create_directories(Root + "/" + relative, error);
    EXPECT_FALSE(error) << relative << ": " << error.message();
  }

  void AddFile(const std::string& relative) const {
    std::ofstream file(Root + "/" + relative, std::ios::binary);
    file << "x";
    EXPECT_TRUE(file.good()) << relative;
  }

  const char Letter;

 private:
  ktest::KTempFolder Folder;

 public:
  const std::string Root;
};

#endif
