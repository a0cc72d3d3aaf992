// A fresh folder under the system's temporary folder, on every system.
#ifndef QUORREL_TESTS_VCL_TESTFOLDER_H
#define QUORREL_TESTS_VCL_TESTFOLDER_H

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace TestFolder {

// Creates it and gives its path; the caller removes it.
inline std::filesystem::path Create(const std::string& Prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = base / (Prefix + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) {
      return folder;
    }
  }
  throw std::runtime_error("no temporary folder in " + base.string());
}

}  // namespace TestFolder

#endif
