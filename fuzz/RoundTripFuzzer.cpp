// Any input that loads (from memory) is saved with SaveBmp and loaded again. A picture with
// pixels must come back as a 24-bit BMP of the same size and samples, from a
// file of exactly the expected 54 bytes of header and its rows padded with
// zeros, with nothing else left in the folder.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "image/KRgb.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"

namespace {

// A private folder that holds only the saved file between inputs.
struct KOutputFolder {
  ktest::KTempFolder Folder;
  std::string Target = (Folder / "saved.bmp").string();

  // Whether the folder holds nothing but the saved file.
  bool HoldsOnlyTarget() const {
    const std::vector<std::string> names = ktest::ListFolder(Folder.Path().u8string());
    return std::all_of(names.begin(), names.end(),
                       [](const std::string& name) { return name == "saved.bmp"; });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KOutputFolder output;
  KRgb picture;
  KLoadProblem problem;
  const int code = KLoadFromMemory(std::vector<uint8_t>(data, data + size), picture, problem);
  KCheckLoaded(picture, code, problem);
  if (code == 0) {
    return 0;
  }
  unlink(output.Target.c_str());
  const int result = picture.SaveBmp(output.Target.c_str());
  if (!output.HoldsOnlyTarget()) {
    KFuzzFail("saving left another file in the folder", code);
  }
  if (result != 1 && access(output.Target.c_str(), F_OK) == 0) {
    KFuzzFail("a failed save left a file behind", code);
  }
  const bool hasPixels = picture.Width > 0 && picture.Height > 0;
  if (!hasPixels) {
    // Whether such a picture can be saved, and how it reads back, is open;
    // it must merely not crash.
    if (result == 1) {
      KRgb again;
      KCheckLoaded(again, again.Load(output.Target.c_str()));
    }
    return 0;
  }
  if (result != 1) {
    KFuzzFail("a picture with pixels could not be saved", code);
  }
  const auto stride = static_cast<uint32_t>((3 * static_cast<int64_t>(picture.Width) + 3) / 4 * 4);
  const ktest::Bytes saved = ktest::ReadFile(output.Target);
  if (saved.size() != 54 + static_cast<size_t>(stride) * static_cast<size_t>(picture.Height)) {
    KFuzzFail("the saved file has the wrong length", code);
  }
  // The 54 bytes a 24-bit BMP of this size begins with.
  const ktest::Bytes expected = ktest::BmpBytes(picture);
  if (!std::equal(expected.begin(), expected.begin() + 54, saved.begin())) {
    KFuzzFail("the saved file has the wrong header", code);
  }
  const auto used = static_cast<size_t>(3 * picture.Width);
  for (size_t row = 54; row < saved.size(); row += stride) {
    if (std::any_of(saved.begin() + static_cast<std::ptrdiff_t>(row + used),
                    saved.begin() + static_cast<std::ptrdiff_t>(row + stride),
                    [](unsigned char byte) { return byte != 0; })) {
      KFuzzFail("the saved file's row padding is not 0", code);
    }
  }
  KRgb again;
  const int againCode = again.Load(output.Target.c_str());
  KCheckLoaded(again, againCode);
  if (againCode != 224) {
    KFuzzFail("the saved file does not read back as a 24-bit BMP", againCode);
  }
  if (!KSamePixels(picture, again)) {
    KFuzzFail("the saved file reads back with other samples", code);
  }
  return 0;
}
