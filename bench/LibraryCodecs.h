// The plain limits of the PNG and JPEG benchmarks: libpng and libjpeg-turbo
// called directly, as their own documentation shows, on an interleaved
// buffer of 8-bit RGB pixels (width x 3 bytes a row), with the settings the
// program's readers and writers use unless a function says otherwise. The
// benchmarks' one file that includes the libraries' headers.
#ifndef QUORREL_BENCH_LIBRARYCODECS_H
#define QUORREL_BENCH_LIBRARYCODECS_H

#include <cstddef>
#include <string>

namespace BenchCodecs {

// The file's pixels in a fresh buffer of their size (malloc, not cleared:
// the caller frees it), or null on any error. PNG: an 8-bit RGB file as the
// library gives it. JPEG: the accurate integer IDCT, smooth upsampling, RGB
// output.
unsigned char* DecodePng(const std::string& path, int& width, int& height);
unsigned char* DecodeJpeg(const std::string& path, int& width, int& height);

// Writes the pixels to path with stdio (no new file beside it, no rename)
// and syncs the file to the disk, as a save does:
// PNG at zlib level 3 with the Up filter and the default strategy, or with
// libpng's defaults; JPEG at quality 90, 4:4:4, the accurate integer DCT,
// with standard or optimised Huffman tables. The file's size, or 0 on an
// error.
size_t EncodePng(const unsigned char* pixels, int width, int height, const std::string& path,
                 bool libraryDefaults);
size_t EncodeJpeg(const unsigned char* pixels, int width, int height, const std::string& path,
                  bool optimised);

}  // namespace BenchCodecs

#endif
