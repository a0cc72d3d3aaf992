// The EXIF orientation reader. Every offset is checked against the payload
// in 64-bit arithmetic before it is read, so no value of a hostile file can
// lead it outside.
#include "KExifOrientation.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kTiffMagic = 42;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
constexpr int64_t kEntryBytes = 12;

// The TIFF block behind the signature, read in its byte order.
class KTiffBytes {
 public:
  KTiffBytes(const unsigned char* bytes, int64_t length, bool bigEndian)
      : bytes_(bytes), length_(length), bigEndian_(bigEndian) {}

  bool Holds(int64_t offset, int64_t count) const {
    return offset >= 0 && count >= 0 && offset <= length_ && count <= length_ - offset;
  }
  // Only for offsets Holds has accepted.
  uint32_t Value(int64_t offset, int size) const {
    uint32_t value = 0;
    for (int k = 0; k < size; ++k) {
      const uint32_t byte = bytes_[offset + (bigEndian_ ? k : size - 1 - k)];
      value = value << 8 | byte;
    }
    return value;
  }

 private:
  const unsigned char* bytes_;
  int64_t length_;
  bool bigEndian_;
};

}  // namespace

KOrientation ExifOrientation(const unsigned char* payload, size_t length) {
  const auto signatureBytes = static_cast<int64_t>(sizeof kExifSignature);
  if (payload == nullptr || static_cast<int64_t>(length) < signatureBytes + 8 ||
      std::memcmp(payload, kExifSignature, sizeof kExifSignature) != 0) {
    return KOrientation::Normal;
  }
  const unsigned char* tiff = payload + signatureBytes;
  const int64_t tiffLength = static_cast<int64_t>(length) - signatureBytes;
  bool bigEndian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    bigEndian = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else {
    return KOrientation::Normal;
  }
  const KTiffBytes bytes(tiff, tiffLength, bigEndian);
  if (bytes.Value(2, 2) != kTiffMagic) {
    return KOrientation::Normal;
  }
  const int64_t directory = bytes.Value(4, 4);
  if (!bytes.Holds(directory, 2)) {
    return KOrientation::Normal;
  }
  const int64_t entries = bytes.Value(directory, 2);
  for (int64_t k = 0; k < entries; ++k) {
    const int64_t entry = directory + 2 + k * kEntryBytes;
    if (!bytes.Holds(entry, kEntryBytes)) {
      break;
    }
    if (bytes.Value(entry, 2) != kOrientationTag) {
      continue;
    }
    const uint32_t type = bytes.Value(entry + 2, 2);
    const uint32_t count = bytes.Value(entry + 4, 4);
    if (count < 1 || (type != kShortType && type != kLongType)) {
      return KOrientation::Normal;
    }
    // A value this short stands in the entry itself, from its first byte.
    const uint32_t value = bytes.Value(entry + 8, type == kShortType ? 2 : 4);
    return value >= 1 && value <= 8 ? static_cast<KOrientation>(value) : KOrientation::Normal;
  }
  return KOrientation::Normal;
}

bool SwapsSides(KOrientation orientation) { return static_cast<int>(orientation) >= 5; }
