// Helpers for the PNG and JPEG tests: the files make-codec-fixtures.sh made
// with Debian's writers and decoders, a codec run on a file or on bytes, a
// save through a codec's writer, and a PNG's chunks.
#ifndef QUORREL_TESTS_CORE_CODECTESTSUPPORT_H
#define QUORREL_TESTS_CORE_CODECTESTSUPPORT_H

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/KFileBytes.h"
#include "image/KFileSystem.h"
#include "image/KRgb.h"
#include "image/formats/KJpegFormat.h"
#include "image/formats/KPictureFormats.h"
#include "image/formats/KPngFormat.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/PictureChecks.h"

namespace ktest {

// The folder of fixtures (QUORREL_CODEC_FIXTURES, set by the build).
inline std::string Fixture(const std::string& relative) {
  return std::string(QUORREL_CODEC_FIXTURES) + "/" + relative;
}

// The names in a fixture folder that end with suffix, sorted.
inline std::vector<std::string> FixturesEndingWith(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  for (const std::string& name : ktest::ListFolder(Fixture(folder))) {
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

struct KDecoded {
  int Code = -1;
  KLoadProblem Problem;
  KRgb Picture;
};

// A file read as the program reads one: Load opens it, and the table's
// reader its first bytes choose reads it at offsets of its descriptor.
inline KDecoded DecodeFile(const std::string& path) {
  KDecoded decoded;
  decoded.Picture.Allocate(3, 2);  // whatever it held before must go
  decoded.Code = decoded.Picture.Load(path.c_str(), decoded.Problem);
  return decoded;
}

// Bytes in memory read through the table, as the fuzz targets read them.
inline KDecoded DecodeBytes(const Bytes& bytes) {
  KDecoded decoded;
  KByteSource source(bytes.data(), bytes.size());
  decoded.Picture.Allocate(3, 2);
  decoded.Code = ReadPicture(source, decoded.Picture, decoded.Problem);
  return decoded;
}

// Bytes the table must refuse: checks that it gives 0 and leaves the picture
// empty, and gives the problem it tells, for the caller to check the reason.
inline KLoadProblem RefusedProblem(const Bytes& bytes) {
  const KDecoded decoded = DecodeBytes(bytes);
  EXPECT_EQ(decoded.Code, 0);
  EXPECT_EQ(WhyNotEmpty(decoded.Picture), "");
  return decoded.Problem;
}

// Bytes read through the table from a stream without a file behind it
// (fmemopen; on Windows a temporary file), read with fread.
inline KDecoded DecodeStream(const Bytes& bytes) {
  KDecoded decoded;
  FILE* stream = ktest::ReadStream(bytes.data(), bytes.size());
  if (stream == nullptr) {
    ADD_FAILURE() << "cannot make a stream";
    return decoded;
  }
  {
    KByteSource source(stream, 0);
    decoded.Picture.Allocate(3, 2);
    decoded.Code = ReadPicture(source, decoded.Picture, decoded.Problem);
  }
  std::fclose(stream);
  return decoded;
}

// Every sample, row by row, red, green, blue per pixel.
inline Bytes Samples(const KRgb& picture) {
  Bytes rgb;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      rgb.insert(rgb.end(), {picture.R[y][x], picture.G[y][x], picture.B[y][x]});
    }
  }
  return rgb;
}

// A reference picture of netpbm or djpeg: an 8-bit P6 or P5 file, read by
// the program's PNM reader (grey on three equal planes).
inline KRgb LoadReference(const std::string& path) {
  KRgb picture;
  EXPECT_NE(picture.Load(path.c_str()), 0) << path;
  return picture;
}

// The number of samples that differ, and where the first of them is.
inline std::string Difference(const KRgb& got, const KRgb& expected) {
  if (got.Width != expected.Width || got.Height != expected.Height) {
    return std::to_string(got.Width) + " x " + std::to_string(got.Height) + " instead of " +
           std::to_string(expected.Width) + " x " + std::to_string(expected.Height);
  }
  const Bytes a = Samples(got);
  const Bytes b = Samples(expected);
  size_t count = 0;
  size_t first = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k] && count++ == 0) {
      first = k;
    }
  }
  if (count == 0) {
    return "";
  }
  const size_t pixel = first / 3;
  return std::to_string(count) + " samples differ, the first at x " +
         std::to_string(pixel % static_cast<size_t>(got.Width)) + ", y " +
         std::to_string(pixel / static_cast<size_t>(got.Width)) + ": " + std::to_string(a[first]) +
         " instead of " + std::to_string(b[first]);
}

// Checks that the file, its bytes in memory and a stream of them read
// alike, with the code given.
inline void ExpectEverySourceReadsAlike(const std::string& path, int code) {
  const KDecoded fromFile = DecodeFile(path);
  ASSERT_EQ(fromFile.Code, code) << fromFile.Problem.Reason;
  const Bytes bytes = ReadFile(path);
  for (const KDecoded& decoded : {DecodeBytes(bytes), DecodeStream(bytes)}) {
    EXPECT_EQ(decoded.Code, code) << decoded.Problem.Reason;
    EXPECT_EQ(Difference(decoded.Picture, fromFile.Picture), "");
  }
}

// A save through the writer, as Save makes one.
inline bool SaveWith(KPictureWriter writer, const KRgb& picture, const std::string& path,
                     std::string& reason) {
  KSaveProblem problem;
  const int saved = WritePicture(writer, picture, path.c_str(), problem);
  reason = problem.Reason;
  return saved == 1;
}

// A PNG's chunks, and a file built from chunks with their CRCs computed.
struct KChunk {
  std::string Type;
  Bytes Data;
};

inline const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline uint32_t BigEndian(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

inline void PutBe(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

inline std::vector<KChunk> Chunks(const Bytes& png) {
  std::vector<KChunk> chunks;
  size_t at = kPngSignature.size();
  while (at + 12 <= png.size()) {
    const uint32_t length = BigEndian(&png[at]);
    KChunk chunk;
    chunk.Type.assign(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    chunk.Data.assign(png.begin() + static_cast<long>(at) + 8,
                      png.begin() + static_cast<long>(at + 8 + length));
    chunks.push_back(chunk);
    at += 12 + length;
  }
  return chunks;
}

inline Bytes ChunkBytes(const KChunk& chunk) {
  Bytes out;
  PutBe(out, static_cast<uint32_t>(chunk.Data.size()));
  Bytes typed(chunk.Type.begin(), chunk.Type.end());
  typed.insert(typed.end(), chunk.Data.begin(), chunk.Data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  return out;
}

inline Bytes PngFile(const std::vector<KChunk>& chunks) {
  Bytes out = kPngSignature;
  for (const KChunk& chunk : chunks) {
    const Bytes bytes = ChunkBytes(chunk);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// An IHDR chunk's data.
inline Bytes Ihdr(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace = 0) {
  Bytes data;
  PutBe(data, width);
  PutBe(data, height);
  data.insert(data.end(), {static_cast<unsigned char>(bitDepth), static_cast<unsigned char>(colourType), 0, 0,
                           static_cast<unsigned char>(interlace)});
  return data;
}

// zlib's compression of bytes.
inline Bytes Deflate(const Bytes& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())), Z_OK);
  out.resize(size);
  return out;
}

// zlib's decompression of the stream; empty when it is not one.
inline Bytes Inflate(const Bytes& stream) {
  Bytes out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    return out;
  }
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  unsigned char piece[1 << 16];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = piece;
    z.avail_out = sizeof piece;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
  }
  inflateEnd(&z);
  return status == Z_STREAM_END ? out : Bytes{};
}

}  // namespace ktest

#endif
