/*
 * Assembles BMP and PNM files in memory, field by field. Build and BuildCore write the header
 * fields they are given, consistent or not, and append palette, mask and pixel bytes that the
 * smaller helpers can make; Cut shortens a finished file. BmpBytes, PpmBytes and PgmBytes start
 * from a picture instead, such as one from PatternPicture. Stride gives Rows and BmpBytes the same
 * row length, and equal arguments give equal bytes.
 */
#include "tests/support/SampleFiles.h"

#include "image/KRgb.h"

namespace ktest {

int64_t Stride(int bits, int64_t width) {
  // Three pixels of 24 bits make 72 bits, rounded up to three 32-bit words, 12 bytes. A width of 0
  // or less counts as no bits and ends at the minimum of 4.
  const int64_t rowBits = width > 0 ? bits * width : 0;
  const int64_t stride = (rowBits + 31) / 32 * 4;
  return stride > 0 ? stride : 4;
}

Bytes Build(const Bmp& bmp) {
  constexpr uint32_t kFarBeyond = 1u << 20;
  const auto tableEnd = static_cast<uint32_t>(54 + bmp.Table.size());
  const uint32_t offBits = bmp.OffBits != 0 ? bmp.OffBits : tableEnd;
  // Where the pixels really go. With an 8-byte table tableEnd is 62: an OffBits of 70 adds 8 zero
  // bytes, while 10 or 0x7FFFFFFF is written to the header but the pixels stay at 62. Without the
  // upper bound, a false offset would make the file that large.
  const uint32_t end = offBits > tableEnd && offBits < kFarBeyond ? offBits : tableEnd;
  const uint32_t fileSize = bmp.FileSize != 0 ? bmp.FileSize : static_cast<uint32_t>(end + bmp.Pixels.size());
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  PutLe(out, fileSize, 4);
  PutLe(out, 0, 2);
  PutLe(out, 0, 2);
  PutLe(out, offBits, 4);
  PutLe(out, bmp.InfoSize, 4);
  PutLe(out, static_cast<uint32_t>(bmp.Width), 4);
  PutLe(out, static_cast<uint32_t>(bmp.Height), 4);
  PutLe(out, bmp.Planes, 2);
  PutLe(out, bmp.BitCount, 2);
  PutLe(out, bmp.Compression, 4);
  PutLe(out, bmp.SizeImage, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, bmp.ClrUsed, 4);
  PutLe(out, 0, 4);
  out.insert(out.end(), bmp.Table.begin(), bmp.Table.end());
  out.resize(end, 0);
  out.insert(out.end(), bmp.Pixels.begin(), bmp.Pixels.end());
  return out;
}

Bytes HeaderTail(uint32_t size, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  Bytes out;
  PutLe(out, red, 4);
  PutLe(out, green, 4);
  PutLe(out, blue, 4);
  PutLe(out, alpha, 4);
  PutLe(out, 0x73524742, 4);  // 'sRGB'
  // Cuts or pads to the requested tail: 52 keeps the three masks (12 bytes), 56 adds alpha, 108
  // pads to 68. size must be at least 40, as the subtraction is unsigned.
  out.resize(size - 40, 0);
  return out;
}

Bytes BuildCore(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette, const Bytes& pixels) {
  // 14 bytes of file header and 12 of core header. Palette makes 4-byte entries, so its result
  // does not fit this format.
  const auto offBits = static_cast<uint32_t>(26 + palette.size());
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  PutLe(out, static_cast<uint32_t>(offBits + pixels.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, offBits, 4);
  PutLe(out, 12, 4);
  PutLe(out, width, 2);
  PutLe(out, height, 2);
  PutLe(out, 1, 2);
  PutLe(out, bits, 2);
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

Bytes Palette(const std::vector<uint32_t>& colours) {
  Bytes out;
  for (const uint32_t colour : colours) {
    out.push_back(static_cast<unsigned char>(colour & 0xFF));
    out.push_back(static_cast<unsigned char>((colour >> 8) & 0xFF));
    out.push_back(static_cast<unsigned char>((colour >> 16) & 0xFF));
    out.push_back(0);
  }
  return out;
}

Bytes GreyPalette(int count) {
  std::vector<uint32_t> colours;
  for (int i = 0; i < count; ++i) {
    // Multiplying before dividing keeps the ramp running from 0 to 255: 16 entries step by 17. The
    // test on count avoids dividing by zero for a single entry.
    const uint32_t grey = count > 1 ? static_cast<uint32_t>(i * 255 / (count - 1)) : 0;
    colours.push_back(grey << 16 | grey << 8 | grey);
  }
  return Palette(colours);
}

Bytes Masks(uint32_t red, uint32_t green, uint32_t blue) {
  Bytes out;
  PutLe(out, red, 4);
  PutLe(out, green, 4);
  PutLe(out, blue, 4);
  return out;
}

Bytes Rows(int bits, int width, int height, unsigned seed) {
  const auto stride = static_cast<size_t>(Stride(bits, width));
  // Three 4-bit pixels take 12 bits, so 2 bytes of the 4-byte stride carry pattern.
  const auto used = static_cast<size_t>((static_cast<int64_t>(bits) * width + 7) / 8);
  Bytes out;
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < stride; ++i) {
      // Unsigned wrap-around is part of the generator, whose lowest bits repeat after short
      // periods; bits 16 to 23 are taken instead. It steps for padding bytes too.
      seed = seed * 1103515245u + 12345u;
      out.push_back(i < used ? static_cast<unsigned char>(seed >> 16) : 0);
    }
  }
  return out;
}

Bytes Pnm(const std::string& header, const Bytes& raster) {
  Bytes out(header.begin(), header.end());
  // Nothing is put between the two, so header must bring its own final white space.
  out.insert(out.end(), raster.begin(), raster.end());
  return out;
}

Bytes Pattern(size_t count, unsigned seed) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    out.push_back(static_cast<unsigned char>(seed >> 16));
  }
  return out;
}

Bytes Cut(Bytes bytes, size_t length) {
  if (bytes.size() > length) {
    bytes.resize(length);
  }
  return bytes;
}

KRgb PatternPicture(int width, int height) {
  KRgb picture;
  picture.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.R[y][x] = static_cast<unsigned char>(x * 7 + y);
      picture.G[y][x] = static_cast<unsigned char>(x ^ y);
      picture.B[y][x] = static_cast<unsigned char>(x + y * 3);
    }
  }
  return picture;
}

Bytes BmpBytes(const KRgb& picture) {
  const auto width = static_cast<uint32_t>(picture.Width);
  const auto height = static_cast<uint32_t>(picture.Height);
  const auto rowBytes = static_cast<uint32_t>(Stride(24, picture.Width));
  const uint32_t imageBytes = rowBytes * height;
  Bytes bytes{'B', 'M'};
  PutLe(bytes, 54 + imageBytes, 4);  // bfSize
  PutLe(bytes, 0, 4);                // bfReserved1, bfReserved2
  PutLe(bytes, 54, 4);               // bfOffBits
  PutLe(bytes, 40, 4);               // biSize
  PutLe(bytes, width, 4);            // biWidth
  PutLe(bytes, height, 4);           // biHeight: bottom row first
  PutLe(bytes, 1, 2);                // biPlanes
  PutLe(bytes, 24, 2);               // biBitCount
  PutLe(bytes, 0, 4);                // biCompression
  PutLe(bytes, imageBytes, 4);       // biSizeImage
  PutLe(bytes, 0, 4);                // biXPelsPerMeter
  PutLe(bytes, 0, 4);                // biYPelsPerMeter
  PutLe(bytes, 0, 4);                // biClrUsed
  PutLe(bytes, 0, 4);                // biClrImportant
  for (int y = picture.Height - 1; y >= 0; --y) {
    const size_t start = bytes.size();
    for (int x = 0; x < picture.Width; ++x) {
      bytes.insert(bytes.end(), {picture.B[y][x], picture.G[y][x], picture.R[y][x]});
    }
    // For width 3, 9 sample bytes are followed by 3 zeros; for width 0 the row is 4 zeros.
    bytes.resize(start + rowBytes, 0);
  }
  return bytes;
}

Bytes PpmBytes(const KRgb& picture) {
  Bytes bytes =
      Text("P6\n" + std::to_string(picture.Width) + " " + std::to_string(picture.Height) + "\n255\n");
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      bytes.insert(bytes.end(), {picture.R[y][x], picture.G[y][x], picture.B[y][x]});
    }
  }
  return bytes;
}

Bytes PgmBytes(const KRgb& picture) {
  Bytes bytes =
      Text("P5\n" + std::to_string(picture.Width) + " " + std::to_string(picture.Height) + "\n255\n");
  for (int y = 0; y < picture.Height; ++y) {
    // Takes the row in one piece, so its Width samples must lie next to each other.
    bytes.insert(bytes.end(), picture.R[y], picture.R[y] + picture.Width);
  }
  return bytes;
}

}  // namespace ktest
