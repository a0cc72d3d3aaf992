#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "image/KRgb.h"
#include "tests/core/FileTestSupport.h"

namespace {

using ktest::Bytes;
using ktest::Text;
using ktest::operator+;

// n bytes counting up from first.
Bytes Counting(int n, int first = 1) {
  Bytes bytes;
  for (int k = 0; k < n; ++k) {
    bytes.push_back(static_cast<unsigned char>(first + k));
  }
  return bytes;
}

// Grey samples spelled out as red, green, blue triples.
Bytes Grey(const Bytes& grey) {
  Bytes rgb;
  for (const unsigned char sample : grey) {
    rgb.insert(rgb.end(), {sample, sample, sample});
  }
  return rgb;
}

// Every sample of the picture, row by row, red, green, blue per pixel.
Bytes Samples(const KRgb& picture) {
  Bytes rgb;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      rgb.insert(rgb.end(), {picture.R[y][x], picture.G[y][x], picture.B[y][x]});
    }
  }
  return rgb;
}

struct PnmCase {
  const char* Name;
  Bytes File;
  int Code;
  int Width;
  int Height;
  int Depth;
  Bytes Rgb;
};

const std::string kLongComment = "#" + std::string(254, 'x');  // exactly one 255-byte piece

const std::vector<PnmCase> kReadCases = {
    {"colour", Text("P6\n3 2\n255\n") + Counting(18), 102, 3, 2, 24, Counting(18)},
    {"grey after a comment", Text("P5\n# made by hand\n2 2\n255\n") + Bytes{10, 20, 30, 40}, 101, 2, 2, 8,
     Grey({10, 20, 30, 40})},
    {"whole header on one line", Text("P6 2 1 255\n") + Counting(6), 102, 2, 1, 24, Counting(6)},
    {"signed numbers", Text("P6\n+2 +1\n255\n") + Counting(6), 102, 2, 1, 24, Counting(6)},
    {"size spread over lines", Text("P6\n\n2\n\t1\n255\n") + Counting(6), 102, 2, 1, 24, Counting(6)},
    {"a hash makes the size line a comment", Text("P6\n7 7 # not the size\n2 1\n255\n") + Counting(6), 102, 2,
     1, 24, Counting(6)},
    {"comments on both sides of the size", Text("P6\n#a\n#b\n2 1\n# c\n255\n") + Counting(6), 102, 2, 1, 24,
     Counting(6)},
    {"long comment ends after 255 bytes", Text("P6\n" + kLongComment + "2 1\n255\n") + Counting(6), 102, 2, 1,
     24, Counting(6)},
    {"long comment tail is no number",
     Text("P6\n" + kLongComment + "tail\n2 1\n255\n") + Counting(6),
     102,
     0,
     0,
     24,
     {}},
    {"hash after a NUL byte", Text("P6\n") + Bytes{0, '#', '\n'} + Text("2 1\n255\n") + Counting(6), 102, 2,
     1, 24, Counting(6)},
    {"comment between width and height", Text("P6\n2\n# c\n1\n255\n") + Counting(6), 102, 2, 0, 24, {}},
    {"height is no number", Text("P6\n3 x\n255\n") + Counting(9), 102, 3, 0, 24, {}},
    {"ends inside the header", Text("P6\n3"), 102, 3, 0, 24, {}},
    {"magic only", Text("P6"), 102, 0, 0, 24, {}},
    {"no columns", Text("P5\n0 3\n255\n"), 101, 0, 3, 8, {}},
    {"maximum 15 is scaled to 255", Text("P5\n2 1\n15\n") + Bytes{0, 15}, 101, 2, 1, 8, Grey({0, 255})},
    {"raster starts after the newline", Text("P6\n1 1\n255 ab\n") + Bytes{7, 8, 9}, 102, 1, 1, 24, {7, 8, 9}},
    {"short colour raster", Text("P6\n2 2\n255\n") + Counting(5), 102, 2, 2, 24, Counting(5) + Bytes(7, 0)},
    {"short grey raster", Text("P5\n3 2\n255\n") + Counting(4), 101, 3, 2, 8,
     Grey(Counting(4) + Bytes(2, 0))},
    {"longer raster is not noticed", Text("P5\n1 1\n255\n") + Counting(4, 9), 101, 1, 1, 8, Grey({9})},
};

// Samples scaled by the maximum sample value: (min(v, max) x 255 + max / 2)
// / max, two bytes per sample, most significant first, above 255. Where no
// usable maximum stands, the bytes are the samples.
const std::vector<PnmCase> kMaximumCases = {
    {"maximum 1", Text("P5\n3 1\n1\n") + Bytes{0, 1, 2}, 101, 3, 1, 8, Grey({0, 255, 255})},
    {"maximum 15", Text("P5\n6 1\n15\n") + Bytes{0, 1, 7, 8, 15, 200}, 101, 6, 1, 8,
     Grey({0, 17, 119, 136, 255, 255})},
    {"maximum 255 keeps every byte", Text("P5\n5 1\n255\n") + Bytes{0, 1, 128, 254, 255}, 101, 5, 1, 8,
     Grey({0, 1, 128, 254, 255})},
    {"maximum 256, the smallest of two bytes", Text("P5\n2 1\n256\n") + Bytes{0x00, 0xFF, 0x01, 0x00}, 101, 2,
     1, 8, Grey({254, 255})},
    {"maximum 1023",
     Text("P5\n7 1\n1023\n") + Bytes{0, 0, 0, 2, 0, 3, 0x02, 0x00, 0x03, 0xFF, 0x04, 0x00, 0xFF, 0xFF}, 101,
     7, 1, 8, Grey({0, 0, 1, 128, 255, 255, 255})},
    {"maximum 65535",
     Text("P5\n6 1\n65535\n") + Bytes{0, 128, 0, 129, 0x01, 0x01, 0x80, 0x00, 0xFF, 0x00, 0xFF, 0xFF}, 101, 6,
     1, 8, Grey({0, 1, 1, 128, 254, 255})},
    {"maximum 65535 in colour",
     Text("P6\n1 1\n65535\n") + Bytes{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00},
     102,
     1,
     1,
     24,
     {255, 0, 128}},
    {"maximum 15 in colour", Text("P6 1 1 15\n") + Bytes{15, 0, 8}, 102, 1, 1, 24, {255, 0, 136}},
    {"signed maximum", Text("P5\n1 1\n+15\n") + Bytes{15}, 101, 1, 1, 8, Grey({255})},
    {"maximum after blanks on its line", Text("P5\n2 1\n# c\n \t15 x\n") + Bytes{0, 15}, 101, 2, 1, 8,
     Grey({0, 255})},
    {"short two-byte raster: missing bytes are 0", Text("P5\n4 1\n65535\n") + Bytes{0xFF, 0xFF, 0x80}, 101, 4,
     1, 8, Grey({255, 128, 0, 0})},
    {"maximum 0 reads bytes", Text("P5\n2 1\n0\n") + Bytes{0, 15}, 101, 2, 1, 8, Grey({0, 15})},
    {"maximum 65536 reads bytes", Text("P5\n2 1\n65536\n") + Bytes{1, 2}, 101, 2, 1, 8, Grey({1, 2})},
    {"negative maximum reads bytes", Text("P5\n2 1\n-15\n") + Bytes{1, 2}, 101, 2, 1, 8, Grey({1, 2})},
    {"no number on the line reads bytes", Text("P5\n2 1\nmax\n") + Bytes{1, 200}, 101, 2, 1, 8,
     Grey({1, 200})},
    {"file ends before the maximum", Text("P5\n2 1\n"), 101, 2, 1, 8, Grey({0, 0})},
};

class PnmReader : public ktest::ReaderFixture {
 protected:
  PnmReader() : ReaderFixture("picture.pnm") {}

  void ExpectRead(const std::vector<PnmCase>& cases) {
    for (const PnmCase& c : cases) {
      SCOPED_TRACE(c.Name);
      ASSERT_EQ(LoadBytes(c.File), c.Code);
      EXPECT_EQ(picture_.Width, c.Width);
      EXPECT_EQ(picture_.Height, c.Height);
      EXPECT_EQ(picture_.Depth, c.Depth);
      ASSERT_NE(picture_.R, nullptr);
      EXPECT_EQ(Samples(picture_), c.Rgb);
    }
  }
};

TEST_F(PnmReader, ReadsHeaderQuirksAndRaster) { ExpectRead(kReadCases); }

TEST_F(PnmReader, ScalesSamplesByTheMaximumSampleValue) { ExpectRead(kMaximumCases); }

// What netpbm (pamdepth 65535, pngtopnm of a 16-bit PNG) and ImageMagick
// (-depth 16) write: an 8-bit sample v widened to v x 257, most significant
// byte first, comes back as v; and the 4-bit samples of a 15-maximum file
// (pamdepth 15) widen back to the 8-bit grey levels 17 apart.
TEST_F(PnmReader, SixteenBitFilesOfTodaysWritersComeBackExactly) {
  const Bytes picture = Counting(18, 120);
  Bytes wide;
  for (const unsigned char v : picture) {
    wide.insert(wide.end(), {v, v});  // v x 257
  }
  ASSERT_EQ(LoadBytes(Text("P6\n3 2\n65535\n") + wide), 102);
  EXPECT_EQ(Samples(picture_), picture);

  Bytes levels;
  Bytes greys;
  for (int k = 0; k < 16; ++k) {
    levels.push_back(static_cast<unsigned char>(k));
    greys.push_back(static_cast<unsigned char>(17 * k));
  }
  ASSERT_EQ(LoadBytes(Text("P5\n16 1\n15\n") + levels), 101);
  EXPECT_EQ(Samples(picture_), Grey(greys));
}

TEST_F(PnmReader, RefusedFilesLeaveThePictureEmpty) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty file", {}},
      {"one byte", Text("P")},
      {"text colour format", Text("P3\n1 1\n255\n1 2 3\n")},
      {"text grey format", Text("P2\n1 1\n255\n1\n")},
      {"magic in lower case", Text("p6\n1 1\n255\n") + Counting(3)},
      {"GIF", Text("GIF89a")},
      {"negative width", Text("P6\n-1 2\n255\n") + Counting(6)},
      {"negative height", Text("P5\n2 -2\n255\n") + Counting(4)},
      {"raster bytes beyond the 32-bit range", Text("P6\n65536 10923\n255\n")},
      {"width too large for an int", Text("P6\n99999999999 1\n255\n")},
      {"height too large for an int", Text("P5\n1 2147483648\n255\n")},
      {"rows beyond what a picture may hold", Text("P5\n0 2147483647\n255\n")},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    picture_.Allocate(4, 3);
    EXPECT_EQ(LoadBytes(bytes), 0);
    ExpectEmpty();
  }
}

TEST_F(PnmReader, PathsThatAreNoPictureFileGiveZero) {
  std::vector<std::string> paths = {(folder_ / "missing.ppm").u8string(), folder_.Path().u8string()};
#ifdef _WIN32
  // Devices, also with a folder or an extension before their names, as
  // Windows reads them; none may block.
  for (const char* device : {"NUL", "CON", "COM1", "nul.ppm", "\\\\.\\NUL"}) {
    paths.push_back(device);
  }
  paths.push_back((folder_ / "com1.ppm").u8string());
#else
  // A FIFO must not block: no writer will ever come.
  const std::string fifo = (folder_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back(fifo);
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    picture_.Allocate(2, 2);
    EXPECT_EQ(picture_.Load(path.c_str()), 0);
    ExpectEmpty();
  }
  EXPECT_EQ(picture_.Load(nullptr), 0);
}

TEST_F(PnmReader, ReadersRefuseANullStream) {
  EXPECT_EQ(picture_.LoadPpm(nullptr), 0);
  EXPECT_EQ(picture_.LoadPgm(nullptr), 0);
  ExpectEmpty();
}

// Rows the file seemed to hold in full when the read began, and that it no
// longer has when they are read, are zero all the same.
TEST_F(PnmReader, FileThatShrinksWhileReadStillGivesZeros) {
#ifdef _WIN32
  GTEST_SKIP() << ktest::kNoShrinkingStream;
#else
  const Bytes raster = Counting(120 * 10 + 50, 1);
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    Bytes file = Text(colour ? "P6\n40 30\n255\n" : "P5\n120 30\n255\n") + raster;
    ktest::DirtyTheHeap(colour ? 40 : 120, 400);
    FILE* stream = ktest::ShrinkingStream(file, 120 * 20);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(colour ? picture_.LoadPpm(stream) : picture_.LoadPgm(stream), colour ? 102 : 101);
    std::fclose(stream);
    const Bytes expected = colour ? raster + Bytes(120 * 20 - 50, 0) : Grey(raster + Bytes(120 * 20 - 50, 0));
    EXPECT_EQ(Samples(picture_), expected);
  }
#endif
}

TEST_F(PnmReader, SkipCommentsStepsBackToTheFirstLineWithoutHash) {
  // Pieces are judged one by one: the tail of a long comment line is a
  // line of its own.
  const std::string text = "# one\n#two\n" + kLongComment + "rest\nafter";
  FILE* file = ktest::ReadStream(text.data(), text.size());
  ASSERT_NE(file, nullptr);
  KRgb::SkipComments(file);
  char rest[5] = {};
  ASSERT_EQ(std::fread(rest, 1, 4, file), 4u);
  EXPECT_STREQ(rest, "rest");

  // At the end of the file nothing is stepped back.
  const std::string comments = "#only\n#comments";
  FILE* onlyComments = ktest::ReadStream(comments.data(), comments.size());
  ASSERT_NE(onlyComments, nullptr);
  KRgb::SkipComments(onlyComments);
  EXPECT_EQ(std::fgetc(onlyComments), EOF);
  std::fclose(onlyComments);
  std::fclose(file);
}

}  // namespace
