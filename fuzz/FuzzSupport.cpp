#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "image/KFileBytes.h"
#include "image/KRgb.h"
#include "image/KSanitizers.h"
#include "image/formats/KPictureFormats.h"
#include "tests/support/PictureChecks.h"

#ifdef QUORREL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

#ifndef QUORREL_ADDRESS_SANITIZER
// Keeps the reads of every sample from being optimised away.
volatile unsigned SampleSink;
#endif

// A row must be count bytes that belong to it. AddressSanitizer answers that
// from its shadow memory at once; without it every byte is read, so that a
// short row at least shows as a fault.
void ExpectReadable(const unsigned char* row, size_t count, int code) {
#ifdef QUORREL_ADDRESS_SANITIZER
  // The call returns the first poisoned address, so null means that the whole row is addressable.
  if (__asan_region_is_poisoned(const_cast<unsigned char*>(row), count) != nullptr) {
    KFuzzFail("a row shorter than Width", code);
  }
#else
  unsigned sum = 0;
  for (size_t x = 0; x < count; ++x) {
    sum += row[x];
  }
  SampleSink = sum;
  (void)code;
#endif
}

}  // namespace

int KLoadFromMemory(const std::vector<uint8_t>& bytes, KRgb& picture, KLoadProblem& problem) {
  KByteSource source(bytes.data(), bytes.size());
  return ReadPicture(source, picture, problem);
}

void KFuzzFail(const char* what, int code) {
  std::fprintf(stderr, "quorrel fuzz check failed: %s (code %d)\n", what, code);
  std::abort();
}

void KCheckLoaded(const KRgb& picture, int code) {
  if (code == 0) {
    const std::string why = ktest::WhyNotEmpty(picture);
    if (!why.empty()) {
      KFuzzFail(("a failed load left a picture behind: " + why).c_str(), code);
    }
    return;
  }
  int depth = 0;
  switch (code) {
    case 101:
      depth = 8;
      break;
    case 102:
      depth = 24;
      break;
    case 201:
    case 204:
    case 208:
    case 216:
    case 224:
    case 232:
      depth = code - 200;
      break;
    // PNG: 300 plus the bits per pixel, where a palette (Depth 24) and grey
    // (Depth 8) may have the same; the picture's Depth says which.
    case 301:
    case 302:
    case 304:
    case 308:
    case 316:
    case 324:
    case 332:
    case 348:
    case 364:
      depth = picture.Depth == 8 ? 8 : 24;
      break;
    case 408:
      depth = 8;
      break;
    case 424:
    case 432:
      depth = 24;
      break;
    default:
      KFuzzFail("unknown result code", code);
  }
  if (picture.Depth != depth) {
    KFuzzFail("Depth does not match the result code", code);
  }
  if (picture.Width < 0 || picture.Height < 0) {
    KFuzzFail("negative size", code);
  }
  const bool none = picture.R == nullptr && picture.G == nullptr && picture.B == nullptr;
  const bool all = picture.R != nullptr && picture.G != nullptr && picture.B != nullptr;
  if (!none && !all) {
    KFuzzFail("some planes are missing", code);
  }
  if (none && picture.Width > 0 && picture.Height > 0) {
    KFuzzFail("a picture with pixels has no planes", code);
  }
  if (none) {
    return;
  }
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    for (int y = 0; y < picture.Height; ++y) {
      ExpectReadable(plane[y], static_cast<size_t>(picture.Width), code);
    }
  }
  // A grey file gives three equal planes.
  if (code == 101) {
    for (int y = 0; y < picture.Height; ++y) {
      if (std::memcmp(picture.R[y], picture.G[y], static_cast<size_t>(picture.Width)) != 0 ||
          std::memcmp(picture.R[y], picture.B[y], static_cast<size_t>(picture.Width)) != 0) {
        KFuzzFail("a grey picture whose planes differ", code);
      }
    }
  }
}

void KCheckLoaded(const KRgb& picture, int code, const KLoadProblem& problem) {
  KCheckLoaded(picture, code);
  if (code == 0 && (problem.Failure == KLoadFailure::None || problem.Reason.empty())) {
    KFuzzFail("a refusal that does not say why", code);
  }
  if (code != 0 && (problem.Failure != KLoadFailure::None || !problem.Reason.empty())) {
    KFuzzFail("a success with a reason for failure", code);
  }
}

void KCheckZeroTail(const std::vector<uint8_t>& bytes, const KRgb& picture, int code) {
  // Faults of this kind sit where the file ends: a partly read row or piece,
  // the first row that is missing. A few kilobytes reach past them, and keep
  // the byte-by-byte header scans of a PNM file short.
  constexpr size_t kTail = 4096;
  std::vector<uint8_t> longer = bytes;
  longer.resize(bytes.size() + kTail, 0);
  KRgb padded;
  KLoadProblem problem;
  const int paddedCode = KLoadFromMemory(longer, padded, problem);
  if (paddedCode != code) {
    KFuzzFail("zero bytes behind the end of the file change the result code", paddedCode);
  }
  if (padded.Depth != picture.Depth || !KSamePixels(picture, padded)) {
    KFuzzFail("zero bytes behind the end of the file change the picture", code);
  }
}

bool KSamePixels(const KRgb& a, const KRgb& b) {
  if (a.Width != b.Width || a.Height != b.Height) {
    return false;
  }
  // Planes may be null when there is no area, so this return must come before the rows are read.
  if (a.Width == 0 || a.Height == 0) {
    return true;
  }
  const auto rowBytes = static_cast<size_t>(a.Width);
  for (int y = 0; y < a.Height; ++y) {
    if (std::memcmp(a.R[y], b.R[y], rowBytes) != 0 || std::memcmp(a.G[y], b.G[y], rowBytes) != 0 ||
        std::memcmp(a.B[y], b.B[y], rowBytes) != 0) {
      return false;
    }
  }
  return true;
}
