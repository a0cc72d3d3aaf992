#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Bytes.h"
#include "Process.h"

namespace ktest {

namespace {

std::string Printed(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

KRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& scratchFolder, const KRunOptions& options) {
  const std::string outPath = scratchFolder + "/.stdout";
  const std::string errPath = scratchFolder + "/.stderr";
  std::vector<std::string> copies = arguments;
  std::string path = program;
  std::vector<char*> argv = {path.data()};
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int master = -1;
  int terminal = -1;
  if (options.ErrorsOnTerminal && openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
    return KRun{-1, 0, "", "no terminal"};
  }
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = options.OutputFails ? open("/dev/full", O_WRONLY)
                                        : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err =
        options.ErrorsOnTerminal ? terminal : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      _exit(126);
    }
    if (master >= 0) {
      close(master);
    }
    if (options.AddressSpace != 0) {
      const rlimit limit{options.AddressSpace, options.AddressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.AsOrdinaryUser && geteuid() == 0) {
      const gid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        _exit(126);
      }
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  KRun run;
  if (options.ErrorsOnTerminal) {
    // Read until the program has closed the terminal (end of file, or EIO).
    close(terminal);
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) {
        run.Errors.append(buffer, static_cast<size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close(master);
  }
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (child > 0 && WIFEXITED(status)) {
    run.Status = WEXITSTATUS(status);
  } else if (child > 0 && WIFSIGNALED(status)) {
    run.Signal = WTERMSIG(status);
  }
  if (!options.OutputFails) {
    run.Output = Printed(outPath);
  }
  if (!options.ErrorsOnTerminal) {
    run.Errors = Printed(errPath);
  }
  return run;
}

}  // namespace ktest
