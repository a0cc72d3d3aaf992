// The PNG and JPEG writers: what they write, decoded apart from the
// program's readers (the PNG's rows inflated and unfiltered here, the JPEG
// compared byte for byte with cjpeg's at the same settings), and what they
// refuse.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <string>
#include <vector>

#include "image/KRgb.h"
#include "image/formats/KJpegFormat.h"
#include "image/formats/KPictureFormats.h"
#include "image/formats/KPngFormat.h"
#include "tests/core/CodecTestSupport.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"

namespace {

using ktest::Bytes;

// The picture's rows as a PNG holds them before filtering: red, green,
// blue per pixel.
Bytes RgbRows(const KRgb& picture) { return ktest::Samples(picture); }

// A grey picture of Depth 8, as the PGM and grey PNG readers give.
KRgb GreyPicture(int width, int height) {
  // The pattern supplies the red plane; the loops below copy it over green and blue, so the three
  // planes stay allocated and become equal.
  KRgb picture = ktest::PatternPicture(width, height);
  picture.Depth = 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.G[y][x] = picture.B[y][x] = picture.R[y][x];
    }
  }
  return picture;
}

// GoogleTest builds a new fixture object for each test, so files from one test are not there in
// the next. The checks below that list the whole folder rely on this: they expect the target to be
// its one entry.
class CodecWriter : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  ktest::KTempFolder folder_;
};

// Takes the written file apart in layers: signature, chunks, the joined zlib stream, then the
// filtered rows, which are undone here and compared with the source samples. No reader of the
// program takes part, so a writer and a reader with the same mistake cannot agree their way past
// it.
TEST_F(CodecWriter, PngHoldsEightBitRgbRowsWithTheUpFilterAtZlibLevelThree) {
  // Widths around the vectorised joins' blocks, and a grey picture, which
  // is written as RGB too.
  for (const KRgb& picture : {ktest::PatternPicture(301, 77), ktest::PatternPicture(1, 1),
                              ktest::PatternPicture(33, 2), GreyPicture(64, 5)}) {
    SCOPED_TRACE(std::to_string(picture.Width) + " x " + std::to_string(picture.Height));
    std::string reason;
    ASSERT_TRUE(ktest::SaveWith(WritePng, picture, Path("out.png"), reason)) << reason;
    const Bytes file = ktest::ReadFile(Path("out.png"));
    ASSERT_EQ(Bytes(file.begin(), file.begin() + 8), ktest::kPngSignature);
    const std::vector<ktest::KChunk> chunks = ktest::Chunks(file);
    // The least a PNG can have is IHDR, one IDAT and IEND. The check must stop the test here,
    // since front() and back() need a chunk to look at.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().Type, "IHDR");
    // Bit depth 8 and colour type 2, which is RGB. The grey picture must give the same type,
    // although its Depth is 8.
    EXPECT_EQ(chunks.front().Data,
              ktest::Ihdr(static_cast<uint32_t>(picture.Width), static_cast<uint32_t>(picture.Height), 8, 2));
    EXPECT_EQ(chunks.back().Type, "IEND");
    // Rebuilding also shows that nothing trails the last chunk: Chunks drops a remainder shorter
    // than 12 bytes, and the rebuilt file would then be shorter than the one written.
    EXPECT_EQ(ktest::PngFile(chunks), file);  // every CRC as computed here
    // The IDAT chunks hold one zlib stream cut at arbitrary places, so their data is joined in
    // file order before it is inflated.
    Bytes stream;
    for (const ktest::KChunk& chunk : chunks) {
      if (chunk.Type == "IDAT") {
        stream.insert(stream.end(), chunk.Data.begin(), chunk.Data.end());
      }
    }
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[1] >> 6, 1) << "zlib's level field: 1 for levels 2 to 5";

    // Each row is its filter byte, Up (2), then each byte less the byte
    // above it (the first row's above is 0). libpng writes the row of a
    // picture one row high unfiltered (0), which gives the same bytes.
    const Bytes filtered = ktest::Inflate(stream);
    // For the picture 301 wide a row is 903 bytes, 904 with its filter byte, and 77 rows inflate
    // to 69608 bytes.
    const auto rowBytes = static_cast<size_t>(picture.Width) * 3;
    ASSERT_EQ(filtered.size(), static_cast<size_t>(picture.Height) * (rowBytes + 1));
    Bytes rows;
    Bytes above(rowBytes, 0);
    for (int y = 0; y < picture.Height; ++y) {
      const unsigned char* row = &filtered[static_cast<size_t>(y) * (rowBytes + 1)];
      EXPECT_EQ(row[0], picture.Height == 1 ? 0 : 2) << "row " << y;
      for (size_t k = 0; k < rowBytes; ++k) {
        // Before this line above[k] is the sample one row up, after it the sample of this row,
        // ready for the next one. The cast wraps modulo 256 as the filter does: a sample of 10
        // under 200 is stored as 66, and 66 + 200 = 266 gives 10 again.
        above[k] = static_cast<unsigned char>(row[1 + k] + above[k]);
      }
      rows.insert(rows.end(), above.begin(), above.end());
    }
    EXPECT_EQ(rows, RgbRows(picture));
  }
}

TEST_F(CodecWriter, JpegIsWhatCjpegWritesAtQualityNinetyWithFullResolutionColour) {
  const KRgb source = ktest::LoadReference(ktest::Fixture("source/small.ppm"));
  std::string reason;
  ASSERT_TRUE(ktest::SaveWith(WriteJpeg, source, Path("out.jpg"), reason)) << reason;
  // Comparing bytes instead of samples also catches a changed table, marker or sampling factor
  // that would decode to nearly the same picture.
  EXPECT_EQ(ktest::ReadFile(Path("out.jpg")), ktest::ReadFile(ktest::Fixture("written/cjpeg-90-444.jpg")));
}

TEST_F(CodecWriter, WrittenFilesReadBack) {
  const KRgb picture = ktest::PatternPicture(300, 200);
  std::string reason;
  ASSERT_TRUE(ktest::SaveWith(WritePng, picture, Path("out.png"), reason)) << reason;
  const ktest::KDecoded png = ktest::DecodeFile(Path("out.png"));
  EXPECT_EQ(png.Code, 324) << png.Problem.Reason;
  EXPECT_EQ(png.Picture.Depth, 24);
  EXPECT_EQ(ktest::Difference(png.Picture, picture), "");

  // At quality 90 without subsampling every sample of a smooth picture
  // comes back within a few levels.
  KRgb smooth;
  // The ramps climb by at most 2 from one pixel to the next and stay within a byte: red and green
  // end at 255, blue at (299 + 199) / 2 = 249.
  smooth.Allocate(300, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      smooth.R[y][x] = static_cast<unsigned char>(x * 255 / 299);
      smooth.G[y][x] = static_cast<unsigned char>(y * 255 / 199);
      smooth.B[y][x] = static_cast<unsigned char>((x + y) / 2);
    }
  }
  ASSERT_TRUE(ktest::SaveWith(WriteJpeg, smooth, Path("out.jpg"), reason)) << reason;
  const ktest::KDecoded jpeg = ktest::DecodeFile(Path("out.jpg"));
  // This has to stop the test: with no decoded samples the loop below would not run, largest would
  // stay 0 and the last check would pass.
  ASSERT_EQ(jpeg.Code, 424) << jpeg.Problem.Reason;
  const Bytes got = ktest::Samples(jpeg.Picture);
  const Bytes expected = ktest::Samples(smooth);
  int largest = 0;
  for (size_t k = 0; k < got.size(); ++k) {
    // Both bytes are promoted to int before the subtraction, so 10 - 13 is -3 and counts as 3
    // instead of wrapping.
    largest = std::max(largest, std::abs(got[k] - expected[k]));
  }
  EXPECT_LE(largest, 4);
}

TEST_F(CodecWriter, PicturesTheFormatsCannotHoldAreRefusedAndTheTargetKept) {
  const std::string target = Path("old.png");
  const Bytes old = ktest::Text("old bytes");
  KRgb wide;
  // One column more than the limit named in the expected reason; a single row keeps the picture
  // small.
  wide.Allocate(65501, 1);
  struct Case {
    const char* Name;
    KPictureWriter Writer;
    const KRgb* Picture;
    // A part of the message to search for, not the whole text.
    const char* Reason;
  };
  const KRgb empty;
  const std::vector<Case> cases = {
      {"an empty picture as PNG", WritePng, &empty, "without pixels"},
      {"an empty picture as JPEG", WriteJpeg, &empty, "without pixels"},
      {"a JPEG wider than 65500", WriteJpeg, &wide, "65500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Written anew for each case, so that damage done by one case cannot show up in the next.
    ASSERT_TRUE(ktest::WriteFile(target, old));
    std::string reason;
    EXPECT_FALSE(ktest::SaveWith(c.Writer, *c.Picture, target, reason));
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    EXPECT_EQ(ktest::ReadFile(target), old);
    // The target alone may remain: a refused save must not leave a partial or temporary file
    // beside it.
    EXPECT_EQ(ktest::ListFolder(folder_.Path().string()), std::vector<std::string>{"old.png"});
  }
}

TEST_F(CodecWriter, FailedWriteIsReportedAndKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file-size limit (setrlimit) to make the writes fail; Windows has none, and a full "
                  "disk cannot be made here";
#else
  // The picture must encode to more than 5000 bytes in both formats. A smaller file would fit
  // under the largest limit and the save would succeed.
  const KRgb picture = ktest::PatternPicture(400, 300);
  const Bytes old = ktest::Text("old bytes");
  for (const KPictureWriter writer : {WritePng, WriteJpeg}) {
    // Past the header, within the first block of encoded bytes, and at its
    // end (the limit makes every write beyond it fail).
    for (const rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{5000}}) {
      SCOPED_TRACE(limit);
      const std::string target = Path("old.img");
      ASSERT_TRUE(ktest::WriteFile(target, old));
      // The limit applies to a whole process, and a lowered hard limit cannot be raised again
      // without privilege, so it is set in a child. The old file is written before that. The
      // outcome comes back as text, empty when all went as expected.
      const std::string failure = ktest::RunInChild([&]() -> std::string {
        // By default this signal ends the process at the first write past the limit. Ignored, the
        // write fails with an error instead, which the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
          return "setrlimit failed";
        }
        std::string reason;
        if (ktest::SaveWith(writer, picture, target, reason)) {
          return "the save succeeded";
        }
        return reason == "the file cannot be written" ? "" : "reason: " + reason;
      });
      EXPECT_EQ(failure, "");
      // Opening the target for writing directly would already have emptied it, even with a limit
      // of 0, so the old bytes show that the failure came before the target was touched.
      EXPECT_EQ(ktest::ReadFile(target), old);
      EXPECT_EQ(ktest::ListFolder(folder_.Path().string()), std::vector<std::string>{"old.img"});
    }
  }
#endif
}

}  // namespace

namespace {

TEST_F(CodecWriter, SaveWritesTheFormatTheNamesExtensionAsksInAnyCase) {
  const KRgb picture = ktest::PatternPicture(40, 30);
  const Bytes png = ktest::kPngSignature;
  // The start-of-image marker and the first byte of the marker that follows it.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF};
  struct Case {
    const char* Name;
    const Bytes* Magic;
    int Code;
  };
  // The last name contains .png as well, yet a JPEG is expected: the final extension decides.
  const std::vector<Case> cases = {{"a.png", &png, 324},   {"b.PNG", &png, 324},       {"c.jpg", &jpeg, 424},
                                   {"d.JPEG", &jpeg, 424}, {"e.jpe", &jpeg, 424},      {"f.Jpg", &jpeg, 424},
                                   {"g.jpeg", &jpeg, 424}, {"dir.png.jpg", &jpeg, 424}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    KSaveProblem problem;
    ASSERT_EQ(picture.Save(Path(c.Name).c_str(), problem), 1) << problem.Reason;
    const Bytes file = ktest::ReadFile(Path(c.Name));
    ASSERT_GE(file.size(), c.Magic->size());
    // Looks at the raw bytes first, so the format is established without relying on the reader
    // used in the next check.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(c.Magic->size())), *c.Magic);
    EXPECT_EQ(ktest::DecodeFile(Path(c.Name)).Code, c.Code);
  }
}

TEST_F(CodecWriter, TheContentDecidesHowAFileIsReadNeverTheName) {
  const std::vector<std::pair<std::string, std::string>> files = {{"png/netpbm-rgb.png", "looks.jpg"},
                                                                  {"jpeg/baseline-420.jpg", "looks.png"},
                                                                  {"jpeg/grey.jpg", "looks.bmp"}};
  // Matched to files by index; the two lists must keep the same order and length.
  const std::vector<int> codes = {324, 424, 408};
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k].second);
    ASSERT_TRUE(ktest::WriteFile(Path(files[k].second), ktest::ReadFile(ktest::Fixture(files[k].first))));
    EXPECT_EQ(ktest::DecodeFile(Path(files[k].second)).Code, codes[k]);
  }
  // A BMP built in memory, under a name that would make Save choose the JPEG writer.
  ASSERT_TRUE(ktest::WriteFile(Path("bmp.jpg"), ktest::BmpBytes(ktest::PatternPicture(3, 2))));
  EXPECT_EQ(ktest::DecodeFile(Path("bmp.jpg")).Code, 224);
}

}  // namespace
