// The picture libraries of the Windows build (zlib, libpng and libjpeg-turbo,
// cross-built statically from Debian's sources by tools/windows-libraries),
// used in memory as the readers and writers use them: what is written reads
// back, damaged files are refused with the library's reason through its
// error handler's long jump (across frames of this program, under Windows'
// unwinding), and libjpeg-turbo runs its SIMD code.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs <cstdio>'s FILE before it.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

// libjpeg-turbo's SIMD dispatch, which its own headers keep to the library:
// each says whether the SIMD version of that step runs on this processor.
extern "C" int jsimd_can_idct_islow(void);
extern "C" int jsimd_can_fdct_islow(void);
extern "C" int jsimd_can_rgb_ycc(void);

namespace {

using KBytes = std::vector<unsigned char>;

// A picture as libpng stores its rows: samples of 1 to 16 bits, packed.
struct KRaster {
  png_uint_32 Width;
  png_uint_32 Height;
  int ColourType;
  int BitDepth;
  KBytes Samples;  // Height rows of RowBytes() each
  size_t RowBits() const {
    const int channels = ColourType == PNG_COLOR_TYPE_RGB         ? 3
                         : ColourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : ColourType == PNG_COLOR_TYPE_GA        ? 2
                                                                  : 1;
    return static_cast<size_t>(Width) * channels * BitDepth;
  }
  size_t RowBytes() const { return (RowBits() + 7) / 8; }
};

// Every byte a different function of its place, so that a misplaced row or
// sample shows.
KRaster PatternRaster(png_uint_32 width, png_uint_32 height, int colourType, int bitDepth) {
  KRaster raster{width, height, colourType, bitDepth, {}};
  const size_t rowBytes = raster.RowBytes();
  raster.Samples.resize(rowBytes * height);
  for (size_t k = 0; k < raster.Samples.size(); ++k) {
    raster.Samples[k] = static_cast<unsigned char>(k * 7 + k / rowBytes * 13);
  }
  // The bits after a row's last sample (samples are packed from the high
  // bits down) are not kept: they stay clear.
  const auto kept = static_cast<unsigned char>(0xFF << (rowBytes * 8 - raster.RowBits()));
  for (png_uint_32 y = 0; y < height; ++y) {
    raster.Samples[(y + 1) * rowBytes - 1] &= kept;
  }
  return raster;
}

std::vector<png_bytep> RowPointers(KRaster& raster) {
  std::vector<png_bytep> rows(raster.Height);
  for (png_uint_32 y = 0; y < raster.Height; ++y) {
    rows[y] = raster.Samples.data() + y * raster.RowBytes();
  }
  return rows;
}

// libpng's error handler: keeps the reason and jumps back to the call.
void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendPngBytes(png_structp png, png_bytep data, size_t size) {
  auto* file = static_cast<KBytes*>(png_get_io_ptr(png));
  file->insert(file->end(), data, data + size);
}

// The settings the PNG writer is to use: zlib level 3, the Up filter.
bool WritePng(KRaster raster, bool interlaced, KBytes& file, std::string& error) {
  std::vector<png_bytep> rows = RowPointers(raster);
  std::vector<png_color> palette(16);
  for (size_t k = 0; k < palette.size(); ++k) {
    palette[k] = {static_cast<png_byte>(k * 16), static_cast<png_byte>(255 - k * 16),
                  static_cast<png_byte>(k * 5)};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png_create_info_struct(png);
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, raster.Width, raster.Height, raster.BitDepth, raster.ColourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (raster.ColourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct KPngSource {
  const KBytes* File;
  size_t Offset;
};

void ReadPngBytes(png_structp png, png_bytep data, size_t size) {
  auto* source = static_cast<KPngSource*>(png_get_io_ptr(png));
  if (source->File->size() - source->Offset < size) {
    png_error(png, "the file ends early");
  }
  std::copy_n(source->File->data() + source->Offset, size, data);
  source->Offset += size;
}

// Reads the rows as stored (no transformations), into a raster whose size
// and format come from the header.
bool ReadPng(const KBytes& file, KRaster& raster, std::string& error) {
  KPngSource source{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png_create_info_struct(png);
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, info);
  raster.Width = png_get_image_width(png, info);
  raster.Height = png_get_image_height(png, info);
  raster.ColourType = png_get_color_type(png, info);
  raster.BitDepth = png_get_bit_depth(png, info);
  raster.Samples.assign(raster.RowBytes() * raster.Height, 0);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  std::vector<png_bytep> rows = RowPointers(raster);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct KPngCase {
  const char* Name;
  int ColourType;
  int BitDepth;
  bool Interlaced;
};

// Widths that leave part of a byte (packed samples) and part of an Adam7
// block over.
const KPngCase kPngCases[] = {
    {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false},
    {"rgba 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
    {"grey 16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true},
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false},
};

TEST(PngLibrary, WhatItWritesReadsBackSampleForSample) {
  for (const KPngCase& c : kPngCases) {
    SCOPED_TRACE(c.Name);
    const KRaster written = PatternRaster(37, 23, c.ColourType, c.BitDepth);
    KBytes file;
    std::string error;
    ASSERT_TRUE(WritePng(written, c.Interlaced, file, error)) << error;
    // The signature, and the compressed rows smaller than the raw ones.
    ASSERT_GT(file.size(), 8U);
    EXPECT_EQ(png_sig_cmp(file.data(), 0, 8), 0);
    KRaster read{};
    ASSERT_TRUE(ReadPng(file, read, error)) << error;
    EXPECT_EQ(read.Width, written.Width);
    EXPECT_EQ(read.Height, written.Height);
    EXPECT_EQ(read.ColourType, written.ColourType);
    EXPECT_EQ(read.BitDepth, written.BitDepth);
    EXPECT_EQ(read.Samples, written.Samples);
  }
}

// Where the first chunk of a type has its data (0 for none), its checksum
// right after.
struct KChunk {
  size_t Data;
  size_t Length;
};

KChunk FindChunk(const KBytes& file, const char* type) {
  for (size_t at = 8; at + 8 <= file.size();) {
    const size_t length =
        static_cast<size_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at) + 4)) {
      return {at + 8, length};
    }
    at += 12 + length;
  }
  return {0, 0};
}

TEST(PngLibrary, ADamagedOrShortFileIsRefusedWithItsReason) {
  KBytes file;
  std::string error;
  ASSERT_TRUE(WritePng(PatternRaster(40, 30, PNG_COLOR_TYPE_RGB, 8), false, file, error)) << error;
  const KChunk rows = FindChunk(file, "IDAT");
  const KChunk header = FindChunk(file, "IHDR");
  ASSERT_GT(rows.Data, 0U);
  ASSERT_GT(header.Data, 0U);
  const size_t idat = rows.Data;

  struct KDamage {
    const char* Name;
    size_t Offset;  // the byte inverted; 0 for none
    size_t Size;    // the bytes kept
    const char* Reason;
  };
  const KDamage damages[] = {
      {"the rows' checksum", idat + rows.Length, file.size(), "IDAT: CRC error"},
      {"the header's width", header.Data + 1, file.size(), "IHDR: CRC error"},
      // Found by zlib in the stream, or by the checksum after it.
      {"a byte of the rows", idat + 5, file.size(), "IDAT: "},
      {"cut in the rows", 0, idat + 20, "the file ends early"},
      {"cut after the header", 0, idat - 8, "the file ends early"},
  };
  for (const KDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    KBytes damaged(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(damage.Size));
    if (damage.Offset != 0) {
      damaged[damage.Offset] ^= 0xFF;
    }
    KRaster read{};
    error.clear();
    EXPECT_FALSE(ReadPng(damaged, read, error));
    EXPECT_NE(error.find(damage.Reason), std::string::npos) << error;
  }
}

// libjpeg's error handler: every error, and every warning too (premature end,
// corrupt data), ends the call with the library's reason, by a long jump.
struct KJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  std::string Reason;
};

[[noreturn]] void OnJpegError(j_common_ptr jpeg) {
  auto* errors = reinterpret_cast<KJpegErrors*>(jpeg->err);
  char message[JMSG_LENGTH_MAX];
  jpeg->err->format_message(jpeg, message);
  errors->Reason = message;
  std::longjmp(errors->Jump, 1);
}

void OnJpegMessage(j_common_ptr jpeg, int level) {
  if (level < 0) {
    OnJpegError(jpeg);
  }
}

// An 8-bit RGB picture, interleaved.
struct KRgbPixels {
  JDIMENSION Width;
  JDIMENSION Height;
  int Components;
  KBytes Samples;
};

// Smooth colour with one hard edge, as in a photo.
KRgbPixels PhotoPixels(JDIMENSION width, JDIMENSION height) {
  KRgbPixels pixels{width, height, 3, KBytes(static_cast<size_t>(width) * height * 3)};
  for (JDIMENSION y = 0; y < height; ++y) {
    for (JDIMENSION x = 0; x < width; ++x) {
      unsigned char* p = &pixels.Samples[(static_cast<size_t>(y) * width + x) * 3];
      const bool inside = x > width / 3 && y > height / 3;
      p[0] = static_cast<unsigned char>(x * 255 / width);
      p[1] = static_cast<unsigned char>(inside ? 40 : y * 255 / height);
      p[2] = static_cast<unsigned char>(inside ? 220 : (x + y) * 127 / (width + height));
    }
  }
  return pixels;
}

struct KJpegSettings {
  bool Progressive;
  bool Arithmetic;
  int ChromaFactor;  // horizontal and vertical sampling factor of Y: 1 is 4:4:4, 2 is 4:2:0
  bool Grey;
  unsigned RestartRows;
};

// Quality 90 with the accurate integer DCT, as the JPEG writer is to use.
bool WriteJpeg(const KRgbPixels& pixels, const KJpegSettings& settings, KBytes& file, std::string& error) {
  jpeg_compress_struct jpeg{};
  KJpegErrors errors{};
  jpeg.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = OnJpegError;
  errors.Manager.emit_message = OnJpegMessage;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.Jump)) {
    error = errors.Reason;
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&jpeg);
  jpeg_mem_dest(&jpeg, &buffer, &size);
  jpeg.image_width = pixels.Width;
  jpeg.image_height = pixels.Height;
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_RGB;
  jpeg_set_defaults(&jpeg);
  if (settings.Grey) {
    jpeg_set_colorspace(&jpeg, JCS_GRAYSCALE);
  }
  jpeg_set_quality(&jpeg, 90, TRUE);
  jpeg.dct_method = JDCT_ISLOW;
  jpeg.comp_info[0].h_samp_factor = settings.ChromaFactor;
  jpeg.comp_info[0].v_samp_factor = settings.ChromaFactor;
  jpeg.arith_code = settings.Arithmetic ? TRUE : FALSE;
  jpeg.restart_in_rows = static_cast<int>(settings.RestartRows);
  if (settings.Progressive) {
    jpeg_simple_progression(&jpeg);
  }
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(
        &pixels.Samples[static_cast<size_t>(jpeg.next_scanline) * pixels.Width * 3]);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  file.assign(buffer, buffer + size);
  jpeg_destroy_compress(&jpeg);
  std::free(buffer);
  return true;
}

// The accurate integer IDCT and smooth upsampling, to RGB or grey as stored.
bool ReadJpeg(const KBytes& file, KRgbPixels& pixels, std::string& error) {
  jpeg_decompress_struct jpeg{};
  KJpegErrors errors{};
  jpeg.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = OnJpegError;
  errors.Manager.emit_message = OnJpegMessage;
  if (setjmp(errors.Jump)) {
    error = errors.Reason;
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&jpeg, TRUE);
  jpeg.dct_method = JDCT_ISLOW;
  jpeg.do_fancy_upsampling = TRUE;
  jpeg.out_color_space = jpeg.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&jpeg);
  pixels.Width = jpeg.output_width;
  pixels.Height = jpeg.output_height;
  pixels.Components = jpeg.output_components;
  pixels.Samples.assign(static_cast<size_t>(pixels.Width) * pixels.Height * pixels.Components, 0);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row =
        &pixels.Samples[static_cast<size_t>(jpeg.output_scanline) * pixels.Width * pixels.Components];
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return true;
}

bool HasMarker(const KBytes& file, unsigned char marker) {
  for (size_t k = 0; k + 1 < file.size(); ++k) {
    if (file[k] == 0xFF && file[k + 1] == marker) {
      return true;
    }
  }
  return false;
}

struct KJpegCase {
  const char* Name;
  KJpegSettings Settings;
  unsigned char FrameMarker;  // SOF0 baseline, SOF2 progressive, SOF9/SOF10 arithmetic
  int Largest;                // the largest difference from the picture's samples
  double Mean;                // and the mean one
};

// What quality 90 keeps of the picture: at full colour resolution every
// sample within a few levels (the ringing at the edge the most); at half,
// the colour edge blurs across its two pixels, the rest stays as close.
const KJpegCase kJpegCases[] = {
    {"baseline 4:4:4", {false, false, 1, false, 0}, 0xC0, 16, 1.0},
    {"baseline 4:2:0 with restarts", {false, false, 2, false, 2}, 0xC0, 128, 3.0},
    {"progressive 4:4:4", {true, false, 1, false, 0}, 0xC2, 16, 1.0},
    {"arithmetic 4:2:0", {false, true, 2, false, 0}, 0xC9, 128, 3.0},
    {"arithmetic progressive", {true, true, 1, false, 0}, 0xCA, 16, 1.0},
    {"grey", {false, false, 1, true, 0}, 0xC0, 8, 0.5},
};

TEST(JpegLibrary, WhatItWritesReadsBackCloseToThePicture) {
  // Sizes that are no multiple of a block or of a 4:2:0 unit.
  const KRgbPixels picture = PhotoPixels(67, 45);
  for (const KJpegCase& c : kJpegCases) {
    SCOPED_TRACE(c.Name);
    KBytes file;
    std::string error;
    ASSERT_TRUE(WriteJpeg(picture, c.Settings, file, error)) << error;
    EXPECT_TRUE(HasMarker(file, c.FrameMarker));
    EXPECT_EQ(HasMarker(file, 0xDD), c.Settings.RestartRows != 0);  // DRI
    KRgbPixels read{};
    ASSERT_TRUE(ReadJpeg(file, read, error)) << error;
    ASSERT_EQ(read.Width, picture.Width);
    ASSERT_EQ(read.Height, picture.Height);
    ASSERT_EQ(read.Components, c.Settings.Grey ? 1 : 3);
    int largest = 0;
    long total = 0;
    for (size_t k = 0; k < read.Samples.size(); ++k) {
      int expected = picture.Samples[k];
      if (c.Settings.Grey) {
        // libjpeg's own weights of RGB to luma.
        const unsigned char* p = &picture.Samples[k * 3];
        expected = (19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16;
      }
      const int difference = std::abs(read.Samples[k] - expected);
      largest = std::max(largest, difference);
      total += difference;
    }
    EXPECT_LE(largest, c.Largest);
    EXPECT_LE(static_cast<double>(total) / static_cast<double>(read.Samples.size()), c.Mean);
  }
}

TEST(JpegLibrary, AShortOrUnsupportedFileIsRefusedWithItsReason) {
  KBytes file;
  std::string error;
  ASSERT_TRUE(WriteJpeg(PhotoPixels(64, 48), {false, false, 2, false, 0}, file, error)) << error;
  // The frame header: marker, length (2), precision (1), height (2), width (2).
  size_t frame = 0;
  for (size_t k = 2; k + 1 < file.size() && frame == 0; ++k) {
    if (file[k] == 0xFF && file[k + 1] == 0xC0) {
      frame = k;
    }
  }
  ASSERT_GT(frame, 0U);

  struct KDamage {
    const char* Name;
    size_t Offset;  // the first byte cleared; 0 for none
    size_t Count;
    unsigned char Value;
    size_t Size;  // the bytes kept
    const char* Reason;
  };
  const KDamage damages[] = {
      {"cut in the data", 0, 0, 0, file.size() / 2, "Premature end of JPEG file"},
      {"cut in the header", 0, 0, 0, frame + 3, "Premature end of JPEG file"},
      {"12-bit samples", frame + 4, 1, 12, file.size(), "Unsupported JPEG data precision 12"},
      {"a width of 0", frame + 7, 2, 0, file.size(), "Empty JPEG image"},
  };
  for (const KDamage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    KBytes damaged(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(damage.Size));
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(damage.Offset), damage.Count, damage.Value);
    KRgbPixels read{};
    error.clear();
    EXPECT_FALSE(ReadJpeg(damaged, read, error));
    EXPECT_NE(error.find(damage.Reason), std::string::npos) << error;
  }
}

// x86-64 always has SSE2, so a build with the SIMD code runs it for these
// steps (unless JSIMD_FORCENONE is set, which this test does not do).
TEST(JpegLibrary, RunsItsSimdCode) {
  ASSERT_EQ(std::getenv("JSIMD_FORCENONE"), nullptr);
  EXPECT_EQ(jsimd_can_idct_islow(), 1);
  EXPECT_EQ(jsimd_can_fdct_islow(), 1);
  EXPECT_EQ(jsimd_can_rgb_ycc(), 1);
}

// The headers the build compiled against are those of the libraries linked.
TEST(ImageLibraries, HeadersMatchTheLinkedLibraries) {
  EXPECT_EQ(png_access_version_number(), static_cast<png_uint_32>(PNG_LIBPNG_VER));
  EXPECT_STREQ(zlibVersion(), ZLIB_VERSION);
}

}  // namespace
