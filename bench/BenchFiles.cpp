// Reading, writing and copying a 4000 x 3000 picture (36 MB of samples),
// each next to its plain limit measured in the same run: one read() into a
// fresh buffer, one write() and the sync that puts it on the disk, a fresh
// allocation plus memcpy, a memcpy; for PNG and JPEG, the library's own
// decode of the same file into an interleaved buffer and its own encode of
// the same pixels from one, with the sync. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "LibraryCodecs.h"
#include "image/KRgb.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"

namespace {

// The plain limits read and write bytes as they are: binary mode on Windows.
// A save syncs its file to the disk, and so does the plain write: fsync, or
// _commit (FlushFileBuffers) on Windows.
#ifdef _WIN32
constexpr int kBinary = O_BINARY;
int SyncToDisk(int fd) { return _commit(fd); }
#else
constexpr int kBinary = 0;
int SyncToDisk(int fd) { return fsync(fd); }
#endif

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr size_t kSamples = size_t{3} * kWidth * kHeight;

// The files and pictures every benchmark uses, made once.
struct Scene {
  ktest::KTempFolder Temporary;
  std::string Folder = Temporary.Path().string();
  std::string Bmp;
  std::string Ppm;
  std::string Ppm254;  // one byte per sample, scaled
  std::string Ppm16;   // two bytes per sample, scaled
  std::string Saved;
  std::string Plain;
  KRgb Picture;
  std::vector<unsigned char> BmpBytes;
  // A picture that compresses as a photo does, written by the program's own
  // writers, and its pixels interleaved for the libraries.
  KRgb Photo;
  std::vector<unsigned char> PhotoPixels;
  std::string Png;
  std::string Jpeg;
  std::string SavedPng;
  std::string SavedJpeg;
  std::string PlainPng;
  std::string PlainJpeg;
  std::vector<unsigned char> Samples;  // one block, the copy benchmarks' source

  Scene() {
    Bmp = Folder + "/picture.bmp";
    Ppm = Folder + "/picture.ppm";
    Ppm254 = Folder + "/picture-254.ppm";
    Ppm16 = Folder + "/picture-16.ppm";
    Saved = Folder + "/saved.bmp";
    Plain = Folder + "/plain.bmp";
    Picture = ktest::PatternPicture(kWidth, kHeight);
    if (Picture.SaveBmp(Bmp.c_str()) != 1) {
      std::fprintf(stderr, "cannot write %s\n", Bmp.c_str());
      std::exit(1);
    }
    BmpBytes = ktest::ReadFile(Bmp);
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    const ktest::Bytes ppm = ktest::PpmBytes(Picture);
    WriteAll(Ppm, ppm);
    Samples.assign(ppm.begin() + static_cast<long>(header.size()), ppm.end());
    // The same samples under maxima that must be scaled: 254, and 65535 with
    // two bytes per sample.
    const std::string header254 = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n254\n";
    std::vector<unsigned char> ppm254(header254.begin(), header254.end());
    ppm254.insert(ppm254.end(), Samples.begin(), Samples.end());
    WriteAll(Ppm254, ppm254);
    const std::string header16 =
        "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n65535\n";
    std::vector<unsigned char> ppm16(header16.begin(), header16.end());
    for (const unsigned char sample : Samples) {
      ppm16.insert(ppm16.end(), {sample, sample});
    }
    WriteAll(Ppm16, ppm16);
    // How a file sits in the page cache depends on how it was written (one
    // large write leaves larger blocks of cache than many small ones, and
    // they copy faster). Both files are put in the state of a file that was
    // read from disk once, so that neither format is favoured.
    ReadFromDisk(Bmp);
    ReadFromDisk(Ppm);
    ReadFromDisk(Ppm254);
    ReadFromDisk(Ppm16);
    Photo = ktest::PhotoPicture(kWidth, kHeight);
    const ktest::Bytes photoPpm = ktest::PpmBytes(Photo);
    PhotoPixels.assign(photoPpm.begin() + static_cast<long>(header.size()), photoPpm.end());
    Png = Folder + "/photo.png";
    Jpeg = Folder + "/photo.jpg";
    SavedPng = Folder + "/saved.png";
    SavedJpeg = Folder + "/saved.jpg";
    PlainPng = Folder + "/plain.png";
    PlainJpeg = Folder + "/plain.jpg";
    if (Photo.Save(Png.c_str()) != 1 || Photo.Save(Jpeg.c_str()) != 1) {
      std::fprintf(stderr, "cannot write %s or %s\n", Png.c_str(), Jpeg.c_str());
      std::exit(1);
    }
    ReadFromDisk(Png);
    ReadFromDisk(Jpeg);
  }

  static void ReadFromDisk(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | kBinary);
#ifdef _WIN32
    // Windows has no call that drops one file from the cache: it is read once.
    if (fd < 0) {
#else
    if (fd < 0 || fsync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
#endif
      std::fprintf(stderr, "cannot drop %s from the page cache\n", path.c_str());
      std::exit(1);
    }
    std::vector<unsigned char> buffer(size_t{1} << 20);
    while (read(fd, buffer.data(), static_cast<unsigned>(buffer.size())) > 0) {
    }
    close(fd);
  }

  static void WriteAll(const std::string& path, const ktest::Bytes& bytes) {
    if (!ktest::WriteFile(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// The plain limit of reading: a fresh buffer of the file's size, one read().
void PlainRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | kBinary);
    struct stat status;
    fstat(fd, &status);
    const auto size = static_cast<size_t>(status.st_size);
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    const auto got = read(fd, buffer, static_cast<unsigned>(size));
    benchmark::DoNotOptimize(buffer);
    if (got != status.st_size) {
      state.SkipWithError("short read");
    }
    std::free(buffer);
    close(fd);
  }
}

void LoadInto(benchmark::State& state, const std::string& path, int code) {
  for (auto _ : state) {
    KRgb picture;
    if (picture.Load(path.c_str()) != code) {
      state.SkipWithError("load failed");
    }
    benchmark::DoNotOptimize(picture.R);
  }
}

void BM_LoadBmp24(benchmark::State& state) { LoadInto(state, TheScene().Bmp, 224); }
void BM_ReadBmpPlain(benchmark::State& state) { PlainRead(state, TheScene().Bmp); }
void BM_LoadPpm(benchmark::State& state) { LoadInto(state, TheScene().Ppm, 102); }
void BM_ReadPpmPlain(benchmark::State& state) { PlainRead(state, TheScene().Ppm); }
void BM_LoadPpm254(benchmark::State& state) { LoadInto(state, TheScene().Ppm254, 102); }
void BM_LoadPpm16(benchmark::State& state) { LoadInto(state, TheScene().Ppm16, 102); }

void BM_SaveBmp24(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    if (scene.Picture.SaveBmp(scene.Saved.c_str()) != 1) {
      state.SkipWithError("save failed");
    }
  }
}

// The plain limit of writing: the same bytes, one write() into the same
// folder, and one sync of the file, so that they are on the disk as a save's
// are.
void BM_WriteBmpPlain(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    const int fd = open(scene.Plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kBinary, 0644);
    const auto put = write(fd, scene.BmpBytes.data(), static_cast<unsigned>(scene.BmpBytes.size()));
    const int synced = SyncToDisk(fd);
    if (close(fd) != 0 || synced != 0 || put < 0 || static_cast<size_t>(put) != scene.BmpBytes.size()) {
      state.SkipWithError("short write");
    }
  }
}

void BM_CopyPicture(benchmark::State& state) {
  const KRgb& source = TheScene().Picture;
  for (auto _ : state) {
    KRgb copy(source);
    benchmark::DoNotOptimize(copy.R);
  }
}

void BM_MallocMemcpy(benchmark::State& state) {
  const unsigned char* source = TheScene().Samples.data();
  for (auto _ : state) {
    auto* copy = static_cast<unsigned char*>(std::malloc(kSamples));
    std::memcpy(copy, source, kSamples);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
    std::free(copy);
  }
}

void BM_AssignSameSize(benchmark::State& state) {
  const KRgb& source = TheScene().Picture;
  KRgb target;
  target.Allocate(kWidth, kHeight);
  for (auto _ : state) {
    target = source;
    benchmark::DoNotOptimize(target.R);
    benchmark::ClobberMemory();
  }
}

void BM_Memcpy(benchmark::State& state) {
  const unsigned char* source = TheScene().Samples.data();
  std::vector<unsigned char> target(kSamples);
  for (auto _ : state) {
    std::memcpy(target.data(), source, kSamples);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

void BM_LoadPng(benchmark::State& state) { LoadInto(state, TheScene().Png, 324); }
void BM_LoadJpeg(benchmark::State& state) { LoadInto(state, TheScene().Jpeg, 424); }

// The plain limit of reading a PNG or JPEG: the library's decode into a
// fresh interleaved buffer.
void PlainDecode(benchmark::State& state, unsigned char* (*decode)(const std::string&, int&, int&),
                 const std::string& path) {
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    unsigned char* pixels = decode(path, width, height);
    benchmark::DoNotOptimize(pixels);
    if (pixels == nullptr || width != kWidth || height != kHeight) {
      state.SkipWithError("decode failed");
    }
    std::free(pixels);
  }
}

void BM_DecodePngPlain(benchmark::State& state) {
  PlainDecode(state, BenchCodecs::DecodePng, TheScene().Png);
}
void BM_DecodeJpegPlain(benchmark::State& state) {
  PlainDecode(state, BenchCodecs::DecodeJpeg, TheScene().Jpeg);
}

// Save over an existing file, so that the file system's work is that of
// the plain limit, which overwrites one.
void SaveAs(benchmark::State& state, const std::string& path) {
  const KRgb& photo = TheScene().Photo;
  for (auto _ : state) {
    if (photo.Save(path.c_str()) != 1) {
      state.SkipWithError("save failed");
    }
  }
  state.counters["bytes"] = static_cast<double>(ktest::ReadFile(path).size());
}

void BM_SavePng(benchmark::State& state) { SaveAs(state, TheScene().SavedPng); }
void BM_SaveJpeg(benchmark::State& state) { SaveAs(state, TheScene().SavedJpeg); }

// The plain limit of writing: the library's encode of the same pixels from
// an interleaved buffer, at the same settings, into a file in the same
// folder; and, for the choice of settings, the same with libpng's defaults
// and with optimised Huffman tables.
template <typename Encode>
void PlainEncode(benchmark::State& state, Encode encode) {
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = encode();
    if (bytes == 0) {
      state.SkipWithError("encode failed");
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_EncodePngPlain(benchmark::State& state) {
  Scene& scene = TheScene();
  PlainEncode(state, [&] {
    return BenchCodecs::EncodePng(scene.PhotoPixels.data(), kWidth, kHeight, scene.PlainPng, false);
  });
}

void BM_EncodePngLibpngDefaults(benchmark::State& state) {
  Scene& scene = TheScene();
  PlainEncode(state, [&] {
    return BenchCodecs::EncodePng(scene.PhotoPixels.data(), kWidth, kHeight, scene.PlainPng, true);
  });
}

void BM_EncodeJpegPlain(benchmark::State& state) {
  Scene& scene = TheScene();
  PlainEncode(state, [&] {
    return BenchCodecs::EncodeJpeg(scene.PhotoPixels.data(), kWidth, kHeight, scene.PlainJpeg, false);
  });
}

void BM_EncodeJpegOptimised(benchmark::State& state) {
  Scene& scene = TheScene();
  PlainEncode(state, [&] {
    return BenchCodecs::EncodeJpeg(scene.PhotoPixels.data(), kWidth, kHeight, scene.PlainJpeg, true);
  });
}

#define QUORREL_FILE_BENCHMARK(name) QUORREL_RATIO_BENCHMARK(name, 7)->UseRealTime()->MinTime(0.5)

QUORREL_FILE_BENCHMARK(BM_LoadBmp24);
QUORREL_FILE_BENCHMARK(BM_ReadBmpPlain);
QUORREL_FILE_BENCHMARK(BM_LoadPpm);
QUORREL_FILE_BENCHMARK(BM_ReadPpmPlain);
QUORREL_FILE_BENCHMARK(BM_LoadPpm254);
QUORREL_FILE_BENCHMARK(BM_LoadPpm16);
QUORREL_FILE_BENCHMARK(BM_SaveBmp24);
QUORREL_FILE_BENCHMARK(BM_WriteBmpPlain);
QUORREL_FILE_BENCHMARK(BM_CopyPicture);
QUORREL_FILE_BENCHMARK(BM_MallocMemcpy);
QUORREL_FILE_BENCHMARK(BM_AssignSameSize);
QUORREL_FILE_BENCHMARK(BM_Memcpy);
QUORREL_FILE_BENCHMARK(BM_LoadPng);
QUORREL_FILE_BENCHMARK(BM_DecodePngPlain);
QUORREL_FILE_BENCHMARK(BM_LoadJpeg);
QUORREL_FILE_BENCHMARK(BM_DecodeJpegPlain);
QUORREL_FILE_BENCHMARK(BM_SavePng);
QUORREL_FILE_BENCHMARK(BM_EncodePngPlain);
QUORREL_FILE_BENCHMARK(BM_SaveJpeg);
QUORREL_FILE_BENCHMARK(BM_EncodeJpegPlain);
// About 3 s an encode: fewer repetitions, one encode each.
QUORREL_RATIO_BENCHMARK(BM_EncodePngLibpngDefaults, 3)->UseRealTime()->Iterations(1);
QUORREL_FILE_BENCHMARK(BM_EncodeJpegOptimised);

}  // namespace

int main(int argc, char** argv) {
  TheScene();
  return BenchRatios::RunInterleaved(argc, argv,
                                     {
                                         {"BM_LoadBmp24", "BM_ReadBmpPlain", 1.5},
                                         {"BM_LoadPpm", "BM_ReadPpmPlain", 1.5},
                                         {"BM_SaveBmp24", "BM_WriteBmpPlain", 1.1},
                                         {"BM_CopyPicture", "BM_MallocMemcpy", 1.5},
                                         {"BM_AssignSameSize", "BM_Memcpy", 2.0},
                                         // Scaled samples against the same picture read with
                                         // maximum 255.
                                         {"BM_LoadPpm254", "BM_LoadPpm", 2.0},
                                         {"BM_LoadPpm16", "BM_LoadPpm", 2.0},
                                         {"BM_LoadPng", "BM_DecodePngPlain", 1.15},
                                         {"BM_LoadJpeg", "BM_DecodeJpegPlain", 1.15},
                                         {"BM_SavePng", "BM_EncodePngPlain", 1.1},
                                         {"BM_SaveJpeg", "BM_EncodeJpegPlain", 1.1},
                                         // The writers' settings against libpng's defaults
                                         // and optimised Huffman tables (file sizes in the
                                         // "bytes" counters above).
                                         {"BM_EncodePngPlain", "BM_EncodePngLibpngDefaults", 0.5},
                                         {"BM_EncodeJpegPlain", "BM_EncodeJpegOptimised", 1.0},
                                     });
}
