// The window's costs, each next to what it is measured against in the same
// run, on a 4000 x 3000 picture:
//   ShowImage                        against a deep copy of the picture
//   one row's report during the edge boost (bar update and one message pump)
//                                    against one idle ProcessMessages call
//   Ctrl+Z (the exchange and ShowImage) against ShowImage alone
//   F3 until the result is painted   against the bare edge boost
// Runs on Qt's offscreen platform unless another is asked for. The ratios
// are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "BenchRatios.h"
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

#define QUORREL_WINDOW_BENCHMARK(name) QUORREL_RATIO_BENCHMARK(name, 5)->MinTime(0.2)

void BM_DeepCopy(benchmark::State& state) {
  const KRgb& picture = BigPicture();
  for (auto _ : state) {
    KRgb copy(picture);
    benchmark::DoNotOptimize(copy.R);
  }
  state.counters["bytes/s"] = benchmark::Counter(PictureBytes, benchmark::Counter::kIsIterationInvariantRate);
}
QUORREL_WINDOW_BENCHMARK(BM_DeepCopy)->UseRealTime();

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
QUORREL_WINDOW_BENCHMARK(BM_ShowImage)->UseRealTime();

// The same, followed by the pump in which the window paints it.
void BM_ShowImageAndPaint(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  for (auto _ : state) {
    form->ShowImage();
    Application->ProcessMessages();
  }
}
QUORREL_WINDOW_BENCHMARK(BM_ShowImageAndPaint)->UseRealTime();

void BM_IdleProcessMessages(benchmark::State& state) {
  auto form = ShownWindow();
  for (auto _ : state) {
    Application->ProcessMessages();
  }
}
QUORREL_WINDOW_BENCHMARK(BM_IdleProcessMessages)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
QUORREL_WINDOW_BENCHMARK(BM_ProgressCallbackRow)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Ctrl+Z: the two pictures, which differ, change places and the one that
// comes to the front is shown.
void BM_Undo(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  form->PrevImage = BigPicture();
  form->PrevImage.EdgeBoost(nullptr, nullptr);
  form->ShowImage();
  for (auto _ : state) {
    form->Repeat1->Click();
  }
}
QUORREL_WINDOW_BENCHMARK(BM_Undo)->UseRealTime();

using Clock = std::chrono::steady_clock;

// F3 from the click until the result is painted: the copy into PrevImage,
// the run with its report after every row, ShowImage and the pump that
// paints the window.
void BM_EdgeBoostInWindow(benchmark::State& state) {
  // As after the picture was opened: both pictures hold it, and it is shown.
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  form->PrevImage = BigPicture();
  form->ShowImage();
  Application->ProcessMessages();
  for (auto _ : state) {
    const auto start = Clock::now();
    form->F31->Click();
    Application->ProcessMessages();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    form->CurImage = BigPicture();
  }
}
QUORREL_WINDOW_BENCHMARK(BM_EdgeBoostInWindow)->UseManualTime();

// The effect alone, on a picture it has not touched yet.
void BM_BareEdgeBoost(benchmark::State& state) {
  KRgb picture(BigPicture());
  for (auto _ : state) {
    const auto start = Clock::now();
    picture.EdgeBoost(nullptr, nullptr);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    picture = BigPicture();
  }
}
QUORREL_WINDOW_BENCHMARK(BM_BareEdgeBoost)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  return BenchRatios::RunInterleaved(argc, argv,
                                     {
                                         {"BM_ShowImage", "BM_DeepCopy", 4.0},
                                         {"BM_ProgressCallbackRow", "BM_IdleProcessMessages", 2.0},
                                         {"BM_Undo", "BM_ShowImage", 1.2},
                                         {"BM_EdgeBoostInWindow", "BM_BareEdgeBoost", 5.0},
                                     });
}
