// A temporary folder with a tree of named files and folders, standing in for a
// drive letter while it exists.
#ifndef QUORREL_TESTS_UTIL_DRIVEFOLDER_H
#define QUORREL_TESTS_UTIL_DRIVEFOLDER_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win/FindFileTesting.h"

class TDriveFolder {
 public:
  explicit TDriveFolder(char letter) : Letter(letter) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorrel-drive-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
      return;
    }
    Root = name.data();
    SetDriveFolder(Letter, Root.c_str());
  }

  ~TDriveFolder() {
    SetDriveFolder(Letter, nullptr);
    std::error_code ignored;
    if (!Root.empty()) std::filesystem::remove_all(Root, ignored);
  }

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
  std::string Root;
};

#endif
