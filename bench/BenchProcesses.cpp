// Whole processes, each next to its plain limit, run as child processes in
// the same run with their repetitions interleaved. On a 4000 x 3000 picture
// as a 36 MB 24-bit BMP in the page cache:
//   quorrel-cli apply big.bmp out.bmp edge   against   cp big.bmp out.bmp
//   the window, from its start until the picture is painted
//                                   against   quorrel-cli info big.bmp, plus
//                                             the window's start until it is
//                                             painted empty
// and on a 12-megapixel photo as a phone writes it (ProcessRuns::MakePhoto):
//   quorrel-cli apply photo.jpg out.jpg edge
//                    against   djpeg photo.jpg | cjpeg -quality 90 -sample 1x1
//                              (the same decode and an encode at our settings,
//                              the two programs running side by side)
//   the window, from its start with photo.jpg until it is painted
//                    against   quorrel-cli info photo.jpg (the decode alone),
//                              and against that plus the window's start
//                              until it is painted empty
// The other programs' edge filters are bench_peers'. The window is started
// through bench_window_start, which runs the program's main() and reports
// the moment of its first paint.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "ProcessRuns.h"
#include "image/KRgb.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"

namespace {

using ProcessRuns::Pipe;
using ProcessRuns::RunProcesses;

constexpr int Width = 4000;
constexpr int Height = 3000;

struct KScene {
  ktest::KTempFolder Folder;
  std::string Picture = (Folder / "big.bmp").string();
  std::string Output = (Folder / "out.bmp").string();
  std::string Photo = (Folder / "photo.jpg").string();
  std::string PhotoOutput = (Folder / "out.jpg").string();
  std::string Djpeg = ProcessRuns::FindProgram("djpeg");
  std::string Cjpeg = ProcessRuns::FindProgram("cjpeg");

  KScene() {
    const KRgb picture = ktest::PatternPicture(Width, Height);
    if (picture.SaveBmp(Picture.c_str()) != 1 || picture.SaveBmp(Output.c_str()) != 1) {
      ProcessRuns::Fail("cannot write " + Picture);
    }
    if (Djpeg.empty()) {
      ProcessRuns::Fail("djpeg is not installed (libjpeg-turbo-progs)");
    }
    ProcessRuns::MakePhoto(Photo);
    // Ours replaces a file, as a save over the photo would.
    std::filesystem::copy_file(Photo, PhotoOutput);
  }
};

const KScene& Scene() {
  static const KScene scene;
  return scene;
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

// djpeg decodes as our reader does (accurate integer IDCT, smooth
// upsampling); cjpeg encodes at our settings.
void BM_DjpegCjpeg(benchmark::State& state) {
  const KScene& scene = Scene();
  RunProcesses(state,
               {{scene.Djpeg, scene.Photo, Pipe, scene.Cjpeg, "-quality", ProcessRuns::JpegQuality, "-sample",
                 "1x1", "-outfile", (scene.Folder / "djpeg-cjpeg.jpg").string()}},
               {false});
}

QUORREL_PROCESS_BENCHMARK(BM_CliApplyEdge);
QUORREL_PROCESS_BENCHMARK(BM_CopyFile);
QUORREL_PROCESS_BENCHMARK(BM_CliApplyEdgeJpeg);
QUORREL_PROCESS_BENCHMARK(BM_DjpegCjpeg);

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

void BM_CliInfoJpegAndEmptyWindow(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_CLI, "info", Scene().Photo}, {QUORREL_WINDOW_START}}, {false, true});
}

QUORREL_PROCESS_BENCHMARK(BM_WindowShowsPicture);
QUORREL_PROCESS_BENCHMARK(BM_CliInfoAndEmptyWindow);
QUORREL_PROCESS_BENCHMARK(BM_WindowShowsJpeg);
QUORREL_PROCESS_BENCHMARK(BM_CliInfoJpeg);
QUORREL_PROCESS_BENCHMARK(BM_CliInfoJpegAndEmptyWindow);

#endif

}  // namespace

int main(int argc, char** argv) {
  return BenchRatios::RunInterleaved(argc, argv,
                                     {
                                         {"BM_CliApplyEdge", "BM_CopyFile", 3.0},
                                         {"BM_WindowShowsPicture", "BM_CliInfoAndEmptyWindow", 2.0},
                                         {"BM_CliApplyEdgeJpeg", "BM_DjpegCjpeg", 1.5},
                                         {"BM_WindowShowsJpeg", "BM_CliInfoJpeg", 1.5},
                                         {"BM_WindowShowsJpeg", "BM_CliInfoJpegAndEmptyWindow", 1.5},
                                     });
}
