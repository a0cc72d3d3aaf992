/*
 * Starts a program with fork and execve, waits for it and gathers what it wrote. The argument and
 * environment arrays and the output files are made first; the child then rearranges its
 * descriptors, applies the options and turns into the program. The parent drains the terminal, if
 * there is one, collects the status and reads the files back. A child that fails before the exec
 * reports it as exit status 126 or 127.
 */
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tests/support/Process.h"

extern char** environ;

namespace ktest {

namespace {

// This process's environment with the given NAME=value entries set over it.
std::vector<std::string> Environment(const std::vector<std::string>& given) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // The name keeps its '=': without it, an inherited A=1 would count as replaced by a given
    // AB=2.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& entryGiven : given) {
      replaced = replaced || entryGiven.compare(0, name.size(), name) == 0;
    }
    if (!replaced) {
      variables.push_back(variable);
    }
  }
  variables.insert(variables.end(), given.begin(), given.end());
  return variables;
}

// The pointers lead into texts, which must outlive them and stay unchanged; execve finds the end
// by the null at the back.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Everything written to an unnamed temporary file, read from its start.
std::string Written(FILE* file) {
  std::string text;
  if (file == nullptr) {
    return text;
  }
  const int descriptor = fileno(file);
  char buffer[4096];
  // The child's writes moved the file offset, which both processes share after fork, so reading
  // without the seek would start at the end.
  if (lseek(descriptor, 0, SEEK_SET) == 0) {
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);) {
      if (got > 0) {
        text.append(buffer, static_cast<size_t>(got));
      }
    }
  }
  return text;
}

}  // namespace

KRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const KRunOptions& options) {
  // Everything the child needs is made before the fork: between fork and
  // exec only calls that are safe there.
  std::vector<std::string> command = {program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = Pointers(command);
  std::vector<std::string> variables = Environment(options.Environment);
  std::vector<char*> envp = Pointers(variables);
  FILE* const outFile = options.OutputFails ? nullptr : std::tmpfile();
  FILE* const errFile = options.ErrorsOnTerminal ? nullptr : std::tmpfile();
  const auto closeFiles = [&] {
    for (FILE* file : {outFile, errFile}) {
      if (file != nullptr) {
        std::fclose(file);
      }
    }
  };
  if ((!options.OutputFails && outFile == nullptr) || (!options.ErrorsOnTerminal && errFile == nullptr)) {
    closeFiles();
    return KRun{-1, 0, "", "no temporary file for the output"};
  }
  int master = -1;
  int terminal = -1;
  if (options.ErrorsOnTerminal && openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
    closeFiles();
    return KRun{-1, 0, "", "no terminal"};
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = options.OutputFails ? open("/dev/full", O_WRONLY) : fileno(outFile);
    const int err = options.ErrorsOnTerminal ? terminal : fileno(errFile);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      // _exit skips the exit handlers and stdio buffers that the child copied from its parent.
      _exit(126);
    }
    // Only the standard three stay open in the program.
    for (const int descriptor : {in, out, err}) {
      if (descriptor > 2) {
        close(descriptor);
      }
    }
    if (master >= 0) {
      close(master);
    }
    if (options.AddressSpace != 0) {
      const rlimit limit{options.AddressSpace, options.AddressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Groups go before the user, since a process that is no longer root may not change them. The
    // output files are already open, so the new user needs no rights to them.
    if (options.AsOrdinaryUser && geteuid() == 0) {
      const gid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        _exit(126);
      }
    }
    // A relative program path is looked up from the new folder, and PATH is not searched. execve
    // returns only on failure, which leads to 127.
    if (options.Folder.empty() || chdir(options.Folder.c_str()) == 0) {
      execve(argv[0], argv.data(), envp.data());
    }
    _exit(127);
  }
  KRun run;
  // Draining comes before waitpid: a program that fills the terminal's buffer would block while
  // its parent waits. The parent's own copy of the terminal end has to be closed too, or the read
  // would not see the end.
  if (options.ErrorsOnTerminal) {
    // Read until the program has closed the terminal (end of file, or EIO).
    close(terminal);
    char buffer[4096];
    for (;;) {
      const ssize_t got = child > 0 ? read(master, buffer, sizeof buffer) : 0;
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
  run.Output = Written(outFile);
  if (!options.ErrorsOnTerminal) {
    run.Errors = Written(errFile);
  }
  closeFiles();
  return run;
}

}  // namespace ktest
