// The JPEG reader and writer, through libjpeg-turbo's libjpeg API: the one
// file that includes jpeglib.h.
//
// The library reports errors through a handler that must not return; ours
// leaves by longjmp. Each stretch of library calls runs in a function of its
// own that holds setjmp and no object with a destructor (so that the jump
// skips none), with all state in a record in the caller's frame (so that
// nothing the jump returns to is indeterminate). The callers own the C++
// objects and the library's state, and release them on every path.
//
// Writing: baseline, quality 90, 4:4:4, the accurate integer DCT, and the
// standard Huffman tables. Tables optimised for the picture made files 2 to
// 16 % smaller (median 8 %) on photos, screenshots and a chart, but took 2
// to 3 times as long to encode (12 MP: 90 against 32 ms), and the library
// then holds every coefficient of the picture (72 MB at 12 MP) for a second
// pass: bench/README.md has the figures.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "KExifOrientation.h"
#include "KOrientedRows.h"
#include "image/KFileBytes.h"
#include "image/KFileSystem.h"
#include "image/KInterleave.h"
#include "image/KLimits.h"
#include "image/KRgb.h"
#include "image/formats/KJpegFormat.h"
#include "image/formats/KPictureFormats.h"

namespace {

// The file is read in pieces of this size.
constexpr size_t kInputBytes = size_t{1} << 16;
// Encoded bytes are gathered into blocks of this size before each write.
constexpr size_t kOutputBytes = size_t{1} << 18;
// Rows asked of the library at a time. A picture turned by a quarter takes
// them as columns, each shown row then receiving this many samples at once.
constexpr int kStripRows = 64;
constexpr int kUprightStripRows = 16;
// What the library may take beside a multi-scan file's coefficients: its
// rows, tables and the saved markers.
constexpr int64_t kLibraryWorkingBytes = int64_t{64} << 20;
// The largest side a JPEG can have.
constexpr int kMaxJpegSide = 65500;
constexpr int kWriteQuality = 90;
// Load's result codes: this plus 8 for each component.
constexpr int kJpegCodeBase = 400;

// How a stretch of library calls ended early.
enum class KJpegStop {
  None,
  Library,      // the library's error, or a warning that refuses the file
  EndsEarly,    // the file ended before the picture's end
  ReadFailed,   // the file could not be read
  TooManyScans  // more than kMaxJpegScans scans
};

// Everything a decode touches, in the caller's frame. Zero-initialised, so
// that jpeg_destroy_decompress is safe however far the decode came.
struct KJpegReading {
  jpeg_decompress_struct Info;
  jpeg_error_mgr Errors;
  jpeg_source_mgr Input;
  jpeg_progress_mgr Progress;
  std::jmp_buf Jump;
  KByteSource* Bytes;
  unsigned char* Buffer;
  KJpegStop Stop;
  int Code;  // the library's message code when Stop is Library
  int Parameter;
  char Message[JMSG_LENGTH_MAX];
};

KJpegReading* ReadingOf(j_common_ptr info) { return static_cast<KJpegReading*>(info->client_data); }

[[noreturn]] void StopReading(j_common_ptr info, KJpegStop stop) {
  KJpegReading* reading = ReadingOf(info);
  reading->Stop = stop;
  if (stop == KJpegStop::Library) {
    reading->Code = info->err->msg_code;
    reading->Parameter = info->err->msg_parm.i[0];
    (*info->err->format_message)(info, reading->Message);
  }
  std::longjmp(reading->Jump, 1);
}

void OnReadError(j_common_ptr info) { StopReading(info, KJpegStop::Library); }

// Warnings that leave the picture as its writer meant it: an unknown JFIF
// version or Adobe transform code (the library then goes by the
// components), a damaged ICC marker (profiles are not read).
bool HarmlessWarning(int code) {
  return code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC;
}

void OnReadMessage(j_common_ptr info, int level) {
  // Level -1 is a warning; higher levels are traces, never shown.
  if (level < 0 && !HarmlessWarning(info->err->msg_code)) {
    if (info->err->msg_code == JWRN_JPEG_EOF) {
      StopReading(info, KJpegStop::EndsEarly);
    }
    StopReading(info, KJpegStop::Library);
  }
}

void OnMessageShown(j_common_ptr) {}

// The library's own error manager, with its error exit and its messages
// going to the handlers given and nothing printed, for a decode and an
// encode alike.
jpeg_error_mgr* RoutedErrors(jpeg_error_mgr& errors, void (*onError)(j_common_ptr),
                             void (*onMessage)(j_common_ptr, int)) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors);
  errors.error_exit = onError;
  errors.emit_message = onMessage;
  errors.output_message = OnMessageShown;
  return manager;
}

void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxJpegScans) {
    StopReading(info, KJpegStop::TooManyScans);
  }
}

void OnInputStart(j_decompress_ptr) {}

boolean OnInputNeeded(j_decompress_ptr info) {
  KJpegReading* reading = ReadingOf(reinterpret_cast<j_common_ptr>(info));
  const size_t got = reading->Bytes->Read(reading->Buffer, kInputBytes);
  if (got == 0) {
    StopReading(reinterpret_cast<j_common_ptr>(info),
                reading->Bytes->Failed() ? KJpegStop::ReadFailed : KJpegStop::EndsEarly);
  }
  reading->Input.next_input_byte = reading->Buffer;
  reading->Input.bytes_in_buffer = got;
  return TRUE;
}

void OnInputSkipped(j_decompress_ptr info, long count) {
  jpeg_source_mgr* input = info->src;
  while (count > 0) {
    if (input->bytes_in_buffer == 0) {
      OnInputNeeded(info);
    }
    const size_t step = static_cast<size_t>(count) < input->bytes_in_buffer ? static_cast<size_t>(count)
                                                                            : input->bytes_in_buffer;
    input->next_input_byte += step;
    input->bytes_in_buffer -= step;
    count -= static_cast<long>(step);
  }
}

void OnInputEnd(j_decompress_ptr) {}

// What the first stretch learns for the caller.
struct KJpegHeader {
  int StoredWidth = 0;
  int StoredHeight = 0;
  int OutputWidth = 0;
  int OutputHeight = 0;
  int Components = 0;        // in the file
  int OutputComponents = 0;  // per pixel of the rows the library gives
  int64_t CoefficientBytes = 0;
  KOrientation Orientation = KOrientation::Normal;
  bool Supported = true;  // a colour space this reader converts
  bool Reduced = false;   // decoded at a scale below 8/8
};

// The first stretch: reads the header and the markers before the first
// scan, and chooses the output. A box of negative sides asks for the full
// size.
bool PrepareDecode(KJpegReading& reading, int boxWidth, int boxHeight, KJpegHeader& header) {
  jpeg_decompress_struct& info = reading.Info;
  if (setjmp(reading.Jump) != 0) {
    return false;
  }
  jpeg_create_decompress(&info);
  info.src = &reading.Input;
  info.progress = &reading.Progress;
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);

  header.StoredWidth = static_cast<int>(info.image_width);
  header.StoredHeight = static_cast<int>(info.image_height);
  header.Components = info.num_components;
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
      header.Orientation = ExifOrientation(marker->data, marker->data_length);
      break;
    }
  }
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      info.out_color_space = JCS_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info.out_color_space = JCS_CMYK;
      break;
    default:
      header.Supported = false;
      return true;
  }
  // djpeg's defaults, and never the floating-point IDCT, whose results
  // differ between builds.
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;

  // A multi-scan file keeps every coefficient of the picture: that is the
  // library's one large block, and all it may take beside its working
  // memory (jdcoefct.c sizes it so).
  header.CoefficientBytes = 0;
  for (int k = 0; k < info.num_components; ++k) {
    const jpeg_component_info& component = info.comp_info[k];
    const int64_t across = (component.width_in_blocks + component.h_samp_factor - 1) /
                           component.h_samp_factor * component.h_samp_factor;
    const int64_t down = (component.height_in_blocks + component.v_samp_factor - 1) /
                         component.v_samp_factor * component.v_samp_factor;
    header.CoefficientBytes += across * down * static_cast<int64_t>(sizeof(JBLOCK));
  }

  // The smallest scale whose result still covers the box as shown.
  const bool swaps = SwapsSides(header.Orientation);
  const auto wide = static_cast<JDIMENSION>(swaps ? boxHeight : boxWidth);
  const auto high = static_cast<JDIMENSION>(swaps ? boxWidth : boxHeight);
  info.scale_denom = 8;
  for (unsigned eighths = boxWidth < 0 ? 8 : 1; eighths <= 8; ++eighths) {
    info.scale_num = eighths;
    jpeg_calc_output_dimensions(&info);
    if (info.output_width >= wide && info.output_height >= high) {
      break;
    }
  }
  header.Reduced = info.scale_num < 8;
  header.OutputWidth = static_cast<int>(info.output_width);
  header.OutputHeight = static_cast<int>(info.output_height);
  header.OutputComponents = info.output_components;
  return true;
}

// Adobe's CMYK (and YCCK, which the library turns into it) is stored
// inverted: 255 is no ink. Red is then c x k / 255 rounded, as djpeg
// writes such a file as RGB; the row is rewritten in place, three bytes a
// pixel.
void CmykToRgb(unsigned char* row, int width) {
  unsigned char* out = row;
  for (int x = 0; x < width; ++x, row += 4, out += 3) {
    const unsigned k = row[3];
    out[0] = static_cast<unsigned char>((row[0] * k + 127) / 255);
    out[1] = static_cast<unsigned char>((row[1] * k + 127) / 255);
    out[2] = static_cast<unsigned char>((row[2] * k + 127) / 255);
  }
}

// The second stretch: decodes every row into the picture.
bool DecodeRows(KJpegReading& reading, unsigned char* const* strip, int stripRows, KOrientedRows& placer) {
  jpeg_decompress_struct& info = reading.Info;
  if (setjmp(reading.Jump) != 0) {
    return false;
  }
  jpeg_start_decompress(&info);
  const bool cmyk = info.out_color_space == JCS_CMYK;
  const int channels = cmyk ? 3 : info.output_components;
  while (info.output_scanline < info.output_height) {
    int count = 0;
    while (count < stripRows && info.output_scanline < info.output_height) {
      const JDIMENSION got = jpeg_read_scanlines(&info, const_cast<JSAMPARRAY>(strip + count),
                                                 static_cast<JDIMENSION>(stripRows - count));
      if (got == 0) {
        StopReading(reinterpret_cast<j_common_ptr>(&info), KJpegStop::EndsEarly);
      }
      count += static_cast<int>(got);
    }
    if (cmyk) {
      for (int k = 0; k < count; ++k) {
        CmykToRgb(strip[k], static_cast<int>(info.output_width));
      }
    }
    placer.Place(strip, count, channels);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The refusal of a stretch that stopped. A file the library finds damaged
// is Damaged, one of a kind that is not read Unsupported, in its words.
int RefuseReading(const KJpegReading& reading, KLoadProblem& problem) {
  switch (reading.Stop) {
    case KJpegStop::EndsEarly:
      return RefuseLoad(problem, KLoadFailure::Truncated, "the JPEG file ends early");
    case KJpegStop::ReadFailed:
      return RefuseLoad(problem, KLoadFailure::Unreadable, "the file cannot be read");
    case KJpegStop::TooManyScans:
      return RefuseLoad(problem, KLoadFailure::Unsupported,
                        "a JPEG of more than " + std::to_string(kMaxJpegScans) + " scans is not read");
    case KJpegStop::None:
    case KJpegStop::Library:
      break;
  }
  switch (reading.Code) {
    case JERR_BAD_PRECISION:
      if (reading.Parameter == 12) {
        return RefuseLoad(problem, KLoadFailure::Unsupported,
                          "a 12-bit JPEG: only JPEGs of 8-bit samples are read");
      }
      break;
    case JERR_OUT_OF_MEMORY:
      return RefuseLoad(problem, KLoadFailure::OutOfMemory, DefaultLoadReason(KLoadFailure::OutOfMemory));
    case JERR_IMAGE_TOO_BIG:
      return RefuseLoad(problem, KLoadFailure::TooLarge,
                        "a JPEG larger than " + std::to_string(kMaxJpegSide) + " pixels a side");
    case JERR_NO_BACKING_STORE:
      return RefuseLoad(problem, KLoadFailure::TooLarge,
                        "the JPEG needs more memory than a picture of its size");
    default:
      break;
  }
  return RefuseLoad(problem, KLoadFailure::Damaged, std::string("JPEG: ") + reading.Message);
}

// Releases the library's state however the decode ends.
struct KDecompressOwner {
  jpeg_decompress_struct* Info;
  ~KDecompressOwner() { jpeg_destroy_decompress(Info); }
};

// A box of negative sides asks for the full size. size, where given, gets
// the full size as shown.
int ReadJpegScaled(KByteSource& source, int boxWidth, int boxHeight, KRgb& picture, KPictureSize* size,
                   KLoadProblem& problem) {
  try {
    std::vector<unsigned char> input(kInputBytes);
    KJpegReading reading{};
    reading.Bytes = &source;
    reading.Buffer = input.data();
    reading.Info.client_data = &reading;
    reading.Info.err = RoutedErrors(reading.Errors, OnReadError, OnReadMessage);
    reading.Input.init_source = OnInputStart;
    reading.Input.fill_input_buffer = OnInputNeeded;
    reading.Input.skip_input_data = OnInputSkipped;
    reading.Input.resync_to_restart = jpeg_resync_to_restart;
    reading.Input.term_source = OnInputEnd;
    reading.Progress.progress_monitor = OnProgress;
    const KDecompressOwner owner{&reading.Info};

    KJpegHeader header;
    if (!PrepareDecode(reading, boxWidth, boxHeight, header)) {
      return RefuseReading(reading, problem);
    }
    if (!header.Supported) {
      return RefuseLoad(problem, KLoadFailure::Unsupported,
                        "a JPEG of " + std::to_string(header.Components) +
                            " components in no colour space this program reads");
    }
    // A reduced size is decoded from the coefficients of the full one, which
    // the library holds: the one size gate is asked of that size too.
    if (header.Reduced && !PictureSizeAllowed(header.StoredWidth, header.StoredHeight)) {
      return RefuseLoad(problem, KLoadFailure::TooLarge, DefaultLoadReason(KLoadFailure::TooLarge));
    }
    const bool swaps = SwapsSides(header.Orientation);
    if (size != nullptr) {
      *size = swaps ? KPictureSize{header.StoredHeight, header.StoredWidth}
                    : KPictureSize{header.StoredWidth, header.StoredHeight};
    }
    const int shownWidth = swaps ? header.OutputHeight : header.OutputWidth;
    const int shownHeight = swaps ? header.OutputWidth : header.OutputHeight;
    if (!ObtainPicture(picture, shownWidth, shownHeight, header.OutputComponents == 1 ? 8 : 24, 0,
                       shownHeight, problem)) {
      return 0;
    }
    // The limit is a long, 32 bits on Windows: a larger one is left unset
    // there and elsewhere alike, which lets the library take what it needs,
    // the same amount.
    const int64_t libraryLimit = header.CoefficientBytes + kLibraryWorkingBytes;
    if (libraryLimit <= std::numeric_limits<long>::max()) {
      reading.Info.mem->max_memory_to_use = static_cast<long>(libraryLimit);
    }
    const int stripRows = swaps ? kStripRows : kUprightStripRows;
    const auto rowBytes =
        static_cast<size_t>(header.OutputWidth) * static_cast<size_t>(header.OutputComponents);
    std::vector<unsigned char> strip(rowBytes * stripRows);
    std::vector<unsigned char*> rows(stripRows);
    for (int k = 0; k < stripRows; ++k) {
      rows[k] = strip.data() + rowBytes * static_cast<size_t>(k);
    }
    KOrientedRows placer(picture, header.OutputWidth, header.OutputHeight, header.Orientation);
    if (!DecodeRows(reading, rows.data(), stripRows, placer)) {
      return RefuseReading(reading, problem);
    }
    return kJpegCodeBase + 8 * header.Components;
  } catch (const std::bad_alloc&) {
    return RefuseLoad(problem, KLoadFailure::OutOfMemory, DefaultLoadReason(KLoadFailure::OutOfMemory));
  }
}

// Everything an encode touches, in the caller's frame.
struct KJpegWriting {
  jpeg_compress_struct Info;
  jpeg_error_mgr Errors;
  jpeg_destination_mgr Output;
  std::jmp_buf Jump;
  KFileSystem::KReplacement* Replacement;
  unsigned char* Buffer;
  bool WriteFailed;
  char Message[JMSG_LENGTH_MAX];
};

KJpegWriting* WritingOf(j_common_ptr info) { return static_cast<KJpegWriting*>(info->client_data); }

void OnWriteError(j_common_ptr info) {
  KJpegWriting* writing = WritingOf(info);
  (*info->err->format_message)(info, writing->Message);
  std::longjmp(writing->Jump, 1);
}

// An encoder's messages are traces and notes about its own settings.
void OnWriteMessage(j_common_ptr, int) {}

void OnOutputStart(j_compress_ptr info) {
  KJpegWriting* writing = WritingOf(reinterpret_cast<j_common_ptr>(info));
  writing->Output.next_output_byte = writing->Buffer;
  writing->Output.free_in_buffer = kOutputBytes;
}

void WriteBlock(j_compress_ptr info, size_t count) {
  KJpegWriting* writing = WritingOf(reinterpret_cast<j_common_ptr>(info));
  if (count > 0 && !KFileSystem::WriteReplacement(writing->Replacement, writing->Buffer, count)) {
    writing->WriteFailed = true;
    ERREXIT(info, JERR_FILE_WRITE);
  }
}

boolean OnOutputFull(j_compress_ptr info) {
  // The library calls this with the whole block full, whatever
  // free_in_buffer says.
  WriteBlock(info, kOutputBytes);
  OnOutputStart(info);
  return TRUE;
}

void OnOutputEnd(j_compress_ptr info) {
  KJpegWriting* writing = WritingOf(reinterpret_cast<j_common_ptr>(info));
  WriteBlock(info, kOutputBytes - writing->Output.free_in_buffer);
}

bool EncodeRows(KJpegWriting& writing, const KRgb& picture, unsigned char* row) {
  jpeg_compress_struct& info = writing.Info;
  if (setjmp(writing.Jump) != 0) {
    return false;
  }
  jpeg_create_compress(&info);
  info.dest = &writing.Output;
  info.image_width = static_cast<JDIMENSION>(picture.Width);
  info.image_height = static_cast<JDIMENSION>(picture.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kWriteQuality, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.optimize_coding = FALSE;
  for (int k = 0; k < info.num_components; ++k) {
    info.comp_info[k].h_samp_factor = 1;
    info.comp_info[k].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < picture.Height; ++y) {
    JoinPixels(picture.R[y], picture.G[y], picture.B[y], row, static_cast<size_t>(picture.Width));
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

struct KCompressOwner {
  jpeg_compress_struct* Info;
  ~KCompressOwner() { jpeg_destroy_compress(Info); }
};

}  // namespace

int ReadJpeg(KByteSource& source, KRgb& picture, KLoadProblem& problem) {
  return ReadJpegScaled(source, -1, -1, picture, nullptr, problem);
}

int ReadJpegPreview(KByteSource& source, int boxWidth, int boxHeight, KRgb& picture, KPictureSize& size,
                    KLoadProblem& problem) {
  size = KPictureSize();
  const int code = ReadJpegScaled(source, boxWidth < 0 ? 0 : boxWidth, boxHeight < 0 ? 0 : boxHeight, picture,
                                  &size, problem);
  if (code == 0) {
    size = KPictureSize();
  }
  return code;
}

bool WriteJpeg(const KRgb& picture, KFileSystem::KReplacement* replacement, KSaveProblem& problem) {
  if (picture.Width < 1 || picture.Height < 1 || picture.R == nullptr || picture.G == nullptr ||
      picture.B == nullptr) {
    problem.Reason = "a JPEG cannot hold a picture without pixels";
    return false;
  }
  if (picture.Width > kMaxJpegSide || picture.Height > kMaxJpegSide) {
    problem.Reason = "a JPEG is at most " + std::to_string(kMaxJpegSide) + " pixels wide and high";
    return false;
  }
  try {
    std::vector<unsigned char> output(kOutputBytes);
    std::vector<unsigned char> row(static_cast<size_t>(picture.Width) * 3);
    KJpegWriting writing{};
    writing.Replacement = replacement;
    writing.Buffer = output.data();
    writing.Info.client_data = &writing;
    writing.Info.err = RoutedErrors(writing.Errors, OnWriteError, OnWriteMessage);
    writing.Output.init_destination = OnOutputStart;
    writing.Output.empty_output_buffer = OnOutputFull;
    writing.Output.term_destination = OnOutputEnd;
    const KCompressOwner owner{&writing.Info};
    if (!EncodeRows(writing, picture, row.data())) {
      problem.Reason =
          writing.WriteFailed ? "the file cannot be written" : std::string("JPEG: ") + writing.Message;
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    problem.Reason = "out of memory";
    return false;
  }
}
