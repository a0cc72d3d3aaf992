/*
 * Answers both questions from /proc/self: the status file is searched line by line for the memory
 * peak, and the exe link names the program.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "PeakMemory.h"

namespace PeakMemory {

long long PeakBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    return -1;
  }
  long long peak = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    long long kilobytes = 0;
    // "VmHWM:    123456 kB": the high-water mark of the resident set.
    if (std::sscanf(line, "VmHWM: %lld kB", &kilobytes) == 1) {
      // The kernel's kB is 1024 bytes: 123456 kB gives 126418944.
      peak = kilobytes * 1024;
      break;
    }
  }
  std::fclose(status);
  return peak;
}

std::string ThisProgram() {
  std::error_code error;
  // An unreadable link falls back to the /proc path itself.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("/proc/self/exe") : self.string();
}

}  // namespace PeakMemory
