// Any file that loads is saved with SaveBmp and loaded again. A picture with
// pixels must come back as a 24-bit BMP of the same size and samples, from a
// file of exactly the expected 54 bytes of header and its rows padded with
// zeros, with nothing else left in the folder.
#include <dirent.h>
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

namespace {

// A private folder that holds only the saved file between inputs.
class KOutputFolder {
 public:
  KOutputFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorrel-roundtrip-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("round-trip folder");
      std::abort();
    }
    Folder = pattern;
    Target = Folder + "/saved.bmp";
  }
  ~KOutputFolder() {
    unlink(Target.c_str());
    rmdir(Folder.c_str());
  }
  KOutputFolder(const KOutputFolder&) = delete;
  KOutputFolder& operator=(const KOutputFolder&) = delete;

  // Whether the folder holds the saved file and nothing else.
  bool HoldsOnlyTarget() const {
    DIR* folder = opendir(Folder.c_str());
    if (folder == nullptr) {
      return false;
    }
    bool onlyTarget = true;
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "saved.bmp") {
        onlyTarget = false;
      }
    }
    closedir(folder);
    return onlyTarget;
  }

  std::string Folder;
  std::string Target;
};

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return bytes;
  }
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  std::fclose(file);
  return bytes;
}

void Put(std::vector<unsigned char>& out, uint32_t value, int size) {
  for (int k = 0; k < size; ++k) {
    out.push_back(static_cast<unsigned char>(value >> (8 * k)));
  }
}

// The 54 bytes a 24-bit BMP of this size begins with.
std::vector<unsigned char> ExpectedHeader(int width, int height, uint32_t stride) {
  const uint32_t sizeImage = static_cast<uint32_t>(height) * stride;
  std::vector<unsigned char> header{'B', 'M'};
  Put(header, 54 + sizeImage, 4);                 // bfSize
  Put(header, 0, 4);                              // bfReserved1, bfReserved2
  Put(header, 54, 4);                             // bfOffBits
  Put(header, 40, 4);                             // biSize
  Put(header, static_cast<uint32_t>(width), 4);   // biWidth
  Put(header, static_cast<uint32_t>(height), 4);  // biHeight
  Put(header, 1, 2);                              // biPlanes
  Put(header, 24, 2);                             // biBitCount
  Put(header, 0, 4);                              // biCompression
  Put(header, sizeImage, 4);                      // biSizeImage
  header.resize(header.size() + 16, 0);           // resolutions, biClrUsed, biClrImportant
  return header;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KInputFile file;
  static KOutputFolder output;
  file.Write("", data, size);
  KRgb picture;
  const int code = picture.Load(file.Path());
  KCheckLoaded(picture, code);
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
  const std::vector<unsigned char> saved = ReadFile(output.Target);
  if (saved.size() != 54 + static_cast<size_t>(stride) * static_cast<size_t>(picture.Height)) {
    KFuzzFail("the saved file has the wrong length", code);
  }
  const std::vector<unsigned char> header = ExpectedHeader(picture.Width, picture.Height, stride);
  if (!std::equal(header.begin(), header.end(), saved.begin())) {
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
