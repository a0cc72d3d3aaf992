// Whole processes on a 4000 x 3000 picture (a 36 MB 24-bit BMP in the page
// cache), each next to its plain limit, run as child processes in the same
// run with their repetitions interleaved:
//   quorrel-cli apply big.bmp out.bmp edge   against   cp big.bmp out.bmp
//   the window, from its start until the picture is painted
//                                   against   quorrel-cli info big.bmp, plus
//                                             the window's start until it is
//                                             painted empty
// The window is started through bench_window_start, which runs the program's
// main() and reports the moment of its first paint (Qt's offscreen platform
// unless another is asked for). Each benchmark counts its children's
// processor time and page faults.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "image/KRgb.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;

struct KScene {
  ktest::KTempFolder Folder;
  std::string Picture = (Folder / "big.bmp").string();
  std::string Output = (Folder / "out.bmp").string();

  KScene() {
    const KRgb picture = ktest::PatternPicture(Width, Height);
    if (picture.SaveBmp(Picture.c_str()) != 1 || picture.SaveBmp(Output.c_str()) != 1) {
      std::fprintf(stderr, "cannot write %s\n", Picture.c_str());
      std::exit(1);
    }
  }
};

const KScene& Scene() {
  static const KScene scene;
  return scene;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

// One child process: its wall-clock time from the fork until it ended, or
// until the moment it reported on its standard output, whichever it gives.
struct KChild {
  double Elapsed = 0;
  double Processor = 0;
  long Faults = 0;
  bool Ok = false;
};

KChild RunChild(const std::vector<std::string>& command, bool reportsMoment) {
  int out[2];
  if (pipe(out) != 0) {
    return {};
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
      arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  KChild child;
  child.Ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  child.Elapsed = std::chrono::duration<double>(end - start).count();
  if (reportsMoment) {
    // steady_clock is CLOCK_MONOTONIC, the same clock in every process.
    const double moment = std::strtod(said.c_str(), nullptr);
    const double started = std::chrono::duration<double>(start.time_since_epoch()).count();
    child.Ok = child.Ok && moment > started;
    child.Elapsed = moment - started;
  }
  child.Processor = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  child.Faults = usage.ru_minflt + usage.ru_majflt;
  return child;
}

// Runs the commands one after another in every iteration; the iteration's
// time is their sum.
void RunProcesses(benchmark::State& state, const std::vector<std::vector<std::string>>& commands,
                  const std::vector<bool>& reportsMoment) {
  Scene();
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
  const double n = static_cast<double>(state.iterations());
  state.counters["child_cpu_ms"] = 1000 * processor / n;
  state.counters["page_faults"] = faults / n;
}

void BM_CliApplyEdge(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_CLI, "apply", Scene().Picture, Scene().Output, "edge"}}, {false});
}

void BM_CopyFile(benchmark::State& state) {
  RunProcesses(state, {{"/bin/cp", Scene().Picture, Scene().Output}}, {false});
}

#define QUORREL_PROCESS_BENCHMARK(name) QUORREL_RATIO_BENCHMARK(name, 9)->UseManualTime()->Iterations(1)

QUORREL_PROCESS_BENCHMARK(BM_CliApplyEdge);
QUORREL_PROCESS_BENCHMARK(BM_CopyFile);

#ifdef QUORREL_WINDOW_START

void BM_WindowShowsPicture(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_WINDOW_START, Scene().Picture}}, {true});
}

void BM_CliInfoAndEmptyWindow(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_CLI, "info", Scene().Picture}, {QUORREL_WINDOW_START}}, {false, true});
}

QUORREL_PROCESS_BENCHMARK(BM_WindowShowsPicture);
QUORREL_PROCESS_BENCHMARK(BM_CliInfoAndEmptyWindow);

#endif

}  // namespace

int main(int argc, char** argv) {
  return BenchRatios::RunInterleaved(argc, argv,
                                     {
                                         {"BM_CliApplyEdge", "BM_CopyFile", 3.0},
                                         {"BM_WindowShowsPicture", "BM_CliInfoAndEmptyWindow", 2.0},
                                     });
}
