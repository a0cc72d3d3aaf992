// Speed of the effects on a 4000 x 3000 picture, each against its baseline
// measured in the same iterations:
//   EdgeBoost (no progress function)   against one memcpy of the three planes
//   HalveWidth, each fold with trimming against a fresh picture of the
//                                      result's size, written once, plus a
//                                      memcpy of the source
//   the view's scaler, a 48 MP picture   against one pass over the samples
//     fitted into 1920 x 1080            it reads (a sum over its rows)
//   the same at 1:1, 1920 x 1080 of it   against JoinPixelValues of the
//                                        same rows
// Every benchmark reports its baseline and the ratio effect / baseline, both
// in elapsed time and in the thread's processor time (user and system, so
// page faults count; cpu_ratio stays meaningful on a busy machine). The
// targets are a ratio of at most 8 for the edge boost and 2 for the others.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "image/KEdgeBoostKernel.h"
#include "image/KEffects.h"
#include "image/KFoldKernel.h"
#include "image/KInterleave.h"
#include "image/KRgb.h"
#include "image/KScaledView.h"
#include "image/KScaledViewKernel.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;
constexpr size_t PlaneBytes = static_cast<size_t>(Width) * Height;

// Elapsed and processor time of one measured stretch.
struct KSpan {
  double Elapsed = 0;
  double Processor = 0;
  KSpan& operator+=(const KSpan& other) {
    Elapsed += other.Elapsed;
    Processor += other.Processor;
    return *this;
  }
};

// Processor time of this thread, or of the whole process for work that runs
// on threads of its own.
class KStopwatch {
 public:
  explicit KStopwatch(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
      : Clock(clock), Start(std::chrono::steady_clock::now()), StartProcessor(ProcessorSeconds(clock)) {}
  KSpan Stop() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(),
            ProcessorSeconds(Clock) - StartProcessor};
  }

 private:
  static double ProcessorSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }
  clockid_t Clock;
  std::chrono::steady_clock::time_point Start;
  double StartProcessor;
};

// A photograph-like picture: smooth shading with noise, no black rows.
const KRgb& TestPicture() {
  static const KRgb picture = [] {
    KRgb p;
    p.Allocate(Width, Height);
    std::mt19937 random(1);
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        const auto noise = static_cast<int>(random() & 31);
        p.R[y][x] = static_cast<unsigned char>(16 + (x * 200 / Width) + noise);
        p.G[y][x] = static_cast<unsigned char>(16 + (y * 200 / Height) + noise);
        p.B[y][x] = static_cast<unsigned char>(16 + ((x + y) % 200) + noise);
      }
    }
    return p;
  }();
  return picture;
}

// One memcpy of the three planes, between buffers whose pages are present.
class KPlaneCopy {
 public:
  KPlaneCopy() : From(3 * PlaneBytes, 1), To(3 * PlaneBytes, 0) {}
  KSpan Run() {
    const KStopwatch watch;
    std::memcpy(To.data(), From.data(), From.size());
    benchmark::ClobberMemory();
    return watch.Stop();
  }

 private:
  std::vector<unsigned char> From;
  std::vector<unsigned char> To;
};

void Report(benchmark::State& state, const KSpan& effect, const KSpan& baseline) {
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_ms"] = 1000 * baseline.Elapsed / n;
  state.counters["ratio"] = effect.Elapsed / baseline.Elapsed;
  state.counters["cpu_ms"] = 1000 * effect.Processor / n;
  state.counters["cpu_baseline_ms"] = 1000 * baseline.Processor / n;
  state.counters["cpu_ratio"] = effect.Processor / baseline.Processor;
}

void BM_EdgeBoost(benchmark::State& state) {
  const KRgb& source = TestPicture();
  KPlaneCopy copy;
  KRgb picture(source);
  KSpan effect;
  KSpan baseline;
  for (auto _ : state) {
    baseline += copy.Run();
    const KStopwatch watch;
    picture.EdgeBoost(nullptr, nullptr);
    const KSpan span = watch.Stop();
    effect += span;
    state.SetIterationTime(span.Elapsed);
    picture = source;  // same size: the rows are only overwritten
  }
  Report(state, effect, baseline);
}
BENCHMARK(BM_EdgeBoost)->UseManualTime()->Unit(benchmark::kMillisecond);

int NeverStop(KCallback*) { return 0; }

// The same with a progress function that only answers: the cost of the
// per-row report on the effect's side.
void BM_EdgeBoostWithProgress(benchmark::State& state) {
  const KRgb& source = TestPicture();
  KPlaneCopy copy;
  KRgb picture(source);
  KSpan effect;
  KSpan baseline;
  for (auto _ : state) {
    baseline += copy.Run();
    KCallback record;
    const KStopwatch watch;
    picture.EdgeBoost(NeverStop, &record);
    const KSpan span = watch.Stop();
    effect += span;
    state.SetIterationTime(span.Elapsed);
    picture = source;
  }
  Report(state, effect, baseline);
}
BENCHMARK(BM_EdgeBoostWithProgress)->UseManualTime()->Unit(benchmark::kMillisecond);

// The row kernel alone in each instruction-set version, over the three
// planes: what a processor without AVX-512 or AVX2, or one that is no x86,
// would get.
void BM_EdgeBoostRowKernel(benchmark::State& state, KCpu::KIsa isa) {
  if (!KCpu::Runs(isa)) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  const KRgb& source = TestPicture();
  KPlaneCopy copy;
  std::vector<unsigned char> padded(3 * (static_cast<size_t>(Height) + 2) * (Width + 2));
  const auto paddedRow = [&](int plane, int y) {
    return padded.data() +
           ((static_cast<size_t>(plane) * (Height + 2)) + static_cast<size_t>(y + 1)) * (Width + 2);
  };
  unsigned char** planes[] = {source.R, source.G, source.B};
  for (int p = 0; p < 3; ++p) {
    for (int y = -1; y <= Height; ++y) {
      const unsigned char* row = planes[p][MirrorIndex(y, Height)];
      unsigned char* out = paddedRow(p, y);
      out[0] = row[0];
      std::memcpy(out + 1, row, Width);
      out[Width + 1] = row[Width - 1];
    }
  }
  KRgb result(source);
  unsigned char** results[] = {result.R, result.G, result.B};
  KSpan effect;
  KSpan baseline;
  for (auto _ : state) {
    baseline += copy.Run();
    const KStopwatch watch;
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < Height; ++y) {
        KEdgeBoostKernel::BoostRow(isa, paddedRow(p, y - 1), paddedRow(p, y), paddedRow(p, y + 1),
                                   results[p][y], Width);
      }
    }
    benchmark::ClobberMemory();
    const KSpan span = watch.Stop();
    effect += span;
    state.SetIterationTime(span.Elapsed);
  }
  Report(state, effect, baseline);
}
// One for each version the kernel has, named by it.
const bool RowKernelBenchmarks = [] {
  for (const KCpu::KIsa isa : KEdgeBoostKernel::Versions) {
    benchmark::RegisterBenchmark((std::string("BM_EdgeBoostRowKernel/") + KCpu::Name(isa)).c_str(),
                                 BM_EdgeBoostRowKernel, isa)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// Effect and baseline both build a fresh picture, write it and release it
// again.
template <typename Effect>
void RunAgainstAllocation(benchmark::State& state, int resultWidth, int resultHeight, Effect effect) {
  const KRgb& source = TestPicture();
  KPlaneCopy copy;
  KSpan effectTime;
  KSpan baseline;
  for (auto _ : state) {
    {
      const KStopwatch watch;
      {
        KRgb result;
        result.Allocate(resultWidth, resultHeight);
        // Written once, as the effect writes it: fresh memory costs only
        // when it is first touched (huge-page blocks are not cleared by us).
        for (unsigned char** plane : {result.R, result.G, result.B}) {
          for (int y = 0; y < resultHeight; ++y) {
            std::memset(plane[y], 0, static_cast<size_t>(resultWidth));
          }
        }
        benchmark::DoNotOptimize(result.R);
        benchmark::ClobberMemory();
      }
      baseline += watch.Stop();
    }
    baseline += copy.Run();
    const KStopwatch watch;
    {
      KRgb result;
      effect(source, result);
      benchmark::DoNotOptimize(result.R);
    }
    const KSpan span = watch.Stop();
    effectTime += span;
    state.SetIterationTime(span.Elapsed);
  }
  Report(state, effectTime, baseline);
}

void BM_HalveWidth(benchmark::State& state) {
  RunAgainstAllocation(state, Width / 2, Height,
                       [](const KRgb& source, KRgb& result) { KEffects::HalveWidth(source, result); });
}
BENCHMARK(BM_HalveWidth)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FoldForward(benchmark::State& state) {
  RunAgainstAllocation(state, Width, Height + Width / 10, [](const KRgb& source, KRgb& result) {
    KEffects::FoldTrimmed(source, result, KEffects::KFoldDirection::Forward);
  });
}
BENCHMARK(BM_FoldForward)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FoldReverse(benchmark::State& state) {
  RunAgainstAllocation(state, Width, Height + Width / 10, [](const KRgb& source, KRgb& result) {
    KEffects::FoldTrimmed(source, result, KEffects::KFoldDirection::Reverse);
  });
}
BENCHMARK(BM_FoldReverse)->UseManualTime()->Unit(benchmark::kMillisecond);

// The forward fold with its blocks turned over in plain C++: what a processor
// other than x86-64 gets.
void BM_FoldForwardPortable(benchmark::State& state) {
  RunAgainstAllocation(state, Width, Height + Width / 10, [](const KRgb& source, KRgb& result) {
    KFoldKernel::Fold(KCpu::KIsa::Portable, source, result, KEffects::KFoldDirection::Forward);
    KEffects::TrimBlankRows(result);
  });
}
BENCHMARK(BM_FoldForwardPortable)->UseManualTime()->Unit(benchmark::kMillisecond);

// The view's scaler on a 48 MP photo (8000 x 6000) in a 1920 x 1080 window:
// the whole picture fitted into it (1440 x 1080), on threads as the window
// draws it and in one band on this thread, and a 1920 x 1080 part of it at
// 1:1. Processor time is the whole process's.
constexpr int PhotoWidth = 8000;
constexpr int PhotoHeight = 6000;
constexpr int WindowWidth = 1920;
constexpr int WindowHeight = 1080;

const KRgb& Photo() {
  static const KRgb picture = [] {
    KRgb p;
    p.Allocate(PhotoWidth, PhotoHeight);
    uint32_t noise = 1;
    for (int y = 0; y < PhotoHeight; ++y) {
      for (int x = 0; x < PhotoWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const auto n = static_cast<int>(noise >> 27);
        p.R[y][x] = static_cast<unsigned char>(16 + (x * 200 / PhotoWidth) + n);
        p.G[y][x] = static_cast<unsigned char>(16 + (y * 200 / PhotoHeight) + n);
        p.B[y][x] = static_cast<unsigned char>(16 + ((x + y) % 200) + n);
      }
    }
    return p;
  }();
  return picture;
}

// The plain limit of a draw that reads rows top .. top + height - 1 and
// columns left .. left + width - 1: a sum of every one of those samples.
KSpan SumSamples(const KRgb& picture, int left, int top, int width, int height) {
  const KStopwatch watch(CLOCK_PROCESS_CPUTIME_ID);
  uint64_t total = 0;
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    for (int y = top; y < top + height; ++y) {
      const unsigned char* row = plane[y] + left;
      uint32_t sum = 0;
      for (int x = 0; x < width; ++x) {
        sum += row[x];
      }
      total += sum;
    }
  }
  benchmark::DoNotOptimize(total);
  return watch.Stop();
}

template <typename Draw>
void RunScaledView(benchmark::State& state, const KShownPart& part, Draw draw) {
  const KRgb& photo = Photo();
  std::vector<uint32_t> target(static_cast<size_t>(part.Width) * part.Height, 0);
  draw(photo, part, target.data());  // every page of the target present
  KSpan effect;
  KSpan baseline;
  for (auto _ : state) {
    baseline += SumSamples(photo, 0, 0, PhotoWidth, PhotoHeight);
    const KStopwatch watch(CLOCK_PROCESS_CPUTIME_ID);
    draw(photo, part, target.data());
    benchmark::ClobberMemory();
    const KSpan span = watch.Stop();
    effect += span;
    state.SetIterationTime(span.Elapsed);
  }
  Report(state, effect, baseline);
}

// 8000 x 6000 fitted into 1920 x 1080 keeps its proportions at 1440 x 1080.
constexpr KShownPart FittedPhoto = {PhotoWidth * WindowHeight / PhotoHeight, WindowHeight, 0, 0,
                                    PhotoWidth* WindowHeight / PhotoHeight,  WindowHeight};

void BM_ScaledViewFitted(benchmark::State& state) {
  RunScaledView(state, FittedPhoto, [](const KRgb& photo, const KShownPart& part, uint32_t* target) {
    KScaledView::DrawPart(photo, part, target, part.Width);
  });
  state.counters["bands"] = KScaledViewKernel::BandsFor(Photo(), FittedPhoto);
}
BENCHMARK(BM_ScaledViewFitted)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScaledViewFittedOneBand(benchmark::State& state) {
  RunScaledView(state, FittedPhoto, [](const KRgb& photo, const KShownPart& part, uint32_t* target) {
    KScaledViewKernel::DrawPartWith({KCpu::Widest(KScaledViewKernel::Versions), 1, false}, photo, part,
                                    target, part.Width);
  });
}
BENCHMARK(BM_ScaledViewFittedOneBand)->UseManualTime()->Unit(benchmark::kMillisecond);

// The middle 1920 x 1080 of the photo at 1:1, against the same rows joined
// into the screen's form by the interleaving loop.
void BM_ScaledViewOneToOne(benchmark::State& state) {
  const KRgb& photo = Photo();
  const KShownPart part = {
      PhotoWidth,  PhotoHeight, (PhotoWidth - WindowWidth) / 2, (PhotoHeight - WindowHeight) / 2,
      WindowWidth, WindowHeight};
  std::vector<uint32_t> target(static_cast<size_t>(part.Width) * part.Height, 0);
  std::vector<uint32_t> joined(target.size(), 0);
  KScaledView::DrawPart(photo, part, target.data(), part.Width);
  KSpan effect;
  KSpan baseline;
  for (auto _ : state) {
    {
      const KStopwatch watch(CLOCK_PROCESS_CPUTIME_ID);
      for (int y = 0; y < part.Height; ++y) {
        const int row = part.Top + y;
        JoinPixelValues(photo.B[row] + part.Left, photo.G[row] + part.Left, photo.R[row] + part.Left,
                        joined.data() + static_cast<size_t>(y) * part.Width, static_cast<size_t>(part.Width));
      }
      benchmark::ClobberMemory();
      baseline += watch.Stop();
    }
    const KStopwatch watch(CLOCK_PROCESS_CPUTIME_ID);
    KScaledView::DrawPart(photo, part, target.data(), part.Width);
    benchmark::ClobberMemory();
    const KSpan span = watch.Stop();
    effect += span;
    state.SetIterationTime(span.Elapsed);
  }
  Report(state, effect, baseline);
  state.counters["bands"] = KScaledViewKernel::BandsFor(photo, part);
}
BENCHMARK(BM_ScaledViewOneToOne)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
