// The window's costs, each next to what it is measured against in the same
// run. On a 4000 x 3000 picture (12 MP):
//   ShowImage until painted          against a deep copy of the picture
//   one row's report during the edge boost (bar update and one message pump)
//                                    against one idle ProcessMessages call
//   Ctrl+Z (the exchange and ShowImage) until painted
//                                    against ShowImage until painted
//   F3, from the key until the result's pixels are on the screen
//                                    against the bare edge boost
// On an 8000 x 6000 picture (48 MP) in a 1920 x 1080 client area, from the
// user's input until its pixels are on the screen, against a frame (16 ms):
//   a zoom step with Ctrl++ / Ctrl+- from the fitted view, and with Ctrl and
//   the wheel between 1/3 and 1/2; a pan by dragging the picture and with the
//   arrow keys, at 1:1 and at 1/3.
// And the peak memory of a fresh window process that opens a JPEG as a user
// does and runs F3 on it, against the most it may hold: 3.2 x the picture
// (3 bytes a pixel) + 60 MB in the fitted view (48 MP), 4.5 x + 60 MB at 1:1
// (12 MP, Ctrl+1 before F3). Each such process is this program run again
// with --peak-memory.
//
// "On the screen" is the image's paint having run: the input is given
// through the tests' seam as the user gives it, then the window's messages
// are pumped until the image has painted. On Linux it runs on Qt's offscreen
// platform (a 2560 x 1600 screen) unless QT_QPA_PLATFORM asks for another;
// on Windows on whatever display Wine or the system gives. The ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "PeakMemory.h"
#include "app/Unit1.h"
#include "image/KEffects.h"
#include "image/KRgb.h"
#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"
#include "tests/support/Bytes.h"
#include "tests/support/Process.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"

namespace {

// The photo sizes of the targets: 12 MP and 48 MP.
constexpr int PictureWidth = 4000;
constexpr int PictureHeight = 3000;
constexpr int LargeWidth = 8000;
constexpr int LargeHeight = 6000;
// The window the zoom and the pans are measured in, and a frame at 60 per
// second.
constexpr int ViewWidth = 1920;
constexpr int ViewHeight = 1080;
constexpr double FrameMilliseconds = 16;
// The screen of the offscreen platform: room for that client area with the
// menu bar and the frame, as the Xvfb runs have.
constexpr int ScreenWidth = 2560;
constexpr int ScreenHeight = 1600;

using Clock = std::chrono::steady_clock;

// What the runs leave behind: the offscreen platform's screen and the JPEG
// files, removed at the end of the run.
const ktest::KTempFolder& Scratch() {
  static const ktest::KTempFolder folder;
  return folder;
}

void StartApplication() {
  static const bool started = [] {
#ifndef _WIN32
    // A screen as large as the Xvfb runs', so that both measure the same
    // views (Qt's offscreen screen is 800 x 800 unless configured).
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
      const std::string configuration = (Scratch() / "offscreen.json").string();
      const std::string screen = "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": " +
                                 std::to_string(ScreenWidth) +
                                 ", \"height\": " + std::to_string(ScreenHeight) +
                                 ", \"logicalDpi\": 96, \"dpr\": 1}]}\n";
      if (!ktest::WriteFile(configuration, ktest::Bytes(screen.begin(), screen.end()))) {
        std::fprintf(stderr, "cannot write %s\n", configuration.c_str());
        std::exit(1);
      }
      // Children run with it too.
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configuration).c_str(), 1);
    }
#endif
    static char name[] = "bench_window";
    static char* arguments[] = {name, nullptr};
    Application->Initialize(1, arguments);
    return true;
  }();
  benchmark::DoNotOptimize(started);
}

const KRgb& BigPicture() {
  static const KRgb picture = ktest::PatternPicture(PictureWidth, PictureHeight);
  return picture;
}

const KRgb& LargePicture() {
  static const KRgb picture = ktest::PatternPicture(LargeWidth, LargeHeight);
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
  // From here on the image's paints are counted.
  VclTesting::PaintedPixels(form->Image1);
  return form;
}

// Runs the window's messages until its image has painted since the last
// look (PaintedPixels): the moment the input's result is on the screen. The
// pixels painted, or 0 when no paint came within seconds.
long long PumpUntilPainted(TForm1& Form) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const long long painted = VclTesting::PaintedPixels(Form.Image1);
    if (painted > 0 || Clock::now() > deadline) {
      return painted;
    }
    Application->ProcessMessages();
  }
}

// Gives the input and pumps until the image shows its result; the seconds
// from the input to the paint, or a negative value when no paint came. The
// pixels painted go to Painted when given.
double SecondsToPixels(TForm1& Form, const std::function<void()>& Input, long long* Painted = nullptr) {
  VclTesting::PaintedPixels(Form.Image1);
  const auto start = Clock::now();
  Input();
  const long long painted = PumpUntilPainted(Form);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (Painted != nullptr) {
    *Painted = painted;
  }
  return painted > 0 ? seconds : -1;
}

// Ends the benchmark's run with the reason when the step before failed.
bool Check(benchmark::State& state, bool Good, const char* Why) {
  if (!Good) {
    state.SkipWithError(Why);
  }
  return Good;
}

// Presses the key as the user does.
std::function<void()> Key(TForm1& Form, const char* Name) {
  return [&Form, Name] { VclTesting::PressKey(&Form, Name); };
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

// ShowImage until the window has painted it: the picture handed to the
// image, the client area fitted, and the view drawn for the screen.
void BM_ShowImageAndPaint(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  for (auto _ : state) {
    const double seconds = SecondsToPixels(*form, [&form] { form->ShowImage(); });
    if (!Check(state, seconds >= 0, "the image was not painted")) {
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["bytes/s"] = benchmark::Counter(PictureBytes, benchmark::Counter::kIsIterationInvariantRate);
}
QUORREL_WINDOW_BENCHMARK(BM_ShowImageAndPaint)->UseManualTime();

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

// Ctrl+Z until painted: the two pictures, which differ, change places and
// the one that comes to the front is shown.
void BM_Undo(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  form->PrevImage = BigPicture();
  form->PrevImage.EdgeBoost(nullptr, nullptr);
  if (!Check(state, SecondsToPixels(*form, [&form] { form->ShowImage(); }) >= 0,
             "the picture was not painted")) {
    return;
  }
  for (auto _ : state) {
    const double seconds = SecondsToPixels(*form, Key(*form, "Ctrl+Z"));
    if (!Check(state, seconds >= 0, "the other picture was not painted")) {
      break;
    }
    state.SetIterationTime(seconds);
  }
}
QUORREL_WINDOW_BENCHMARK(BM_Undo)->UseManualTime();

// While the edge boost runs, paints of the image (the old picture beneath
// the bar) are not the result's: each pump of the run forgets them.
class KPaintsOfTheRunForgotten {
 public:
  explicit KPaintsOfTheRunForgotten(TForm1& Form) {
    VclTesting::SetProcessMessagesHook([&Form] {
      if (Form.ProgressBar1->Visible()) {
        VclTesting::PaintedPixels(Form.Image1);
      }
    });
  }
  ~KPaintsOfTheRunForgotten() { VclTesting::SetProcessMessagesHook(nullptr); }
  KPaintsOfTheRunForgotten(const KPaintsOfTheRunForgotten&) = delete;
  KPaintsOfTheRunForgotten& operator=(const KPaintsOfTheRunForgotten&) = delete;
};

// F3 from the key until the result is on the screen: the run with its
// reports, the result put in place, and the paint of the view (the fitted
// view of the screen: 12 MP does not fit it).
void BM_EdgeBoostInWindow(benchmark::State& state) {
  auto form = ShownWindow();
  const KPaintsOfTheRunForgotten forgotten(*form);
  // As after the picture was opened: both pictures hold it, and it is shown.
  auto show = [&form] {
    form->CurImage = BigPicture();
    form->PrevImage = BigPicture();
    return SecondsToPixels(*form, [&form] { form->ShowImage(); }) >= 0;
  };
  if (!Check(state, show(), "the picture was not painted")) {
    return;
  }
  for (auto _ : state) {
    const double seconds = SecondsToPixels(*form, [&form] { VclTesting::PressKey(form.get(), "F3"); });
    if (!Check(state, seconds >= 0, "the result was not painted")) {
      break;
    }
    state.SetIterationTime(seconds);
    // Outside the time, wall-clock and processor: the picture shown again for
    // the next press.
    state.PauseTiming();
    const bool shown = show();
    state.ResumeTiming();
    if (!Check(state, shown, "the picture was not painted")) {
      break;
    }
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

// What F3 does before its paint, without the window: the boost written into
// a new picture, as the window's run writes it (its fresh memory), and the
// same with the window's report after every row. Shown beside the ratio, to
// tell where F3's time goes.
void BM_EdgeBoostIntoNewPicture(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    KRgb result;
    KEffects::EdgeBoost(BigPicture(), result, nullptr, nullptr);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::DoNotOptimize(result.R);
  }
}
QUORREL_WINDOW_BENCHMARK(BM_EdgeBoostIntoNewPicture)->UseManualTime();

void BM_EdgeBoostWithReports(benchmark::State& state) {
  auto form = ShownWindow();
  form->CurImage = BigPicture();
  if (!Check(state, SecondsToPixels(*form, [&form] { form->ShowImage(); }) >= 0,
             "the picture was not painted")) {
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    KRgb result;
    KCallback record;
    record.Form = form.get();
    KEffects::EdgeBoost(form->CurImage, result, ProgressCallback, &record);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::DoNotOptimize(result.R);
  }
}
QUORREL_WINDOW_BENCHMARK(BM_EdgeBoostWithReports)->UseManualTime();

// ---- Zoom and pan of 48 MP in 1920 x 1080 ------------------------------------

// The zoom that fits 8000 x 6000 into 1920 x 1080.
constexpr double FittedZoom = static_cast<double>(ViewHeight) / LargeHeight;

// The 48 MP picture shown, at 1:1 the client area dragged to 1920 x 1080 and the
// whole picture fitted into it (Ctrl+0), then the keys given, each until
// painted, which must lead to Zoom. Null with the run ended when any of it
// failed.
std::unique_ptr<TForm1> LargeView(benchmark::State& state, const std::vector<std::string>& Keys,
                                  double Zoom) {
  auto form = ShownWindow();
  form->CurImage = LargePicture();
  if (!Check(state, SecondsToPixels(*form, [&form] { form->ShowImage(); }) >= 0,
             "the picture was not painted")) {
    return nullptr;
  }
  auto press = [&state, &form](const std::string& key) {
    return Check(state, SecondsToPixels(*form, [&form, &key] { VclTesting::PressKey(form.get(), key); }) >= 0,
                 "a zoom key was not painted");
  };
  // 1:1 first: a smaller window would fit the opening view's picture again,
  // and the window to it.
  if (!press("Ctrl+1")) {
    return nullptr;
  }
  VclTesting::ResizeByUser(form.get(), ViewWidth, ViewHeight);
  // Fitted, the picture needs no scroll bars: the client area is all of it.
  if (!press("Ctrl+0") ||
      !Check(state, form->ClientWidth() == ViewWidth && form->ClientHeight() == ViewHeight,
             "the client area cannot be made 1920 x 1080 on this screen")) {
    return nullptr;
  }
  for (const std::string& key : Keys) {
    if (!press(key)) {
      return nullptr;
    }
  }
  if (!Check(state, std::abs(form->Image1->Zoom() - Zoom) < 1e-6,
             "the keys did not give the zoom expected")) {
    return nullptr;
  }
  return form;
}

// Times each input of the cycle in turn, from the input until painted, and
// counts the pixels each paint covered (what a scroll or a zoom brought into
// view). The cycle ends where it started, so that every repetition sees the
// same views.
void TimeInputs(benchmark::State& state, TForm1& Form, const std::vector<std::function<void()>>& Cycle) {
  size_t next = 0;
  double painted = 0;
  for (auto _ : state) {
    long long pixels = 0;
    const double seconds = SecondsToPixels(Form, Cycle[next], &pixels);
    if (!Check(state, seconds >= 0, "the input was not painted")) {
      break;
    }
    state.SetIterationTime(seconds);
    painted += static_cast<double>(pixels);
    next = (next + 1) % Cycle.size();
  }
  state.counters["painted_px"] = benchmark::Counter(painted, benchmark::Counter::kAvgIterations);
}

// Ctrl++ from the fitted view (0.18) to 1/4 and Ctrl+- back: the shown
// picture (1440 x 1080, 2000 x 1500) is small enough to be drawn whole.
void BM_ZoomKeys48MP(benchmark::State& state) {
  const auto form = LargeView(state, {}, FittedZoom);
  if (form != nullptr) {
    TimeInputs(state, *form, {Key(*form, "Ctrl++"), Key(*form, "Ctrl+-")});
  }
}

// Ctrl + the wheel around a point off the centre, between 1/3 and 1/2: the
// shown picture (2667 x 2000, 4000 x 3000) is drawn part by part, as painted.
void BM_ZoomWheel48MP(benchmark::State& state) {
  const auto form = LargeView(state, {"Ctrl++", "Ctrl++"}, 1.0 / 3);
  if (form != nullptr) {
    TForm1* window = form.get();
    const int x = ViewWidth / 3;
    const int y = ViewHeight / 3;
    TimeInputs(state, *form,
               {[window, x, y] { VclTesting::ZoomWheel(window, x, y, -1); },
                [window, x, y] { VclTesting::ZoomWheel(window, x, y, 1); }});
  }
}

// A drag of the picture by 300 x 200 pixels and back.
std::vector<std::function<void()>> Drags(TForm1& Form) {
  TForm1* window = &Form;
  const int x = ViewWidth / 2;
  const int y = ViewHeight / 2;
  return {[window, x, y] { VclTesting::DragPicture(window, x, y, x - 300, y - 200); },
          [window, x, y] { VclTesting::DragPicture(window, x - 300, y - 200, x, y); }};
}

std::vector<std::function<void()>> ArrowKeys(TForm1& Form) {
  return {Key(Form, "Right"), Key(Form, "Down"), Key(Form, "Left"), Key(Form, "Up")};
}

void BM_PanDrag48MPOneToOne(benchmark::State& state) {
  const auto form = LargeView(state, {"Ctrl+1"}, 1.0);
  if (form != nullptr) {
    TimeInputs(state, *form, Drags(*form));
  }
}

void BM_PanDrag48MPThird(benchmark::State& state) {
  const auto form = LargeView(state, {"Ctrl++", "Ctrl++"}, 1.0 / 3);
  if (form != nullptr) {
    TimeInputs(state, *form, Drags(*form));
  }
}

void BM_PanKeys48MPOneToOne(benchmark::State& state) {
  const auto form = LargeView(state, {"Ctrl+1"}, 1.0);
  if (form != nullptr) {
    TimeInputs(state, *form, ArrowKeys(*form));
  }
}

void BM_PanKeys48MPThird(benchmark::State& state) {
  const auto form = LargeView(state, {"Ctrl++", "Ctrl++"}, 1.0 / 3);
  if (form != nullptr) {
    TimeInputs(state, *form, ArrowKeys(*form));
  }
}

QUORREL_WINDOW_BENCHMARK(BM_ZoomKeys48MP)->UseManualTime();
QUORREL_WINDOW_BENCHMARK(BM_ZoomWheel48MP)->UseManualTime();
QUORREL_WINDOW_BENCHMARK(BM_PanDrag48MPOneToOne)->UseManualTime();
QUORREL_WINDOW_BENCHMARK(BM_PanDrag48MPThird)->UseManualTime();
QUORREL_WINDOW_BENCHMARK(BM_PanKeys48MPOneToOne)->UseManualTime();
QUORREL_WINDOW_BENCHMARK(BM_PanKeys48MPThird)->UseManualTime();

// ---- Peak memory after open + F3, in a fresh process -------------------------

constexpr char PeakFlag[] = "--peak-memory=";
constexpr char FittedView[] = "fitted";
constexpr char OneToOne[] = "one-to-one";
constexpr double MegaBytes = 1024.0 * 1024.0;

// The photos the processes open, written by our own JPEG writer (as on both
// systems): a photo's soft gradients, edges and noise.
const std::string& PhotoFile(int Width, int Height) {
  static std::string files[2];
  std::string& file = files[Width == LargeWidth ? 1 : 0];
  if (file.empty()) {
    const std::string path =
        (Scratch() / ("photo-" + std::to_string(Width) + "x" + std::to_string(Height) + ".jpg")).string();
    if (ktest::PhotoPicture(Width, Height).Save(path.c_str()) != 1) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    file = path;
  }
  return file;
}

// The child: opens the file as the open command does, shows it, goes to 1:1
// when asked, runs F3, each until painted, and prints its peak memory in
// bytes. Returns main's result.
int ReportPeakMemory(const std::string& View, const char* Path) {
  auto form = ShownWindow();
  const KPaintsOfTheRunForgotten forgotten(*form);
  if (std::strlen(Path) >= sizeof form->FileName) {
    std::fprintf(stderr, "path too long: %s\n", Path);
    return 1;
  }
  std::strcpy(form->FileName, Path);
  if (SecondsToPixels(*form, [&form] { form->OpenFile(); }) < 0 || form->CurImage.Width <= 0) {
    std::fprintf(stderr, "%s was not opened and painted\n", Path);
    return 1;
  }
  if (View == OneToOne && SecondsToPixels(*form, Key(*form, "Ctrl+1")) < 0) {
    std::fprintf(stderr, "Ctrl+1 was not painted\n");
    return 1;
  }
  if (SecondsToPixels(*form, Key(*form, "F3")) < 0) {
    std::fprintf(stderr, "the result of F3 was not painted\n");
    return 1;
  }
  std::printf("%lld\n", PeakMemory::PeakBytes());
  std::fflush(stdout);
  return 0;
}

// Runs a fresh process that opens the photo and runs F3 in the view, and
// counts its peak memory against the limit: Factor x the picture + 60 MB.
void PeakMemoryAfterF3(benchmark::State& state, int Width, int Height, const char* View, double Factor) {
  const std::string& file = PhotoFile(Width, Height);
  const double picture = 3.0 * Width * Height / MegaBytes;
  ktest::KRunOptions options;
  options.TextOutput = true;
  double peak = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const ktest::KRun run =
        ktest::RunProgram(PeakMemory::ThisProgram(), {std::string(PeakFlag) + View, file}, options);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const long long bytes = run.Status == 0 ? std::atoll(run.Output.c_str()) : 0;
    if (!Check(state, bytes > 0, ("the window's process failed: " + run.Errors).c_str())) {
      break;
    }
    peak = static_cast<double>(bytes) / MegaBytes;
  }
  state.counters["peak_MB"] = peak;
  state.counters["limit_MB"] = Factor * picture + 60;
  state.counters["picture_MB"] = picture;
}

void BM_PeakMemoryFitted48MP(benchmark::State& state) {
  PeakMemoryAfterF3(state, LargeWidth, LargeHeight, FittedView, 3.2);
}

void BM_PeakMemoryOneToOne12MP(benchmark::State& state) {
  PeakMemoryAfterF3(state, PictureWidth, PictureHeight, OneToOne, 4.5);
}

QUORREL_RATIO_BENCHMARK(BM_PeakMemoryFitted48MP, 3)->UseManualTime()->Iterations(1);
QUORREL_RATIO_BENCHMARK(BM_PeakMemoryOneToOne12MP, 3)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], PeakFlag, std::strlen(PeakFlag)) == 0) {
    return ReportPeakMemory(argv[1] + std::strlen(PeakFlag), argv[2]);
  }
  return BenchRatios::RunInterleaved(argc, argv,
                                     {
                                         {"BM_ShowImageAndPaint", "BM_DeepCopy", 4.0},
                                         {"BM_ProgressCallbackRow", "BM_IdleProcessMessages", 2.0},
                                         {"BM_Undo", "BM_ShowImageAndPaint", 1.2},
                                         {"BM_EdgeBoostInWindow", "BM_BareEdgeBoost", 3.0},
                                     },
                                     {
                                         {"BM_ZoomKeys48MP", FrameMilliseconds},
                                         {"BM_ZoomWheel48MP", FrameMilliseconds},
                                         {"BM_PanDrag48MPOneToOne", FrameMilliseconds},
                                         {"BM_PanDrag48MPThird", FrameMilliseconds},
                                         {"BM_PanKeys48MPOneToOne", FrameMilliseconds},
                                         {"BM_PanKeys48MPThird", FrameMilliseconds},
                                     },
                                     {
                                         {"BM_PeakMemoryFitted48MP", "peak_MB", "limit_MB", "MB"},
                                         {"BM_PeakMemoryOneToOne12MP", "peak_MB", "limit_MB", "MB"},
                                     });
}
