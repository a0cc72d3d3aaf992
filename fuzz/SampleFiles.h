// Builds picture files byte by byte, for the seed corpus and the regression
// tests: well-formed ones and ones broken on purpose.
#ifndef QUORREL_FUZZ_SAMPLEFILES_H
#define QUORREL_FUZZ_SAMPLEFILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace ksample {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

inline void Put32(Bytes& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Bytes per stored row: the smallest multiple of 4, at least 4, holding
// bits x width bits.
inline int64_t Stride(int bits, int64_t width) {
  const int64_t rowBits = width > 0 ? bits * width : 0;
  const int64_t stride = (rowBits + 31) / 32 * 4;
  return stride > 0 ? stride : 4;
}

// The header fields of a BMP file and what follows them. OffBits and
// FileSize of 0 stand for the honest values. The pixels follow the table,
// padded out to OffBits unless OffBits lies beyond any sensible file (a
// header that points far past the end).
struct Bmp {
  uint32_t FileSize = 0;
  uint32_t OffBits = 0;
  uint32_t InfoSize = 40;
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Planes = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  uint32_t ClrUsed = 0;
  Bytes Table;   // palette entries or masks, from offset 54
  Bytes Pixels;  // from OffBits
};

inline Bytes Build(const Bmp& bmp) {
  constexpr uint32_t kFarBeyond = 1u << 20;
  const auto tableEnd = static_cast<uint32_t>(54 + bmp.Table.size());
  const uint32_t offBits = bmp.OffBits != 0 ? bmp.OffBits : tableEnd;
  const uint32_t end = offBits > tableEnd && offBits < kFarBeyond ? offBits : tableEnd;
  const uint32_t fileSize = bmp.FileSize != 0 ? bmp.FileSize : static_cast<uint32_t>(end + bmp.Pixels.size());
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, fileSize);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, offBits);
  Put32(out, bmp.InfoSize);
  Put32(out, static_cast<uint32_t>(bmp.Width));
  Put32(out, static_cast<uint32_t>(bmp.Height));
  Put16(out, bmp.Planes);
  Put16(out, bmp.BitCount);
  Put32(out, bmp.Compression);
  Put32(out, bmp.SizeImage);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, bmp.ClrUsed);
  Put32(out, 0);
  out.insert(out.end(), bmp.Table.begin(), bmp.Table.end());
  out.resize(end, 0);
  out.insert(out.end(), bmp.Pixels.begin(), bmp.Pixels.end());
  return out;
}

// The bytes of an info header behind its first 40, for a header of size
// bytes (52, 56, 108, 124): the red, green and blue masks, then the alpha
// mask, then the sRGB colour space and zero endpoints, gammas, intent and
// profile fields. With a mask compression they are the file's masks; a
// palette follows them.
inline Bytes HeaderTail(uint32_t size, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  Bytes out;
  Put32(out, red);
  Put32(out, green);
  Put32(out, blue);
  Put32(out, alpha);
  Put32(out, 0x73524742);  // 'sRGB'
  out.resize(size - 40, 0);
  return out;
}

// A file with the 12-byte OS/2 core header: unsigned 16-bit width and
// height, a palette of 3-byte entries (blue, green, red) from offset 26,
// the pixels right behind it.
inline Bytes BuildCore(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette,
                       const Bytes& pixels) {
  const auto offBits = static_cast<uint32_t>(26 + palette.size());
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(offBits + pixels.size()));
  Put32(out, 0);
  Put32(out, offBits);
  Put32(out, 12);
  Put16(out, width);
  Put16(out, height);
  Put16(out, 1);
  Put16(out, bits);
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Palette entries from 0xRRGGBB values, stored blue, green, red, reserved.
inline Bytes Palette(const std::vector<uint32_t>& colours) {
  Bytes out;
  for (const uint32_t colour : colours) {
    out.push_back(static_cast<unsigned char>(colour & 0xFF));
    out.push_back(static_cast<unsigned char>((colour >> 8) & 0xFF));
    out.push_back(static_cast<unsigned char>((colour >> 16) & 0xFF));
    out.push_back(0);
  }
  return out;
}

// count palette entries of a grey ramp.
inline Bytes GreyPalette(int count) {
  std::vector<uint32_t> colours;
  for (int i = 0; i < count; ++i) {
    const uint32_t grey = count > 1 ? static_cast<uint32_t>(i * 255 / (count - 1)) : 0;
    colours.push_back(grey << 16 | grey << 8 | grey);
  }
  return Palette(colours);
}

inline Bytes Masks(uint32_t red, uint32_t green, uint32_t blue) {
  Bytes out;
  Put32(out, red);
  Put32(out, green);
  Put32(out, blue);
  return out;
}

// height rows of one stride for bits and width: pattern bytes where pixels
// stand, zero padding behind them.
inline Bytes Rows(int bits, int width, int height, unsigned seed) {
  const auto stride = static_cast<size_t>(Stride(bits, width));
  const auto used = static_cast<size_t>((static_cast<int64_t>(bits) * width + 7) / 8);
  Bytes out;
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < stride; ++i) {
      seed = seed * 1103515245u + 12345u;
      out.push_back(i < used ? static_cast<unsigned char>(seed >> 16) : 0);
    }
  }
  return out;
}

// A PNM file: the header text as given, then the raster bytes.
inline Bytes Pnm(const std::string& header, const Bytes& raster) {
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), raster.begin(), raster.end());
  return out;
}

inline Bytes Pattern(size_t count, unsigned seed) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    out.push_back(static_cast<unsigned char>(seed >> 16));
  }
  return out;
}

inline Bytes Cut(Bytes bytes, size_t length) {
  if (bytes.size() > length) {
    bytes.resize(length);
  }
  return bytes;
}

}  // namespace ksample

#endif
