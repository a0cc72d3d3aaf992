// Runs a program of the build as a child process, for what only a fresh
// process shows (its command line, the end of its main loop).
#ifndef QUORREL_TESTS_SUPPORT_TESTPROCESS_H
#define QUORREL_TESTS_SUPPORT_TESTPROCESS_H

#include <string>
#include <vector>

namespace TestProcess {

struct KResult {
  int ExitCode = -1;
  std::string Output;  // what it wrote to its standard output
};

// Runs Program with Arguments (the file system's bytes; UTF-8 on Windows) in
// Folder (empty: this process's folder), with the NAME=value entries of
// Environment set over the inherited ones. A Program without a folder is the
// one beside this test program.
KResult Run(const std::string& Program, const std::vector<std::string>& Arguments,
            const std::vector<std::string>& Environment = {}, const std::string& Folder = "");

}  // namespace TestProcess

#endif
