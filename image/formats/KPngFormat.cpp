// The PNG reader and writer, through libpng and zlib: the one file that
// includes png.h.
//
// libpng reports errors through a handler that must not return; ours
// leaves by png_longjmp. Each stretch of library calls runs in a function
// of its own that holds setjmp and no object with a destructor (so that
// the jump skips none), with all state in a record in the caller's frame
// (so that nothing the jump returns to is indeterminate). The callers own
// the C++ objects and the library's state, and release them on every path.
//
// Writing: zlib level 3, the Up filter on every row and zlib's default
// strategy, where libpng's defaults are level 6, a filter chosen per row
// among all five, and the filtered strategy. Measured on photos,
// screenshots and a chart (bench/README.md): 3.3 to 5 times as fast as
// libpng's defaults, the files of photos 14 to 22 % larger, of screenshots
// from 5 % smaller to 8 % larger.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "image/KFileBytes.h"
#include "image/KFileSystem.h"
#include "image/KInterleave.h"
#include "image/KRgb.h"
#include "image/KRgbStorage.h"
#include "image/formats/KPictureFormats.h"
#include "image/formats/KPngFormat.h"

namespace {

// The file is read in pieces of this size (libpng asks for a few bytes at
// a time), and encoded bytes are gathered into blocks of this size.
constexpr size_t kInputBytes = size_t{1} << 16;
constexpr size_t kOutputBytes = size_t{1} << 18;
// The largest chunk libpng may take into memory: its own default. Only
// PLTE and tRNS are kept, far smaller; every other chunk is skipped unread
// (its CRC still checked), but one claiming more than this is refused.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;
// The format's own limit on each side: the size gate (PictureSizeAllowed)
// decides, not libpng's smaller default.
constexpr png_uint_32 kMaxSide = 0x7FFFFFFF;
constexpr int kWriteLevel = 3;
constexpr size_t kMessageBytes = 200;
// Load's result codes: this plus the file's bits per pixel.
constexpr int kPngCodeBase = 300;

// Adam7: where each of the seven passes starts and how far apart its
// pixels lie.
struct KPass {
  int StartX;
  int StartY;
  int StepX;
  int StepY;
};
constexpr KPass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr KPass kWhole = {0, 0, 1, 1};

// The pixels of one pass in a picture width x height, rounded up.
int PassCount(int extent, int start, int step) {
  return extent > start ? (extent - start + step - 1) / step : 0;
}

enum class KPngStop { None, Library, EndsEarly, ReadFailed, WriteFailed };

// Everything a decode touches, in the caller's frame.
struct KPngReading {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  KByteSource* Bytes = nullptr;
  unsigned char* Buffer = nullptr;
  size_t Held = 0;  // bytes of Buffer read from the file
  size_t Next = 0;  // the first of them not yet given to libpng
  KPngStop Stop = KPngStop::None;
  char Message[kMessageBytes] = {};
};

void OnWarning(png_structp, png_const_charp) {}

void OnReadError(png_structp png, png_const_charp message) {
  auto* reading = static_cast<KPngReading*>(png_get_error_ptr(png));
  if (reading->Stop == KPngStop::None) {
    reading->Stop = KPngStop::Library;
    std::snprintf(reading->Message, sizeof reading->Message, "%s", message);
  }
  png_longjmp(png, 1);
}

void OnRead(png_structp png, png_bytep data, size_t length) {
  auto* reading = static_cast<KPngReading*>(png_get_io_ptr(png));
  while (length > 0) {
    if (reading->Next == reading->Held) {
      reading->Held = reading->Bytes->Read(reading->Buffer, kInputBytes);
      reading->Next = 0;
      if (reading->Held == 0) {
        reading->Stop = reading->Bytes->Failed() ? KPngStop::ReadFailed : KPngStop::EndsEarly;
        png_longjmp(png, 1);
      }
    }
    const size_t step = length < reading->Held - reading->Next ? length : reading->Held - reading->Next;
    std::memcpy(data, reading->Buffer + reading->Next, step);
    reading->Next += step;
    data += step;
    length -= step;
  }
}

// What the first stretch learns for the caller.
struct KPngHeader {
  int Width = 0;
  int Height = 0;
  int FileBits = 0;  // bits per pixel in the file
  bool Grey = false;
  bool Interlaced = false;
  int Channels = 0;  // per pixel of the rows libpng gives: grey, grey + alpha, RGB, RGBA
  bool Sixteen = false;
  size_t RowBytes = 0;
};

// The first stretch: the signature and every chunk up to the image data,
// then the transformations to 8- or 16-bit grey or RGB, with or without
// alpha.
bool PrepareDecode(KPngReading& reading, KPngHeader& header) {
  png_structp png = reading.Png;
  png_infop info = reading.Info;
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // Colour management, text, time and every other ancillary chunk are
  // skipped unread, so that no fault in one can refuse a picture; a CRC
  // error refuses the file in any chunk.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  header.Width = static_cast<int>(width);
  header.Height = static_cast<int>(height);
  header.Grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
  header.Interlaced = interlace != PNG_INTERLACE_NONE;
  header.FileBits = bitDepth * png_get_channels(png, info);
  // Palettes to RGB, grey below 8 bits to 8, tRNS to an alpha channel.
  // Interlacing is left to us: each pass's rows go straight to their pixels
  // in the planes, so that no whole image is held.
  png_set_expand(png);
  png_read_update_info(png, info);
  header.Channels = png_get_channels(png, info);
  header.Sixteen = png_get_bit_depth(png, info) == 16;
  header.RowBytes = png_get_rowbytes(png, info);
  return true;
}

// An 8-bit value from a 16-bit one, as the 16-bit PNM samples are scaled.
inline unsigned Scale16(const unsigned char* sample) {
  const unsigned value = static_cast<unsigned>(sample[0]) << 8 | sample[1];
  return (value * 255 + 32767) / 65535;
}

// A colour value composited over white by alpha, all of 8 bits.
inline unsigned char OverWhite(unsigned colour, unsigned alpha) {
  return static_cast<unsigned char>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Puts count pixels of a row libpng gave into row y of the planes, from
// column startX on, stepX apart.
template <int kChannels, bool kSixteen>
void PlacePixels(const unsigned char* in, int count, unsigned char* red, unsigned char* green,
                 unsigned char* blue, int startX, int stepX) {
  constexpr int kBytes = kSixteen ? 2 : 1;
  constexpr bool kAlpha = kChannels == 2 || kChannels == 4;
  constexpr bool kColour = kChannels >= 3;
  if (kChannels == 3 && !kSixteen && stepX == 1) {
    SplitPixels(in, red + startX, green + startX, blue + startX, static_cast<size_t>(count));
    return;
  }
  for (int k = 0, x = startX; k < count; ++k, x += stepX, in += kChannels * kBytes) {
    unsigned samples[4];
    for (int c = 0; c < kChannels; ++c) {
      samples[c] = kSixteen ? Scale16(in + 2 * c) : in[c];
    }
    unsigned r = samples[0];
    unsigned g = kColour ? samples[1] : samples[0];
    unsigned b = kColour ? samples[2] : samples[0];
    if (kAlpha) {
      const unsigned alpha = samples[kChannels - 1];
      r = OverWhite(r, alpha);
      g = OverWhite(g, alpha);
      b = OverWhite(b, alpha);
    }
    red[x] = static_cast<unsigned char>(r);
    green[x] = static_cast<unsigned char>(g);
    blue[x] = static_cast<unsigned char>(b);
  }
}

using KPlacePixels = void (*)(const unsigned char*, int, unsigned char*, unsigned char*, unsigned char*, int,
                              int);

KPlacePixels PlacerFor(int channels, bool sixteen) {
  static constexpr KPlacePixels kPlacers[2][4] = {
      {PlacePixels<1, false>, PlacePixels<2, false>, PlacePixels<3, false>, PlacePixels<4, false>},
      {PlacePixels<1, true>, PlacePixels<2, true>, PlacePixels<3, true>, PlacePixels<4, true>}};
  return kPlacers[sixteen ? 1 : 0][channels - 1];
}

// The second stretch: every row of every pass into the planes, then the
// chunks after the image up to IEND, so that a damaged or cut tail refuses
// the file too.
bool DecodeRows(KPngReading& reading, const KPngHeader& header, KRgb& picture, unsigned char* row) {
  png_structp png = reading.Png;
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  const KPlacePixels place = PlacerFor(header.Channels, header.Sixteen);
  const int passes = header.Interlaced ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const KPass& pass = header.Interlaced ? kAdam7[p] : kWhole;
    const int columns = PassCount(header.Width, pass.StartX, pass.StepX);
    const int rows = PassCount(header.Height, pass.StartY, pass.StepY);
    // libpng skips a pass without pixels, as the format does.
    if (columns == 0 || rows == 0) {
      continue;
    }
    for (int k = 0; k < rows; ++k) {
      png_read_row(png, row, nullptr);
      const int y = pass.StartY + k * pass.StepY;
      place(row, columns, picture.R[y], picture.G[y], picture.B[y], pass.StartX, pass.StepX);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

// The refusal of a stretch that stopped. libpng reads every valid PNG: a
// file it refuses is damaged, in its words.
int RefuseReading(const KPngReading& reading, KLoadProblem& problem) {
  switch (reading.Stop) {
    case KPngStop::EndsEarly:
      return RefuseLoad(problem, KLoadFailure::Truncated, "the PNG file ends early");
    case KPngStop::ReadFailed:
      return RefuseLoad(problem, KLoadFailure::Unreadable, "the file cannot be read");
    default:
      break;
  }
  return RefuseLoad(problem, KLoadFailure::Damaged, std::string("PNG: ") + reading.Message);
}

struct KReadOwner {
  KPngReading* Reading;
  ~KReadOwner() { png_destroy_read_struct(&Reading->Png, &Reading->Info, nullptr); }
};

// Everything an encode touches, in the caller's frame.
struct KPngWriting {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  KFileSystem::KReplacement* Replacement = nullptr;
  unsigned char* Buffer = nullptr;
  size_t Held = 0;
  KPngStop Stop = KPngStop::None;
  char Message[kMessageBytes] = {};
};

void OnWriteError(png_structp png, png_const_charp message) {
  auto* writing = static_cast<KPngWriting*>(png_get_error_ptr(png));
  if (writing->Stop == KPngStop::None) {
    writing->Stop = KPngStop::Library;
    std::snprintf(writing->Message, sizeof writing->Message, "%s", message);
  }
  png_longjmp(png, 1);
}

void WriteHeld(png_structp png, KPngWriting* writing) {
  if (writing->Held > 0 &&
      !KFileSystem::WriteReplacement(writing->Replacement, writing->Buffer, writing->Held)) {
    writing->Stop = KPngStop::WriteFailed;
    png_longjmp(png, 1);
  }
  writing->Held = 0;
}

void OnWrite(png_structp png, png_bytep data, size_t length) {
  auto* writing = static_cast<KPngWriting*>(png_get_io_ptr(png));
  while (length > 0) {
    if (writing->Held == kOutputBytes) {
      WriteHeld(png, writing);
    }
    const size_t step = length < kOutputBytes - writing->Held ? length : kOutputBytes - writing->Held;
    std::memcpy(writing->Buffer + writing->Held, data, step);
    writing->Held += step;
    data += step;
    length -= step;
  }
}

// libpng flushes only when asked to (png_set_flush); the blocks are written
// when full and at the end.
void OnFlush(png_structp) {}

bool EncodeRows(KPngWriting& writing, const KRgb& picture, unsigned char* row) {
  png_structp png = writing.Png;
  png_infop info = writing.Info;
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_set_write_fn(png, &writing, OnWrite, OnFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width), static_cast<png_uint_32>(picture.Height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kWriteLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_write_info(png, info);
  for (int y = 0; y < picture.Height; ++y) {
    JoinPixels(picture.R[y], picture.G[y], picture.B[y], row, static_cast<size_t>(picture.Width));
    png_write_row(png, row);
  }
  png_write_end(png, info);
  WriteHeld(png, &writing);
  return true;
}

struct KWriteOwner {
  KPngWriting* Writing;
  ~KWriteOwner() { png_destroy_write_struct(&Writing->Png, &Writing->Info); }
};

}  // namespace

int ReadPng(KByteSource& source, KRgb& picture, KLoadProblem& problem) {
  try {
    std::vector<unsigned char> input(kInputBytes);
    KPngReading reading;
    reading.Bytes = &source;
    reading.Buffer = input.data();
    const KReadOwner owner{&reading};
    reading.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, OnReadError, OnWarning);
    if (reading.Png != nullptr) {
      reading.Info = png_create_info_struct(reading.Png);
    }
    if (reading.Png == nullptr || reading.Info == nullptr) {
      return RefuseLoad(problem, KLoadFailure::OutOfMemory, DefaultLoadReason(KLoadFailure::OutOfMemory));
    }
    png_set_read_fn(reading.Png, &reading, OnRead);

    KPngHeader header;
    if (!PrepareDecode(reading, header)) {
      return RefuseReading(reading, problem);
    }
    if (!ObtainPicture(picture, header.Width, header.Height, header.Grey ? 8 : 24, 0, header.Height,
                       problem)) {
      return 0;
    }
    std::vector<unsigned char> row(header.RowBytes);
    if (!DecodeRows(reading, header, picture, row.data())) {
      return RefuseReading(reading, problem);
    }
    return kPngCodeBase + header.FileBits;
  } catch (const std::bad_alloc&) {
    return RefuseLoad(problem, KLoadFailure::OutOfMemory, DefaultLoadReason(KLoadFailure::OutOfMemory));
  }
}

bool WritePng(const KRgb& picture, KFileSystem::KReplacement* replacement, KSaveProblem& problem) {
  if (picture.Width < 1 || picture.Height < 1 || picture.R == nullptr || picture.G == nullptr ||
      picture.B == nullptr) {
    problem.Reason = "a PNG cannot hold a picture without pixels";
    return false;
  }
  try {
    std::vector<unsigned char> output(kOutputBytes);
    std::vector<unsigned char> row(static_cast<size_t>(picture.Width) * 3);
    KPngWriting writing;
    writing.Replacement = replacement;
    writing.Buffer = output.data();
    const KWriteOwner owner{&writing};
    writing.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, OnWriteError, OnWarning);
    if (writing.Png != nullptr) {
      writing.Info = png_create_info_struct(writing.Png);
    }
    if (writing.Png == nullptr || writing.Info == nullptr) {
      problem.Reason = "out of memory";
      return false;
    }
    if (!EncodeRows(writing, picture, row.data())) {
      problem.Reason = writing.Stop == KPngStop::WriteFailed ? "the file cannot be written"
                                                             : std::string("PNG: ") + writing.Message;
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    problem.Reason = "out of memory";
    return false;
  }
}
