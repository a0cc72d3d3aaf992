// Whole processes, each next to its plain limit, run as child processes in
// the same run with their repetitions interleaved. On a 4000 x 3000 picture
// as a 36 MB 24-bit BMP in the page cache:
//   quorrel-cli apply big.bmp out.bmp edge   against   cp big.bmp out.bmp
//   the window, from its start until the picture is painted
//                                   against   quorrel-cli info big.bmp, plus
//                                             the window's start until it is
//                                             painted empty
// and on a 12-megapixel photo as a phone writes it (DetailedPhotoPicture,
// made a JPEG by cjpeg at quality 90 with 4:2:0 colour, about 3.4 MB):
//   quorrel-cli apply photo.jpg out.jpg edge
//                    against   djpeg photo.jpg | cjpeg -quality 90 -sample 1x1
//                              (the same decode and an encode at our settings,
//                              the two programs running side by side)
//                    and against ImageMagick, GraphicsMagick and libvips each
//                              doing their edge filter on the same file into
//                              a JPEG of the same settings (those installed)
//   the window, from its start with photo.jpg until it is painted
//                    against   quorrel-cli info photo.jpg (the decode alone)
// The window is started through bench_window_start, which runs the program's
// main() and reports the moment of its first paint (Qt's offscreen platform
// unless another is asked for). Each benchmark counts its children's
// processor time and page faults.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "image/KRgb.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;
// What quorrel-cli writes to a .jpg, asked of every other writer.
constexpr char JpegQuality[] = "90";

// Where a program lies on PATH, or empty.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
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

// The first of the names found on PATH, or empty.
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

struct KScene {
  ktest::KTempFolder Folder;
  std::string Picture = (Folder / "big.bmp").string();
  std::string Output = (Folder / "out.bmp").string();
  std::string Photo = (Folder / "photo.jpg").string();
  std::string PhotoOutput = (Folder / "out.jpg").string();

  KScene() {
    const KRgb picture = ktest::PatternPicture(Width, Height);
    if (picture.SaveBmp(Picture.c_str()) != 1 || picture.SaveBmp(Output.c_str()) != 1) {
      Fail("cannot write " + Picture);
    }
    // The photo is made by Debian's writer as a camera's picture would be,
    // not by ours.
    const std::string cjpeg = FindProgram("cjpeg");
    if (cjpeg.empty()) {
      Fail("cjpeg is not installed (libjpeg-turbo-progs)");
    }
    const std::string raw = (Folder / "photo.ppm").string();
    if (!ktest::WriteFile(raw, ktest::PpmBytes(ktest::DetailedPhotoPicture(Width, Height)))) {
      Fail("cannot write " + raw);
    }
    const std::string command =
        "'" + cjpeg + "' -quality " + JpegQuality + " -outfile '" + Photo + "' '" + raw + "'";
    if (std::system(command.c_str()) != 0 ||
        std::system(("cp '" + Photo + "' '" + PhotoOutput + "'").c_str()) != 0) {
      Fail("cannot make " + Photo);
    }
    std::remove(raw.c_str());
  }
};

const KScene& Scene() {
  static const KScene scene;
  return scene;
}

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

// A command is one program with its arguments, or several separated by
// Pipe, each one's standard output the next one's standard input.
const std::string Pipe = "|";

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
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  KChild child;
  child.Ok = pids.size() == stages.size();
  for (const pid_t pid : pids) {
    int status = 0;
    rusage usage{};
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
    child.Ok = child.Ok && moment > started;
    child.Elapsed = moment - started;
  }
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

void BM_CliApplyEdgeJpeg(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_CLI, "apply", Scene().Photo, Scene().PhotoOutput, "edge"}}, {false});
}

#define QUORREL_PROCESS_BENCHMARK(name) QUORREL_RATIO_BENCHMARK(name, 9)->UseManualTime()->Iterations(1)

QUORREL_PROCESS_BENCHMARK(BM_CliApplyEdge);
QUORREL_PROCESS_BENCHMARK(BM_CopyFile);
QUORREL_PROCESS_BENCHMARK(BM_CliApplyEdgeJpeg);

// The other programs of the JPEG comparisons, found on PATH when main()
// starts. Each writes a file of its own, in the photo's folder.
struct KStage {
  std::vector<std::string> Names;      // the program, the first found of these
  std::vector<std::string> Arguments;  // "IN" stands for the photo, "OUT" for the output
};

struct KPeer {
  const char* Benchmark;
  const char* Package;  // Debian's, for the note when it is missing
  std::vector<KStage> Stages;
  const char* Output;
  std::vector<std::string> Programs;  // where each stage's program was found
};

std::vector<KPeer>& Peers() {
  static std::vector<KPeer> peers = {
      // djpeg decodes as our reader does (accurate integer IDCT, smooth
      // upsampling); cjpeg encodes at our settings.
      {"BM_DjpegCjpeg",
       "libjpeg-turbo-progs",
       {{{"djpeg"}, {"IN"}}, {{"cjpeg"}, {"-quality", JpegQuality, "-sample", "1x1", "-outfile", "OUT"}}},
       "djpeg-cjpeg.jpg",
       {}},
      // Each one's edge filter nearest ours, the Sobel gradient's magnitude.
      // ImageMagick 7's magick, else Debian's own name of ImageMagick 6's
      // convert, else whatever convert is first on PATH.
      {"BM_ImageMagickEdge",
       "imagemagick",
       {{{"magick", "convert-im6.q16", "convert"},
         {"IN", "-edge", "1", "-quality", JpegQuality, "-sampling-factor", "1x1", "OUT"}}},
       "imagemagick.jpg",
       {}},
      {"BM_GraphicsMagickEdge",
       "graphicsmagick",
       {{{"gm"}, {"convert", "IN", "-edge", "1", "-quality", JpegQuality, "-sampling-factor", "1x1", "OUT"}}},
       "graphicsmagick.jpg",
       {}},
      {"BM_VipsSobel",
       "libvips-tools",
       {{{"vips"}, {"sobel", "IN", std::string("OUT[Q=") + JpegQuality + ",subsample-mode=off]"}}},
       "vips.jpg",
       {}},
  };
  return peers;
}

void RunPeer(benchmark::State& state, const KPeer* peer) {
  std::vector<std::string> command;
  for (size_t i = 0; i < peer->Stages.size(); ++i) {
    if (i > 0) {
      command.push_back(Pipe);
    }
    command.push_back(peer->Programs[i]);
    for (const std::string& argument : peer->Stages[i].Arguments) {
      if (argument == "IN") {
        command.push_back(Scene().Photo);
      } else if (argument.rfind("OUT", 0) == 0) {
        command.push_back((Scene().Folder / peer->Output).string() + argument.substr(3));
      } else {
        command.push_back(argument);
      }
    }
  }
  RunProcesses(state, {command}, {false});
}

#ifdef QUORREL_WINDOW_START

void BM_WindowShowsPicture(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_WINDOW_START, Scene().Picture}}, {true});
}

void BM_CliInfoAndEmptyWindow(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_CLI, "info", Scene().Picture}, {QUORREL_WINDOW_START}}, {false, true});
}

void BM_WindowShowsJpeg(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_WINDOW_START, Scene().Photo}}, {true});
}

void BM_CliInfoJpeg(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_CLI, "info", Scene().Photo}}, {false});
}

QUORREL_PROCESS_BENCHMARK(BM_WindowShowsPicture);
QUORREL_PROCESS_BENCHMARK(BM_CliInfoAndEmptyWindow);
QUORREL_PROCESS_BENCHMARK(BM_WindowShowsJpeg);
QUORREL_PROCESS_BENCHMARK(BM_CliInfoJpeg);

#endif

}  // namespace

int main(int argc, char** argv) {
  // A program that is not installed is left out, and said so at the end.
  std::vector<std::string> missing;
  for (KPeer& peer : Peers()) {
    for (const KStage& stage : peer.Stages) {
      peer.Programs.push_back(FindFirstProgram(stage.Names));
      if (peer.Programs.back().empty()) {
        missing.push_back(std::string(peer.Benchmark) + ": " + stage.Names.back() + " is not installed (" +
                          peer.Package + "), skipped");
      }
    }
    if (std::find(peer.Programs.begin(), peer.Programs.end(), "") != peer.Programs.end()) {
      continue;
    }
    benchmark::RegisterBenchmark(peer.Benchmark, RunPeer, &peer)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(9)
        ->ComputeStatistics("min", BenchRatios::Fastest)
        ->UseManualTime()
        ->Iterations(1);
  }
  const int result =
      BenchRatios::RunInterleaved(argc, argv,
                                  {
                                      {"BM_CliApplyEdge", "BM_CopyFile", 3.0},
                                      {"BM_WindowShowsPicture", "BM_CliInfoAndEmptyWindow", 2.0},
                                      {"BM_CliApplyEdgeJpeg", "BM_DjpegCjpeg", 1.5},
                                      {"BM_CliApplyEdgeJpeg", "BM_ImageMagickEdge", 1.0},
                                      {"BM_CliApplyEdgeJpeg", "BM_GraphicsMagickEdge", 1.0},
                                      {"BM_CliApplyEdgeJpeg", "BM_VipsSobel", 1.0},
                                      {"BM_WindowShowsJpeg", "BM_CliInfoJpeg", 1.5},
                                  });
  for (const std::string& line : missing) {
    std::printf("%s\n", line.c_str());
  }
  return result;
}
