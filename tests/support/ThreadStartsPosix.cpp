// A pthread_create of the test program's own: the dynamic linker binds every
// library's calls to the program's definition first, so this one decides for
// the whole process and hands the call on to the C library's while threads
// may start.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/ThreadStarts.h"

namespace {

std::atomic<bool> ThreadStartsFail{false};

using KPthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  if (ThreadStartsFail) {
    return EAGAIN;
  }
  static const auto next = reinterpret_cast<KPthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  if (next == nullptr) {
    return EAGAIN;
  }
  return next(thread, attributes, routine, argument);
}

namespace ktest {

void FailThreadStarts(bool fail) { ThreadStartsFail = fail; }

int CountThreadsNamed(const std::string& name) {
  const std::string kept = name.substr(0, 15);
  int count = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == kept) {
      ++count;
    }
  }
  return count;
}

}  // namespace ktest
