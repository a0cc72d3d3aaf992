// The window's costs, each next to what it is measured against in the same
// run: showing a 4000 x 3000 picture against a deep copy of it, and the
// window's part of every row of the edge boost (bar update and one message
// pump) against one idle ProcessMessages call. Runs on Qt's offscreen
// platform unless another is asked for.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/Unit1.h"
#include "image/KRgb.h"
#include "platform/vcl/Vcl.h"

namespace {

constexpr int PictureWidth = 4000;
constexpr int PictureHeight = 3000;

void StartApplication() {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char name[] = "bench_window";
    static char* arguments[] = {name, nullptr};
    Application->Initialize(1, arguments);
    return true;
  }();
  benchmark::DoNotOptimize(started);
}

const KRgb& BigPicture() {
  static const KRgb picture = [] {
    KRgb p;
    p.Allocate(PictureWidth, PictureHeight);
    for (int y = 0; y < PictureHeight; ++y) {
      for (int x = 0; x < PictureWidth; ++x) {
        p.R[y][x] = static_cast<unsigned char>(x ^ y);
        p.G[y][x] = static_cast<unsigned char>(x + 3 * y);
        p.B[y][x] = static_cast<unsigned char>(7 * x - y);
      }
    }
    return p;
  }();
  return picture;
}

// A shown main window; FormShow is left out, so the benchmark's own
// arguments are never taken for a picture.
std::unique_ptr<TForm1> ShownWindow() {
  StartApplication();
  auto form = std::make_unique<TForm1>(nullptr);
  form->OnShow = nullptr;
  form->Show();
  Application->ProcessMessages();
  return form;
}

const double PictureBytes = 3.0 * PictureWidth * PictureHeight;

void BM_DeepCopy(benchmark::State& state) {
  const KRgb& picture = BigPicture();
  for (auto _ : state) {
    KRgb copy(picture);
    benchmark::DoNotOptimize(copy.R);
  }
  state.counters["bytes/s"] = benchmark::Counter(PictureBytes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// ShowImage: the conversion into Image1's bitmap, the bitmap made what the
// screen shows, and the client area fitted.
void BM_ShowImage(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  for (auto _ : state) {
    form->ShowImage();
  }
  state.counters["bytes/s"] = benchmark::Counter(PictureBytes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ShowImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, followed by the pump in which the window paints it.
void BM_ShowImageAndPaint(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  for (auto _ : state) {
    form->ShowImage();
    Application->ProcessMessages();
  }
}
BENCHMARK(BM_ShowImageAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleProcessMessages(benchmark::State& state) {
  auto form = ShownWindow();
  for (auto _ : state) {
    Application->ProcessMessages();
  }
}
BENCHMARK(BM_IdleProcessMessages)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One row's report during a run: the bar moves one step and pending messages
// run once.
void BM_ProgressCallbackRow(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage.Allocate(640, 480);
  form->ShowImage();
  KCallback record;
  record.Form = form.get();
  record.Max = 3 * 480;  // as the edge boost sets it for this picture
  record.Pos = 0;
  ProgressCallback(&record);  // the run's first row: bar and button shown
  for (auto _ : state) {
    // Round and round through the run's rows, never its first or last.
    record.Pos = record.Pos % (record.Max - 2) + 1;
    benchmark::DoNotOptimize(ProgressCallback(&record));
  }
}
BENCHMARK(BM_ProgressCallbackRow)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
