// One contract for every row of the table of formats, as each reader and
// writer must keep it: a refusal leaves the picture empty and says why, what
// the writer writes reads back, and the size gate refuses a header that
// claims a huge picture before any memory is taken. The tests go over the
// table itself, so a new row is covered at once; it only needs its samples
// below, and a row without them fails the first test.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "image/KFileBytes.h"
#include "image/KRgb.h"
#include "image/KSanitizers.h"
#include "image/formats/KPictureFormats.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/PictureChecks.h"
#include "tests/support/SampleFiles.h"

namespace {

using ktest::Bytes;
using ktest::KTempFolder;

// What each format's reader is tried on.
struct FormatSamples {
  Bytes Valid;       // a small picture with pixels
  Bytes HugeHeader;  // a few bytes whose header claims a picture of HugeSize
  // 100000 x 100000, or the largest the format can claim where that is less.
  const char* HugeSize = "100000 x 100000";
};

const KRgb& SamplePicture() {
  static const KRgb picture = ktest::PatternPicture(37, 23);
  return picture;
}

Bytes HugeBmp() {
  // At 1 bit the rows fit a BMP file (12500 bytes each); the picture does not
  // fit this program.
  ktest::Bmp bmp;
  bmp.Width = 100000;
  bmp.Height = 100000;
  bmp.BitCount = 1;
  bmp.Table = ktest::Palette({0x000000, 0xFFFFFF});
  return ktest::Build(bmp);
}

// Keyed by the row's Name.
const std::map<std::string, FormatSamples>& Samples() {
  static const std::map<std::string, FormatSamples> samples = {
      {"BMP", {ktest::BmpBytes(SamplePicture()), HugeBmp()}},
      {"binary PPM", {ktest::PpmBytes(SamplePicture()), ktest::Pnm("P6\n100000 100000\n255\n", {})}},
      {"binary PGM", {ktest::PgmBytes(SamplePicture()), ktest::Pnm("P5\n100000 100000\n255\n", {})}},
      {"PNG", {ktest::PngBytes(SamplePicture()), ktest::PngHeader(100000, 100000)}},
      // A JPEG's sides are at most 65500 (libjpeg refuses more on its own).
      {"JPEG", {ktest::GreyJpeg(37, 23), ktest::GreyJpeg(65500, 65500, false), "65500 x 65500"}},
  };
  return samples;
}

std::vector<const KPictureFormat*> Readers() {
  std::vector<const KPictureFormat*> readers;
  for (const KPictureFormat& format : PictureFormats()) {
    if (format.Read != nullptr) {
      readers.push_back(&format);
    }
  }
  return readers;
}

std::vector<const KPictureFormat*> Writers() {
  std::vector<const KPictureFormat*> writers;
  for (const KPictureFormat& format : PictureFormats()) {
    if (format.Write != nullptr) {
      writers.push_back(&format);
    }
  }
  return writers;
}

// A picture a reader accepted: a size, a depth and planes of that size.
::testing::AssertionResult IsWhole(const KRgb& picture) {
  if (picture.Width < 0 || picture.Height < 0 || picture.Depth <= 0) {
    return ::testing::AssertionFailure()
           << picture.Width << " x " << picture.Height << ", Depth " << picture.Depth;
  }
  const bool planes = picture.R != nullptr && picture.G != nullptr && picture.B != nullptr;
  if (!planes && picture.Width > 0 && picture.Height > 0) {
    return ::testing::AssertionFailure() << "a picture with pixels has no planes";
  }
  return ::testing::AssertionSuccess();
}

int ReadFromMemory(const Bytes& bytes, KRgb& picture, KLoadProblem& problem) {
  KByteSource source(bytes.data(), bytes.size());
  return ReadPicture(source, picture, problem);
}

// The box a preview of the contract's samples is read for: smaller than
// every sample, so that a reader may reduce them.
constexpr int kPreviewBox = 8;

int PreviewFromMemory(const Bytes& bytes, KRgb& picture, KPictureSize& size, KLoadProblem& problem) {
  KByteSource source(bytes.data(), bytes.size());
  return ReadPicturePreview(source, kPreviewBox, kPreviewBox, picture, size, problem);
}

// The mean difference of the samples of two pictures of one size.
double MeanDifference(const KRgb& a, const KRgb& b) {
  double sum = 0;
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) {
      sum +=
          std::abs(a.R[y][x] - b.R[y][x]) + std::abs(a.G[y][x] - b.G[y][x]) + std::abs(a.B[y][x] - b.B[y][x]);
    }
  }
  return a.Width > 0 && a.Height > 0 ? sum / (3.0 * a.Width * a.Height) : 0;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

TEST(FormatContract, EveryReaderHasSamples) {
  for (const KPictureFormat* format : Readers()) {
    EXPECT_EQ(Samples().count(format->Name), 1u)
        << "the format " << format->Name << " has no samples in FormatContractTest.cpp";
  }
}

TEST(FormatContract, EveryReaderReadsItsSampleAndItsMagicChoosesIt) {
  for (const KPictureFormat* format : Readers()) {
    SCOPED_TRACE(format->Name);
    const auto samples = Samples().find(format->Name);
    ASSERT_NE(samples, Samples().end());
    const Bytes& valid = samples->second.Valid;
    EXPECT_EQ(FormatOfContent(valid.data(), valid.size()), format);
    KRgb picture;
    KLoadProblem problem;
    const int code = ReadFromMemory(valid, picture, problem);
    ASSERT_NE(code, 0) << problem.Reason;
    EXPECT_EQ(problem.Failure, KLoadFailure::None);
    EXPECT_EQ(problem.Reason, "");
    EXPECT_TRUE(IsWhole(picture));
    EXPECT_GT(picture.Width, 0);
    EXPECT_GT(picture.Height, 0);
  }
}

// Every start of the sample, from no byte to all but the last: a reader may
// read a file that ends early (BMP and PNM give the missing samples as 0) or
// refuse it, and a refusal leaves the picture empty, with a reason.
TEST(FormatContract, FileCutAnywhereIsReadWholeOrRefusedWithThePictureEmpty) {
  for (const KPictureFormat* format : Readers()) {
    SCOPED_TRACE(format->Name);
    const auto samples = Samples().find(format->Name);
    ASSERT_NE(samples, Samples().end());
    const Bytes& valid = samples->second.Valid;
    for (size_t length = 0; length < valid.size(); ++length) {
      SCOPED_TRACE(length);
      KRgb picture;
      picture.Allocate(3, 2);
      KLoadProblem problem;
      const int code = ReadFromMemory(ktest::Cut(valid, length), picture, problem);
      if (code == 0) {
        ASSERT_EQ(ktest::WhyNotEmpty(picture), "");
        ASSERT_NE(problem.Failure, KLoadFailure::None);
        ASSERT_NE(problem.Reason, "");
      } else {
        ASSERT_TRUE(IsWhole(picture));
        ASSERT_EQ(problem.Reason, "");
      }
      // A preview, which may take another way through the decoder, keeps
      // the same rule.
      KPictureSize size;
      picture.Allocate(3, 2);
      if (PreviewFromMemory(ktest::Cut(valid, length), picture, size, problem) == 0) {
        ASSERT_EQ(ktest::WhyNotEmpty(picture), "");
        ASSERT_EQ(size.Width, 0);
        ASSERT_NE(problem.Reason, "");
      } else {
        ASSERT_TRUE(IsWhole(picture));
        ASSERT_EQ(problem.Reason, "");
      }
    }
  }
}

TEST(FormatContract, HugeHeaderIsRefusedAsTooLargeWithThePictureEmpty) {
  for (const KPictureFormat* format : Readers()) {
    SCOPED_TRACE(format->Name);
    const auto samples = Samples().find(format->Name);
    ASSERT_NE(samples, Samples().end());
    const Bytes& huge = samples->second.HugeHeader;
    EXPECT_LT(huge.size(), 4096u) << "a few bytes";
    KRgb picture;
    picture.Allocate(3, 2);
    KLoadProblem problem;
    EXPECT_EQ(ReadFromMemory(huge, picture, problem), 0);
    EXPECT_EQ(ktest::WhyNotEmpty(picture), "");
    EXPECT_EQ(problem.Failure, KLoadFailure::TooLarge);
    EXPECT_NE(problem.Reason.find(samples->second.HugeSize), std::string::npos) << problem.Reason;
    // A reduced preview would fit, but the decoder works at the full size.
    KPictureSize size;
    picture.Allocate(3, 2);
    EXPECT_EQ(PreviewFromMemory(huge, picture, size, problem), 0);
    EXPECT_EQ(ktest::WhyNotEmpty(picture), "");
    EXPECT_EQ(problem.Failure, KLoadFailure::TooLarge);
  }
}

// A preview is the picture the reader reads, at most reduced to what still
// covers the box, and gives the picture's own size.
TEST(FormatContract, EveryReaderPreviewsItsSampleCoveringTheBoxWithItsOwnSize) {
  for (const KPictureFormat* format : Readers()) {
    SCOPED_TRACE(format->Name);
    const auto samples = Samples().find(format->Name);
    ASSERT_NE(samples, Samples().end());
    const Bytes& valid = samples->second.Valid;
    KRgb whole;
    KLoadProblem problem;
    const int code = ReadFromMemory(valid, whole, problem);
    ASSERT_NE(code, 0) << problem.Reason;
    ASSERT_GT(whole.Width, kPreviewBox);
    ASSERT_GT(whole.Height, kPreviewBox);
    KRgb preview;
    KPictureSize size;
    EXPECT_EQ(PreviewFromMemory(valid, preview, size, problem), code) << problem.Reason;
    EXPECT_EQ(problem.Reason, "");
    EXPECT_TRUE(IsWhole(preview));
    EXPECT_EQ(preview.Depth, whole.Depth);
    EXPECT_EQ(size.Width, whole.Width);
    EXPECT_EQ(size.Height, whole.Height);
    EXPECT_GE(preview.Width, kPreviewBox);
    EXPECT_GE(preview.Height, kPreviewBox);
    EXPECT_LE(preview.Width, whole.Width);
    EXPECT_LE(preview.Height, whole.Height);
  }
}

// The same in a process that has only a few megabytes of address space left:
// a reader that took memory by the header's size before the gate refused it
// (planes, a row buffer, the library's own) runs out of it instead.
TEST(FormatContract, HugeHeaderTakesNoMemory) {
#ifdef _WIN32
  GTEST_SKIP() << "needs an address-space limit for a child process: fork and setrlimit here; a job's memory "
                  "limit, their Windows counterpart, is not enforced by Wine";
#else
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  }
  for (const KPictureFormat* format : Readers()) {
    SCOPED_TRACE(format->Name);
    const auto samples = Samples().find(format->Name);
    ASSERT_NE(samples, Samples().end());
    const Bytes& huge = samples->second.HugeHeader;
    const std::string failure = ktest::RunInChild([&]() -> std::string {
      long long pages = 0;
      FILE* statm = std::fopen("/proc/self/statm", "r");
      if (statm == nullptr || std::fscanf(statm, "%lld", &pages) != 1) {
        return "cannot read /proc/self/statm";
      }
      std::fclose(statm);
      const auto limit = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (16ll << 20));
      const rlimit lowered{limit, limit};
      if (setrlimit(RLIMIT_AS, &lowered) != 0) {
        return "setrlimit(RLIMIT_AS) failed";
      }
      KRgb picture;
      KLoadProblem problem;
      const int code = ReadFromMemory(huge, picture, problem);
      if (code != 0 || problem.Failure != KLoadFailure::TooLarge) {
        return "gave " + std::to_string(code) + ": " + problem.Reason;
      }
      return "";
    });
    EXPECT_EQ(failure, "");
  }
#endif
}

// What a writer writes reads back: with the same samples where it is
// lossless, close to them otherwise; and every extension of its row chooses
// it, in any case.
TEST(FormatContract, WhatEveryWriterWritesReadsBack) {
  KTempFolder folder;
  for (const KPictureFormat* format : Writers()) {
    SCOPED_TRACE(format->Name);
    std::vector<std::string> names;
    for (const char* extension : format->Extensions) {
      if (extension != nullptr) {
        names.push_back(std::string("picture") + extension);
        names.push_back(Upper(names.back()));
      }
    }
    if (format->WritesOtherNames) {
      names.push_back("picture");
    }
    ASSERT_FALSE(names.empty()) << "no name chooses this writer";
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string path = (folder / name).string();
      EXPECT_EQ(&FormatForName(path.c_str()), format);
      KSaveProblem saveProblem;
      ASSERT_EQ(SamplePicture().Save(path.c_str(), saveProblem), 1) << saveProblem.Reason;
      EXPECT_EQ(saveProblem.Reason, "");
      const Bytes written = ktest::ReadFile(path);
      if (format->Read != nullptr) {
        EXPECT_EQ(FormatOfContent(written.data(), written.size()), format);
      }
      KRgb again;
      KLoadProblem loadProblem;
      ASSERT_NE(again.Load(path.c_str(), loadProblem), 0) << loadProblem.Reason;
      ASSERT_EQ(again.Width, SamplePicture().Width);
      ASSERT_EQ(again.Height, SamplePicture().Height);
      if (format->Lossless) {
        EXPECT_EQ(MeanDifference(again, SamplePicture()), 0.0);
      } else {
        EXPECT_LT(MeanDifference(again, SamplePicture()), 8.0);
      }
    }
  }
}

// A writer's refusal leaves the old file as it was, and nothing beside it.
TEST(FormatContract, FailedWriteLeavesTheOldFileAndNothingElse) {
  KTempFolder folder;
  for (const KPictureFormat* format : Writers()) {
    SCOPED_TRACE(format->Name);
    const std::string path = (folder / "kept").string();
    ASSERT_TRUE(ktest::WriteFile(path, ktest::Text("old")));
    // A picture that claims pixels and has no planes cannot be written.
    KRgb broken;
    broken.Width = 4;
    broken.Height = 4;
    KSaveProblem problem;
    EXPECT_EQ(WritePicture(format->Write, broken, path.c_str(), problem), 0);
    broken.Width = broken.Height = 0;
    EXPECT_NE(problem.Reason, "");
    EXPECT_EQ(ktest::ReadFile(path), ktest::Text("old"));
    EXPECT_EQ(ktest::ListFolder(folder.Path().u8string()), std::vector<std::string>{"kept"});
  }
}

}  // namespace
