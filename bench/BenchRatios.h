// What every benchmark program here shares: repetitions of all benchmarks run
// interleaved in random order, and at the end a table of each target's ratio
// (ours / plain limit), from the fastest repetitions and from the medians, in
// wall-clock and in CPU time. A target is judged on the medians of wall-clock
// time. Beside them, where a program names them: targets against a fixed
// time (a frame), and targets on a figure a benchmark counts against a limit
// it counts in the same run (peak memory).
#ifndef QUORREL_BENCH_BENCHRATIOS_H
#define QUORREL_BENCH_BENCHRATIOS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace BenchRatios {

struct KTarget {
  const char* Ours;
  const char* Plain;
  double Limit;
};

// Ours against a fixed time, in the benchmark's unit: the ratio is the
// median of wall-clock time over the limit, which it must not pass.
struct KFixedTarget {
  const char* Ours;
  double Limit;
};

// A figure the benchmark counts (Value, a counter) against a limit it counts
// beside it (Limit), both medians of the repetitions; the ratio must not pass
// 1. Unit names the counters' unit for the table.
struct KCounterTarget {
  const char* Ours;
  const char* Value;
  const char* Limit;
  const char* Unit;
};

// The machine is shared: the best of several repetitions is the figure least
// disturbed by other work, the median the typical one.
inline double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

class KRatioReporter : public benchmark::ConsoleReporter {
 public:
  KRatioReporter(std::vector<KTarget> targets, std::vector<KFixedTarget> fixed,
                 std::vector<KCounterTarget> counted)
      : Targets(std::move(targets)), Fixed(std::move(fixed)), Counted(std::move(counted)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        KFigures& figures = Figures[run.run_name.function_name];
        // Benchmarks that run child processes count the children's time.
        const auto children = run.counters.find("child_cpu_ms");
        const double cpu = children != run.counters.end() ? children->second.value : run.GetAdjustedCPUTime();
        if (run.aggregate_name == "min") {
          figures.FastestReal = run.GetAdjustedRealTime();
          figures.FastestCpu = cpu;
        } else if (run.aggregate_name == "median") {
          figures.MedianReal = run.GetAdjustedRealTime();
          figures.MedianCpu = cpu;
          for (const auto& counter : run.counters) {
            figures.MedianCounters[counter.first] = counter.second.value;
          }
        }
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\ntimes in each benchmark's unit, fastest / median; ratio: ours / plain limit\n");
    std::printf("%-24s %-26s %17s %17s %13s %13s %6s\n", "ours", "plain limit", "ours wall", "plain wall",
                "ratio wall", "ratio CPU", "target");
    for (const KTarget& target : Targets) {
      if (Figures.count(target.Ours) == 0 || Figures.count(target.Plain) == 0) {
        continue;
      }
      const KFigures& ours = Figures[target.Ours];
      const KFigures& plain = Figures[target.Plain];
      const double wall = ours.MedianReal / plain.MedianReal;
      std::printf("%-24s %-26s %7.1f / %7.1f %7.1f / %7.1f %5.2f / %5.2f %5.2f / %5.2f %6.2f%s\n",
                  target.Ours, target.Plain, ours.FastestReal, ours.MedianReal, plain.FastestReal,
                  plain.MedianReal, ours.FastestReal / plain.FastestReal, wall,
                  ours.FastestCpu / plain.FastestCpu, ours.MedianCpu / plain.MedianCpu, target.Limit,
                  wall <= target.Limit ? "" : "  MISSED");
    }
    if (std::any_of(Fixed.begin(), Fixed.end(),
                    [this](const KFixedTarget& t) { return Figures.count(t.Ours) > 0; })) {
      std::printf("\n%-28s %17s %10s %10s\n", "ours, against a fixed time", "ours wall", "limit", "ratio");
      for (const KFixedTarget& target : Fixed) {
        if (Figures.count(target.Ours) == 0) {
          continue;
        }
        const KFigures& ours = Figures[target.Ours];
        const double ratio = ours.MedianReal / target.Limit;
        std::printf("%-28s %7.2f / %7.2f %10.2f %10.2f%s\n", target.Ours, ours.FastestReal, ours.MedianReal,
                    target.Limit, ratio, ratio <= 1 ? "" : "  MISSED");
      }
    }
    if (std::any_of(Counted.begin(), Counted.end(),
                    [this](const KCounterTarget& t) { return Figures.count(t.Ours) > 0; })) {
      std::printf("\n%-28s %12s %12s %10s\n", "ours, counted (medians)", "ours", "limit", "ratio");
      for (const KCounterTarget& target : Counted) {
        if (Figures.count(target.Ours) == 0) {
          continue;
        }
        const std::map<std::string, double>& counters = Figures[target.Ours].MedianCounters;
        const auto value = counters.find(target.Value);
        const auto limit = counters.find(target.Limit);
        if (value == counters.end() || limit == counters.end() || limit->second <= 0) {
          continue;
        }
        const double ratio = value->second / limit->second;
        std::printf("%-28s %9.1f %-2s %9.1f %-2s %10.2f%s\n", target.Ours, value->second, target.Unit,
                    limit->second, target.Unit, ratio, ratio <= 1 ? "" : "  MISSED");
      }
    }
  }

 private:
  struct KFigures {
    double FastestReal = 0;
    double FastestCpu = 0;
    double MedianReal = 0;
    double MedianCpu = 0;
    std::map<std::string, double> MedianCounters;
  };
  std::vector<KTarget> Targets;
  std::vector<KFixedTarget> Fixed;
  std::vector<KCounterTarget> Counted;
  std::map<std::string, KFigures> Figures;
};

// Runs the benchmarks with their repetitions interleaved in random order, so
// that a spell of other work on the machine falls on ours and on the plain
// limits alike (a flag on the command line still overrides it), and prints
// the targets' ratios at the end. Returns main's result.
inline int RunInterleaved(int argc, char** argv, std::vector<KTarget> targets,
                          std::vector<KFixedTarget> fixed = {}, std::vector<KCounterTarget> counted = {}) {
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
    return 1;
  }
  KRatioReporter reporter(std::move(targets), std::move(fixed), std::move(counted));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace BenchRatios

// Repetitions enough for a median on a busy machine, and the fastest of them.
// The caller adds UseRealTime or UseManualTime.
#define QUORREL_RATIO_BENCHMARK(name, repetitions) \
  BENCHMARK(name)                                  \
      ->Unit(benchmark::kMillisecond)              \
      ->Repetitions(repetitions)                   \
      ->ComputeStatistics("min", BenchRatios::Fastest)

#endif
