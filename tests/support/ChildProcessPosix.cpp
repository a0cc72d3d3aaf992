/*
 * Forks children and carries their results back through a pipe. RunInChild keeps the same program
 * image and sends back the string its body returns; RunProgram replaces the image with execve and
 * collects standard output. In both, the parent closes its writing end, reads to the end of the
 * pipe and only then waits, so a child that writes more than the pipe holds is not left blocked.
 */
#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace ktest {

std::string RunInChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) {
    return std::string("pipe: ") + std::strerror(errno);
  }
  // Output still buffered here would be copied into the child, and a flush there would print it
  // twice.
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
  // The read loop ends only when no process holds the writing end, this one included.
  close(channel[1]);
  std::string message;
  char buffer[512];
  ssize_t got;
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
  // A non-empty message comes with status 1 from the child's own _exit, so the status is reported
  // only without one: a body that calls _exit(3) gives "child exited with 3".
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && message.empty()) {
    return "child exited with " + std::to_string(WEXITSTATUS(status));
  }
  return message;
}

KProgramRun RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                       const std::string& folder) {
  // Everything the child needs is made before the fork: between fork and
  // exec only calls that are safe there.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // The name keeps its '=', so a given PATH=x replaces the inherited PATH but leaves PATHEXT
    // alone.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : environment) {
      replaced = replaced || given.compare(0, name.size(), name) == 0;
    }
    if (!replaced) {
      variables.push_back(variable);
    }
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<std::string> arguments = command;
  // argv and envp point into arguments and variables, which must not change until the fork has
  // copied them.
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  KProgramRun run;
  int output[2];
  if (command.empty() || pipe(output) != 0) {
    return run;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    if (folder.empty() || chdir(folder.c_str()) == 0) {
      // execve searches no PATH, and a relative command[0] is looked up from folder, since chdir
      // came first.
      execve(argv[0], argv.data(), envp.data());
    }
    // Reached when chdir or execve fails; the parent then sees ExitStatus 127.
    _exit(127);
  }
  close(output[1]);
  if (child < 0) {
    close(output[0]);
    return run;
  }
  char buffer[4096];
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
    if (got > 0) {
      run.Output.append(buffer, static_cast<size_t>(got));
    }
  }
  close(output[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace ktest
