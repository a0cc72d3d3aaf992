// Decodes and encodes pictures with zlib, libpng and libjpeg-turbo, built
// the same on Linux (Debian's libraries) and Windows (the cross-built ones),
// so that same-bytes.sh can compare what the two systems make of the same
// files:
//   picture_codec_probe versions
//   picture_codec_probe decode IN.png|IN.jpg OUT.pam   (8-bit RGB, RGB_ALPHA or CMYK)
//   picture_codec_probe png IN.ppm OUT.png             (zlib level 3, the Up filter)
//   picture_codec_probe jpeg IN.ppm OUT.jpg            (quality 90, 4:4:4, standard tables)
//   picture_codec_probe jpeg-optimized IN.ppm OUT.jpg  (the same with optimised tables)
// The settings are those the program's readers and writers use. A failure
// prints the library's reason and exits with 1.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// jpeglib.h needs <cstdio>'s FILE before it.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

// jconfig.h gives libjpeg-turbo's version as bare digits and dots.
#define QUORREL_TEXT(x) #x
// The extra step makes the preprocessor expand the argument before # turns it into text. Passing
// LIBJPEG_TURBO_VERSION straight to QUORREL_TEXT would print that macro's name instead of its
// digits.
#define QUORREL_AS_TEXT(x) QUORREL_TEXT(x)

namespace {

using KBytes = std::vector<unsigned char>;

// An 8-bit picture, interleaved, as a PAM file names its samples.
struct KPixels {
  unsigned Width = 0;
  unsigned Height = 0;
  // Samples per pixel: 3 for RGB, 4 for RGB_ALPHA and CMYK. The encoders assume 3, which ParsePpm
  // sets.
  unsigned Depth = 0;
  std::string TupleType;
  // Rows from top to bottom without padding, Width * Height * Depth bytes in all. Sample c of
  // pixel (x, y) is at (y * Width + x) * Depth + c.
  KBytes Samples;
};

// Appends to bytes, so the caller passes an empty vector. An empty file is a success with no
// bytes.
bool ReadFile(const char* path, KBytes& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  unsigned char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
  // and it has to be asked before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

bool WriteFile(const char* path, const KBytes& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. It also flushes what
  // is still buffered, so a full disk may show up only here.
  return std::fclose(file) == 0 && written;
}

// A binary PPM of maximum 255, as ImageMagick writes it (no comments).
bool ParsePpm(const KBytes& file, KPixels& pixels, std::string& error) {
  unsigned width = 0;
  unsigned height = 0;
  unsigned maximum = 0;
  int header = 0;
  // sscanf needs a terminated string, which the file's bytes are not. The copy is limited to the
  // first 64 bytes, so the whole header must fit in them.
  const std::string text(file.begin(),
                         file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(file.size(), 64)));
  // %n stores how many characters were read up to the end of the maximum and does not count
  // towards the result, hence 3 and not 4.
  if (std::sscanf(text.c_str(), "P6 %u %u %u%n", &width, &height, &maximum, &header) != 3 || maximum != 255 ||
      width == 0 || height == 0) {
    error = "not a binary PPM of 8-bit samples";
    return false;
  }
  const size_t size = static_cast<size_t>(width) * height * 3;
  // Exactly one whitespace byte separates the maximum from the samples; skipping more could
  // swallow samples that look like whitespace. For "P6\n2 1\n255\n" header is 10, start is 11 and
  // size is 6, so the file needs at least 17 bytes.
  const size_t start = static_cast<size_t>(header) + 1;
  if (file.size() < start + size) {
    error = "the PPM ends early";
    return false;
  }
  pixels = {width, height, 3, "RGB",
            KBytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                   file.begin() + static_cast<std::ptrdiff_t>(start + size))};
  return true;
}

KBytes PamFile(const KPixels& pixels) {
  const std::string header = "P7\nWIDTH " + std::to_string(pixels.Width) + "\nHEIGHT " +
                             std::to_string(pixels.Height) + "\nDEPTH " + std::to_string(pixels.Depth) +
                             "\nMAXVAL 255\nTUPLTYPE " + pixels.TupleType + "\nENDHDR\n";
  KBytes file(header.begin(), header.end());
  file.insert(file.end(), pixels.Samples.begin(), pixels.Samples.end());
  return file;
}

// libpng requires that an error handler does not return. The message is copied into the caller's
// string, given as the error pointer at creation, before the jump to the setjmp of the running
// codec function.
void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Replaces libpng's default printing to stderr. A PNG warning therefore neither shows nor stops
// the work, unlike a JPEG one.
void OnPngWarning(png_structp, png_const_charp) {}

struct KPngSource {
  // Borrowed from the caller; it must outlive the read struct.
  const KBytes* File;
  // Never passes the file's size, so the subtraction in ReadPngBytes cannot wrap around.
  size_t Offset;
};

void ReadPngBytes(png_structp png, png_bytep data, size_t size) {
  auto* source = static_cast<KPngSource*>(png_get_io_ptr(png));
  // Compares with what is left rather than adding size to Offset, which could overflow. png_error
  // jumps away, so the copy below is not reached with too few bytes.
  if (source->File->size() - source->Offset < size) {
    png_error(png, "the file ends early");
  }
  std::memcpy(data, source->File->data() + source->Offset, size);
  source->Offset += size;
}

void AppendPngBytes(png_structp png, png_bytep data, size_t size) {
  auto* file = static_cast<KBytes*>(png_get_io_ptr(png));
  file->insert(file->end(), data, data + size);
}

// Every colour type and depth to 8-bit RGB, with alpha where the file has
// it (an alpha channel or tRNS); 16-bit samples scaled, not cut. What lives
// past the long jump is the caller's: no object of this frame needs it.
bool DecodePng(const KBytes& file, KPixels& pixels, std::vector<png_bytep>& rows, std::string& error) {
  KPngSource source{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 when first called and 1 when OnPngError jumps back, so every later libpng error
  // ends in this branch. The null tests come first because png_jmpbuf needs a valid struct.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  png_read_info(png, info);
  // Palette entries become RGB, grey below 8 bits becomes 8 bits, and tRNS becomes an alpha
  // channel. Together with the next two calls this leaves 3 or 4 channels of 8 bits.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Applies the requested conversions to info, so they must all be set before it. Without it
  // png_get_channels would report the file's own layout, such as 1 for a palette picture, and the
  // rows would be too short.
  png_read_update_info(png, info);
  pixels.Width = png_get_image_width(png, info);
  pixels.Height = png_get_image_height(png, info);
  pixels.Depth = png_get_channels(png, info);
  pixels.TupleType = pixels.Depth == 4 ? "RGB_ALPHA" : "RGB";
  pixels.Samples.assign(static_cast<size_t>(pixels.Width) * pixels.Height * pixels.Depth, 0);
  rows.resize(pixels.Height);
  for (unsigned y = 0; y < pixels.Height; ++y) {
    // The pointers go into Samples, which must not be resized until the image is read. With 2
    // pixels of RGB_ALPHA to a row, row 1 begins at byte 8.
    rows[y] = &pixels.Samples[static_cast<size_t>(y) * pixels.Width * pixels.Depth];
  }
  png_read_image(png, rows.data());
  // Reads the chunks behind the pixels up to the end marker, so a file cut off there still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Does the libpng work on row pointers owned by the overload below, so that the vector holding
// them is not in the frame the long jump returns to.
bool EncodePng(const KPixels& pixels, png_bytep* rows, KBytes& file, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png_create_info_struct(png);
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, pixels.Width, pixels.Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  // A single filter bit fixes the choice for all rows; with several, libpng would pick one per row
  // by its own heuristic.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool EncodePng(const KPixels& pixels, KBytes& file, std::string& error) {
  std::vector<png_bytep> rows(pixels.Height);
  for (unsigned y = 0; y < pixels.Height; ++y) {
    // libpng's row type is not const, but writing only reads the samples.
    rows[y] = const_cast<png_bytep>(&pixels.Samples[static_cast<size_t>(y) * pixels.Width * 3]);
  }
  return EncodePng(pixels, rows.data(), file, error);
}

// Errors, and warnings too (premature end, corrupt data), end the call.
struct KJpegErrors {
  // Must stay the first member: libjpeg knows only the address of Manager, and OnJpegError casts
  // it back to the whole struct.
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  std::string* Reason;
};

[[noreturn]] void OnJpegError(j_common_ptr jpeg) {
  auto* errors = reinterpret_cast<KJpegErrors*>(jpeg->err);
  char message[JMSG_LENGTH_MAX];
  jpeg->err->format_message(jpeg, message);
  *errors->Reason = message;
  std::longjmp(errors->Jump, 1);
}

// libjpeg passes -1 for a warning and 0 or more for trace messages; the latter are dropped.
void OnJpegMessage(j_common_ptr jpeg, int level) {
  if (level < 0) {
    OnJpegError(jpeg);
  }
}

// The accurate integer IDCT and smooth upsampling; grey to RGB, CMYK and
// YCCK (Adobe's inverted samples) as CMYK.
bool DecodeJpeg(const KBytes& file, KPixels& pixels, std::string& error) {
  jpeg_decompress_struct jpeg{};
  KJpegErrors errors{};
  errors.Reason = &error;
  jpeg.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = OnJpegError;
  errors.Manager.emit_message = OnJpegMessage;
  // Set before the decompressor is created, since creation can already report an error. The zeroed
  // struct lets the destroy call cope with a creation that got nowhere.
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  jpeg_create_decompress(&jpeg);
  // Only points at the file's bytes, which must stay in place until decoding ends.
  jpeg_mem_src(&jpeg, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&jpeg, TRUE);
  // The settings from here to the output colour space follow jpeg_read_header because it fills in
  // the defaults, and precede jpeg_start_decompress because that puts them to use.
  jpeg.dct_method = JDCT_ISLOW;
  jpeg.do_fancy_upsampling = TRUE;
  const bool cmyk = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
  jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&jpeg);
  pixels.Width = jpeg.output_width;
  pixels.Height = jpeg.output_height;
  pixels.Depth = static_cast<unsigned>(jpeg.output_components);
  pixels.TupleType = cmyk ? "CMYK" : "RGB";
  pixels.Samples.assign(static_cast<size_t>(pixels.Width) * pixels.Height * pixels.Depth, 0);
  // jpeg_read_scanlines advances output_scanline itself, so the loop needs no counter.
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = &pixels.Samples[static_cast<size_t>(jpeg.output_scanline) * pixels.Width * pixels.Depth];
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return true;
}

bool EncodeJpeg(const KPixels& pixels, bool optimized, KBytes& file, std::string& error) {
  jpeg_compress_struct jpeg{};
  KJpegErrors errors{};
  errors.Reason = &error;
  jpeg.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = OnJpegError;
  errors.Manager.emit_message = OnJpegMessage;
  // A null buffer makes jpeg_mem_dest allocate one with malloc and replace it as the output grows.
  // It belongs to this function, and jpeg_destroy_compress does not free it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.Jump)) {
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
  // Derives the defaults from in_color_space, so that is set before, and all overrides come after.
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 90, TRUE);
  jpeg.dct_method = JDCT_ISLOW;
  // The default gives brightness 2x2 and the two colour components 1x1, which halves the colour
  // resolution. Brightness at 1x1 makes all three equal, that is 4:4:4.
  jpeg.comp_info[0].h_samp_factor = 1;
  jpeg.comp_info[0].v_samp_factor = 1;
  jpeg.optimize_coding = optimized ? TRUE : FALSE;
  jpeg_start_compress(&jpeg, TRUE);
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(&pixels.Samples[static_cast<size_t>(jpeg.next_scanline) * pixels.Width * 3]);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  // Flushes the last bytes and sets buffer and size to their final values, so the copy must wait
  // for it.
  jpeg_finish_compress(&jpeg);
  file.assign(buffer, buffer + size);
  jpeg_destroy_compress(&jpeg);
  std::free(buffer);
  return true;
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "picture_codec_probe: %s\n", reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "versions" && argc == 2) {
    std::printf("zlib %s, libpng %s, libjpeg-turbo %s\n", zlibVersion(), png_get_libpng_ver(nullptr),
                QUORREL_AS_TEXT(LIBJPEG_TURBO_VERSION));
    return 0;
  }
  if (argc != 4 ||
      (command != "decode" && command != "png" && command != "jpeg" && command != "jpeg-optimized")) {
    return Fail("usage: picture_codec_probe versions | decode|png|jpeg|jpeg-optimized IN OUT");
  }
  KBytes input;
  if (!ReadFile(argv[2], input)) {
    return Fail(std::string("cannot read ") + argv[2]);
  }
  std::string error;
  KPixels pixels;
  KBytes output;
  if (command == "decode") {
    // The size test keeps png_sig_cmp within the input. Anything without the PNG signature goes to
    // the JPEG decoder, whose error then becomes the reason.
    const bool png = input.size() >= 8 && png_sig_cmp(input.data(), 0, 8) == 0;
    std::vector<png_bytep> rows;
    if (!(png ? DecodePng(input, pixels, rows, error) : DecodeJpeg(input, pixels, error))) {
      return Fail(error);
    }
    output = PamFile(pixels);
  } else if (!ParsePpm(input, pixels, error) ||
             !(command == "png" ? EncodePng(pixels, output, error)
                                : EncodeJpeg(pixels, command == "jpeg-optimized", output, error))) {
    return Fail(error);
  }
  // The output file is opened only once all the bytes exist, so a failed decode or encode leaves
  // an older file at that path untouched.
  if (!WriteFile(argv[3], output)) {
    return Fail(std::string("cannot write ") + argv[3]);
  }
  return 0;
}
