#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "image/KRgb.h"
#include "tests/Sanitizers.h"
#include "tests/core/FileTestSupport.h"

namespace {

using filetest::Bytes;
using filetest::operator+;

// A BMP file from its fields: the info header is always written with its 40
// bytes of fields, whatever biSize claims; palette or masks follow it, then
// Gap junk bytes, then the rows as given.
struct BmpLayout {
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Bits = 24;
  uint32_t Compression = 0;
  uint32_t ClrUsed = 0;
  Bytes Table;
  Bytes Pixels;
  uint32_t Gap = 0;
  uint32_t InfoSize = 40;
  uint32_t SizeImage = 0;
  int64_t OffBits = -1;  // behind the gap unless set
};

Bytes BuildBmp(const BmpLayout& layout) {
  const auto offBits = static_cast<uint32_t>(
      layout.OffBits >= 0 ? layout.OffBits : int64_t(54 + layout.Table.size() + layout.Gap));
  Bytes out = {'B', 'M'};
  filetest::PutLe(out, static_cast<uint32_t>(offBits + layout.Pixels.size()), 4);  // bfSize
  filetest::PutLe(out, 0, 2);
  filetest::PutLe(out, 0, 2);
  filetest::PutLe(out, offBits, 4);
  filetest::PutLe(out, layout.InfoSize, 4);
  filetest::PutLe(out, static_cast<uint32_t>(layout.Width), 4);
  filetest::PutLe(out, static_cast<uint32_t>(layout.Height), 4);
  filetest::PutLe(out, 1, 2);  // biPlanes
  filetest::PutLe(out, layout.Bits, 2);
  filetest::PutLe(out, layout.Compression, 4);
  filetest::PutLe(out, layout.SizeImage, 4);
  filetest::PutLe(out, 2835, 4);  // resolutions, ignored
  filetest::PutLe(out, 2835, 4);
  filetest::PutLe(out, layout.ClrUsed, 4);
  filetest::PutLe(out, 0, 4);  // biClrImportant
  return out + layout.Table + Bytes(layout.Gap, 0xAA) + layout.Pixels;
}

using Rgb = std::array<unsigned char, 3>;

// Palette entries are stored blue, green, red, reserved; the reserved byte
// is set to show that it is ignored.
Bytes Palette(const std::vector<Rgb>& colours) {
  Bytes out;
  for (const Rgb& c : colours) {
    out.insert(out.end(), {c[2], c[1], c[0], 0xEE});
  }
  return out;
}

// Entry k of a palette of n distinct colours.
Rgb Entry(int k) {
  return {static_cast<unsigned char>(k), static_cast<unsigned char>(255 - k),
          static_cast<unsigned char>(k / 2 + 7)};
}

std::vector<Rgb> Entries(int n) {
  std::vector<Rgb> colours;
  for (int k = 0; k < n; ++k) {
    colours.push_back(Entry(k));
  }
  return colours;
}

Bytes Masks(uint32_t red, uint32_t green, uint32_t blue) {
  Bytes out;
  filetest::PutLe(out, red, 4);
  filetest::PutLe(out, green, 4);
  filetest::PutLe(out, blue, 4);
  return out;
}

Bytes Words(const std::vector<uint32_t>& values, int size) {
  Bytes out;
  for (const uint32_t v : values) {
    filetest::PutLe(out, v, size);
  }
  return out;
}

// Padding bytes are set, to show that they are skipped.
Bytes Pad(int n) { return Bytes(static_cast<size_t>(n), 0xEE); }

std::vector<Rgb> Pixels(const KRgb& picture) {
  std::vector<Rgb> pixels;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      pixels.push_back({picture.R[y][x], picture.G[y][x], picture.B[y][x]});
    }
  }
  return pixels;
}

struct BmpCase {
  const char* Name;
  BmpLayout Layout;
  int Code;
  int Width;
  int Height;
  std::vector<Rgb> Expected;  // top row first
};

BmpLayout Layout(int32_t width, int32_t height, uint16_t bits, Bytes table, Bytes pixels) {
  BmpLayout layout;
  layout.Width = width;
  layout.Height = height;
  layout.Bits = bits;
  layout.Table = std::move(table);
  layout.Pixels = std::move(pixels);
  return layout;
}

BmpLayout With(BmpLayout layout, uint32_t compression, uint32_t clrUsed = 0) {
  layout.Compression = compression;
  layout.ClrUsed = clrUsed;
  return layout;
}

const Rgb kBlack = {0, 0, 0};

std::vector<BmpCase> ReadCases() {
  BmpLayout gap = Layout(1, 1, 24, {}, {1, 2, 3, 0});
  gap.Gap = 7;
  BmpLayout wrongSizeImage = Layout(2, 1, 24, {}, Bytes{1, 2, 3, 4, 5, 6} + Pad(2));
  wrongSizeImage.SizeImage = 1;
  // The pixels are read from the palette itself: indices 1, 1 name entry
  // 1, whose red byte is past the end of the file.
  BmpLayout paletteCut = With(Layout(2, 1, 8, {1, 1, 9, 0xEE, 5, 6}, {}), 0, 2);
  paletteCut.OffBits = 54;
  return {
      {"24 bits, 5 wide: stride 16, bottom row first",
       Layout(5, 2, 24, {},
              Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} + Pad(1) +
                  Bytes{21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35} + Pad(1)),
       224,
       5,
       2,
       {{23, 22, 21},
        {26, 25, 24},
        {29, 28, 27},
        {32, 31, 30},
        {35, 34, 33},
        {3, 2, 1},
        {6, 5, 4},
        {9, 8, 7},
        {12, 11, 10},
        {15, 14, 13}}},
      {"24 bits, negative height: top row first",
       Layout(1, -2, 24, {}, Bytes{1, 2, 3} + Pad(1) + Bytes{4, 5, 6} + Pad(1)),
       224,
       1,
       2,
       {{3, 2, 1}, {6, 5, 4}}},
      {"1 bit, 9 wide: leftmost pixel in the top bit",
       Layout(9, 1, 1, Palette(Entries(2)), Bytes{0xB1, 0xBF} + Pad(2)),
       201,
       9,
       1,
       {Entry(1), Entry(0), Entry(1), Entry(1), Entry(0), Entry(0), Entry(0), Entry(1), Entry(1)}},
      {"4 bits, 3 wide: high nibble first",
       Layout(3, 1, 4, Palette(Entries(16)), Bytes{0x1C, 0x3F} + Pad(2)),
       204,
       3,
       1,
       {Entry(1), Entry(12), Entry(3)}},
      {"8 bits without biClrUsed read 256 entries",
       Layout(3, 1, 8, Palette(Entries(256)), Bytes{0, 128, 255} + Pad(1)),
       208,
       3,
       1,
       {Entry(0), Entry(128), Entry(255)}},
      {"8 bits: index beyond a short palette is black",
       With(Layout(2, 1, 8, Palette(Entries(2)), Bytes{1, 5} + Pad(2)), 0, 2),
       208,
       2,
       1,
       {Entry(1), kBlack}},
      {"8 bits: entries beyond 256 are skipped",
       With(Layout(2, 1, 8, Palette(Entries(300)), Bytes{255, 3} + Pad(2)), 0, 300),
       208,
       2,
       1,
       {Entry(255), Entry(3)}},
      {"16 bits, default 5-5-5 masks, top bit ignored",
       Layout(4, 1, 16, {}, Words({0x7FFF, 0x8000, 0x7C00, 0x03E0}, 2)),
       216,
       4,
       1,
       {{248, 248, 248}, kBlack, {248, 0, 0}, {0, 248, 0}}},
      {"16 bits, stored 5-6-5 masks",
       With(Layout(4, 1, 16, Masks(0xF800, 0x07E0, 0x001F), Words({0xFFFF, 0xF800, 0x07E0, 0x001F}, 2)), 3),
       216,
       4,
       1,
       {{248, 252, 248}, {248, 0, 0}, {0, 252, 0}, {0, 0, 248}}},
      {"16 bits, one-bit mask and mask 0",
       With(Layout(2, 1, 16, Masks(0x0001, 0, 0x8000), Words({0x8001, 0x0000}, 2)), 3),
       216,
       2,
       1,
       {{128, 0, 128}, kBlack}},
      {"32 bits, default masks, top byte ignored",
       Layout(1, 1, 32, {}, {1, 2, 3, 0xFF}),
       232,
       1,
       1,
       {{3, 2, 1}}},
      {"32 bits, 10-bit masks narrow to their top 8 bits",
       With(Layout(2, 1, 32, Masks(0x3FF00000, 0x000FFC00, 0x000003FF),
                   Words({0x3FFu << 20 | 0x200u << 10 | 0x001u, 0x003u << 20 | 0x3FCu << 10 | 0x004u}, 4)),
            3),
       232,
       2,
       1,
       {{255, 128, 0}, {0, 255, 1}}},
      {"pixels come from bfOffBits", gap, 224, 1, 1, {{3, 2, 1}}},
      {"a wrong biSizeImage is replaced", wrongSizeImage, 224, 2, 1, {{3, 2, 1}, {6, 5, 4}}},
      {"24 bits with biCompression set read as uncompressed",
       With(Layout(1, 1, 24, {}, {1, 2, 3, 0}), 1),
       224,
       1,
       1,
       {{3, 2, 1}}},
      {"1 bit with biCompression set read as uncompressed",
       With(Layout(2, 1, 1, Palette(Entries(2)), Bytes{0x40} + Pad(3)), 2),
       201,
       2,
       1,
       {Entry(0), Entry(1)}},
      {"no columns", Layout(0, 3, 24, {}, Pad(12)), 224, 0, 3, {}},
      {"no rows", Layout(2, 0, 24, {}, {}), 224, 2, 0, {}},
      {"file ends after the header: palette and pixels are 0",
       Layout(2, 1, 8, {}, {}),
       208,
       2,
       1,
       {kBlack, kBlack}},
      {"file ends before the masks: masks are 0", With(Layout(1, 1, 32, {}, {}), 3), 232, 1, 1, {kBlack}},
      {"file ends inside a row",
       Layout(2, 2, 24, {}, {1, 2, 3, 4, 5}),
       224,
       2,
       2,
       {kBlack, kBlack, {3, 2, 1}, {0, 5, 4}}},
      {"missing pixel bytes are palette index 0",
       With(Layout(2, 2, 8, Palette(Entries(2)), {1}), 0, 2),
       208,
       2,
       2,
       {Entry(0), Entry(0), Entry(1), Entry(0)}},
      {"missing bits of a 4-bit row are index 0",
       Layout(3, 1, 4, Palette(Entries(16)), {0x23}),
       204,
       3,
       1,
       {Entry(2), Entry(3), Entry(0)}},
      {"file ends inside the palette: missing entry bytes are 0",
       paletteCut,
       208,
       2,
       1,
       {{0, 6, 5}, {0, 6, 5}}},
  };
}

class BmpReader : public filetest::ReaderFixture {
 protected:
  BmpReader() : ReaderFixture("picture.bmp") {}
};

TEST_F(BmpReader, DecodesEveryDepthAndLayout) {
  for (const BmpCase& c : ReadCases()) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(LoadBytes(BuildBmp(c.Layout)), c.Code);
    EXPECT_EQ(picture_.Width, c.Width);
    EXPECT_EQ(picture_.Height, c.Height);
    EXPECT_EQ(picture_.Depth, c.Layout.Bits);
    ASSERT_NE(picture_.R, nullptr);
    EXPECT_EQ(Pixels(picture_), c.Expected);
  }
}

TEST_F(BmpReader, FileEndingInsideTheHeaderReadsItsMissingFieldsAsZero) {
  // Cut behind biBitCount: compression, palette count and pixels are all 0.
  Bytes file = BuildBmp(Layout(2, 1, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0}));
  file.resize(30);
  ASSERT_EQ(LoadBytes(file), 224);
  EXPECT_EQ(Pixels(picture_), (std::vector<Rgb>{kBlack, kBlack}));
}

TEST_F(BmpReader, RefusedFilesLeaveThePictureEmpty) {
  auto info = [](uint32_t size) {
    BmpLayout layout = Layout(1, 1, 24, {}, {1, 2, 3, 0});
    layout.InfoSize = size;
    return layout;
  };
  const std::vector<std::pair<const char*, BmpLayout>> cases = {
      {"12-byte info header", info(12)},
      {"108-byte info header", info(108)},
      {"124-byte info header", info(124)},
      {"0 bits", Layout(1, 1, 0, {}, Pad(4))},
      {"2 bits", Layout(1, 1, 2, Palette(Entries(4)), Pad(4))},
      {"15 bits", Layout(1, 1, 15, {}, Pad(4))},
      {"48 bits", Layout(1, 1, 48, {}, Pad(8))},
      {"run-length 4 bits", With(Layout(2, 1, 4, Palette(Entries(16)), {2, 0x12, 0, 1}), 2)},
      {"run-length 8 bits", With(Layout(2, 1, 8, Palette(Entries(256)), {2, 7, 0, 1}), 1)},
      {"red mask with a gap", With(Layout(1, 1, 16, Masks(0x0F0F, 0x00F0, 0), Pad(4)), 3)},
      {"blue mask with a gap", With(Layout(1, 1, 32, Masks(0xFF0000, 0xFF00, 0x80000001), Pad(4)), 3)},
      {"negative width", Layout(-1, 1, 24, {}, Pad(4))},
      {"height with no positive int", Layout(1, INT32_MIN, 24, {}, Pad(4))},
      {"stride search beyond 32 bits", Layout(67108864, 1, 32, {}, {})},
      {"height times stride beyond 32 bits", Layout(1, 536870912, 24, {}, {})},
      {"rows beyond what a picture may hold", Layout(0, 300000000, 8, {}, {})},
      {"palette count past any offset", With(Layout(1, 1, 8, {}, {}), 0, 0xFFFFFFFF)},
  };
  for (const auto& [name, layout] : cases) {
    SCOPED_TRACE(name);
    picture_.Allocate(3, 3);
    EXPECT_EQ(LoadBytes(BuildBmp(layout)), 0);
    ExpectEmpty();
  }
  picture_.Allocate(3, 3);
  EXPECT_EQ(LoadBytes({'B', 'M'}), 0);
  ExpectEmpty();
}

TEST_F(BmpReader, RefusalsBeforeTheHeaderIsCheckedLeaveThePictureAlone) {
  EXPECT_EQ(picture_.LoadBmp(nullptr), 0);
  Bytes file = BuildBmp(Layout(1, 1, 24, {}, {1, 2, 3, 0}));
  file[1] = 'A';  // bfType
  FILE* stream = fmemopen(file.data(), file.size(), "rb");
  ASSERT_NE(stream, nullptr);
  picture_.Allocate(2, 1);
  picture_.R[0][1] = 9;
  EXPECT_EQ(picture_.LoadBmp(stream), 0);
  std::fclose(stream);
  EXPECT_EQ(picture_.Width, 2);
  EXPECT_EQ(picture_.R[0][1], 9);
}

TEST_F(BmpReader, RunLengthFileIsRefusedAfterItsPlanesWereMade) {
  Bytes file = BuildBmp(With(Layout(3, 2, 8, Palette(Entries(256)), {3, 7, 0, 1}), 1));
  FILE* stream = fmemopen(file.data(), file.size(), "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(picture_.LoadBmp(stream), 0);
  std::fclose(stream);
  EXPECT_EQ(picture_.Width, 3);
  EXPECT_EQ(picture_.Height, 2);
  EXPECT_EQ(picture_.Depth, 8);
  EXPECT_EQ(Pixels(picture_), std::vector<Rgb>(6, kBlack));
}

// Every sample as a plain reading of the pixel bytes gives it: 24 bits,
// rows of stride bytes in file order, bytes past the given ones 0.
void ExpectPlainReading(const KRgb& picture, const Bytes& pixels, int stride, int32_t storedHeight) {
  const int height = storedHeight < 0 ? -storedHeight : storedHeight;
  ASSERT_EQ(picture.Height, height);
  auto byte = [&](size_t k) { return k < pixels.size() ? pixels[k] : 0; };
  for (int y = 0; y < height; ++y) {
    const size_t fileRow = storedHeight > 0 ? size_t(height - 1 - y) : size_t(y);
    for (int x = 0; x < picture.Width; ++x) {
      const size_t at = fileRow * size_t(stride) + 3 * size_t(x);
      ASSERT_EQ(picture.B[y][x], byte(at)) << x << "," << y;
      ASSERT_EQ(picture.G[y][x], byte(at + 1)) << x << "," << y;
      ASSERT_EQ(picture.R[y][x], byte(at + 2)) << x << "," << y;
    }
  }
}

Bytes Counting(size_t n) {
  Bytes bytes(n);
  for (size_t k = 0; k < n; ++k) {
    bytes[k] = static_cast<unsigned char>(k % 251 + 1);
  }
  return bytes;
}

// A file whose pixels end in the middle of a pixel, far into a picture that
// takes several reads: every byte the file lacks is 0, never a byte left over
// from an earlier row.
TEST_F(BmpReader, TruncatedLargeFileMatchesAPlainReading) {
  const int stride = 3004;                                     // 1001 pixels
  const Bytes pixels = Counting(size_t{stride} * 211 + 1000);  // 333 whole pixels and one byte of row 211
  for (const int32_t storedHeight : {300, -300}) {
    SCOPED_TRACE(storedHeight);
    ASSERT_EQ(LoadBytes(BuildBmp(Layout(1001, storedHeight, 24, {}, pixels))), 224);
    ExpectPlainReading(picture_, pixels, stride, storedHeight);
  }
}

// Rows the file seemed to hold in full when the read began, and that it no
// longer has when they are read, are zero all the same.
TEST_F(BmpReader, FileThatShrinksWhileReadStillGivesZeros) {
  const Bytes pixels = Counting(120 * 10 + 50);  // 40 pixels a row: 10 rows and 16 pixels
  for (const int32_t storedHeight : {30, -30}) {
    SCOPED_TRACE(storedHeight);
    Bytes file = BuildBmp(Layout(40, storedHeight, 24, {}, pixels));
    filetest::DirtyTheHeap(40, 400);
    FILE* stream = filetest::ShrinkingStream(file, 120 * 20);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(picture_.LoadBmp(stream), 224);
    std::fclose(stream);
    ExpectPlainReading(picture_, pixels, 120, storedHeight);
  }
}

// Planes that cannot be allocated: the read gives 0 and an empty picture.
TEST_F(BmpReader, AllocationFailureGivesZeroAndAnEmptyPicture) {
#ifdef QUORREL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  const std::string bmp = (folder_ / "huge.bmp").string();
  const std::string ppm = (folder_ / "huge.ppm").string();
  ASSERT_TRUE(
      filetest::WriteFile(bmp, BuildBmp(Layout(4000, 30000, 24, {}, Counting(100)))));  // 360 MB of samples
  ASSERT_TRUE(filetest::WriteFile(ppm, filetest::Text("P6\n4000 30000\n255\n") + Counting(100)));
  // In a child whose address space may grow by no more than 64 MB.
  const std::string failure = filetest::RunInChild([&]() -> std::string {
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) {
      return "cannot read /proc/self/statm";
    }
    std::fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{64} << 20);
    const rlimit space = {limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) {
      return "setrlimit failed";
    }
    int wrong = 0;
    for (const std::string& path : {bmp, ppm}) {
      KRgb picture;
      picture.Allocate(2, 2);
      wrong += picture.Load(path.c_str()) != 0;
      wrong += picture.Width != 0 || picture.Height != 0 || picture.Depth != 0 || picture.R != nullptr;
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " wrong results";
  });
  EXPECT_EQ(failure, "");
#endif
}

TEST(BmpFields, ReadLongIsLittleEndianTwosComplement) {
  const std::vector<std::pair<Bytes, int>> cases = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0x00, 0x00, 0x00, 0x80}, INT_MIN},
      {{0xFF, 0xFF, 0xFF, 0x7F}, INT_MAX},
      {{0x80, 0x02, 0x00, 0x00}, 640},
      {{0x34, 0x12}, 0x1234},  // the missing bytes are 0
  };
  for (auto [bytes, value] : cases) {
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadLong(stream), value);
    std::fclose(stream);
  }
}

TEST(BmpFields, MaskBits) {
  struct Row {
    uint32_t Mask;
    int Count;
    int Lowest;
    int Highest;
    int Contiguous;
  };
  const Row rows[] = {
      {0x00000000, 0, 255, 255, 1}, {0x00000001, 1, 0, 0, 1},    {0x80000000, 1, 31, 31, 1},
      {0x000007E0, 6, 5, 10, 1},    {0xFFFFFFFF, 32, 0, 31, 1},  {0x00000F0F, 8, 0, 11, 0},
      {0x80000001, 2, 0, 31, 0},    {0x3FF00000, 10, 20, 29, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Mask);
    EXPECT_EQ(CountBits(row.Mask), row.Count);
    EXPECT_EQ(LowestBit(row.Mask), row.Lowest);
    EXPECT_EQ(HighestBit(row.Mask), row.Highest);
    EXPECT_EQ(IsContiguousMask(row.Mask), row.Contiguous);
  }
}

}  // namespace
