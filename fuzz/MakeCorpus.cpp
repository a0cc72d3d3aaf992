// Writes the seed corpus of the fuzz targets: small well-formed files of every
// kind that the readers take, and files broken in the ways that matter.
//   fuzz_make_corpus FOLDER    fills FOLDER/bmp, FOLDER/ppm and FOLDER/pgm
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/SampleFiles.h"

namespace {

using ktest::Bytes;
using ktest::WriteFile;

struct KSeed {
  std::string Name;
  Bytes Data;
};

// The palette gets 1 << bits entries: 2, 16 or 256. A negative height marks a picture stored from
// the top down, so the row count is its absolute value. INT32_MIN cannot be negated, so the edge
// sizes are set on the finished Bmp instead.
ktest::Bmp PaletteBmp(int bits, int32_t width, int32_t height, unsigned seed) {
  ktest::Bmp bmp;
  bmp.BitCount = static_cast<uint16_t>(bits);
  bmp.Width = width;
  bmp.Height = height;
  bmp.Table = ktest::GreyPalette(1 << bits);
  bmp.Pixels = ktest::Rows(bits, width, height < 0 ? -height : height, seed);
  return bmp;
}

// Masks decide the compression: with none the pixels are plain (0), otherwise 3 says that the
// masks in Table describe them.
ktest::Bmp MaskBmp(int bits, int32_t width, int32_t height, const Bytes& masks, unsigned seed) {
  ktest::Bmp bmp;
  bmp.BitCount = static_cast<uint16_t>(bits);
  bmp.Width = width;
  bmp.Height = height;
  bmp.Compression = masks.empty() ? 0 : 3;
  bmp.Table = masks;
  bmp.Pixels = ktest::Rows(bits, width, height < 0 ? -height : height, seed);
  return bmp;
}

std::vector<KSeed> BmpSeeds() {
  using ktest::Build;
  using ktest::Masks;
  std::vector<KSeed> seeds;
  // Raised before each use, so the pictures get differing pattern numbers. A seed added in the
  // middle shifts the numbers of those behind it.
  unsigned seed = 1;

  for (const int bits : {1, 4, 8}) {
    // The widths cover the row padding to 4 bytes: at 1 bit, 1, 3, 9 and 33 pixels take 1, 1, 2
    // and 5 bytes, stored as 4, 4, 4 and 8.
    for (const int32_t width : {1, 3, 9, 33}) {
      for (const int32_t height : {1, 2, -3}) {
        seeds.push_back({"pal" + std::to_string(bits) + "-" + std::to_string(width) + "x" +
                             std::to_string(height) + ".bmp",
                         Build(PaletteBmp(bits, width, height, ++seed))});
      }
    }
    // Fewer palette entries than the pixels' indices reach.
    ktest::Bmp shortPalette = PaletteBmp(bits, 7, 2, ++seed);
    // At 4 and 8 bits the indices from 2 up have no entry; at 1 bit two entries are the full
    // palette.
    shortPalette.ClrUsed = 2;
    shortPalette.Table = ktest::GreyPalette(2);
    seeds.push_back({"pal" + std::to_string(bits) + "-short-palette.bmp", Build(shortPalette)});
    // One palette entry only.
    ktest::Bmp onePalette = PaletteBmp(bits, 5, 1, ++seed);
    onePalette.ClrUsed = 1;
    onePalette.Table = ktest::GreyPalette(1);
    seeds.push_back({"pal" + std::to_string(bits) + "-one-entry.bmp", Build(onePalette)});
  }
  // Far more palette entries than the file holds.
  ktest::Bmp hugePalette = PaletteBmp(8, 4, 2, ++seed);
  hugePalette.ClrUsed = 0xFFFFFFFFu;
  seeds.push_back({"pal8-clrused-max.bmp", Build(hugePalette)});
  // At 4 bytes an entry this is 0x100000004 bytes, which wraps to 4 in 32 bits.
  hugePalette.ClrUsed = 0x40000001u;
  seeds.push_back({"pal8-clrused-overflow.bmp", Build(hugePalette)});
  hugePalette.ClrUsed = 300;
  seeds.push_back({"pal8-clrused-300.bmp", Build(hugePalette)});

  // Run-length encoded, every escape: runs, end of line, delta, absolute
  // runs odd and even, end of picture; and streams that break the rules.
  struct KStream {
    const char* Name;
    Bytes Data;
  };
  // These run in a picture 4 wide and 3 high. An absolute run is padded to an even length: 0, 3 is
  // followed by 5, 6, 7 and a 0, while 0, 4 needs no such byte. In eol-past-top four line ends
  // leave the three rows behind before the run of 2, and cut-absolute promises 200 samples but
  // holds 3.
  const KStream rle8Streams[] = {
      {"escapes", {4, 1, 0, 0, 0, 3, 5, 6, 7, 0, 0, 2, 1, 1, 2, 9, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}},
      {"no-end", {2, 7, 0, 0, 3, 8}},
      {"run-past-row", {255, 3, 0, 0, 255, 4, 0, 1}},
      {"absolute-past-row", {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}},
      {"delta-past-row", {0, 2, 250, 0, 1, 5, 0, 1}},
      {"delta-past-top", {0, 2, 0, 200, 1, 5, 0, 1}},
      {"eol-past-top", {0, 0, 0, 0, 0, 0, 0, 0, 2, 2}},
      {"cut-absolute", {0, 200, 1, 2, 3}},
      {"cut-delta", {0, 2, 1}},
  };
  // Two pixels share a byte: 5, 0x12 gives 1, 2, 1, 2, 1. The absolute run of 3 fills two bytes
  // and needs no padding, the one of 5 fills three and gets a fourth.
  const KStream rle4Streams[] = {
      {"escapes",
       {5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 2, 1, 1, 2, 0x9A, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}},
      {"run-past-row", {255, 0x3C, 0, 0, 1, 0x40}},
      {"absolute-past-row", {0, 12, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 1}},
      {"delta-past-top", {0, 2, 2, 9, 1, 0x50}},
      {"cut-absolute", {0, 7, 0x12}},
  };
  auto addStreams = [&](const char* prefix, int bits, int width, const KStream* first, const KStream* last) {
    for (const KStream* stream = first; stream != last; ++stream) {
      ktest::Bmp rle = PaletteBmp(bits, width, 3, ++seed);
      rle.Compression = bits == 8 ? 1 : 2;
      rle.Pixels = stream->Data;
      seeds.push_back({std::string(prefix) + stream->Name + ".bmp", Build(rle)});
    }
  };
  addStreams("rle8-", 8, 4, std::begin(rle8Streams), std::end(rle8Streams));
  addStreams("rle4-", 4, 5, std::begin(rle4Streams), std::end(rle4Streams));
  // The format does not allow run-length data in a top-down picture.
  ktest::Bmp rle8TopDown = PaletteBmp(8, 4, -2, ++seed);
  rle8TopDown.Compression = 1;
  rle8TopDown.Pixels = {4, 1, 0, 1};
  seeds.push_back({"rle8-top-down.bmp", Build(rle8TopDown)});
  ktest::Bmp rle8Wide = PaletteBmp(8, 300, 40, ++seed);
  rle8Wide.Compression = 1;
  rle8Wide.Pixels = ktest::Pattern(600, ++seed);
  seeds.push_back({"rle8-random.bmp", Build(rle8Wide)});
  ktest::Bmp rle4Wide = PaletteBmp(4, 300, 40, ++seed);
  rle4Wide.Compression = 2;
  rle4Wide.Pixels = ktest::Pattern(600, ++seed);
  seeds.push_back({"rle4-random.bmp", Build(rle4Wide)});

  // The longer info headers, at every depth; the palette behind the header,
  // the masks of a mask compression inside it.
  for (const uint32_t size : {52u, 56u, 108u, 124u}) {
    const std::string prefix = "v" + std::to_string(size) + "-";
    for (const int bits : {1, 4, 8}) {
      ktest::Bmp bmp = PaletteBmp(bits, 5, 2, ++seed);
      // Table has to start with the rest of the header, so the palette is put aside before the
      // tail overwrites it and is then appended.
      const Bytes palette = bmp.Table;
      bmp.InfoSize = size;
      bmp.Table = ktest::HeaderTail(size, 0, 0, 0, 0);
      bmp.Table.insert(bmp.Table.end(), palette.begin(), palette.end());
      seeds.push_back({prefix + "pal" + std::to_string(bits) + ".bmp", Build(bmp)});
    }
    ktest::Bmp rle = PaletteBmp(8, 4, 2, ++seed);
    const Bytes palette = rle.Table;
    rle.InfoSize = size;
    rle.Compression = 1;
    rle.Table = ktest::HeaderTail(size, 0, 0, 0, 0);
    rle.Table.insert(rle.Table.end(), palette.begin(), palette.end());
    rle.Pixels = {3, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1};
    seeds.push_back({prefix + "rle8.bmp", Build(rle)});
    for (const int bits : {16, 24, 32}) {
      ktest::Bmp plain = MaskBmp(bits, 3, 2, {}, ++seed);
      plain.InfoSize = size;
      // Compression stays 0, so these masks are present but not in force: the format then defines
      // 16-bit pixels as 5-5-5, not the 5-6-5 given here.
      plain.Table = ktest::HeaderTail(size, 0xF800, 0x07E0, 0x001F, 0);
      seeds.push_back({prefix + "rgb" + std::to_string(bits) + ".bmp", Build(plain)});
    }
    ktest::Bmp masked16 = MaskBmp(16, 3, 2, {}, ++seed);
    masked16.InfoSize = size;
    // MaskBmp sets 3 only for masks passed to it. Here they sit in the header tail, so it is set
    // by hand.
    masked16.Compression = 3;
    masked16.Table = ktest::HeaderTail(size, 0xF800, 0x07E0, 0x001F, 0);
    seeds.push_back({prefix + "rgb16-565.bmp", Build(masked16)});
    ktest::Bmp masked32 = MaskBmp(32, 3, 2, {}, ++seed);
    masked32.InfoSize = size;
    masked32.Compression = 3;
    masked32.Table = ktest::HeaderTail(size, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    seeds.push_back({prefix + "rgb32-alpha.bmp", Build(masked32)});
  }
  // Embedded JPEG and PNG streams, refused.
  for (const uint32_t compression : {4u, 5u}) {
    ktest::Bmp embedded = MaskBmp(24, 3, 2, {}, ++seed);
    embedded.Compression = compression;
    seeds.push_back({"rgb24-compression-" + std::to_string(compression) + ".bmp", Build(embedded)});
  }
  // The OS/2 core header at each of its depths, and at one it does not have.
  for (const int bits : {1, 4, 8, 24, 32}) {
    // Core palettes have 3 bytes an entry: 3u << bits is 6, 48 or 768.
    const Bytes palette = bits <= 8 ? ktest::Pattern(3u << bits, ++seed) : Bytes{};
    seeds.push_back(
        {"core" + std::to_string(bits) + ".bmp",
         ktest::BuildCore(5, 3, static_cast<uint16_t>(bits), palette, ktest::Rows(bits, 5, 3, ++seed))});
  }

  // Five pixels take 10 bytes at 16 bits and 15 at 24, which calls for 2 bytes and 1 byte of
  // padding; 32-bit rows need none.
  for (const int32_t width : {1, 2, 5}) {
    seeds.push_back({"rgb16-" + std::to_string(width) + ".bmp", Build(MaskBmp(16, width, 3, {}, ++seed))});
    seeds.push_back({"rgb24-" + std::to_string(width) + ".bmp", Build(MaskBmp(24, width, 3, {}, ++seed))});
    seeds.push_back({"rgb32-" + std::to_string(width) + ".bmp", Build(MaskBmp(32, width, 3, {}, ++seed))});
  }
  seeds.push_back({"rgb24-top-down.bmp", Build(MaskBmp(24, 5, -3, {}, ++seed))});
  seeds.push_back({"rgb16-565.bmp", Build(MaskBmp(16, 3, 2, Masks(0xF800, 0x07E0, 0x001F), ++seed))});
  seeds.push_back({"rgb16-444.bmp", Build(MaskBmp(16, 3, 2, Masks(0x0F00, 0x00F0, 0x000F), ++seed))});
  // The red mask lies wholly above the 16 bits of a pixel, so no pixel can set it.
  seeds.push_back({"rgb16-high-masks.bmp", Build(MaskBmp(16, 3, 2, Masks(0xFF0000, 0xFF00, 0xFF), ++seed))});
  seeds.push_back(
      {"rgb32-10bit.bmp", Build(MaskBmp(32, 3, 2, Masks(0x3FF00000, 0x000FFC00, 0x000003FF), ++seed))});
  seeds.push_back({"rgb32-one-bit.bmp", Build(MaskBmp(32, 3, 2, Masks(1, 0x80000000u, 0x100), ++seed))});
  seeds.push_back({"rgb32-zero-mask.bmp", Build(MaskBmp(32, 3, 2, Masks(0, 0xFF00, 0xFF), ++seed))});
  seeds.push_back({"rgb32-gap-mask.bmp", Build(MaskBmp(32, 3, 2, Masks(0x0F0F, 0xF000, 0xFF0000), ++seed))});
  // All 32 bits belong to red, so a shift by the mask's width would be out of range for a 32-bit
  // integer.
  seeds.push_back({"rgb32-full-mask.bmp", Build(MaskBmp(32, 2, 2, Masks(0xFFFFFFFFu, 0, 0), ++seed))});
  ktest::Bmp compressed24 = MaskBmp(24, 3, 2, {}, ++seed);
  compressed24.Compression = 1;
  seeds.push_back({"rgb24-compression-1.bmp", Build(compressed24)});
  ktest::Bmp compressed1 = PaletteBmp(1, 9, 2, ++seed);
  compressed1.Compression = 2;
  seeds.push_back({"pal1-compression-2.bmp", Build(compressed1)});

  // Pixels behind a gap, or behind the end of the file.
  ktest::Bmp gap = MaskBmp(24, 3, 2, {}, ++seed);
  gap.OffBits = 80;
  seeds.push_back({"rgb24-offbits-gap.bmp", Build(gap)});
  ktest::Bmp early = MaskBmp(24, 3, 2, {}, ++seed);
  early.OffBits = 20;
  seeds.push_back({"rgb24-offbits-inside-header.bmp", Build(early)});
  ktest::Bmp far = MaskBmp(24, 3, 2, {}, ++seed);
  // Adding the 24 bytes of the two rows wraps to 8 in 32 bits.
  far.OffBits = 0xFFFFFFF0u;
  seeds.push_back({"rgb24-offbits-beyond.bmp", Build(far)});

  // Headers of other sizes (the 12-, 108- and 124-byte ones with the fields
  // of a 40-byte header), and depths that do not exist.
  for (const uint32_t infoSize : {12u, 108u, 124u, 0u, 64u}) {
    ktest::Bmp other = MaskBmp(24, 2, 2, {}, ++seed);
    other.InfoSize = infoSize;
    seeds.push_back({"info-size-" + std::to_string(infoSize) + ".bmp", Build(other)});
  }
  for (const int bits : {0, 2, 15, 64}) {
    ktest::Bmp other = MaskBmp(24, 2, 2, {}, ++seed);
    other.BitCount = static_cast<uint16_t>(bits);
    seeds.push_back({"bits-" + std::to_string(bits) + ".bmp", Build(other)});
  }

  // Sizes at and beyond the edges.
  struct KSize {
    const char* Name;
    int32_t Width;
    int32_t Height;
  };
  // 30000 x 30000 is 900 million pixels, which fits an int, but at three bytes each the total does
  // not. 0x15555556 pixels of 24 bits are 2^33 + 16 bits, which wraps to 16.
  for (const KSize size :
       {KSize{"height-0", 3, 0}, KSize{"width-0", 0, 3}, KSize{"width-negative", -5, 2},
        KSize{"height-min", 3, INT32_MIN}, KSize{"width-max", INT32_MAX, 1}, KSize{"width-min", INT32_MIN, 1},
        KSize{"huge", 16000, 16000}, KSize{"huge-top-down", 30000, -30000}, KSize{"tall", 1, 5000000},
        KSize{"stride-overflow", 0x15555556, 2}}) {
    for (const int bits : {1, 24, 32}) {
      // Pixels are made for 1 x 1 and the size is changed afterwards, so PaletteBmp and MaskBmp
      // neither fill a huge raster nor negate INT32_MIN.
      ktest::Bmp edge = bits == 1 ? PaletteBmp(1, 1, 1, ++seed) : MaskBmp(bits, 1, 1, {}, ++seed);
      edge.Width = size.Width;
      edge.Height = size.Height;
      seeds.push_back({std::string(size.Name) + "-" + std::to_string(bits) + ".bmp", Build(edge)});
    }
  }

  // Files that end early: inside the file header, the info header, the
  // palette, the masks and the pixels.
  const Bytes full8 = Build(PaletteBmp(8, 9, 3, ++seed));
  // The palette runs from 54 to 1078 and each row takes 12 bytes. So 54 stops before the first
  // entry, 300 halfway through one, 1078 before the pixels and 1090 after one whole row.
  for (const size_t length : {2u, 5u, 13u, 20u, 40u, 54u, 300u, 1078u, 1090u}) {
    seeds.push_back({"cut8-" + std::to_string(length) + ".bmp", ktest::Cut(full8, length)});
  }
  const Bytes full32 = Build(MaskBmp(32, 3, 2, Masks(0xFF0000, 0xFF00, 0xFF), ++seed));
  // Three masks fill 54 to 66: the cuts come after the first, after the second, and after one
  // pixel.
  for (const size_t length : {58u, 62u, 70u}) {
    seeds.push_back({"cut32-" + std::to_string(length) + ".bmp", ktest::Cut(full32, length)});
  }
  return seeds;
}

std::vector<KSeed> PnmSeeds(const std::string& magic) {
  using ktest::Pattern;
  using ktest::Pnm;
  const size_t channels = magic == "P6" ? 3 : 1;
  std::vector<KSeed> seeds;
  unsigned seed = magic == "P6" ? 100 : 200;
  // samples counts the bytes behind the header, not pixels, so a case can hold too few or too
  // many.
  auto add = [&](const std::string& name, const std::string& header, size_t samples) {
    seeds.push_back({name + (magic == "P6" ? ".ppm" : ".pgm"), Pnm(header, Pattern(samples, ++seed))});
  };
  const std::string m = magic + "\n";
  add("plain", m + "3 2\n255\n", 3 * 2 * channels);
  add("odd", m + "5 3\n255\n", 5 * 3 * channels);
  add("one-line", magic + " 2 1 255\n", 2 * channels);
  add("comment", m + "# made by hand\n2 2\n255\n", 4 * channels);
  add("comments-twice", m + "# a\n#b\n2 2\n# c\n255\n", 4 * channels);
  add("comment-after-size", m + "2 2 # size\n3 1\n255\n", 3 * channels);
  add("comment-between", m + "2\n# between\n2\n255\n", 4 * channels);
  add("long-comment", m + "#" + std::string(300, 'x') + "\n2 2\n255\n", 4 * channels);
  // The # and 254 letters are 255 characters, so the 2 2 still belongs to the comment. A reader
  // that takes lines in pieces of 255 could mistake it for the size.
  add("long-comment-tail", m + "#" + std::string(254, 'x') + "2 2\n255\n", 4 * channels);
  add("maxval-15", m + "2 2\n15\n", 4 * channels);
  add("maxval-65535", m + "2 2\n65535\n", 8 * channels);
  add("maxval-1", m + "2 2\n1\n", 4 * channels);
  add("maxval-1023", m + "3 2\n1023\n", 12 * channels);
  // A maxval above 255 takes two bytes a sample, so 12 are needed per channel; 7 stop in the
  // middle of a sample.
  add("maxval-256-short", m + "3 2\n256\n", 7);
  add("maxval-0", m + "2 2\n0\n", 4 * channels);
  add("maxval-65536", m + "2 2\n65536\n", 4 * channels);
  add("maxval-none", m + "2 2\nmax\n", 4 * channels);
  // One whitespace character ends the header, so by the format the line feed behind the space is
  // already the first sample byte. The crlf case below raises the same question.
  add("maxval-space", m + "2 2\n255 \n", 4 * channels);
  add("crlf", magic + "\r\n2 2\r\n255\r\n", 4 * channels);
  add("tabs", magic + "\t2\t2\t255\n", 4 * channels);
  add("signed", m + "+2 +2\n255\n", 4 * channels);
  // P6 needs 12 bytes here, so 5 end inside the second pixel; P5 needs 4, which leaves one over.
  add("short-raster", m + "2 2\n255\n", 5);
  add("no-raster", m + "4 4\n255\n", 0);
  add("long-raster", m + "1 1\n255\n", 40);
  add("magic-only", magic, 0);
  add("no-size", m + "255\n", 0);
  add("width-only", m + "7\n", 0);
  add("letters", m + "ab cd\n255\n", 4);
  add("zero-width", m + "0 5\n255\n", 0);
  add("zero-height", m + "5 0\n255\n", 0);
  add("negative-width", m + "-3 2\n255\n", 6 * channels);
  add("negative-height", m + "3 -2\n255\n", 6 * channels);
  add("huge", m + "20000 20000\n255\n", 12);
  add("tall", m + "1 5000000\n255\n", 12);
  add("wide", m + "5000000 1\n255\n", 12);
  add("int-max", m + "2147483647 2147483647\n255\n", 12);
  add("int-overflow", m + "99999999999 3\n255\n", 12);
  // The product is 2^32, which wraps to 0 in 32 bits.
  add("area-overflow", m + "65536 65536\n255\n", 12);
  // No line feed ends the comment, so a search for one runs into the end of the file.
  add("comment-eof", m + "# no end", 0);
  add("comment-only-lines", m + "#\n#\n#\n", 0);
  return seeds;
}

// An existing folder is accepted, so the program can run again over its own output. mkdir makes
// one level only, so the parent must be there already. The first failed file ends the work and
// leaves the earlier ones in place.
bool WriteSeeds(const std::string& folder, const std::vector<KSeed>& seeds) {
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(folder.c_str());
    return false;
  }
  for (const KSeed& seed : seeds) {
    if (!WriteFile(folder + "/" + seed.Name, seed.Data)) {
      std::perror((folder + "/" + seed.Name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(folder.c_str());
    return 1;
  }
  // && stops at the first folder that fails, so the later ones are neither built nor written.
  const bool written = WriteSeeds(folder + "/bmp", BmpSeeds()) &&
                       WriteSeeds(folder + "/ppm", PnmSeeds("P6")) &&
                       WriteSeeds(folder + "/pgm", PnmSeeds("P5"));
  return written ? 0 : 1;
}
