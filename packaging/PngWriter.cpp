#include "PngWriter.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<unsigned char, 8> PngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int MaxSide = 65535;
// Keeps the one IDAT chunk far below the format's 2^31 byte limit.
constexpr std::size_t MaxPixels = std::size_t{1} << 24;
constexpr std::size_t MaxPalette = 256;
// Deflate's stored block carries at most this many bytes.
constexpr std::size_t MaxStoredBlock = 65535;

constexpr unsigned char ColourTypeIndexed = 3;
constexpr unsigned char NoFilter = 0;

void PutBigEndian32(std::vector<unsigned char>& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 24));
  out.push_back(static_cast<unsigned char>(value >> 16));
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

void PutLittleEndian16(std::vector<unsigned char>& out, std::size_t value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// Length, type, data, and the CRC over type and data.
void PutChunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  PutBigEndian32(png, static_cast<std::uint32_t>(data.size()));
  png.insert(png.end(), typed.begin(), typed.end());
  PutBigEndian32(png, Crc32(typed.data(), typed.size()));
}

// A zlib stream (RFC 1950) of stored deflate blocks (RFC 1951, 3.2.4).
std::vector<unsigned char> StoredZlibStream(const std::vector<unsigned char>& raw) {
  // CMF: deflate with a 32 KiB window; FLG: no dictionary, check bits making
  // CMF * 256 + FLG a multiple of 31.
  std::vector<unsigned char> stream = {0x78, 0x01};
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(MaxStoredBlock, raw.size() - offset);
    const bool last = offset + length == raw.size();
    // BFINAL in bit 0, BTYPE 00 (stored) in bits 1 and 2, the rest of the byte
    // padding up to the length fields.
    stream.push_back(last ? 1 : 0);
    PutLittleEndian16(stream, length);
    PutLittleEndian16(stream, ~length);
    stream.insert(stream.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                  raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < raw.size());
  PutBigEndian32(stream, Adler32(raw.data(), raw.size()));
  return stream;
}

bool Fits(const KIndexedPicture& picture) {
  if (picture.Width < 1 || picture.Width > MaxSide || picture.Height < 1 || picture.Height > MaxSide) {
    return false;
  }
  if (picture.Palette.empty() || picture.Palette.size() > MaxPalette) return false;
  const std::size_t count =
      static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
  if (count > MaxPixels || picture.Pixels.size() != count) return false;
  return std::all_of(picture.Pixels.begin(), picture.Pixels.end(),
                     [&](unsigned char index) { return index < picture.Palette.size(); });
}

}  // namespace

std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
  constexpr std::uint32_t Polynomial = 0xEDB88320u;
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ Polynomial : crc >> 1;
  }
  return ~crc;
}

std::uint32_t Adler32(const unsigned char* data, std::size_t size) {
  constexpr std::uint32_t Modulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % Modulus;
    b = (b + a) % Modulus;
  }
  return (b << 16) | a;
}

std::vector<unsigned char> EncodeIndexedPng(const KIndexedPicture& picture) {
  if (!Fits(picture)) return {};
  const unsigned char bitDepth = picture.Palette.size() <= 16 ? 4 : 8;
  const auto width = static_cast<std::size_t>(picture.Width);
  const auto height = static_cast<std::size_t>(picture.Height);

  std::vector<unsigned char> header;
  PutBigEndian32(header, static_cast<std::uint32_t>(width));
  PutBigEndian32(header, static_cast<std::uint32_t>(height));
  header.push_back(bitDepth);
  header.push_back(ColourTypeIndexed);
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method: adaptive, with filter type 0 on every row
  header.push_back(0);  // no interlace

  std::vector<unsigned char> palette;
  for (const KPngColour& colour : picture.Palette) {
    palette.push_back(colour.R);
    palette.push_back(colour.G);
    palette.push_back(colour.B);
  }

  // Each row: its filter type, then the indices; at 4 bits the left pixel
  // goes into the high half of a byte, and an odd last pixel leaves the low
  // half zero.
  const std::size_t rowBytes = bitDepth == 4 ? (width + 1) / 2 : width;
  std::vector<unsigned char> raw;
  raw.reserve(height * (1 + rowBytes));
  for (std::size_t y = 0; y < height; ++y) {
    raw.push_back(NoFilter);
    const unsigned char* row = picture.Pixels.data() + y * width;
    if (bitDepth == 8) {
      raw.insert(raw.end(), row, row + width);
      continue;
    }
    for (std::size_t x = 0; x < width; x += 2) {
      const unsigned char right = x + 1 < width ? row[x + 1] : 0;
      raw.push_back(static_cast<unsigned char>(row[x] << 4 | right));
    }
  }

  std::vector<unsigned char> png(PngSignature.begin(), PngSignature.end());
  PutChunk(png, "IHDR", header);
  PutChunk(png, "PLTE", palette);
  PutChunk(png, "IDAT", StoredZlibStream(raw));
  PutChunk(png, "IEND", {});
  return png;
}
