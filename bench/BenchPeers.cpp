// quorrel-cli apply photo.jpg out.jpg edge, whole process, on a
// 12-megapixel photo as a phone writes it (ProcessRuns::MakePhoto), against
// ImageMagick, GraphicsMagick and libvips each doing their edge filter
// nearest ours (the Sobel gradient's magnitude) on the same file into a JPEG
// of our settings (quality 90, 4:4:4). A program that is not installed is
// left out and named at the end.
//
// A program of its own, not a part of bench_processes: the three take
// hundreds of megabytes and every core for half a second, and a window
// started after one of them found its fresh memory several times slower to
// come by (in a virtual machine), which made the window's figures there
// meaningless.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "ProcessRuns.h"
#include "tests/support/TempFolder.h"

namespace {

using ProcessRuns::JpegQuality;
using ProcessRuns::RunProcesses;

struct KScene {
  ktest::KTempFolder Folder;
  std::string Photo = (Folder / "photo.jpg").string();
  std::string PhotoOutput = (Folder / "out.jpg").string();

  KScene() {
    ProcessRuns::MakePhoto(Photo);
    // Ours replaces a file, as a save over the photo would.
    std::filesystem::copy_file(Photo, PhotoOutput);
  }
};

const KScene& Scene() {
  static const KScene scene;
  return scene;
}

void BM_CliApplyEdgeJpeg(benchmark::State& state) {
  RunProcesses(state, {{QUORREL_CLI, "apply", Scene().Photo, Scene().PhotoOutput, "edge"}}, {false});
}

QUORREL_PROCESS_BENCHMARK(BM_CliApplyEdgeJpeg);

// The other programs, found on PATH when main() starts. Each writes a file
// of its own, in the photo's folder.
struct KPeer {
  const char* Benchmark;
  const char* Package;                 // Debian's, for the note when it is missing
  std::vector<std::string> Names;      // the program: the first of these found
  std::vector<std::string> Arguments;  // "IN" stands for the photo, "OUT" for the output
  const char* Output;
  std::string Program = "";  // where it was found
};

std::vector<KPeer>& Peers() {
  static std::vector<KPeer> peers = {
      // ImageMagick 7's magick, else Debian's own name of ImageMagick 6's
      // convert, else whatever convert is first on PATH.
      {"BM_ImageMagickEdge",
       "imagemagick",
       {"magick", "convert-im6.q16", "convert"},
       {"IN", "-edge", "1", "-quality", JpegQuality, "-sampling-factor", "1x1", "OUT"},
       "imagemagick.jpg"},
      {"BM_GraphicsMagickEdge",
       "graphicsmagick",
       {"gm"},
       {"convert", "IN", "-edge", "1", "-quality", JpegQuality, "-sampling-factor", "1x1", "OUT"},
       "graphicsmagick.jpg"},
      {"BM_VipsSobel",
       "libvips-tools",
       {"vips"},
       {"sobel", "IN", std::string("OUT[Q=") + JpegQuality + ",subsample-mode=off]"},
       "vips.jpg"},
  };
  return peers;
}

void RunPeer(benchmark::State& state, const KPeer* peer) {
  std::vector<std::string> command = {peer->Program};
  for (const std::string& argument : peer->Arguments) {
    if (argument == "IN") {
      command.push_back(Scene().Photo);
    } else if (argument.rfind("OUT", 0) == 0) {
      command.push_back((Scene().Folder / peer->Output).string() + argument.substr(3));
    } else {
      command.push_back(argument);
    }
  }
  RunProcesses(state, {command}, {false});
}

}  // namespace

int main(int argc, char** argv) {
  // A program that is not installed is left out, and said so at the end.
  std::vector<std::string> missing;
  std::vector<BenchRatios::KTarget> targets;
  for (KPeer& peer : Peers()) {
    peer.Program = ProcessRuns::FindFirstProgram(peer.Names);
    if (peer.Program.empty()) {
      missing.push_back(std::string(peer.Benchmark) + ": " + peer.Names.back() + " is not installed (" +
                        peer.Package + "), skipped");
      continue;
    }
    benchmark::RegisterBenchmark(peer.Benchmark, RunPeer, &peer)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(QUORREL_PROCESS_REPETITIONS)
        ->ComputeStatistics("min", BenchRatios::Fastest)
        ->UseManualTime()
        ->Iterations(1);
    // Ahead of each.
    targets.push_back({"BM_CliApplyEdgeJpeg", peer.Benchmark, 1.0});
  }
  const int result = BenchRatios::RunInterleaved(argc, argv, targets);
  for (const std::string& line : missing) {
    std::printf("%s\n", line.c_str());
  }
  return result;
}
