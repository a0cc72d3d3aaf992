// The JPEG reader against djpeg's decoding of the same files, made by
// cjpeg, ImageMagick, Pillow and exiftool (every subsampling, progressive,
// arithmetic, restart markers, grey, RGB, CMYK, YCCK, every orientation),
// its reduced sizes against djpeg -scale, then damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image/KRgb.h"
#include "image/formats/KJpegFormat.h"
#include "image/formats/KPictureFormats.h"
#include "image/formats/KPngFormat.h"
#include "tests/core/CodecTestSupport.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

namespace {

using ktest::Bytes;

// Where the marker first stands (its FF byte), or the end.
size_t FindMarker(const Bytes& jpeg, unsigned char code) {
  for (size_t k = 0; k + 1 < jpeg.size(); ++k) {
    if (jpeg[k] == 0xFF && jpeg[k + 1] == code) {
      return k;
    }
  }
  return jpeg.size();
}

// The number of components the frame header gives.
int Components(const Bytes& jpeg) {
  for (const int sof : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA}) {
    const size_t at = FindMarker(jpeg, static_cast<unsigned char>(sof));
    if (at < jpeg.size()) {
      return jpeg.at(at + 9);
    }
  }
  return 0;
}

TEST(JpegReader, ReadsEveryWritersFileAsDjpegDoesTurnedAsItsOrientationSays) {
  size_t compared = 0;
  for (const std::string& name : ktest::FixturesEndingWith("jpeg", ".jpg")) {
    const std::string path = ktest::Fixture("jpeg/" + name);
    const std::string reference = path.substr(0, path.size() - 4) + ".pnm";
    if (!ktest::PathExists(reference)) {
      continue;  // a file the reader refuses, tested below
    }
    SCOPED_TRACE(name);
    ++compared;
    const int components = Components(ktest::ReadFile(path));
    const ktest::KDecoded decoded = ktest::DecodeFile(path);
    ASSERT_EQ(decoded.Code, 400 + 8 * components) << decoded.Problem.Reason;
    EXPECT_EQ(decoded.Problem.Reason, "");
    EXPECT_EQ(decoded.Picture.Depth, components == 1 ? 8 : 24);
    EXPECT_EQ(ktest::Difference(decoded.Picture, ktest::LoadReference(reference)), "");
  }
  // 30 files of the writers and 40 with an orientation.
  EXPECT_GE(compared, 70u);
}

TEST(JpegReader, ReadsFromMemoryAndFromOtherStreamsAsFromAFile) {
  ktest::ExpectEverySourceReadsAlike(ktest::Fixture("jpeg/large-progressive.jpg"), 424);
}

// The preview's box against the size djpeg gives at each scale M/8 of the
// 1021 x 771 file: a box of that size, as wide or as high as it, or a pixel
// smaller each way, takes scale M, as the scale below covers none of them.
TEST(JpegPreview, DecodesAtTheSmallestScaleThatCoversTheBox) {
  for (const char* base : {"large-420", "large-progressive"}) {
    for (int m = 1; m <= 8; ++m) {
      SCOPED_TRACE(std::string(base) + " at " + std::to_string(m) + "/8");
      const KRgb expected = ktest::LoadReference(
          ktest::Fixture(std::string("jpeg/") + base + "-scale-" + std::to_string(m) + ".pnm"));
      const std::string path = ktest::Fixture(std::string("jpeg/") + base + ".jpg");
      const int width = expected.Width;
      const int height = expected.Height;
      for (const auto& [boxWidth, boxHeight] : std::vector<std::pair<int, int>>{
               {width, height}, {width, 1}, {1, height}, {width - 1, height - 1}}) {
        SCOPED_TRACE(std::to_string(boxWidth) + " x " + std::to_string(boxHeight));
        FILE* file = KFileSystem::OpenRegularFile(path.c_str());
        ASSERT_NE(file, nullptr);
        KByteSource source(file, 0);
        KRgb picture;
        KPictureSize size;
        KLoadProblem problem;
        EXPECT_EQ(ReadJpegPreview(source, boxWidth, boxHeight, picture, size, problem), 424)
            << problem.Reason;
        std::fclose(file);
        EXPECT_EQ(ktest::Difference(picture, expected), "");
        EXPECT_EQ(size.Width, 1021);
        EXPECT_EQ(size.Height, 771);
      }
    }
  }
}

TEST(JpegPreview, BoxIsOfTheShownPictureAndLargerBoxesGiveTheFullSize) {
  const std::string turned = ktest::Fixture("jpeg/large-420-orientation-6-II.jpg");
  const KRgb upright = ktest::LoadReference(ktest::Fixture("jpeg/large-420-scale-3.pnm"));
  const std::string full = ktest::Fixture("jpeg/large-420.jpg");
  struct Case {
    const std::string* Path;
    int BoxWidth;
    int BoxHeight;
    int Width;
    int Height;
  };
  const std::vector<Case> cases = {
      // Turned a quarter clockwise: the shown box is the upright one's
      // sides exchanged, and the result is the scale-3 picture turned, of
      // the turned picture's full size.
      {&turned, upright.Height, upright.Width, upright.Height, upright.Width},
      {&full, 1021, 771, 1021, 771},
      {&full, 5000, 5000, 1021, 771},
      {&full, 0, 0, 128, 97},
      {&full, -4, -4, 128, 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.BoxWidth) + " x " + std::to_string(c.BoxHeight));
    FILE* file = KFileSystem::OpenRegularFile(c.Path->c_str());
    ASSERT_NE(file, nullptr);
    KByteSource source(file, 0);
    KRgb picture;
    KPictureSize size;
    KLoadProblem problem;
    EXPECT_EQ(ReadJpegPreview(source, c.BoxWidth, c.BoxHeight, picture, size, problem), 424)
        << problem.Reason;
    std::fclose(file);
    ASSERT_EQ(picture.Width, c.Width);
    ASSERT_EQ(picture.Height, c.Height);
    EXPECT_EQ(size.Width, c.Path == &turned ? 771 : 1021);
    EXPECT_EQ(size.Height, c.Path == &turned ? 1021 : 771);
    if (c.Path == &turned) {
      // Shown (x, y) is stored (y, height - 1 - x).
      int wrong = 0;
      for (int y = 0; y < picture.Height; ++y) {
        for (int x = 0; x < picture.Width; ++x) {
          wrong += picture.G[y][x] != upright.G[upright.Height - 1 - x][y];
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The file entry point the open dialog's preview reads through: a JPEG at
// the reduced size its box needs, djpeg -scale's pixels, with the picture's
// own size; a PNG whole, as Load reads it; a file it cannot read refused as
// Load refuses it.
TEST(LoadPreview, ReducesAJpegToItsBoxAndReadsOtherFormatsWhole) {
  struct Case {
    std::string Path;
    int Box;
    std::string Reference;  // djpeg's picture at the reduced size, or empty: as Load reads it
  };
  const std::vector<Case> cases = {
      {ktest::Fixture("jpeg/large-420.jpg"), 97, ktest::Fixture("jpeg/large-420-scale-1.pnm")},
      {ktest::Fixture("jpeg/large-420.jpg"), 98, ktest::Fixture("jpeg/large-420-scale-2.pnm")},
      {ktest::Fixture("jpeg/large-420.jpg"), 2000, ""},
      {ktest::Fixture("png/suite-basn2c08.png"), 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path + " in a box of " + std::to_string(c.Box));
    KRgb whole;
    ASSERT_NE(whole.Load(c.Path.c_str()), 0);
    KRgb preview;
    KPictureSize size;
    KLoadProblem problem;
    EXPECT_EQ(preview.LoadPreview(c.Path.c_str(), c.Box, c.Box, size, problem), whole.Load(c.Path.c_str()))
        << problem.Reason;
    EXPECT_EQ(size.Width, whole.Width);
    EXPECT_EQ(size.Height, whole.Height);
    EXPECT_EQ(ktest::Difference(preview, c.Reference.empty() ? whole : ktest::LoadReference(c.Reference)),
              "");
  }
  // Reduced, a JPEG that ends early is refused all the same.
  const ktest::KTempFolder folder;
  const std::string cut = (folder / "cut.jpg").u8string();
  const Bytes large = ktest::ReadFile(ktest::Fixture("jpeg/large-420.jpg"));
  ASSERT_TRUE(ktest::WriteFile(cut, ktest::Cut(large, large.size() / 2)));
  const std::pair<std::string, KLoadFailure> refused[] = {
      {cut, KLoadFailure::Truncated},
      {ktest::Fixture("jpeg/no-such.jpg"), KLoadFailure::Unreadable},
  };
  for (const auto& [path, failure] : refused) {
    SCOPED_TRACE(path);
    KRgb preview;
    KPictureSize size;
    KLoadProblem problem;
    EXPECT_EQ(preview.LoadPreview(path.c_str(), 97, 97, size, problem), 0);
    EXPECT_EQ(problem.Failure, failure);
    EXPECT_NE(problem.Reason, "");
    EXPECT_EQ(preview.Width, 0);
    EXPECT_EQ(size.Width, 0);
  }
}

class DamagedJpeg : public testing::Test {
 protected:
  static Bytes Fixture(const std::string& name) { return ktest::ReadFile(ktest::Fixture("jpeg/" + name)); }

  static Bytes Insert(Bytes bytes, size_t at, const Bytes& inserted) {
    bytes.insert(bytes.begin() + static_cast<long>(at), inserted.begin(), inserted.end());
    return bytes;
  }

  // The baseline 4:4:4 file with its frame header's bytes changed.
  static Bytes WithFrame(unsigned char marker, int precision, int width, int height) {
    Bytes bytes = Fixture("baseline-444.jpg");
    const size_t sof = FindMarker(bytes, 0xC0);
    bytes[sof + 1] = marker;
    bytes[sof + 4] = static_cast<unsigned char>(precision);
    bytes[sof + 5] = static_cast<unsigned char>(height >> 8);
    bytes[sof + 6] = static_cast<unsigned char>(height);
    bytes[sof + 7] = static_cast<unsigned char>(width >> 8);
    bytes[sof + 8] = static_cast<unsigned char>(width);
    return bytes;
  }
};

TEST_F(DamagedJpeg, IsRefusedWithAReasonAndLeavesThePictureEmpty) {
  const Bytes baseline = Fixture("baseline-444.jpg");
  const size_t scan = FindMarker(baseline, 0xDA);
  const size_t end = baseline.size() - 2;  // the EOI marker
  ASSERT_LT(scan, end);
  ASSERT_EQ(ktest::DecodeBytes(baseline).Code, 424);
  struct Case {
    const char* Name;
    std::function<Bytes()> Make;
    const char* Reason;  // part of the reason given
  };
  const std::vector<Case> cases = {
      {"cut in the middle of the scan", [&] { return ktest::Cut(baseline, (scan + end) / 2); }, "ends early"},
      {"cut before the end marker", [&] { return ktest::Cut(baseline, end); }, "ends early"},
      {"cut in the headers", [&] { return ktest::Cut(baseline, scan); }, "ends early"},
      {"the start marker alone",
       [&] {
         return Bytes{0xFF, 0xD8, 0xFF};
       },
       "ends early"},
      {"bytes between the scan and the end marker",
       [&] {
         return Insert(baseline, end, {1, 2, 3});
       },
       "Corrupt JPEG data"},
      {"a run of invalid Huffman codes",
       [&] {
         Bytes bytes = baseline;
         // Stuffed FF bytes, eight one-bits each: 160 of them make codes
         // longer than any Huffman code.
         for (size_t k = (scan + end) / 2; k < (scan + end) / 2 + 40; k += 2) {
           bytes[k] = 0xFF;
           bytes[k + 1] = 0x00;
         }
         return bytes;
       },
       "Corrupt JPEG data"},
      {"a restart marker out of sequence",
       [&] {
         Bytes bytes = Fixture("restart-rows.jpg");
         const size_t restart = FindMarker(bytes, 0xD0);
         EXPECT_LT(restart, bytes.size());
         bytes[restart + 1] = 0xD3;
         return bytes;
       },
       "Corrupt JPEG data"},
      {"a 12-bit frame", [&] { return WithFrame(0xC1, 12, 77, 51); }, "12-bit"},
      {"a lossless frame", [&] { return WithFrame(0xC3, 8, 77, 51); }, "JPEG: Unsupported JPEG process"},
      {"a frame 0 pixels wide", [&] { return WithFrame(0xC0, 8, 0, 51); }, "JPEG: "},
      {"text behind the start marker", [&] { return ktest::Text("\xFF\xD8\xFFnot a JPEG at all"); },
       "JPEG: "},
      {"more scans than allowed", [&] { return Fixture("scans-529.jpg"); }, "more than 500 scans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const KLoadProblem problem = ktest::RefusedProblem(c.Make());
    EXPECT_NE(problem.Reason.find(c.Reason), std::string::npos) << problem.Reason;
  }
}

TEST_F(DamagedJpeg, PictureBeyondTheSizeGateIsRefusedFromItsHeader) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{65500, 65500}, {30000, 30000}}) {
    SCOPED_TRACE(width);
    const KLoadProblem problem = ktest::RefusedProblem(WithFrame(0xC0, 8, width, height));
    EXPECT_EQ(problem.Failure, KLoadFailure::TooLarge) << problem.Reason;
  }
}

}  // namespace
