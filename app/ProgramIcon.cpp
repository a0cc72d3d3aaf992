#include "app/ProgramIcon.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/vcl/Vcl.h"

namespace {

#include "app/ProgramIcon.xpm"

struct KXpmValues {
  long Width = 0;
  long Height = 0;
  long Colours = 0;
  long CharsPerPixel = 0;
};

// Icons are small; the limit keeps a mistyped values line from asking for a
// huge picture.
constexpr long MaxXpmSide = 256;

bool ParseNumber(const char*& text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  if (end == text) {
    return false;
  }
  text = end;
  return true;
}

bool ParseValues(const char* line, KXpmValues& values) {
  const char* text = line;
  if (!ParseNumber(text, values.Width) || !ParseNumber(text, values.Height) ||
      !ParseNumber(text, values.Colours) || !ParseNumber(text, values.CharsPerPixel)) {
    return false;
  }
  while (*text == ' ') {
    ++text;
  }
  return *text == '\0';
}

bool ValuesFit(const KXpmValues& values, std::size_t lineCount) {
  return values.Width >= 1 && values.Width <= MaxXpmSide && values.Height >= 1 &&
         values.Height <= MaxXpmSide && values.Colours >= 1 && values.Colours <= 256 &&
         values.CharsPerPixel == 1 &&
         lineCount == 1 + static_cast<std::size_t>(values.Colours) + static_cast<std::size_t>(values.Height);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

struct KXpmColour {
  bool Defined = false;
  unsigned char R = 0;
  unsigned char G = 0;
  unsigned char B = 0;
};

// "<char> c #RRGGBB", nothing else.
bool ParseColour(const char* line, std::array<KXpmColour, 256>& table) {
  if (std::strlen(line) != 11 || std::strncmp(line + 1, " c #", 4) != 0) {
    return false;
  }
  int digits[6];
  for (int i = 0; i < 6; ++i) {
    digits[i] = HexDigit(line[5 + i]);
    if (digits[i] < 0) {
      return false;
    }
  }
  KXpmColour& colour = table[static_cast<unsigned char>(line[0])];
  if (colour.Defined) {
    return false;
  }
  colour.Defined = true;
  colour.R = static_cast<unsigned char>(digits[0] * 16 + digits[1]);
  colour.G = static_cast<unsigned char>(digits[2] * 16 + digits[3]);
  colour.B = static_cast<unsigned char>(digits[4] * 16 + digits[5]);
  return true;
}

}  // namespace

bool ReadXpm(const char* const* lines, std::size_t count, KRgb& picture) {
  KXpmValues values;
  if (count == 0 || !ParseValues(lines[0], values) || !ValuesFit(values, count)) {
    return false;
  }
  std::array<KXpmColour, 256> table{};
  const auto colours = static_cast<std::size_t>(values.Colours);
  for (std::size_t i = 0; i < colours; ++i) {
    if (!ParseColour(lines[1 + i], table)) {
      return false;
    }
  }
  const auto width = static_cast<int>(values.Width);
  const auto height = static_cast<int>(values.Height);
  const char* const* rows = lines + 1 + colours;
  for (int y = 0; y < height; ++y) {
    if (std::strlen(rows[y]) != static_cast<std::size_t>(width)) {
      return false;
    }
    for (int x = 0; x < width; ++x) {
      if (!table[static_cast<unsigned char>(rows[y][x])].Defined) {
        return false;
      }
    }
  }
  picture.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const KXpmColour& colour = table[static_cast<unsigned char>(rows[y][x])];
      picture.R[y][x] = colour.R;
      picture.G[y][x] = colour.G;
      picture.B[y][x] = colour.B;
    }
  }
  return true;
}

void DrawProgramIcon(TBitmap* bitmap) {
  KRgb icon;
  if (ReadXpm(ProgramIcon_xpm, std::size(ProgramIcon_xpm), icon)) {
    icon.ToBitmap(bitmap);
  }
}
