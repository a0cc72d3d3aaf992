// Threads that cannot be started, as when no room is left for a thread's
// stack or the user's task limit is reached: for testing that nothing waits
// for a thread that never comes. Linux only.
#ifndef QUORREL_TESTS_SUPPORT_THREADSTARTS_H
#define QUORREL_TESTS_SUPPORT_THREADSTARTS_H

#include <string>

namespace ktest {

// From now on every pthread_create of this process, the libraries' own
// included, fails with EAGAIN (with false, threads start again). A program
// that calls it takes precedence over the C library's pthread_create.
void FailThreadStarts(bool fail);

// The threads of this process named name (as pthread_setname_np and Qt name
// them; at most 15 bytes are kept).
int CountThreadsNamed(const std::string& name);

}  // namespace ktest

#endif
