/*
 * Puts together BMP, PNM, PNG and JPEG files in memory, and makes two kinds of synthetic picture
 * to fill them. Build, BuildCore and their helpers write the fields they are given unchecked, so a
 * caller can make a file that contradicts itself; the functions that take a KRgb derive the header
 * from the picture. PNG and JPEG fields go out through PutBe, BMP fields through PutLe. Nothing is
 * kept between calls.
 */
#include "tests/support/SampleFiles.h"

#include <algorithm>
#include <cmath>

#include "image/KRgb.h"

namespace ktest {

int64_t Stride(int bits, int64_t width) {
  // A width of 0 or less counts as no bits and ends at the minimum of 4. At 24 bits and width 3,
  // 72 bits round up to three 32-bit words, 12 bytes.
  const int64_t rowBits = width > 0 ? bits * width : 0;
  const int64_t stride = (rowBits + 31) / 32 * 4;
  return stride > 0 ? stride : 4;
}

Bytes Build(const Bmp& bmp) {
  constexpr uint32_t kFarBeyond = 1u << 20;
  const auto tableEnd = static_cast<uint32_t>(54 + bmp.Table.size());
  const uint32_t offBits = bmp.OffBits != 0 ? bmp.OffBits : tableEnd;
  // OffBits moves the pixels only when it lies past the table and below kFarBeyond; otherwise the
  // header alone carries it. With an 8-byte table (tableEnd 62), OffBits 70 adds 8 zero bytes,
  // while 10 leaves the pixels at 62.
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
  // Cuts or pads the 20 bytes so far: size 52 keeps the three masks, 56 adds alpha, 108 fills up
  // to 68 bytes with zeros. A size below 40 would wrap round to a huge length.
  out.resize(size - 40, 0);
  return out;
}

Bytes BuildCore(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette, const Bytes& pixels) {
  // 26 is the 14-byte file header plus the 12-byte core header; a palette of two 3-byte entries
  // puts the pixels at 32.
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
    // Spreads 0 to 255 evenly: count 4 gives 0, 85, 170, 255. A single entry is black, which also
    // avoids dividing by 0.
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
  // Bytes that hold any pixel bit: at 1 bit and width 10 that is 2 of the 4. The six spare bits of
  // the second get pattern bits too, not zeros.
  const auto used = static_cast<size_t>((static_cast<int64_t>(bits) * width + 7) / 8);
  Bytes out;
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < stride; ++i) {
      // The seed steps on padding bytes as well. Bits 16 to 23 are taken because the low bits of
      // such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      out.push_back(i < used ? static_cast<unsigned char>(seed >> 16) : 0);
    }
  }
  return out;
}

Bytes Pnm(const std::string& header, const Bytes& raster) {
  Bytes out(header.begin(), header.end());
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
      // The casts do the modulo: x 40 and y 5 give red 285, stored as 29.
      picture.R[y][x] = static_cast<unsigned char>(x * 7 + y);
      picture.G[y][x] = static_cast<unsigned char>(x ^ y);
      picture.B[y][x] = static_cast<unsigned char>(x + y * 3);
    }
  }
  return picture;
}

namespace {

// A fixed pseudo-random value from 0 to 255 for the position and plane.
unsigned Hash(unsigned x, unsigned y, unsigned plane) {
  // The offset on y matters at 0, 0 of plane 0, where h would otherwise be 0 through every step.
  // The shifts then bring high bits down into the eight that are returned.
  unsigned h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ plane * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & 0xFFu;
}

}  // namespace

KRgb PhotoPicture(int width, int height) {
  KRgb picture;
  picture.Allocate(width, height);
  // One less than the size, so that u and v reach 1 at the last pixel; a single column or row
  // divides by 1 rather than 0.
  const double w = width > 1 ? width - 1 : 1;
  const double h = height > 1 ? height - 1 : 1;
  // Discs: centre and radius as fractions of the width, and their colours.
  struct Disc {
    double X, Y, Radius;
    int R, G, B;
  };
  const Disc discs[] = {{0.25, 0.6, 0.12, 200, 60, 40},
                        {0.6, 0.35, 0.08, 40, 90, 180},
                        {0.8, 0.75, 0.15, 230, 210, 90},
                        {0.45, 0.8, 0.05, 20, 20, 20}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double u = x / w;
      const double v = y / h;
      // A sky to ground light, with slow waves of colour across it.
      double r = 70 + 120 * v + 30 * std::sin(6.0 * u + 2.0 * v);
      double g = 110 + 60 * v + 25 * std::sin(4.0 * v - 3.0 * u);
      double b = 200 - 110 * v + 20 * std::cos(5.0 * u * v + u);
      // Distances are in pixels and both axes use the radius taken from the width, so discs stay
      // round in any shape of picture. Where discs overlap, the later one wins.
      for (const Disc& disc : discs) {
        const double dx = (u - disc.X) * w;
        const double dy = (v - disc.Y) * h;
        const double radius = disc.Radius * w;
        if (dx * dx + dy * dy < radius * radius) {
          const double shade = 0.75 + 0.25 * (dx + dy) / (2 * radius);
          r = disc.R * shade;
          g = disc.G * shade;
          b = disc.B * shade;
        }
      }
      const double samples[3] = {r, g, b};
      unsigned char** planes[3] = {picture.R, picture.G, picture.B};
      for (unsigned plane = 0; plane < 3; ++plane) {
        // Hash % 9 less 4 gives noise from -4 to 4; without the cast to int the unsigned
        // subtraction would wrap for 0 to 3. The clamp comes before the conversion, which is
        // undefined for values outside unsigned char's range.
        const double noisy = samples[plane] + (static_cast<int>(Hash(x, y, plane) % 9) - 4);
        planes[plane][y][x] = static_cast<unsigned char>(std::clamp(noisy, 0.0, 255.0));
      }
    }
  }
  return picture;
}

namespace {

void PutBe(Bytes& out, uint32_t value, int size) {
  for (int k = size - 1; k >= 0; --k) {
    out.push_back(static_cast<unsigned char>(value >> (8 * k)));
  }
}

// CRC-32 of ISO 3309, as PNG's chunks carry it.
uint32_t Crc32(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
      // applied only for a set bit.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

// The length counts data alone, whereas the CRC covers the type and the data. type must have at
// least four characters.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe(out, static_cast<uint32_t>(data.size()), 4);
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe(out, Crc32(typed), 4);
}

Bytes PngStart(uint32_t width, uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  PutBe(ihdr, width, 4);
  PutBe(ihdr, height, 4);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter method, not interlaced
  PutChunk(out, "IHDR", ihdr);
  return out;
}

}  // namespace

Bytes PngBytes(const KRgb& picture) {
  Bytes rows;
  for (int y = 0; y < picture.Height; ++y) {
    rows.push_back(0);  // filter None
    for (int x = 0; x < picture.Width; ++x) {
      rows.insert(rows.end(), {picture.R[y][x], picture.G[y][x], picture.B[y][x]});
    }
  }
  // A zlib stream of stored blocks of at most 65535 bytes, then Adler-32.
  Bytes stream = {0x78, 0x01};
  size_t at = 0;
  // The length field has 16 bits, hence the limit: 70000 bytes become blocks of 65535 and 4465,
  // and only the last is flagged 1. The body runs at least once because a stream needs a final
  // block even for no rows.
  do {
    const size_t length = std::min<size_t>(65535, rows.size() - at);
    stream.push_back(at + length == rows.size() ? 1 : 0);
    PutLe(stream, static_cast<uint32_t>(length), 2);
    PutLe(stream, static_cast<uint32_t>(~length & 0xFFFF), 2);
    stream.insert(stream.end(), rows.begin() + static_cast<long>(at),
                  rows.begin() + static_cast<long>(at + length));
    at += length;
  } while (at < rows.size());
  // Adler-32 covers the rows as they were before the split, filter bytes included, and is stored
  // big-endian unlike the block lengths.
  uint32_t a = 1;
  uint32_t b = 0;
  for (const unsigned char byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe(stream, b << 16 | a, 4);
  Bytes out = PngStart(static_cast<uint32_t>(picture.Width), static_cast<uint32_t>(picture.Height));
  PutChunk(out, "IDAT", stream);
  PutChunk(out, "IEND", {});
  return out;
}

Bytes PngHeader(uint32_t width, uint32_t height) {
  Bytes out = PngStart(width, height);
  PutChunk(out, "IDAT", {});
  PutChunk(out, "IEND", {});
  return out;
}

Bytes GreyJpeg(uint16_t width, uint16_t height, bool withScan) {
  Bytes out = {0xFF, 0xD8};
  // DQT: table 0, 8-bit, every step 1.
  out.insert(out.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  out.insert(out.end(), 64, 1);
  // SOF0: 8-bit samples, the size, one component (1) at 1 x 1 with table 0.
  out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08});
  PutBe(out, height, 2);
  PutBe(out, width, 2);
  out.insert(out.end(), {0x01, 0x01, 0x11, 0x00});
  // DHT: a DC table (class 0) and an AC table (class 1), each with one code
  // of one bit, "0", for symbol 0: a DC difference of category 0, and EOB.
  for (const unsigned char tableClass :
       {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0x10)}) {
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 1});
    out.insert(out.end(), 15, 0);
    out.push_back(0x00);
  }
  // SOS: the one component with tables 0 and 0, coefficients 0 to 63.
  out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  if (!withScan) {
    return out;
  }
  // Two zero bits a block, the last byte padded with one-bits.
  const size_t blocks = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>((height + 7) / 8);
  const size_t bits = 2 * blocks;
  out.insert(out.end(), bits / 8, 0x00);
  if (bits % 8 != 0) {
    out.push_back(static_cast<unsigned char>(0xFF >> (bits % 8)));
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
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
  // The positive height in the header means bottom row first. Each row is filled up from its own
  // start: width 3 takes 9 bytes and gets 3 zeros.
  for (int y = picture.Height - 1; y >= 0; --y) {
    const size_t start = bytes.size();
    for (int x = 0; x < picture.Width; ++x) {
      bytes.insert(bytes.end(), {picture.B[y][x], picture.G[y][x], picture.R[y][x]});
    }
    bytes.resize(start + rowBytes, 0);
  }
  return bytes;
}

Bytes PpmBytes(const KRgb& picture) {
  // Exactly one line end follows 255, because the raster begins right after it; rows have no
  // padding.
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
    // Copies Width samples as one run, so a row must be contiguous; G and B are not read.
    bytes.insert(bytes.end(), picture.R[y], picture.R[y] + picture.Width);
  }
  return bytes;
}

}  // namespace ktest
