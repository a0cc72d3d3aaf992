// Runs a program of the build as a separate process, with its standard
// output and error caught, on Linux and on Windows.
#ifndef QUORREL_TESTS_SUPPORT_PROCESS_H
#define QUORREL_TESTS_SUPPORT_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace ktest {

struct KRun {
  int Status = -1;     // exit status; -1 when the program did not exit normally or could not start
  int Signal = 0;      // the signal that ended it, if any (POSIX)
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

struct KRunOptions {
  // NAME=value entries set over this process's environment.
  std::vector<std::string> Environment;
  // The folder the program runs in; this process's own when empty.
  std::string Folder;
  // The program writes text: the CR LF line ends of its standard output on
  // Windows come back as LF.
  bool TextOutput = false;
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

// Runs program with arguments (UTF-8), standard input empty, and waits for
// it. Standard output and error go into temporary files of their own, so
// that neither can block the program and no folder of the test gains a file.
// On Windows a program named without a folder is the one beside the running
// program (the build puts them together).
KRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const KRunOptions& options = {});

}  // namespace ktest

#endif
