/*
 * Forks a child that runs the body and sends its message back through a pipe, while the parent
 * reads to the end, reaps the child and turns a silent death into text.
 */
#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ktest {

std::string RunInChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    return std::string("pipe: ") + std::strerror(errno);
  }
  // Output still buffered here would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return std::string("fork: ") + std::strerror(errno);
  }
  if (child == 0) {
    close(channel[0]);
    const std::string message = body();
    const char* bytes = message.data();
    size_t left = message.size();
    while (left > 0) {
      const ssize_t written = write(channel[1], bytes, left);
      if (written <= 0) {
        break;
      }
      bytes += written;
      left -= static_cast<size_t>(written);
    }
    close(channel[1]);
    // No destructors, no exit handlers: the child shares them with the
    // parent, which runs them.
    _exit(message.empty() ? 0 : 1);
  }
  // The parent's copy of the write end must go first, or read would never see the end of the pipe.
  close(channel[1]);
  std::string message;
  char buffer[512];
  ssize_t got;
  // Reading comes before waitpid: a child with a message larger than the pipe holds would
  // otherwise block forever.
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
    message.append(buffer, static_cast<size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    return message + " (child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && message.empty()) {
    return "child exited with " + std::to_string(WEXITSTATUS(status));
  }
  return message;
}

}  // namespace ktest
