/*
 * Starts a child with posix_spawn, collects its standard output through a pipe and returns it with
 * the exit code. Run first builds the argument and environment lists, then spawns, reads to the
 * end of the output and only then waits for the child.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "tests/support/TestProcess.h"

extern char** environ;

namespace TestProcess {

namespace {

std::string ProgramPath(const std::string& Program) {
  if (Program.find('/') != std::string::npos) {
    return Program;
  }
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = length > 0 ? std::string(self, static_cast<size_t>(length)) : std::string();
  // "/build/tests/run" gives "/build/tests/". Without a slash, rfind returns npos, npos + 1 is 0,
  // and Program stays bare.
  return folder.substr(0, folder.rfind('/') + 1) + Program;
}

}  // namespace

KResult Run(const std::string& Program, const std::vector<std::string>& Arguments,
            const std::vector<std::string>& Environment, const std::string& Folder) {
  std::vector<std::string> arguments{ProgramPath(Program)};
  arguments.insert(arguments.end(), Arguments.begin(), Arguments.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // The name keeps its "=", so a given "PATH=x" replaces "PATH=..." but not "PATHS=...".
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : Environment) {
      replaced = replaced || given.compare(0, name.size(), name) == 0;
    }
    if (!replaced) {
      environment.push_back(variable);
    }
  }
  environment.insert(environment.end(), Environment.begin(), Environment.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    // These pointers lead into the strings of arguments, which must not change until the spawn is
    // done.
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  int output[2];
  if (pipe(output) != 0) {
    throw std::runtime_error("no pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  if (!Folder.empty()) {
    // The child changes folder before it executes the program, so a relative Program with a slash
    // is looked up from Folder.
    posix_spawn_file_actions_addchdir_np(&actions, Folder.c_str());
  }
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end open, read would never report the end of the output.
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
  }
  KResult result;
  char buffer[4096];
  ssize_t got = 0;
  // Reading comes before waitpid: a child that fills the pipe would block and never exit.
  while ((got = read(output[0], buffer, sizeof buffer)) > 0) {
    result.Output.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace TestProcess
