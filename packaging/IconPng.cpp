// Build tool: writes the program's icon, kept as XPM source in app/, as the
// PNG file that is installed into the desktop's icon theme, so that window and
// desktop show the same picture.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "PngWriter.h"
#include "XpmPicture.h"

namespace {

#include "app/ProgramIcon.xpm"

// The icon is installed as the theme's 32 x 32 size.
constexpr int IconSide = 32;

// Writes beside the target first, so that a failed run never leaves a
// half-written icon under the target's name.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argc > 0 ? argv[0] : "quorrel_icon_png");
    return 2;
  }
  KIndexedPicture icon;
  if (!ReadIndexedXpm(ProgramIcon_xpm, std::size(ProgramIcon_xpm), icon)) {
    std::fprintf(stderr, "app/ProgramIcon.xpm is not an XPM picture of one character a pixel\n");
    return 1;
  }
  if (icon.Width != IconSide || icon.Height != IconSide) {
    std::fprintf(stderr, "app/ProgramIcon.xpm is %d x %d; the installed icon must be %d x %d\n", icon.Width,
                 icon.Height, IconSide, IconSide);
    return 1;
  }
  const std::vector<unsigned char> png = EncodeIndexedPng(icon);
  if (png.empty() || !WriteFile(argv[1], png)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
