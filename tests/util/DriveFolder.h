// A temporary folder with a tree of named files and folders that paths on a
// drive ("D:\...") reach while it exists. Where the file search is a stand-in,
// the folder stands in for the drive letter; on Windows, whose drive letters
// are the system's, such a path is turned into the same path below the
// folder (On).
#ifndef QUORREL_TESTS_UTIL_DRIVEFOLDER_H
#define QUORREL_TESTS_UTIL_DRIVEFOLDER_H

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/Bytes.h"
#include "tests/support/TestFiles.h"
#ifndef _WIN32
#include "platform/win/FindFileTesting.h"
#endif

class TDriveFolder {
 public:
  explicit TDriveFolder(char letter) : Letter(letter), Root(ktest::MakeTempFolder("quorrel-drive")) {
    if (Root.empty()) {
      ADD_FAILURE() << "cannot make a temporary folder";
      return;
    }
#ifndef _WIN32
    SetDriveFolder(Letter, Root.c_str());
#endif
  }

  ~TDriveFolder() {
#ifndef _WIN32
    SetDriveFolder(Letter, nullptr);
#endif
    if (!Root.empty()) ktest::RemoveTree(Root);
  }

  TDriveFolder(const TDriveFolder&) = delete;
  TDriveFolder& operator=(const TDriveFolder&) = delete;

  // relative uses slashes, as the real folder does.
  void AddFolder(const std::string& relative) const {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(Root + "/" + relative), error);
    EXPECT_FALSE(error) << relative << ": " << error.message();
  }

  void AddFile(const std::string& relative) const {
    EXPECT_TRUE(ktest::WriteFile(Root + "/" + relative, ktest::Text("x"))) << relative;
  }

  // The path that reaches what path names on the drive: path itself where
  // the folder stands in for the letter. On Windows a path that begins with
  // the letter (in either case), a colon and a backslash is turned into the
  // path below the folder, its drive letter in the case path has; any other
  // path is left as it is.
  std::string On(const std::string& path) const {
#ifdef _WIN32
    if (path.size() >= 3 && std::toupper(static_cast<unsigned char>(path[0])) == Letter && path[1] == ':' &&
        path[2] == '\\') {
      std::string root = Root;
      const bool lower = std::islower(static_cast<unsigned char>(path[0])) != 0;
      root[0] = static_cast<char>(lower ? std::tolower(static_cast<unsigned char>(root[0]))
                                        : std::toupper(static_cast<unsigned char>(root[0])));
      return root + path.substr(2);
    }
#endif
    return path;
  }

  // How many bytes longer a path gets from On.
  std::size_t Growth() const { return On(std::string(1, Letter) + ":\\").size() - 3; }

  const char Letter;
  const std::string Root;
};

#endif
