// Any file that loads is saved with SaveBmp and loaded again. A picture with
// pixels must come back as a 24-bit BMP of the same size and samples, from a
// file of exactly 54 bytes of header plus its padded rows, with nothing else
// left in the folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

int64_t FileSize(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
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
  const int saved = picture.SaveBmp(output.Target.c_str());
  if (!output.HoldsOnlyTarget()) {
    KFuzzFail("saving left another file in the folder", code);
  }
  if (saved != 1 && FileSize(output.Target) >= 0) {
    KFuzzFail("a failed save left a file behind", code);
  }
  const bool hasPixels = picture.Width > 0 && picture.Height > 0;
  if (!hasPixels) {
    // Whether such a picture can be saved, and how it reads back, is open;
    // it must merely not crash.
    if (saved == 1) {
      KRgb again;
      KCheckLoaded(again, again.Load(output.Target.c_str()));
    }
    return 0;
  }
  if (saved != 1) {
    KFuzzFail("a picture with pixels could not be saved", code);
  }
  const int64_t stride = (3 * static_cast<int64_t>(picture.Width) + 3) / 4 * 4;
  if (FileSize(output.Target) != 54 + stride * picture.Height) {
    KFuzzFail("the saved file has the wrong length", code);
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
