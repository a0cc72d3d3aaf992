// Broken and malicious files, made by hand and found by the fuzz targets:
// each must load with its expected code and leave a consistent picture, and
// a picture with pixels must survive being saved and loaded again.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tests/support/SampleFiles.h"

namespace {

using ktest::Bytes;
using ktest::ExpectConsistent;
using ktest::ExpectRoundTrip;
using ktest::KTempFolder;

// Builds damaged and lying image files in memory, writes each to a temporary folder and loads it
// with KRgb. The tables of KHostileFile fix the exact code and size and go through LoadHostile;
// the PNG and JPEG mutants are too many to predict, so they only have to pass ExpectConsistent and
// ExpectRoundTrip. The cases of a test reuse one file name, so each overwrites the file before it.
constexpr int kAnySize = -1;

struct KHostileFile {
  std::string Name;
  Bytes Data;
  // 0 for a refused file; BMP, PNG and JPEG give 200, 300 or 400 plus the bits per pixel, P5 gives
  // 101 and P6 102.
  int Code;
  int Width;  // kAnySize where the size is not the point
  int Height;
};

// A failed ASSERT leaves only this function, so the caller's loop goes on with the next case.
// ExpectRoundTrip returns at once for pictures without pixels, refused files among them.
void LoadHostile(const KHostileFile& hostile, const KTempFolder& folder) {
  SCOPED_TRACE(hostile.Name);
  const std::string path = (folder / "hostile").string();
  ASSERT_TRUE(ktest::WriteFile(path, hostile.Data));
  KRgb picture;
  const int code = picture.Load(path.c_str());
  EXPECT_EQ(code, hostile.Code);
  ExpectConsistent(picture, code);
  if (hostile.Width != kAnySize) {
    EXPECT_EQ(picture.Width, hostile.Width);
    EXPECT_EQ(picture.Height, hostile.Height);
  }
  ExpectRoundTrip(picture, folder);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Negative or oversized dimensions are refused, but a header that merely ends early keeps what was
// read: a P6 with only the width 5 loads as 5 x 0. 65536 x 65536 is 2^32, which becomes 0 in 32
// bits, so a size check made in 32 bits would let it through.
std::vector<KHostileFile> PnmFiles() {
  using ktest::Pattern;
  using ktest::Pnm;
  return {
      {"negative width", Pnm("P6\n-3 2\n255\n", Pattern(18, 1)), 0, 0, 0},
      {"negative height", Pnm("P5\n3 -2\n255\n", Pattern(6, 2)), 0, 0, 0},
      {"width beyond int", Pnm("P6\n99999999999 3\n255\n", Pattern(9, 3)), 0, 0, 0},
      {"width int min", Pnm("P5\n-2147483648 1\n255\n", Pattern(9, 4)), 0, 0, 0},
      {"both int max", Pnm("P6\n2147483647 2147483647\n255\n", Pattern(9, 5)), 0, 0, 0},
      {"area beyond 2 GiB of samples", Pnm("P6\n65536 65536\n255\n", Pattern(9, 6)), 0, 0, 0},
      {"grey area beyond 2 GiB", Pnm("P5\n50000 50000\n255\n", Pattern(9, 7)), 0, 0, 0},
      {"rows without pixels", Text("P6\n0 100000\n255\n"), 102, 0, 100000},
      {"magic only", Text("P6"), 102, 0, 0},
      {"width only", Text("P6\n5\n"), 102, 5, 0},
      {"raster missing", Text("P5\n3 2\n255"), 101, 3, 2},
      {"comment lines to the end", Text("P6\n#\n#\n#"), 102, 0, 0},
      {"one long comment", Text("P5\n#" + std::string(100000, '#')), 101, 0, 0},
      {"NUL bytes where the size should be", Pnm("P6\n", Bytes{0, 0, '3', ' ', '2', '\n'}), 102, 0, 0},
      {"raster longer than promised", Pnm("P6\n1 1\n255\n", Pattern(3000, 8)), 102, 1, 1},
  };
}

std::vector<KHostileFile> BmpFiles() {
  using ktest::Bmp;
  using ktest::Build;
  using ktest::Cut;
  using ktest::Masks;
  // The row count is taken in 64 bits because a height of INT32_MIN passes through here, and its
  // negation does not fit in 32 bits.
  auto rgb24 = [](int32_t width, int32_t height) {
    Bmp bmp;
    bmp.Width = width;
    bmp.Height = height;
    // Honest rows for a small picture; a header that lies gets a few bytes.
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    bmp.Pixels = width > 0 && width < 100 && rows < 100 ? ktest::Rows(24, width, static_cast<int>(rows), 9)
                                                        : ktest::Pattern(64, 9);
    return bmp;
  };
  // clrUsed is what the header claims, paletteEntries what the file holds, so the two can
  // disagree. Pixels 254 and 255 lie beyond a palette of 2 entries.
  auto palette8 = [](uint32_t clrUsed, int paletteEntries) {
    Bmp bmp;
    bmp.BitCount = 8;
    bmp.Width = 4;
    bmp.Height = 2;
    bmp.ClrUsed = clrUsed;
    bmp.Table = ktest::GreyPalette(paletteEntries);
    bmp.Pixels = {0, 1, 254, 255, 3, 2, 1, 0};
    return bmp;
  };
  // With Compression 3 the channel masks stand where a palette would, so they go into Table.
  auto masks32 = [](const Bytes& masks) {
    Bmp bmp;
    bmp.BitCount = 32;
    bmp.Width = 2;
    bmp.Height = 1;
    bmp.Compression = 3;
    bmp.Table = masks;
    bmp.Pixels = ktest::Pattern(8, 10);
    return bmp;
  };
  Bmp far = rgb24(3, 2);
  far.OffBits = 0xFFFFFFF0u;
  Bmp inside = rgb24(3, 2);
  inside.OffBits = 20;
  Bmp rle8 = palette8(0, 256);
  rle8.Compression = 1;
  Bmp rle4 = palette8(0, 16);
  rle4.BitCount = 4;
  rle4.Compression = 2;
  Bmp v5 = rgb24(2, 2);
  v5.InfoSize = 124;
  Bmp bits2 = rgb24(2, 2);
  bits2.BitCount = 2;
  // The cuts follow the layout of 14 bytes of file header and 40 of info header: at 30 the file
  // ends right behind the bit count, so size and depth are still known, and at 58 only the first
  // mask is left. Other numbers wrap in 32 bits: 0x15555556 pixels of 24 bits are 2^33 + 16 bits,
  // which becomes 16, and 0x40000001 palette entries of 4 bytes become 4 bytes. A width or height
  // of 0 still loads, without pixels.
  return {
      {"cut after the magic", Text("BM"), 0, 0, 0},
      {"cut inside the info header", Cut(Build(rgb24(3, 2)), 30), 224, 3, 2},
      {"cut inside the palette", Cut(Build(palette8(0, 256)), 300), 208, 4, 2},
      {"cut inside the masks", Cut(Build(masks32(Masks(0xFF0000, 0xFF00, 0xFF))), 58), 232, 2, 1},
      {"cut inside the pixels", Cut(Build(rgb24(5, 3)), 60), 224, 5, 3},
      {"pixels far beyond the end", Build(far), 224, 3, 2},
      {"pixels inside the header", Build(inside), 224, 3, 2},
      {"run-length 8 bits of random bytes", Build(rle8), 208, 4, 2},
      {"run-length 4 bits of random bytes", Build(rle4), 204, 4, 2},
      {"version 5 header whose pixels start inside it", Build(v5), 224, 2, 2},
      {"2 bits per pixel", Build(bits2), 0, 0, 0},
      {"mask with a gap", Build(masks32(Masks(0x0F0F, 0xF000, 0xFF0000))), 0, 0, 0},
      {"mask of all 32 bits", Build(masks32(Masks(0xFFFFFFFFu, 0, 0))), 232, 2, 1},
      {"palette index beyond the palette", Build(palette8(2, 2)), 208, 4, 2},
      {"stride beyond int", Build(rgb24(0x15555556, 2)), 0, 0, 0},
      {"width int max", Build(rgb24(INT32_MAX, 1)), 0, 0, 0},
      {"negative width", Build(rgb24(-3, 2)), 0, 0, 0},
      {"height int min", Build(rgb24(3, INT32_MIN)), 0, 0, 0},
      {"height 0", Build(rgb24(3, 0)), 224, 3, 0},
      {"width 0", Build(rgb24(0, 3)), 224, 0, 3},
      {"palette count beyond any file", Build(palette8(0xFFFFFFFFu, 256)), 0, 0, 0},
      {"palette count whose bytes wrap in 32 bits", Build(palette8(0x40000001u, 256)), 0, 0, 0},
      {"palette count above 256", Build(palette8(300, 300)), 208, 4, 2},
  };
}

class HostileFiles : public ::testing::Test {
 protected:
  KTempFolder Folder;
};

TEST_F(HostileFiles, PnmHeadersThatLie) {
  for (const KHostileFile& hostile : PnmFiles()) {
    LoadHostile(hostile, Folder);
  }
}

TEST_F(HostileFiles, BmpHeadersThatLie) {
  for (const KHostileFile& hostile : BmpFiles()) {
    LoadHostile(hostile, Folder);
  }
}

// PNG and JPEG files of the program's own writers, cut short at every few
// bytes, with bytes flipped along their length, and with headers that claim
// sizes beyond the gate: each loads to a consistent picture or is refused,
// and a picture that loads is saved and read back.
Bytes Written(const KRgb& picture, const std::string& path) {
  // EXPECT, because the ASSERT macros need a function that returns void. A file that cannot be
  // read comes back as empty bytes.
  EXPECT_EQ(picture.Save(path.c_str()), 1) << path;
  return ktest::ReadFile(path);
}

// The first offset of the marker in a JPEG (its FF byte).
size_t MarkerAt(const Bytes& jpeg, unsigned char code) {
  for (size_t k = 0; k + 1 < jpeg.size(); ++k) {
    if (jpeg[k] == 0xFF && jpeg[k + 1] == code) {
      return k;
    }
  }
  return jpeg.size();
}

TEST_F(HostileFiles, PngAndJpegMutantsLoadConsistently) {
  const KRgb picture = ktest::PatternPicture(37, 23);
  const std::vector<Bytes> originals = {Written(picture, (Folder / "a.png").string()),
                                        Written(picture, (Folder / "a.jpg").string())};
  for (const Bytes& original : originals) {
    // Without enough bytes the loops below would make few mutants or none, and the test would pass
    // having tried nothing.
    ASSERT_GT(original.size(), 100u);
    std::vector<Bytes> mutants;
    // Starts at length 0, so the empty file is a mutant too.
    for (size_t length = 0; length < original.size(); length += 7) {
      mutants.push_back(ktest::Cut(original, length));
    }
    for (size_t at = 2; at < original.size(); at += 5) {
      Bytes flipped = original;
      // The mask changes with the offset, 0x5C at 2 and 0x61 at 7, so different bits are flipped
      // along the file.
      flipped[at] ^= static_cast<unsigned char>(0x5A + at);
      mutants.push_back(flipped);
    }
    // The trace shows k: the cuts come first, number k being 7 * k bytes long, and the flips
    // follow in steps of 5 from offset 2.
    for (size_t k = 0; k < mutants.size(); ++k) {
      SCOPED_TRACE(k);
      const std::string path = (Folder / "mutant").string();
      ASSERT_TRUE(ktest::WriteFile(path, mutants[k]));
      KRgb loaded;
      const int code = loaded.Load(path.c_str());
      ExpectConsistent(loaded, code);
      ExpectRoundTrip(loaded, Folder);
    }
  }
}

TEST_F(HostileFiles, PngAndJpegHeadersThatLie) {
  const KRgb picture = ktest::PatternPicture(37, 23);
  const Bytes png = Written(picture, (Folder / "a.png").string());
  const Bytes jpeg = Written(picture, (Folder / "a.jpg").string());
  // IHDR's width and height stand at bytes 16 to 23 (big-endian), its CRC
  // behind them is not fixed: a bad CRC is refused anyway; SOF0's height
  // and width at 5 to 8 behind its marker.
  const auto withSize = [](Bytes bytes, size_t at, uint32_t width, uint32_t height, int size) {
    // Writes the height first, then the width, highest byte first: with size 2, a width of 65500
    // (0xFFDC) becomes FF DC.
    for (int k = 0; k < size; ++k) {
      const int shift = 8 * (size - 1 - k);
      bytes[at + static_cast<size_t>(k)] = static_cast<unsigned char>(height >> shift);
      bytes[at + static_cast<size_t>(size + k)] = static_cast<unsigned char>(width >> shift);
    }
    return bytes;
  };
  // Unlike withSize, the width comes first here, as IHDR has it.
  const auto pngSize = [&](uint32_t width, uint32_t height) {
    Bytes bytes = png;
    for (int k = 0; k < 4; ++k) {
      bytes[16 + static_cast<size_t>(k)] = static_cast<unsigned char>(width >> (24 - 8 * k));
      bytes[20 + static_cast<size_t>(k)] = static_cast<unsigned char>(height >> (24 - 8 * k));
    }
    return bytes;
  };
  // Skips the two marker bytes, the two length bytes and the precision byte, to land on the
  // height.
  const size_t sof = MarkerAt(jpeg, 0xC0) + 5;
  // The last two entries are the unchanged files: they must load, which shows that the refusals
  // above come from the altered sizes.
  const std::vector<KHostileFile> files = {
      {"PNG of 2^31 - 1 x 2^31 - 1", pngSize(0x7FFFFFFF, 0x7FFFFFFF), 0, 0, 0},
      {"PNG of 2^31 x 1", pngSize(0x80000000u, 1), 0, 0, 0},
      {"PNG of 0 x 23", pngSize(0, 23), 0, 0, 0},
      {"JPEG of 65535 x 65535", withSize(jpeg, sof, 65535, 65535, 2), 0, 0, 0},
      {"JPEG of 65500 x 1", withSize(jpeg, sof, 65500, 1, 2), 0, 0, 0},
      {"JPEG of 0 x 23", withSize(jpeg, sof, 0, 23, 2), 0, 0, 0},
      {"JPEG of 37 x 0", withSize(jpeg, sof, 37, 0, 2), 0, 0, 0},
      {"JPEG as written", jpeg, 424, 37, 23},
      {"PNG as written", png, 324, 37, 23},
  };
  for (const KHostileFile& hostile : files) {
    LoadHostile(hostile, Folder);
  }
}

}  // namespace
