// The EXIF orientation reader on APP1 payloads built field by field (the
// files of exiftool are read in JpegReaderTest).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/formats/KExifOrientation.h"
#include "tests/support/Bytes.h"

using ktest::operator+;

namespace {

using ktest::Bytes;

// Builds small TIFF blocks in memory, with chosen entries, byte order and directory offset, and
// checks which orientation the reader takes from them. Put writes one number in the chosen byte
// order, and Payload strings such numbers into a header and one directory of KEntry records. The
// first test varies valid blocks; the second damages a block first shown to give Rotate90, or
// builds unusable ones, and expects Normal.
struct KEntry {
  uint16_t Tag;
  uint16_t Type;
  uint32_t Count;
  uint32_t Value;  // the entry's last four bytes, in the block's order
};

// Appends the low size bytes of value: 0x0112 in two bytes becomes 01 12 when bigEndian is set and
// 12 01 otherwise.
void Put(Bytes& out, uint32_t value, int size, bool bigEndian) {
  for (int k = 0; k < size; ++k) {
    const int shift = 8 * (bigEndian ? size - 1 - k : k);
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

// "Exif\0\0", a TIFF header pointing at offset ifd, padding up to it, and a
// directory of the entries; a SHORT's value stands in the first two of
// the entry's four value bytes.
Bytes Payload(bool bigEndian, const std::vector<KEntry>& entries, uint32_t ifd = 8) {
  Bytes out = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), {static_cast<unsigned char>(bigEndian ? 'M' : 'I'),
                         static_cast<unsigned char>(bigEndian ? 'M' : 'I')});
  Put(out, 42, 2, bigEndian);
  Put(out, ifd, 4, bigEndian);
  // Directory offsets count from the byte order mark, six bytes in, so the default of 8 adds no
  // padding: 14 bytes already stand here. An ifd below 8 would not match where the directory
  // lands.
  while (out.size() < 6 + ifd) {
    out.push_back(0);
  }
  Put(out, static_cast<uint32_t>(entries.size()), 2, bigEndian);
  for (const KEntry& entry : entries) {
    Put(out, entry.Tag, 2, bigEndian);
    Put(out, entry.Type, 2, bigEndian);
    Put(out, entry.Count, 4, bigEndian);
    // Written as four big-endian bytes, a SHORT of 6 would become 00 00 00 06, and its first two
    // bytes would read as 0.
    if (entry.Type == 3) {
      Put(out, entry.Value, 2, bigEndian);
      Put(out, 0, 2, bigEndian);
    } else {
      Put(out, entry.Value, 4, bigEndian);
    }
  }
  Put(out, 0, 4, bigEndian);  // no next directory
  return out;
}

constexpr KEntry kWidth = {0x0100, 4, 1, 4000};
constexpr KEntry kMake = {0x010F, 2, 6, 0x40};

TEST(ExifOrientation, ReadsTagFromTheFirstDirectoryInBothByteOrders) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "MM" : "II");
    for (uint32_t value = 1; value <= 8; ++value) {
      const Bytes payload = Payload(bigEndian, {kWidth, kMake, {0x0112, 3, 1, value}});
      EXPECT_EQ(static_cast<uint32_t>(ExifOrientation(payload.data(), payload.size())), value);
    }
    const Bytes asLong = Payload(bigEndian, {{0x0112, 4, 1, 6}});
    EXPECT_EQ(ExifOrientation(asLong.data(), asLong.size()), KOrientation::Rotate90);
    const Bytes farDirectory = Payload(bigEndian, {{0x0112, 3, 1, 8}}, 300);
    EXPECT_EQ(ExifOrientation(farDirectory.data(), farDirectory.size()), KOrientation::Rotate270);
  }
}

TEST(ExifOrientation, AnythingElseIsNormal) {
  const Bytes good = Payload(true, {kWidth, {0x0112, 3, 1, 6}});
  ASSERT_EQ(ExifOrientation(good.data(), good.size()), KOrientation::Rotate90);
  Bytes badMagic = good;
  badMagic[9] = 43;
  Bytes badOrder = good;
  badOrder[6] = 'X';
  Bytes notExif = good;
  notExif[0] = 'e';
  Bytes farDirectory = good;
  farDirectory[10] = 0xFF;  // the directory's offset, 0xFFFFFFF0
  farDirectory[11] = 0xFF;
  farDirectory[12] = 0xFF;
  farDirectory[13] = 0xF0;
  Bytes cut = good;
  // Entries take 12 bytes each and start at byte 16, so the orientation entry spans 28 to 39 of
  // 44; the cut at 34 keeps its tag, its type and half its count.
  cut.resize(good.size() - 4 - 6);  // within the orientation entry
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"no orientation tag", Payload(false, {kWidth, kMake})},
      {"value 0", Payload(false, {{0x0112, 3, 1, 0}})},
      {"value 9", Payload(false, {{0x0112, 3, 1, 9}})},
      {"a text value", Payload(false, {{0x0112, 2, 2, 0x36}})},
      {"a count of 0", Payload(false, {{0x0112, 3, 0, 6}})},
      {"directory beyond the payload", farDirectory},
      {"entries beyond the payload", Bytes(good.begin(), good.begin() + 14) + Bytes{0xFF, 0xFF}},
      {"entry cut short", cut},
      {"another TIFF magic", badMagic},
      {"another byte order mark", badOrder},
      {"another APP1 block", notExif},
      {"the signature alone", Bytes(good.begin(), good.begin() + 6)},
      {"nothing", {}},
  };
  for (const auto& [name, payload] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExifOrientation(payload.data(), payload.size()), KOrientation::Normal);
  }
  // A length without a block must not make the reader follow the pointer.
  EXPECT_EQ(ExifOrientation(nullptr, 100), KOrientation::Normal);
}

}  // namespace
