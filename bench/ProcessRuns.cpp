/*
 * Times whole programs from the outside. RunProcesses hands each command to RunChild, which forks
 * its stages, drains the last one's output, waits for them all and returns time, processor use and
 * page faults; one failed child ends the benchmark with an error. Commands must name their
 * programs by path, as FindProgram returns them, because execv does not search PATH.
 */
#include "ProcessRuns.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "image/KRgb.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleFiles.h"

namespace ProcessRuns {

// Compared with whole words, so a program cannot be given this exact word as an argument.
const std::string Pipe = "|";

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // An empty entry means the current folder. "/a::/b" tries /a, then ".", then /b; start then
  // becomes 7, past the size of 6, and the loop ends.
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    end = end == std::string::npos ? folders.size() : end;
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

std::string FindFirstProgram(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string found = FindProgram(name);
    if (!found.empty()) {
      return found;
    }
  }
  return "";
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::exit(1);
}

void MakePhoto(const std::string& path) {
  const std::string cjpeg = FindProgram("cjpeg");
  if (cjpeg.empty()) {
    Fail("cjpeg is not installed (libjpeg-turbo-progs)");
  }
  const std::string raw = path + ".ppm";
  if (!ktest::WriteFile(raw, ktest::PpmBytes(ktest::DetailedPhotoPicture(4000, 3000)))) {
    Fail("cannot write " + raw);
  }
  const std::string command =
      "'" + cjpeg + "' -quality " + JpegQuality + " -outfile '" + path + "' '" + raw + "'";
  const bool made = std::system(command.c_str()) == 0;
  // The raw picture is removed before the result is checked, so it does not stay behind when cjpeg
  // fails.
  std::remove(raw.c_str());
  if (!made) {
    Fail("cannot make " + path);
  }
}

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

// One child process, or a pipeline of them: the wall-clock time from the
// first fork until the last one ended, or until the moment the last one
// reported on its standard output, whichever it gives; the processor time
// and page faults of all of them.
struct KChild {
  double Elapsed = 0;
  double Processor = 0;
  long Faults = 0;
  bool Ok = false;
};

// Splits the command into stages at Pipe and starts them all before reading or waiting, so that a
// pipeline runs at once. Ok stays false unless every stage was started and exited with 0.
KChild RunChild(const std::vector<std::string>& command, bool reportsMoment) {
  std::vector<std::vector<std::string>> stages(1);
  for (const std::string& word : command) {
    if (word == Pipe) {
      stages.emplace_back();
    } else {
      stages.back().push_back(word);
    }
  }
  int out[2];
  if (pipe(out) != 0) {
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  int input = -1;
  for (size_t i = 0; i < stages.size(); ++i) {
    const bool last = i + 1 == stages.size();
    int next[2] = {-1, -1};
    // Stopping here leaves fewer pids than stages, which makes the run count as failed.
    if (!last && pipe(next) != 0) {
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      if (input >= 0) {
        dup2(input, STDIN_FILENO);
        close(input);
      }
      dup2(last ? out[1] : next[1], STDOUT_FILENO);
      // A stage sees the end of its input only when every copy of the writing end is closed, so
      // the child drops all the pipe ends it inherited, and the parent closes its own copies too.
      for (const int fd : {out[0], out[1], next[0], next[1]}) {
        if (fd >= 0) {
          close(fd);
        }
      }
      std::vector<char*> arguments;
      for (const std::string& argument : stages[i]) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
      }
      arguments.push_back(nullptr);
      execv(arguments[0], arguments.data());
      // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
      // the benchmark.
      _exit(127);
    }
    pids.push_back(pid);
    if (input >= 0) {
      close(input);
    }
    if (!last) {
      close(next[1]);
      input = next[0];
    }
  }
  if (input >= 0) {
    close(input);
  }
  close(out[1]);
  std::string said;
  char buffer[256];
  // Read to the end before waiting: a child that fills the pipe would otherwise block and never
  // exit.
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  KChild child;
  child.Ok = pids.size() == stages.size();
  for (const pid_t pid : pids) {
    int status = 0;
    rusage usage{};
    // A failed fork left -1 in pids, and wait4 would take that as any child. The usage is returned
    // per child, so earlier runs do not mix in.
    const bool waited = pid > 0 && wait4(pid, &status, 0, &usage) == pid;
    child.Ok = child.Ok && waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.Processor += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    child.Faults += usage.ru_minflt + usage.ru_majflt;
  }
  const auto end = std::chrono::steady_clock::now();
  child.Elapsed = std::chrono::duration<double>(end - start).count();
  if (reportsMoment) {
    // steady_clock is CLOCK_MONOTONIC, the same clock in every process.
    const double moment = std::strtod(said.c_str(), nullptr);
    const double started = std::chrono::duration<double>(start.time_since_epoch()).count();
    // Output that is no number parses as 0, which is never later than the start and so fails the
    // run. Started at 100.25 and printed 100.75 gives 0.5 seconds.
    child.Ok = child.Ok && moment > started;
    child.Elapsed = moment - started;
  }
  return child;
}

}  // namespace

void RunProcesses(benchmark::State& state, const std::vector<std::vector<std::string>>& commands,
                  const std::vector<bool>& reportsMoment) {
  // Set before any fork so that the children inherit it; the 0 keeps a value already there.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  double processor = 0;
  double faults = 0;
  for (auto _ : state) {
    double elapsed = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
      const KChild child = RunChild(commands[i], reportsMoment[i]);
      if (!child.Ok) {
        state.SkipWithError(("failed: " + commands[i][0]).c_str());
        return;
      }
      elapsed += child.Elapsed;
      processor += child.Processor;
      faults += static_cast<double>(child.Faults);
    }
    state.SetIterationTime(elapsed);
  }
  // The sums cover all commands of all iterations, so the counters are averages per iteration, not
  // per command.
  const double n = static_cast<double>(state.iterations());
  state.counters["child_cpu_ms"] = 1000 * processor / n;
  state.counters["page_faults"] = faults / n;
}

}  // namespace ProcessRuns
