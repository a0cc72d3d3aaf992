// Child processes: a piece of a test run in a child, for what a test must not
// do to its own process (lower its limits, change its user, run out of
// memory, be ended by a signal; POSIX only, as the tests that need it are),
// and on both systems a program run with its output captured.
#ifndef QUORREL_TESTS_SUPPORT_CHILDPROCESS_H
#define QUORREL_TESTS_SUPPORT_CHILDPROCESS_H

#include <functional>
#include <string>
#include <vector>

namespace ktest {

// Runs body in a forked child. The result is "" when body returned "",
// otherwise what it returned, or how the child ended when it gave nothing
// (killed by a signal, or an exit status of its own).
std::string RunInChild(const std::function<std::string()>& body);

struct KProgramRun {
  int ExitStatus = -1;  // -1 when the program did not exit normally or could not start
  std::string Output;   // what it wrote to standard output
};

// Runs the program command[0] with the rest of command as its arguments, in
// folder (this process's own when empty), with the NAME=value entries of
// environment over this process's environment. On Windows a program named
// without a folder is the one beside the running program, and the output's
// CR LF line ends come back as LF.
KProgramRun RunProgram(const std::vector<std::string>& command,
                       const std::vector<std::string>& environment = {}, const std::string& folder = {});

}  // namespace ktest

#endif
