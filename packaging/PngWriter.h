// Writes an indexed-colour PNG without any library: the image data goes into a
// zlib stream of stored (uncompressed) deflate blocks, which every PNG reader
// accepts and which needs no compressor. Meant for small pictures such as the
// program's icon.
#ifndef QUORREL_PACKAGING_PNGWRITER_H
#define QUORREL_PACKAGING_PNGWRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct KPngColour {
  unsigned char R;
  unsigned char G;
  unsigned char B;
};

// A picture of palette indices, one byte a pixel, rows top first.
struct KIndexedPicture {
  int Width = 0;
  int Height = 0;
  std::vector<KPngColour> Palette;
  std::vector<unsigned char> Pixels;
};

// The CRC of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320).
std::uint32_t Crc32(const unsigned char* data, std::size_t size);

// The checksum that ends a zlib stream (RFC 1950).
std::uint32_t Adler32(const unsigned char* data, std::size_t size);

// The whole PNG file: 4 bits a pixel for up to 16 colours, else 8. Empty when
// the picture cannot be written: a side outside 1 to 65535, more than 2^24
// pixels, a palette of none or more than 256 colours, a pixel count that does
// not match the sides, or an index outside the palette.
std::vector<unsigned char> EncodeIndexedPng(const KIndexedPicture& picture);

#endif
