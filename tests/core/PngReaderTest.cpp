// The PNG reader against netpbm's decoding of the same files: libpng's
// PngSuite (every colour type and bit depth, palettes, interlacing, tRNS)
// and the files of Debian's writers, then damaged files made from them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "image/KRgb.h"
#include "image/formats/KJpegFormat.h"
#include "image/formats/KPictureFormats.h"
#include "image/formats/KPngFormat.h"
#include "tests/core/CodecTestSupport.h"
#include "tests/support/SampleFiles.h"

namespace {

using ktest::Bytes;
using ktest::KChunk;

// netpbm's colour with its alpha composited over white, by the rule the
// reader follows: (c x a + 255 x (255 - a) + 127) / 255 on 8-bit values.
KRgb OverWhite(const KRgb& colour, const KRgb& alpha) {
  KRgb out(colour);
  for (int y = 0; y < out.Height; ++y) {
    for (int x = 0; x < out.Width; ++x) {
      const unsigned a = alpha.R[y][x];
      for (unsigned char** plane : {out.R, out.G, out.B}) {
        plane[y][x] = static_cast<unsigned char>((plane[y][x] * a + 255 * (255 - a) + 127) / 255);
      }
    }
  }
  return out;
}

// What the file's IHDR says: bit depth x channels, and whether it is grey.
int FileBits(const Bytes& png) {
  const int depth = png.at(24);
  const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  return depth * channels[png.at(25)];
}

bool IsGrey(const Bytes& png) { return (png.at(25) & 2) == 0; }

TEST(PngReader, ReadsTheSuiteAndDebiansWritersAsNetpbmDoesCompositedOverWhite) {
  const std::vector<std::string> names = ktest::FixturesEndingWith("png", ".png");
  // The PngSuite of libpng's sources holds 60 files, the writers make 23.
  EXPECT_EQ(names.size(), 83u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = ktest::Fixture("png/" + name);
    const std::string stem = path.substr(0, path.size() - 4);
    const Bytes file = ktest::ReadFile(path);
    const ktest::KDecoded decoded = ktest::DecodeFile(path);
    ASSERT_EQ(decoded.Code, 300 + FileBits(file)) << decoded.Problem.Reason;
    EXPECT_EQ(decoded.Problem.Reason, "");
    EXPECT_EQ(decoded.Picture.Depth, IsGrey(file) ? 8 : 24);
    const KRgb expected =
        OverWhite(ktest::LoadReference(stem + ".colour.pnm"), ktest::LoadReference(stem + ".alpha.pgm"));
    EXPECT_EQ(ktest::Difference(decoded.Picture, expected), "");
  }
}

TEST(PngReader, ReadsFromMemoryAndFromOtherStreamsAsFromAFile) {
  ktest::ExpectEverySourceReadsAlike(ktest::Fixture("png/netpbm-rgba16-interlaced.png"), 364);
}

// A well-formed file of the writers, taken apart to be damaged.
class DamagedPng : public testing::Test {
 protected:
  DamagedPng()
      : file_(ktest::ReadFile(ktest::Fixture("png/netpbm-rgb.png"))), chunks_(ktest::Chunks(file_)) {}

  // Where the first chunk of the type stands; the chunks' end when none.
  size_t Find(const std::string& type) const {
    size_t k = 0;
    while (k < chunks_.size() && chunks_[k].Type != type) {
      ++k;
    }
    return k;
  }

  Bytes file_;
  std::vector<KChunk> chunks_;
};

TEST_F(DamagedPng, IsRefusedWithAReasonAndLeavesThePictureEmpty) {
  ASSERT_EQ(ktest::DecodeBytes(file_).Code, 324);
  ASSERT_LT(Find("IDAT"), chunks_.size());
  const size_t idat = Find("IDAT");
  const size_t idatAt = ktest::PngFile({chunks_.begin(), chunks_.begin() + static_cast<long>(idat)}).size();
  struct Case {
    const char* Name;
    std::function<Bytes()> Make;
    const char* Reason;  // part of the reason given
  };
  const std::vector<Case> cases = {
      {"a bad CRC in IDAT",
       [&] {
         Bytes bytes = file_;
         bytes[idatAt + 8 + chunks_[idat].Data.size()] ^= 1;
         return bytes;
       },
       "CRC"},
      {"a bad CRC in an ancillary chunk",
       [&] {
         std::vector<KChunk> chunks = chunks_;
         chunks.insert(chunks.begin() + 1,
                       KChunk{"tEXt", ktest::Text(std::string("Comment\0made by hand", 20))});
         Bytes bytes = ktest::PngFile(chunks);
         bytes[ktest::kPngSignature.size() + 25 + 8 + chunks[1].Data.size()] ^= 0x80;
         return bytes;
       },
       "CRC"},
      {"a bad checksum of the image stream",
       [&] {
         std::vector<KChunk> chunks = chunks_;
         chunks[idat].Data.back() ^= 1;  // the stream's Adler-32
         return ktest::PngFile(chunks);
       },
       "PNG: "},
      {"no image stream",
       [&] {
         std::vector<KChunk> chunks = chunks_;
         chunks.erase(chunks.begin() + static_cast<long>(idat));
         return ktest::PngFile(chunks);
       },
       "PNG: "},
      {"a short image stream",
       [&] {
         std::vector<KChunk> chunks = chunks_;
         const Bytes rows = ktest::Inflate(chunks[idat].Data);
         chunks[idat].Data =
             ktest::Deflate(Bytes(rows.begin(), rows.begin() + static_cast<long>(rows.size() / 2)));
         return ktest::PngFile(chunks);
       },
       "PNG: "},
      {"an unknown critical chunk",
       [&] {
         std::vector<KChunk> chunks = chunks_;
         chunks.insert(chunks.begin() + static_cast<long>(idat), KChunk{"QURL", {1, 2, 3}});
         return ktest::PngFile(chunks);
       },
       "PNG: "},
      {"a bit depth the colour type has not",
       [&] {
         std::vector<KChunk> chunks = chunks_;
         chunks[0].Data[8] = 4;  // 4-bit RGB
         return ktest::PngFile(chunks);
       },
       "PNG: "},
      {"a width of 0",
       [&] {
         std::vector<KChunk> chunks = chunks_;
         chunks[0].Data = ktest::Ihdr(0, 51, 8, 2);
         return ktest::PngFile(chunks);
       },
       "PNG: "},
      {"a damaged signature",
       [&] {
         Bytes bytes = file_;
         bytes[4] = '\n';
         return bytes;
       },
       "not a picture file"},
      {"the end cut off before IEND", [&] { return ktest::Cut(file_, file_.size() - 12); }, "ends early"},
      {"the end cut off inside IEND", [&] { return ktest::Cut(file_, file_.size() - 3); }, "ends early"},
      {"the end cut off inside the image stream",
       [&] { return ktest::Cut(file_, idatAt + 8 + chunks_[idat].Data.size() / 2); }, "ends early"},
      {"the signature alone", [&] { return ktest::Cut(file_, 8); }, "ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const KLoadProblem problem = ktest::RefusedProblem(c.Make());
    EXPECT_NE(problem.Reason.find(c.Reason), std::string::npos) << problem.Reason;
  }
}

TEST_F(DamagedPng, PictureBeyondTheSizeGateIsRefusedFromItsHeader) {
  // A few bytes that claim 100000 x 100000, and one that would inflate to
  // a 1-bit picture of 50000 x 50000 (2.5 G samples a plane) from 2 KB:
  // both refused before any pixel memory is taken.
  for (const auto& [width, height, depth] :
       std::vector<std::tuple<uint32_t, uint32_t, int>>{{100000, 100000, 8}, {50000, 50000, 1}}) {
    SCOPED_TRACE(width);
    const Bytes rows(2000, 0);
    const Bytes file = ktest::PngFile(
        {{"IHDR", ktest::Ihdr(width, height, depth, 0)}, {"IDAT", ktest::Deflate(rows)}, {"IEND", {}}});
    const KLoadProblem problem = ktest::RefusedProblem(file);
    EXPECT_EQ(problem.Failure, KLoadFailure::TooLarge) << problem.Reason;
  }
}

}  // namespace
