// The XPM pictures a bitmap loads on Windows, where no toolkit reads them: the
// form the program's icon is kept in, and nothing more. The values line
// "width height colours 1", one line a colour ("<char> c #RRGGBB"), one line
// a row with one character a pixel; anything else is refused.
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/Vcl.h"

namespace {

// Icons are small; the limit keeps a mistyped values line from asking for a
// huge bitmap.
constexpr long MaxSide = 256;

struct KValues {
  long Width = 0;
  long Height = 0;
  long Colours = 0;
  long CharsPerPixel = 0;
};

bool ParseNumber(const char*& Text, long& Value) {
  char* end = nullptr;
  Value = std::strtol(Text, &end, 10);
  if (end == Text) {
    return false;
  }
  Text = end;
  return true;
}

bool ParseValues(const char* Line, KValues& Values) {
  const char* text = Line;
  if (!ParseNumber(text, Values.Width) || !ParseNumber(text, Values.Height) ||
      !ParseNumber(text, Values.Colours) || !ParseNumber(text, Values.CharsPerPixel)) {
    return false;
  }
  while (*text == ' ') {
    ++text;
  }
  return *text == '\0';
}

bool ValuesFit(const KValues& Values, std::size_t Lines) {
  return Values.Width >= 1 && Values.Width <= MaxSide && Values.Height >= 1 && Values.Height <= MaxSide &&
         Values.Colours >= 1 && Values.Colours <= 256 && Values.CharsPerPixel == 1 &&
         Lines == 1 + static_cast<std::size_t>(Values.Colours) + static_cast<std::size_t>(Values.Height);
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') {
    return C - '0';
  }
  if (C >= 'a' && C <= 'f') {
    return C - 'a' + 10;
  }
  if (C >= 'A' && C <= 'F') {
    return C - 'A' + 10;
  }
  return -1;
}

struct KColour {
  bool Defined = false;
  unsigned char Blue = 0;
  unsigned char Green = 0;
  unsigned char Red = 0;
};

// "<char> c #RRGGBB", each character defined once.
bool ParseColour(const char* Line, std::array<KColour, 256>& Table) {
  if (std::strlen(Line) != 11 || std::strncmp(Line + 1, " c #", 4) != 0) {
    return false;
  }
  int digits[6];
  for (int i = 0; i < 6; ++i) {
    digits[i] = HexDigit(Line[5 + i]);
    if (digits[i] < 0) {
      return false;
    }
  }
  KColour& colour = Table[static_cast<unsigned char>(Line[0])];
  if (colour.Defined) {
    return false;
  }
  colour.Defined = true;
  colour.Red = static_cast<unsigned char>(digits[0] * 16 + digits[1]);
  colour.Green = static_cast<unsigned char>(digits[2] * 16 + digits[3]);
  colour.Blue = static_cast<unsigned char>(digits[4] * 16 + digits[5]);
  return true;
}

}  // namespace

bool TBitmap::LoadFromXpm(const char* const* Lines, std::size_t Count) {
  KValues values;
  if (Lines == nullptr || Count == 0 || Lines[0] == nullptr || !ParseValues(Lines[0], values) ||
      !ValuesFit(values, Count)) {
    return false;
  }
  for (std::size_t i = 0; i < Count; ++i) {
    if (Lines[i] == nullptr) {
      return false;
    }
  }
  std::array<KColour, 256> table{};
  const auto colours = static_cast<std::size_t>(values.Colours);
  for (std::size_t i = 0; i < colours; ++i) {
    if (!ParseColour(Lines[1 + i], table)) {
      return false;
    }
  }
  const auto width = static_cast<int>(values.Width);
  const auto height = static_cast<int>(values.Height);
  const char* const* rows = Lines + 1 + colours;
  // Every row checked before the bitmap changes.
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
  SetWidth(0);
  SetHeight(0);
  SetWidth(width);
  SetHeight(height);
  SetPixelFormat(pf24bit);
  SetHandleType(bmDIB);
  for (int y = 0; y < height; ++y) {
    unsigned char* line = ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const KColour& colour = table[static_cast<unsigned char>(rows[y][x])];
      line[3 * x] = colour.Blue;
      line[3 * x + 1] = colour.Green;
      line[3 * x + 2] = colour.Red;
    }
  }
  SetHandleType(bmDDB);
  return true;
}
