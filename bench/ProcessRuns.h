// What the whole-process benchmarks share: child processes (and pipelines
// of them) timed from the fork, programs found on PATH, and the photo they
// read.
#ifndef QUORREL_BENCH_PROCESSRUNS_H
#define QUORREL_BENCH_PROCESSRUNS_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRatios.h"
#include "tests/support/TempFolder.h"

namespace ProcessRuns {

// A command is one program (a path) with its arguments, or several
// separated by Pipe, each one's standard output the next one's standard
// input.
extern const std::string Pipe;

// Where a program lies on PATH, or empty; the first of the names found.
std::string FindProgram(const std::string& name);
std::string FindFirstProgram(const std::vector<std::string>& names);

// Says why on standard error and ends the benchmark program.
[[noreturn]] void Fail(const std::string& why);

// Runs the commands one after another in every iteration; the iteration's
// time is their sum, each from its first fork until its last process ended,
// or, for a command whose reportsMoment is true, until the moment it printed
// (CLOCK_MONOTONIC, in seconds). Counts the children's processor time
// (child_cpu_ms) and page faults. The window's commands run on Qt's
// offscreen platform unless QT_QPA_PLATFORM asks for another.
void RunProcesses(benchmark::State& state, const std::vector<std::vector<std::string>>& commands,
                  const std::vector<bool>& reportsMoment);

// What quorrel-cli writes to a .jpg, asked of every other writer.
inline constexpr char JpegQuality[] = "90";

// A 12-megapixel photo as a phone writes it: DetailedPhotoPicture (4000 x
// 3000), made a JPEG of quality 90 with 4:2:0 colour by Debian's cjpeg, not
// by our writer; about 3.4 MB. Written into the folder as path; ends the
// program when cjpeg is missing.
void MakePhoto(const std::string& path);

}  // namespace ProcessRuns

// Repetitions of a whole process: enough for a median on a busy machine.
#define QUORREL_PROCESS_REPETITIONS 9
#define QUORREL_PROCESS_BENCHMARK(name) \
  QUORREL_RATIO_BENCHMARK(name, QUORREL_PROCESS_REPETITIONS)->UseManualTime()->Iterations(1)

#endif
