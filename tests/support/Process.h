// Runs a program of the build as a separate process, with its standard
// output and error caught, on Linux and on Windows.
#ifndef QUORREL_TESTS_SUPPORT_PROCESS_H
#define QUORREL_TESTS_SUPPORT_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace ktest {

struct KRun {
  int Status = -1;     // exit status; -1 when the program did not exit normally
  int Signal = 0;      // the signal that ended it, if any (POSIX)
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

struct KRunOptions {
  // Standard output goes where every write fails (/dev/full; on Windows a
  // pipe whose reading end is closed); Output stays empty.
  bool OutputFails = false;
  // An address-space limit in bytes (POSIX only; 0 for none).
  uint64_t AddressSpace = 0;
  // Standard error on a pseudo-terminal, Errors what the terminal received
  // (POSIX only).
  bool ErrorsOnTerminal = false;
  // Runs the program as the ordinary user nobody (65534) when the test runs
  // as root, to whom every permission is granted (POSIX only). Status 126
  // when the user cannot be changed.
  bool AsOrdinaryUser = false;
};

// Runs program with arguments (UTF-8), standard input empty, standard output
// and error into files in scratchFolder, and waits for it.
KRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& scratchFolder, const KRunOptions& options = {});

}  // namespace ktest

#endif
