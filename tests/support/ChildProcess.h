// A piece of a test run in a child process, for what a test must not do to
// its own process (lower its limits, change its user, run out of memory, be
// ended by a signal; POSIX only, as the tests that need it are). A program of
// the build is run with Process.h.
#ifndef QUORREL_TESTS_SUPPORT_CHILDPROCESS_H
#define QUORREL_TESTS_SUPPORT_CHILDPROCESS_H

#include <functional>
#include <string>

namespace ktest {

// Runs body in a forked child. The result is "" when body returned "",
// otherwise what it returned, or how the child ended when it gave nothing
// (killed by a signal, or an exit status of its own).
std::string RunInChild(const std::function<std::string()>& body);

}  // namespace ktest

#endif
