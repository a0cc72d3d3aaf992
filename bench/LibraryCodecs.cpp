// libpng and libjpeg-turbo on their own, for the plain limits. Errors end
// the call through the libraries' own setjmp conventions; the files are the
// benchmark's own, so a failure only makes the benchmark report it.
#include "LibraryCodecs.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace BenchCodecs {

namespace {

// Manager comes first because OnJpegError receives the library's pointer to it and casts that back
// to the whole struct to reach Jump. The object must outlive the info struct whose err points into
// it.
struct KJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// The library does not expect error_exit to return, so this leaves by jumping to the setjmp in
// RunJpegDecode or RunJpegEncode. Jump can be used only while the function that filled it is still
// running.
void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<KJpegError*>(info->err)->Jump, 1); }

// Takes the place of the handler for warnings and trace messages, so neither prints anything nor
// ends a call; errors alone go through OnJpegError.
void Quiet(j_common_ptr, int) {}

// The library's error manager, jumping back to error.Jump on an error.
jpeg_error_mgr* JumpingErrors(KJpegError& error) {
  // jpeg_std_error fills in every handler, so the two replacements have to come after it.
  jpeg_error_mgr* manager = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = OnJpegError;
  error.Manager.emit_message = Quiet;
  return manager;
}

// An RGB buffer of width x height and each of its rows in rows; false
// without memory.
bool AllocateRows(int width, int height, unsigned char*& pixels, std::vector<unsigned char*>& rows) {
  // Rows are packed with no padding: at 4 x 3 pixels the buffer has 36 bytes and the rows start at
  // 0, 12 and 24. The caller owns pixels from here on, even when a later step of the decode fails.
  pixels =
      static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 3));
  if (pixels == nullptr) {
    return false;
  }
  rows.resize(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[static_cast<size_t>(y)] = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
  }
  return true;
}

// The pixels of a decode that ended as done says; freed when it failed.
unsigned char* Decoded(bool done, unsigned char* pixels) {
  // A failure before AllocateRows leaves pixels null, which free accepts.
  if (!done) {
    std::free(pixels);
    return nullptr;
  }
  return pixels;
}

// The stretches that may jump hold no object with a destructor.
bool RunPngDecode(png_structp png, png_infop info, FILE* file, unsigned char*& pixels,
                  std::vector<png_bytep>& rows, int& width, int& height) {
  // An error in libpng comes back here with a nonzero value. The buffer and the rows belong to
  // DecodePng and are reached by reference, so they outlive the jump and can still be freed there.
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  // No conversion is requested from libpng, so this check is what makes a row exactly width x 3
  // bytes. A 16-bit RGB file would write twice that and overrun the buffer.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
    return false;
  }
  if (!AllocateRows(width, height, pixels, rows)) {
    return false;
  }
  png_read_image(png, rows.data());
  // Reads on to the end of the file, so an error after the last row also fails the decode; null
  // means that nothing from those chunks is kept.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

// Opens the file, lets RunPngDecode do all that may jump, then releases the library's structs
// before the file they read from. Width and height mean something only with a non-null result: a
// file that does not open leaves them untouched, while one of another pixel format has already set
// them.
unsigned char* DecodePng(const std::string& path, int& width, int& height) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return nullptr;
  }
  unsigned char* pixels = nullptr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  const bool done = RunPngDecode(png, info, file, pixels, rows, width, height);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return Decoded(done, pixels);
}

namespace {

bool RunJpegDecode(jpeg_decompress_struct& info, KJpegError& error, FILE* file, unsigned char*& pixels,
                   std::vector<JSAMPROW>& rows, int& width, int& height) {
  // Set before jpeg_create_decompress, which can itself raise an error.
  if (setjmp(error.Jump) != 0) {
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header sets the default output parameters and jpeg_start_decompress acts on them, so
  // changes belong between the two. The output size is also settled only after the start.
  info.out_color_space = JCS_RGB;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  if (!AllocateRows(width, height, pixels, rows)) {
    return false;
  }
  // A call may deliver fewer rows than it is asked for, and output_scanline counts those done.
  // After 8 of 3000 rows the next call starts at rows[8] and asks for 2992.
  while (info.output_scanline < info.output_height) {
    jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

unsigned char* DecodeJpeg(const std::string& path, int& width, int& height) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return nullptr;
  }
  unsigned char* pixels = nullptr;
  // Zeroed so that jpeg_destroy_decompress finds no memory manager to release if creation fails
  // early. The err pointer must be in place before creation, which keeps it.
  jpeg_decompress_struct info{};
  KJpegError error{};
  info.err = JumpingErrors(error);
  std::vector<JSAMPROW> rows;
  const bool done = RunJpegDecode(info, error, file, pixels, rows, width, height);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return Decoded(done, pixels);
}

namespace {

bool RunPngEncode(png_structp png, png_infop info, FILE* file, const unsigned char* pixels, int width,
                  int height, bool libraryDefaults) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // These choices go in before the header and the first row are written. Naming one filter spares
  // libpng a choice for each row, and the strategy is set because libpng otherwise takes
  // Z_FILTERED for filtered rows.
  if (!libraryDefaults) {
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
  }
  png_write_end(png, info);
  return true;
}

// Synced to the disk, as a save syncs its file: fsync, or _commit
// (FlushFileBuffers) on Windows.
size_t SizeAfterClosing(FILE* file, bool done) {
  // The flush hands stdio's buffer to the system first, so that the sync covers all the bytes. A
  // failed encode gives -1, which ends as 0 below.
  const long size = done && std::fflush(file) == 0 ? std::ftell(file) : -1;
#ifdef _WIN32
  const bool synced = _commit(_fileno(file)) == 0;
#else
  const bool synced = fsync(fileno(file)) == 0;
#endif
  // fclose stands first in the condition so that the file is closed whatever the other results
  // are.
  return std::fclose(file) == 0 && synced && size > 0 ? static_cast<size_t>(size) : 0;
}

}  // namespace

// The write struct goes before the file is closed, since it still refers to it; SizeAfterClosing
// then closes the file on success and failure alike.
size_t EncodePng(const unsigned char* pixels, int width, int height, const std::string& path,
                 bool libraryDefaults) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool done = RunPngEncode(png, info, file, pixels, width, height, libraryDefaults);
  png_destroy_write_struct(&png, &info);
  return SizeAfterClosing(file, done);
}

namespace {

bool RunJpegEncode(jpeg_compress_struct& info, KJpegError& error, FILE* file, const unsigned char* pixels,
                   int width, int height, bool optimised) {
  if (setjmp(error.Jump) != 0) {
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space and input_components already set, and resets the other parameters, so
  // quality, DCT method, Huffman choice and sampling must follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.optimize_coding = optimised ? TRUE : FALSE;
  // The defaults halve the colour planes in both directions. With every factor at 1 a 4000 x 3000
  // picture keeps colour planes of 4000 x 3000 instead of 2000 x 1500.
  for (int k = 0; k < info.num_components; ++k) {
    info.comp_info[k].h_samp_factor = 1;
    info.comp_info[k].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < height; ++y) {
    // The library's row type is not const, though compression only reads the samples.
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // With optimised tables the coded picture is written only here, because the tables depend on
  // statistics of the whole picture.
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

size_t EncodeJpeg(const unsigned char* pixels, int width, int height, const std::string& path,
                  bool optimised) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  // Zeroed, with err set before creation, for the same reasons as in DecodeJpeg.
  jpeg_compress_struct info{};
  KJpegError error{};
  info.err = JumpingErrors(error);
  const bool done = RunJpegEncode(info, error, file, pixels, width, height, optimised);
  jpeg_destroy_compress(&info);
  return SizeAfterClosing(file, done);
}

}  // namespace BenchCodecs
